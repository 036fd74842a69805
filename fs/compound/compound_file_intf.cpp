/*
 * Implements TvwCompoundFileIntf by turning each file-system call into calls on a
 * TvwCompoundFileImpl that users of the same container in this process can share. Open looks the
 * container up in a process-wide list keyed by canonical file name and read-only mode, and joins
 * or creates the object there. Most per-call operations hold a TAccess: its Begin enters the
 * critical section and keeps it until the End at scope exit, so the whole body runs serialised.
 * Handles are slots of FFileHandles numbered from kFirstHandle, each pairing an inner file with
 * its sharing announcement. Close gives back the handles, then the user, and the last user closes
 * the object.
 */
#include "fs/compound/compound_file_intf.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "fs/compound/compound_errors.h"
#include "fs/compound/compound_file_impl.h"
#include "fs/compound/inner_file_sharing.h"
#include "fs/format.h"
#include "fs/platform.h"
#include "fs/fs_errors.h"
#include "fs/text.h"

namespace vexilo::fs {

namespace {

// The containers this process has open for shared access, by file name.
struct TOpenContainers {
  // Held across both the lookup-and-open in Open and the user removal and erase in Close, so an
  // Open cannot join an object whose last user has just left the list.
  std::mutex Mutex;
  // One name can appear twice, once read-only and once writable, since Open matches on both.
  std::vector<std::pair<std::string, std::shared_ptr<TvwCompoundFileImpl>>> List;

  static TOpenContainers& Instance() {
    static TOpenContainers instance;
    return instance;
  }
};

// The same file name written the same way, so that two spellings of one
// container share one object.
std::string CanonicalName(const std::u16string& fileName) {
  std::error_code error;
  const std::filesystem::path path(u8(fileName));
  // weakly_canonical resolves the part of the path that exists; when it reports an error the
  // absolute, lexically normalised path is used instead.
  std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
  if (error) canonical = std::filesystem::absolute(path, error).lexically_normal();
  return canonical.string();
}

// The container's name with `tag` put before its extension.
std::u16string Tagged(const std::u16string& fileName, std::u16string_view tag) {
  const size_t slash = fileName.find_last_of(u"/\\");
  const size_t dot = fileName.rfind(u'.');
  // For "C:\db\data.vxc" and ".tmp" the tag goes before the last dot, giving "C:\db\data.tmp.vxc";
  // for "C:\my.dir\data" the only dot lies before the last slash, so the tag is appended:
  // "C:\my.dir\data.tmp".
  const size_t at = dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash) ? fileName.size() : dot;
  return fileName.substr(0, at) + std::u16string(tag) + fileName.substr(at);
}

}  // namespace

// The access one call needs, for the length of the call.
class TvwCompoundFileIntf::TAccess {
 public:
  TAccess(TvwCompoundFileIntf& user, bool write) : FUser(user), FWrite(write) {
    // A granted Begin leaves the critical section entered; a refusal has already left it, and its
    // code (32 or 1000) becomes the last error.
    FGranted = write ? user.Impl().BeginWrite(user.FClientHdl) : user.Impl().BeginRead(user.FClientHdl);
    if (!FGranted) user.FLastError = user.Impl().RefusalCode();
  }
  ~TAccess() {
    // Only a granted access is ended, and with the matching End, which also leaves the critical
    // section.
    if (!FGranted) return;
    if (FWrite) {
      FUser.Impl().EndWrite(FUser.FClientHdl);
    } else {
      FUser.Impl().EndRead(FUser.FClientHdl);
    }
  }
  TAccess(const TAccess&) = delete;
  TAccess& operator=(const TAccess&) = delete;
  explicit operator bool() const { return FGranted; }

 private:
  TvwCompoundFileIntf& FUser;
  bool FWrite;
  bool FGranted = false;
};

TvwCompoundFileIntf::TvwCompoundFileIntf(std::u16string fileName) : FFileName(std::move(fileName)) {}

TvwCompoundFileIntf::~TvwCompoundFileIntf() {
  // Close can raise EvwCompoundFileError from the object's Close; a destructor must not let it
  // escape.
  try {
    Close();
  } catch (...) {
  }
}

