/*
 * Maps the file system interface onto the platform functions, resolving every name against
 * FBaseDirectory first. Each handle it opens is kept in FOpenFiles with the read and write rights
 * its mode asked for and the byte ranges it has locked; handle-based calls look it up first and
 * fail with kErrorInvalidHandle for unknown handles, and the destructor closes whatever is still
 * listed. Directory searches work on a snapshot: FindFirstFile collects, filters and sorts
 * matching entries into the search record, FindNextFile hands them out one at a time, and
 * FindFileClose drops it.
 */
#include "fs/os_file_system.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include "fs/format.h"
#include "fs/fs_errors.h"
#include "fs/platform.h"
#include "fs/text.h"

namespace vexilo::fs {
namespace {

constexpr int32_t kInvalidArgument = EINVAL;

// Snapshot of the entries a search found, and the next one to report.
class TOSFindData : public TvwFindData {
 public:
  std::vector<platform::DirEntry> Entries;
  size_t Next = 0;
};

bool HasWildcards(std::u16string_view pattern) {
  return pattern.find_first_of(u"*?") != std::u16string_view::npos;
}

// `*` matches any run of characters, `?` exactly one; "*.*" matches every
// name, as it always has.
bool MatchesWildcard(std::u16string_view name, std::u16string_view pattern) {
  if (pattern == u"*.*") pattern = u"*";
  // Greedy match with backtracking: starP and starN remember the last `*` and the name position it
  // started at. Characters compare exactly, with no case folding.
  size_t n = 0, p = 0;
  size_t starP = std::u16string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (starP != std::u16string_view::npos) {
      // After a mismatch, the last star absorbs one more name character: "ab.txt" against "*.txt"
      // retries from positions 1 and 2 until the dot lines up.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

}  // namespace

TvwOSFileSystem::~TvwOSFileSystem() {
  for (const auto& [handle, file] : FOpenFiles) platform::CloseFile(handle);
}

void TvwOSFileSystem::SetLastError(int32_t code) { platform::SetLastError(code); }

int32_t TvwOSFileSystem::GetLastError() { return platform::LastError(); }

// Absolute names, and every name when no base is set, pass unchanged; otherwise one leading "./"
// is dropped and each leading "../" removes one base component. Base "/data/app/" with
// "../log/x.txt" gives "/data/log/x.txt".
std::u16string TvwOSFileSystem::ExpandFileName(std::u16string_view fileName) {
  if (FBaseDirectory.empty()) return std::u16string(fileName);
  if (!fileName.empty() && fileName.front() == platform::kPathDelimiter) return std::u16string(fileName);

  std::u16string base = FBaseDirectory;
  while (base.size() > 1 && base.back() == platform::kPathDelimiter) base.pop_back();
  std::u16string_view rest = fileName;
  if (rest.starts_with(u"./")) rest.remove_prefix(2);
  while (rest.starts_with(u"../")) {
    const size_t last = base.find_last_of(platform::kPathDelimiter);
    if (last == std::u16string::npos) {
      if (base.empty() || base == u"..") break;  // nothing left to remove: keep "../"
      base.clear();
    } else if (last == 0) {
      base.resize(1);  // the root has no parent
    } else {
      base.resize(last);
    }
    rest.remove_prefix(3);
  }
  if (base.empty()) return std::u16string(rest);
  if (base.back() != platform::kPathDelimiter) base += platform::kPathDelimiter;
  return base.append(rest);
}

std::string TvwOSFileSystem::OSPath(std::u16string_view name) {
  return Utf16ToUtf8(ExpandFileName(name));
}

TvwOSFileSystem::TOpenFile* TvwOSFileSystem::Find(int32_t handle) {
  const auto it = FOpenFiles.find(handle);
  if (it == FOpenFiles.end()) {
    platform::SetLastError(kErrorInvalidHandle);
    return nullptr;
  }
  return &it->second;
}

// Creation with exclusive sharing truncates an existing file once the sharing check passes; the
// handle gets both rights.
int32_t TvwOSFileSystem::CreateFile(std::u16string_view filePath) {
  const int32_t handle = platform::OpenFile(OSPath(filePath), platform::Access::ReadWrite,
                                            platform::Sharing::Exclusive, /*create=*/true);
  if (handle >= 0) FOpenFiles[handle] = TOpenFile{true, true, {}};
  return handle;
}

int32_t TvwOSFileSystem::OpenFile(std::u16string_view filePath, uint32_t mode) {
  // When PhysicallyExclusive holds, any requested sharing becomes exclusive.
  if (PhysicallyExclusive()) mode = (mode & ~kShareMask) | kShareExclusive;

  platform::Access access;
  switch (mode & kOpenAccessMask) {
    case kOpenRead: access = platform::Access::Read; break;
    case kOpenWrite: access = platform::Access::Write; break;
    case kOpenReadWrite: access = platform::Access::ReadWrite; break;
    default: platform::SetLastError(kInvalidArgument); return -1;
  }
  platform::Sharing sharing;
  switch (mode & kShareMask) {
    // Compatibility sharing counts as exclusive; values outside the listed ones fail with EINVAL.
    case kShareCompat:
    case kShareExclusive: sharing = platform::Sharing::Exclusive; break;
    case kShareDenyWrite: sharing = platform::Sharing::DenyWrite; break;
    case kShareDenyRead: sharing = platform::Sharing::DenyRead; break;
    case kShareDenyNone: sharing = platform::Sharing::DenyNone; break;
    default: platform::SetLastError(kInvalidArgument); return -1;
  }
  const int32_t handle = platform::OpenFile(OSPath(filePath), access, sharing, /*create=*/false);
  if (handle >= 0) {
    // Rights follow the requested access rather than what the native handle allows; FileRead and
    // FileWrite check them and answer kErrorInvalidHandle.
    FOpenFiles[handle] =
        TOpenFile{access != platform::Access::Write, access != platform::Access::Read, {}};
  }
  return handle;
}

int32_t TvwOSFileSystem::FileRead(int32_t handle, int64_t pos, void* data, int32_t count) {
  const TOpenFile* file = Find(handle);
  if (file == nullptr) return -1;
  if (!file->CanRead) {
    platform::SetLastError(kErrorInvalidHandle);
    return -1;
  }
  return platform::ReadAt(handle, pos, data, count);
}

int32_t TvwOSFileSystem::FileWrite(int32_t handle, int64_t pos, const void* data, int32_t count) {
  const TOpenFile* file = Find(handle);
  if (file == nullptr) return -1;
  if (!file->CanWrite) {
    platform::SetLastError(kErrorInvalidHandle);
    return -1;
  }
  return platform::WriteAt(handle, pos, data, count);
}

int64_t TvwOSFileSystem::GetFileSize(int32_t handle) {
  int64_t size = -1;
  if (Find(handle) != nullptr) size = platform::FileSize(handle);
  if (size < 0) {
    const int32_t code = platform::LastError();
    throw EvwFileSystemError(FormatMessage(u"Cannot determine file size (%d).", {code}), code);
  }
  return size;
}

// Only shrinks: a size at or above the current one returns untouched. GetFileSize has already
// thrown for an unknown handle, so Find cannot return null below.
void TvwOSFileSystem::SetFileSize(int32_t handle, int64_t size) {
  const int64_t current = GetFileSize(handle);
  if (size >= current) return;
  const TOpenFile* file = Find(handle);
  if (!file->CanWrite) platform::SetLastError(kErrorInvalidHandle);
  if (!file->CanWrite || !platform::Truncate(handle, size)) {
    throw EvwInOutError(u"Cannot set end of of file", platform::LastError());
  }
}

// An unknown handle or an unreadable size counts as end of file.
bool TvwOSFileSystem::EndOfFile(int32_t handle, int64_t pos) {
  if (Find(handle) == nullptr) return true;
  const int64_t size = platform::FileSize(handle);
  return size < 0 || pos >= size;
}

void TvwOSFileSystem::CloseFile(int32_t handle) {
  if (Find(handle) == nullptr) return;
  FOpenFiles.erase(handle);
  platform::CloseFile(handle);
}

// Positions are cut to their low 32 bits and the length taken modulo 2^32, so start 0x100000010
// locks from 0x10. Returns 1 when granted, 0 when refused, a negated error code on failure; zero
// length fails with EINVAL.
int32_t TvwOSFileSystem::LockFile(int32_t handle, int64_t startPos, int64_t endPos, bool) {
  TOpenFile* file = Find(handle);
  if (file == nullptr) return -kErrorInvalidHandle;
  const int64_t start = startPos & 0xFFFFFFFF;
  const int64_t length = (endPos - startPos) & 0xFFFFFFFF;
  if (length == 0) {
    platform::SetLastError(kInvalidArgument);
    return -kInvalidArgument;
  }
  // An overlap with this handle's own ranges is refused here, since the platform lock does not
  // conflict with locks of the same handle.
  for (const TLockedRange& held : file->Locks) {
    if (start < held.Start + held.Length && held.Start < start + length) {
      platform::SetLastError(kErrorLockViolation);
      return 0;
    }
  }
  switch (platform::LockRange(handle, start, length)) {
    case platform::LockResult::Granted:
      file->Locks.push_back({start, length});
      return 1;
    case platform::LockResult::Refused:
      return 0;
    case platform::LockResult::Failed:
      break;
  }
  const int32_t code = platform::LastError();
  // Negated platform code, or -EINVAL when the platform left no positive code.
  return code > 0 ? -code : -kInvalidArgument;
}

// Only a range recorded with the same masked start and length is unlocked, otherwise
// kErrorNotLocked; the record goes only when the platform unlock succeeds.
void TvwOSFileSystem::UnlockFile(int32_t handle, int64_t startPos, int64_t endPos, bool) {
  TOpenFile* file = Find(handle);
  if (file == nullptr) return;
  const int64_t start = startPos & 0xFFFFFFFF;
  const int64_t length = (endPos - startPos) & 0xFFFFFFFF;
  const auto it = std::find_if(file->Locks.begin(), file->Locks.end(), [&](const TLockedRange& r) {
    return r.Start == start && r.Length == length;
  });
  if (it == file->Locks.end()) {
    platform::SetLastError(kErrorNotLocked);
    return;
  }
  if (platform::UnlockRange(handle, start, length)) file->Locks.erase(it);
}

bool TvwOSFileSystem::CreateDir(std::u16string_view dirPath) {
  return platform::MakeDirectory(OSPath(dirPath));
}

bool TvwOSFileSystem::RemoveDir(std::u16string_view dirPath) {
  return platform::RemoveDirectory(OSPath(dirPath));
}

bool TvwOSFileSystem::FindFirstFile(std::u16string_view path, int32_t attr, TvwFindFileRec& rec) {
  FindFileClose(rec);
  // Hidden, system, volume and directory entries are skipped unless `attr` names them, so attr 0
  // reports plain files only.
  rec.ExcludeAttr = ~attr & (kAttrHidden | kAttrSystem | kAttrVolumeId | kAttrDirectory);

  const std::u16string full = ExpandFileName(path);
  const size_t last = full.find_last_of(platform::kPathDelimiter);
  const std::u16string pattern = last == std::u16string::npos ? full : full.substr(last + 1);
  std::vector<platform::DirEntry> candidates;
  if (!HasWildcards(pattern)) {
    platform::DirEntry entry;
    // Without wildcards the path names one entry to stat; a name ending in a delimiter names
    // nothing unless it is the root.
    const bool namesEntry = !pattern.empty() || full == std::u16string(1, platform::kPathDelimiter);  // or the root
    if (namesEntry && platform::StatEntry(Utf16ToUtf8(full), entry)) {
      candidates.push_back(std::move(entry));
    }
  } else {
    // A pattern directly under the root lists "/"; one without a directory lists "", which the
    // platform reads as the current directory.
    const std::u16string dir =
        last == std::u16string::npos ? u"" : full.substr(0, last == 0 ? 1 : last);
    // A listing failure keeps the platform's error rather than kErrorFileNotFound.
    if (!platform::ListDirectory(Utf16ToUtf8(dir), candidates)) return false;
  }

  auto data = std::make_unique<TOSFindData>();
  for (auto& entry : candidates) {
    if ((entry.Attr & rec.ExcludeAttr) != 0) continue;
    if (!MatchesWildcard(Utf8ToUtf16(entry.Name), pattern)) continue;
    data->Entries.push_back(std::move(entry));
  }
  if (data->Entries.empty()) {
    platform::SetLastError(kErrorFileNotFound);
    return false;
  }
  // Sorted by UTF-8 byte order, independent of directory order.
  std::sort(data->Entries.begin(), data->Entries.end(),
            [](const platform::DirEntry& a, const platform::DirEntry& b) { return a.Name < b.Name; });
  rec.FindData = std::move(data);
  rec.FindHandle = 0;
  return FindNextFile(rec);
}

bool TvwOSFileSystem::FindNextFile(TvwFindFileRec& rec) {
  // A record without this class's snapshot, such as a closed one, fails with kErrorInvalidHandle.
  auto* data = dynamic_cast<TOSFindData*>(rec.FindData.get());
  if (data == nullptr) {
    platform::SetLastError(kErrorInvalidHandle);
    return false;
  }
  if (data->Next >= data->Entries.size()) {
    platform::SetLastError(kErrorFileNotFound);
    return false;
  }
  const platform::DirEntry& entry = data->Entries[data->Next++];
  rec.Time = entry.Time;
  rec.Size = entry.Size;
  rec.Attr = entry.Attr;
  rec.Name = Utf8ToUtf16(entry.Name);
  return true;
}

void TvwOSFileSystem::FindFileClose(TvwFindFileRec& rec) {
  rec.FindData.reset();
  rec.FindHandle = -1;
}

bool TvwOSFileSystem::DeleteFile(std::u16string_view fileName) {
  return platform::DeleteFile(OSPath(fileName));
}

bool TvwOSFileSystem::RenameFile(std::u16string_view oldName, std::u16string_view newName) {
  return platform::RenameFile(OSPath(oldName), OSPath(newName));
}

// Creates each prefix from the top: "/a/b/c" tries "/a", "/a/b", then "/a/b/c". A prefix that
// already exists as a directory is accepted; otherwise the mkdir error is restored, since
// StatEntry may have replaced it, and false returned.
bool TvwOSFileSystem::ForcePath(std::u16string_view dirPath) {
  std::string path = OSPath(dirPath);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty()) return true;
  size_t end = 0;
  do {
    end = path.find('/', end + 1);
    const std::string part = path.substr(0, end);
    if (platform::MakeDirectory(part)) continue;
    const int32_t code = platform::LastError();
    platform::DirEntry entry;
    if (platform::StatEntry(part, entry) && (entry.Attr & kAttrDirectory) != 0) continue;
    platform::SetLastError(code);
    return false;
  } while (end != std::string::npos);
  return true;
}

}  // namespace vexilo::fs