bool TvwCompoundFileIntf::IsCompoundFile(std::u16string_view fileName) {
  return TvwCompoundFileImpl::IsCompoundFile(std::u16string(fileName));
}

void TvwCompoundFileIntf::NewFile() { TvwCompoundFileImpl::NewFile(FFileName); }

void TvwCompoundFileIntf::SetSharedAccess(bool value) {
  if (IsOpen()) throw EvwInOutError(u"Compound file is already open.");
  FSharedAccess = value;
}

void TvwCompoundFileIntf::Open() {
  if (IsOpen()) return;
  // An exclusive container never joins or enters the shared list, so nobody else in the process
  // can join it.
  const bool exclusive = FExclusive || PhysicallyExclusive();
  if (FSharedAccess && !exclusive) {
    TOpenContainers& open = TOpenContainers::Instance();
    const std::lock_guard<std::mutex> guard(open.Mutex);
    const std::string name = CanonicalName(FFileName);
    for (auto& [openName, impl] : open.List) {
      if (openName == name && impl->ReadOnly() == FReadOnly) {
        FImpl = impl;
        FClientHdl = FImpl->AddUser();
        return;
      }
    }
    auto impl = std::make_shared<TvwCompoundFileImpl>(FFileName, FReadOnly, false);
    // Opened while the list mutex is held; if Open raises, nothing is added and FImpl stays null.
    impl->Open();
    FImpl = impl;
    FClientHdl = FImpl->AddUser();
    open.List.emplace_back(name, std::move(impl));
    return;
  }
  // A private object: when its only user leaves, Close's erase finds nothing and `last` is true.
  auto impl = std::make_shared<TvwCompoundFileImpl>(FFileName, FReadOnly, exclusive);
  impl->Open();
  FImpl = std::move(impl);
  FClientHdl = FImpl->AddUser();
}

void TvwCompoundFileIntf::Close() {
  if (!IsOpen()) return;
  {
    // CloseFile requires the critical section; clearing the handles then destroys their sharing
    // announcements.
    const std::lock_guard<TvwOwnedMutex> section(FImpl->Mutex());
    for (auto& handle : FFileHandles) {
      if (handle) FImpl->CloseFile(*handle->File);
    }
    FFileHandles.clear();
  }
  std::shared_ptr<TvwCompoundFileImpl> impl = std::move(FImpl);
  // FImpl is cleared before anything below can raise, so IsOpen is false from here on even when
  // closing fails.
  FImpl.reset();
  TOpenContainers& open = TOpenContainers::Instance();
  bool last = false;
  {
    const std::lock_guard<std::mutex> guard(open.Mutex);
    impl->RemoveUser(FClientHdl);
    last = !impl->HasUsers();
    if (last) {
      open.List.erase(
          std::remove_if(open.List.begin(), open.List.end(), [&](const auto& entry) { return entry.second == impl; }),
          open.List.end());
    }
  }
  FClientHdl = 0;
  // The final close runs outside the list mutex; it stops the background thread and writes back.
  if (last) impl->Close();
}

TvwCompoundFileImpl& TvwCompoundFileIntf::Impl() {
  if (!FImpl) throw EvwInOutError(FormatMessage(u"Compound file \"%s\" not open.", {FFileName}));
  return *FImpl;
}

void TvwCompoundFileIntf::RequireWritable() {
  // Called for its check, so a closed container reports "not open" before "not open for writing".
  Impl();
  if (FReadOnly) throw EvwInOutError(FormatMessage(u"Compound file \"%s\" not open for writing.", {FFileName}));
}

bool TvwCompoundFileIntf::HasOpenFiles() {
  // Only the critical section is taken, not a read access, so no physical lock is needed.
  const std::lock_guard<TvwOwnedMutex> section(Impl().Mutex());
  return Impl().HasOpenFiles();
}

void TvwCompoundFileIntf::Compress() {
  if (HasOpenFiles()) throw EvwCompoundFileError(u"Cannot compress with open files.");
  const std::u16string temporary = Tagged(FFileName, u".tmp");
  const std::u16string backup = Tagged(FFileName, u".bak");
  const std::string temporaryPath = u8(temporary);
  // NewFile never replaces a file, so a leftover temporary from an earlier run is deleted first.
  platform::DeleteFile(temporaryPath);
  try {
    {
      TvwCompoundFileIntf copy(temporary);
      copy.NewFile();
      copy.SetPhysicallyExclusive(true);
      copy.Open();
      copy.CopyFrom(*this, u"\\", u"\\");
      // Closed explicitly so that a failed write-back raises here instead of being swallowed by
      // the destructor.
      copy.Close();
    }
    platform::DeleteFile(u8(backup));
    // This user leaves before the renames.
    Close();
    if (!platform::RenameFile(u8(FFileName), u8(backup))) {
      throw EvwCompoundFileError(FormatMessage(u"Cannot rename compound file \"%s\".", {backup}),
                                 platform::LastError());
    }
    if (!platform::RenameFile(temporaryPath, u8(FFileName))) {
      throw EvwCompoundFileError(FormatMessage(u"Cannot rename compound file \"%s\".", {FFileName}),
                                 platform::LastError());
    }
  } catch (...) {
    platform::DeleteFile(temporaryPath);
    platform::DirEntry existing;
    // Reopened only while a file still carries the container's name; after the first rename
    // succeeded and the second failed it does not, and the user stays closed.
    if (!IsOpen() && platform::StatEntry(u8(FFileName), existing)) Open();
    throw;
  }
  // Reopened on the compacted file with the same read-only, exclusive and sharing settings.
  Open();
}

// These keep their counts across calls and are not wrapped in TAccess; each must be matched by its
// End.
bool TvwCompoundFileIntf::BeginRead() { return Impl().BeginRead(FClientHdl); }
bool TvwCompoundFileIntf::BeginWrite() { return Impl().BeginWrite(FClientHdl); }
void TvwCompoundFileIntf::EndRead() { Impl().EndRead(FClientHdl); }
void TvwCompoundFileIntf::EndWrite() { Impl().EndWrite(FClientHdl); }

TvwCompoundFileIntf::THandle* TvwCompoundFileIntf::Find(int32_t handle) {
  // Widened to 64 bits so that subtracting 32 cannot overflow for handles near INT32_MIN; handle
  // 32 is slot 0, and any handle below 32 is negative and rejected.
  const int64_t slot = int64_t{handle} - kFirstHandle;
  if (slot < 0 || slot >= static_cast<int64_t>(FFileHandles.size()) || !FFileHandles[static_cast<size_t>(slot)]) {
    FLastError = kErrorInvalidHandle;
    return nullptr;
  }
  return FFileHandles[static_cast<size_t>(slot)].get();
}

int32_t TvwCompoundFileIntf::AddHandle(TvwVirtualFile& file, bool read, bool write, bool denyRead, bool denyWrite) {
  int32_t error = 0;
  auto sharing = TvwInnerFileSharing::Announce(Impl().PathForLocks(), Impl().SharingKey(file), read, write, denyRead,
                                               denyWrite, error);
  if (!sharing) {
    // On refusal the use OpenFile gave is returned here, so callers need not close the file.
    Impl().CloseFile(file);
    FLastError = error;
    return -1;
  }
  auto handle = std::make_unique<THandle>();
  handle->File = &file;
  handle->Sharing = std::move(sharing);
  handle->CanRead = read;
  handle->CanWrite = write;
  auto free = std::find(FFileHandles.begin(), FFileHandles.end(), nullptr);
  // The first empty slot is reused; with none, a new one is appended and its index becomes the
  // handle.
  if (free == FFileHandles.end()) free = FFileHandles.insert(free, nullptr);
  *free = std::move(handle);
  FLastError = 0;
  return static_cast<int32_t>(free - FFileHandles.begin()) + kFirstHandle;
}

int32_t TvwCompoundFileIntf::CreateFile(std::u16string_view filePath) {
  RequireWritable();
  TAccess access(*this, true);
  if (!access) return -1;
  int32_t error = 0;
  TvwVirtualFile* file = Impl().OpenFile(filePath, true, error);
  if (file == nullptr) {
    FLastError = error;
    return -1;
  }
  // Created handles read and write and deny both to everyone else.
  const int32_t handle = AddHandle(*file, true, true, true, true);
  // The file is cut to 0 only after the exclusive announcement succeeded; a refused announcement
  // has already closed the file.
  if (handle >= 0) Impl().SetSize(*file, 0);
  return handle;
}

int32_t TvwCompoundFileIntf::OpenFile(std::u16string_view filePath, uint32_t mode) {
  // A physically exclusive container forces every open to exclusive sharing.
  if (PhysicallyExclusive()) mode = (mode & ~kShareMask) | kShareExclusive;
  const uint32_t accessBits = mode & kOpenAccessMask;
  const uint32_t shareBits = mode & kShareMask;
  // Mode values above the highest known access or sharing bits are refused with 87.
  if (accessBits > kOpenReadWrite || shareBits > kShareDenyNone) {
    FLastError = 87;  // invalid parameter
    return -1;
  }
  // Opening needs only read access even for a writing handle; each later write takes write access
  // itself.
  TAccess access(*this, false);
  if (!access) return -1;
  int32_t error = 0;
  TvwVirtualFile* file = Impl().OpenFile(filePath, false, error);
  if (file == nullptr) {
    FLastError = error;
    return -1;
  }
  // Compatibility and exclusive modes deny both; deny-read and deny-write deny one each; deny-none
  // denies neither.
  const bool denyRead = shareBits == kShareCompat || shareBits == kShareExclusive || shareBits == kShareDenyRead;
  const bool denyWrite = shareBits == kShareCompat || shareBits == kShareExclusive || shareBits == kShareDenyWrite;
  // kOpenRead gives read only, kOpenWrite write only, read-write both.
  return AddHandle(*file, accessBits != kOpenWrite, accessBits != kOpenRead, denyRead, denyWrite);
}

int32_t TvwCompoundFileIntf::FileRead(int32_t handle, int64_t pos, void* data, int32_t count) {
  TAccess access(*this, false);
  if (!access) return -1;
  THandle* open = Find(handle);
  if (open == nullptr) return -1;
  if (!open->CanRead) {
    FLastError = kErrorInvalidHandle;
    return -1;
  }
  FLastError = 0;
  return Impl().Read(*open->File, pos, data, count);
}

int32_t TvwCompoundFileIntf::FileWrite(int32_t handle, int64_t pos, const void* data, int32_t count) {
  RequireWritable();
  TAccess access(*this, true);
  if (!access) return -1;
  THandle* open = Find(handle);
  if (open == nullptr) return -1;
  if (!open->CanWrite) {
    FLastError = kErrorInvalidHandle;
    return -1;
  }
  FLastError = 0;
  return Impl().Write(*open->File, pos, data, count);
}

int64_t TvwCompoundFileIntf::GetFileSize(int32_t handle) {
  TAccess access(*this, false);
  // A refused access (last error 32) and an unknown handle (6) both end in the raise below,
  // carrying that code.
  THandle* open = access ? Find(handle) : nullptr;
  if (open == nullptr) {
    throw EvwFileSystemError(FormatMessage(u"Cannot determine file size (%d).", {FLastError}), FLastError);
  }
  return Impl().SizeOf(*open->File);
}

void TvwCompoundFileIntf::SetFileSize(int32_t handle, int64_t size) {
  RequireWritable();
  TAccess access(*this, true);
  THandle* open = access ? Find(handle) : nullptr;
  // A handle without write access is reported as invalid, 6.
  if (open != nullptr && !open->CanWrite) FLastError = kErrorInvalidHandle;
  if (open == nullptr || !open->CanWrite || size < 0) {
    throw EvwInOutError(u"Cannot set end of of file", FLastError);
  }
  Impl().SetSize(*open->File, size);
}

bool TvwCompoundFileIntf::EndOfFile(int32_t handle, int64_t pos) {
  TAccess access(*this, false);
  // A refused access or an unknown handle counts as being at the end.
  if (!access) return true;
  THandle* open = Find(handle);
  return open == nullptr || pos >= Impl().SizeOf(*open->File);
}

void TvwCompoundFileIntf::CloseFile(int32_t handle) {
  // Checks FImpl directly so that closing a handle after the container was closed is quiet.
  if (!FImpl) return;
  const std::lock_guard<TvwOwnedMutex> section(Impl().Mutex());
  THandle* open = Find(handle);
  if (open == nullptr) return;
  // Trailing empty slots are dropped; inner empty slots stay for reuse by AddHandle.
  std::unique_ptr<THandle> closing = std::move(FFileHandles[static_cast<size_t>(handle - kFirstHandle)]);
  while (!FFileHandles.empty() && !FFileHandles.back()) FFileHandles.pop_back();
  // The handle's sharing announcement goes when `closing` is destroyed at return, after the inner
  // file's use is given back.
  Impl().CloseFile(*closing->File);
}

// The range is ignored: the lock is a counted access to the whole container for this user, and
// refusal gives 0 with the refusal code, -1 only for an unknown handle.
int32_t TvwCompoundFileIntf::LockFile(int32_t handle, int64_t, int64_t, bool writeLock) {
  if (Find(handle) == nullptr) return -1;
  const bool granted = writeLock ? BeginWrite() : BeginRead();
  if (!granted) FLastError = Impl().RefusalCode();
  return granted ? 1 : 0;
}

void TvwCompoundFileIntf::UnlockFile(int32_t handle, int64_t, int64_t, bool writeLock) {
  if (Find(handle) == nullptr) return;
  if (writeLock) {
    EndWrite();
  } else {
    EndRead();
  }
}

bool TvwCompoundFileIntf::CreateDir(std::u16string_view dirPath) {
  RequireWritable();
  TAccess access(*this, true);
  if (!access) return false;
  int32_t error = 0;
  // Fail sets the last error and yields false, so the result is the object's answer with its error
  // code.
  return Impl().CreateDir(dirPath, error) || Fail(error);
}

bool TvwCompoundFileIntf::RemoveDir(std::u16string_view dirPath) {
  RequireWritable();
  TAccess access(*this, true);
  if (!access) return false;
  int32_t error = 0;
  return Impl().RemoveDir(dirPath, error) || Fail(error);
}

bool TvwCompoundFileIntf::FindFirstFile(std::u16string_view path, int32_t attr, TvwFindFileRec& rec) {
  TAccess access(*this, false);
  if (!access) return false;
  int32_t error = 0;
  return Impl().Find(path, attr, rec, error) || Fail(error);
}

bool TvwCompoundFileIntf::FindNextFile(TvwFindFileRec& rec) {
  TAccess access(*this, false);
  if (!access) return false;
  int32_t error = 0;
  return Impl().FindNext(rec, error) || Fail(error);
}

void TvwCompoundFileIntf::FindFileClose(TvwFindFileRec& rec) {
  rec.FindData.reset();
  rec.FindHandle = -1;
}

bool TvwCompoundFileIntf::DeleteFile(std::u16string_view fileName) {
  RequireWritable();
  TAccess access(*this, true);
  if (!access) return false;
  int32_t error = 0;
  uint64_t key = 0;
  if (!Impl().EntryKey(fileName, key, error)) return Fail(error);
  // The claim fails with the sharing error while any handle in any process has the file; it is
  // held until return so none can open it during the delete.
  const auto claim = TvwInnerFileSharing::ClaimUnused(Impl().PathForLocks(), key, error);
  if (!claim) return Fail(error);
  return Impl().DeleteFile(fileName, error) || Fail(error);
}

bool TvwCompoundFileIntf::RenameFile(std::u16string_view oldName, std::u16string_view newName) {
  RequireWritable();
  TAccess access(*this, true);
  if (!access) return false;
  int32_t error = 0;
  uint64_t key = 0;
  if (!Impl().EntryKey(oldName, key, error)) return Fail(error);
  // The same claim as in DeleteFile, held across the rename.
  const auto claim = TvwInnerFileSharing::ClaimUnused(Impl().PathForLocks(), key, error);
  if (!claim) return Fail(error);
  return Impl().RenameFile(oldName, newName, error) || Fail(error);
}

std::u16string TvwCompoundFileIntf::ExpandFileName(std::u16string_view fileName) {
  // "data.db" becomes "\data.db"; "sub/data.db" stays as it is.
  if (fileName.find_first_of(u"\\/") != std::u16string_view::npos) return std::u16string(fileName);
  return u"\\" + std::u16string(fileName);
}

}  // namespace vexilo::fs
