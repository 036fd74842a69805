/*
 * Keeps many inner files and directories inside one operating-system file, split into tiles of
 * kTileSize bytes. Tile 0 starts with the header, and the bytes of the master file are the header
 * followed by one 4-byte FAT entry per tile; the master's chain is held in memory, the root
 * directory starts at kRootFirstTile, and every other file is a chain of tiles linked through the
 * FAT, read through a per-file tile cache. A user gets an id from AddUser, and each successful
 * BeginRead/BeginWrite leaves FMutex locked once more until the matching EndRead/EndWrite. The
 * physical container lock is taken on first use and given back by ReleaseStep. Each new write lock
 * bumps a change counter in the header, and CheckCache drops the caches when the counter on disk
 * differs from the cached one.
 */
#include "fs/compound/compound_file_impl.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

#include "fs/compound/compound_errors.h"
#include "fs/compound/compound_file_thread.h"
#include "fs/compound/inner_file_sharing.h"
#include "fs/contract.h"
#include "fs/format.h"
#include "fs/platform.h"
#include "fs/text.h"

namespace vexilo::fs {

using namespace compound;

namespace {

// Clean tiles one plain file keeps cached before the oldest are reused.
constexpr size_t kFileCacheLimit = 512;
// Passed to Cache.Take as the limit for the master file's and directories' caches; only plain
// files use kFileCacheLimit.
constexpr size_t kUnlimited = std::numeric_limits<size_t>::max();

// Search state of Find/FindNext: the directory's path and the name part.
class TCompoundFindData : public TvwFindData {
 public:
  // The directory parts of the searched path; each FindNext opens them again from the root.
  std::vector<std::string> Directories;
  // The name part; see MatchesPattern for how it is compared.
  std::string Pattern;
  // The attributes asked for; only kAttrDirectory is looked at, to let directories through.
  int32_t Attr = 0;
};

// Free entries never match. A pattern whose first character is '*' matches every used entry,
// whatever follows it ("*.x" matches as "*" does); any other pattern is one name compared by
// SameEntryName.
bool MatchesPattern(const TvwDirEntry& entry, std::string_view pattern) {
  if (entry.IsFree()) return false;
  if (!pattern.empty() && pattern.front() == '*') return true;
  return SameEntryName(entry.Name, pattern);
}

}  // namespace

// Only stores the settings; Open reads the container.
TvwCompoundFileImpl::TvwCompoundFileImpl(std::u16string fileName, bool readOnly, bool exclusive)
    : FFileName(std::move(fileName)), FReadOnly(readOnly), FExclusive(exclusive) {}

// Close can throw a commit or thread failure; a destructor drops it.
TvwCompoundFileImpl::~TvwCompoundFileImpl() {
  try {
    Close();
  } catch (...) {
  }
}

// --- creating and recognising containers ---

void TvwCompoundFileImpl::NewFile(const std::u16string& fileName) {
  // Creates a new container and closes it again; only a path that does not exist yet is created.
  const std::string path = u8(fileName);
  platform::DirEntry existing;
  // Starts as "already exists", so an existing path is reported with this code and no open is
  // tried.
  int32_t code = kErrorAlreadyExists;
  int32_t handle = -1;
  if (!platform::StatEntry(path, existing)) {
    handle = platform::OpenFile(path, platform::Access::ReadWrite, platform::Sharing::Exclusive, true);
    code = platform::LastError();
  }
  if (handle < 0) throw EvwInOutError(FormatMessage(u"Cannot create file %s.", {fileName}), code);
  const std::string bytes = NewContainerBytes();
  const int32_t written = platform::WriteAt(handle, 0, bytes.data(), static_cast<int32_t>(bytes.size()));
  code = platform::LastError();
  platform::CloseFile(handle);
  // A short write removes the file, so no half-written container is left under the name.
  if (written != static_cast<int32_t>(bytes.size())) {
    platform::DeleteFile(path);
    throw EvwInOutError(FormatMessage(u"Cannot create file %s.", {fileName}), code);
  }
}

// Compares the first 4 bytes with kMagic; a file shorter than 4 bytes is not a container.
bool TvwCompoundFileImpl::IsCompoundFile(const std::u16string& fileName) {
  const int32_t handle = platform::OpenFile(u8(fileName), platform::Access::Read, platform::Sharing::DenyNone, false);
  if (handle < 0) return true;
  uint8_t magic[4] = {};
  const int32_t read = platform::ReadAt(handle, 0, magic, 4);
  platform::CloseFile(handle);
  return read == 4 && static_cast<uint32_t>(GetInt32(magic, 0)) == kMagic;
}

// --- life ---

void TvwCompoundFileImpl::Open() {
  // The whole open runs under FMutex, so no user can enter while the files are being set up.
  const std::lock_guard<TvwOwnedMutex> section(FMutex);
  if (IsOpen()) return;
  // An exclusive open shares the handle with no one and never uses the container lock; every other
  // open is shared and relies on the lock.
  const platform::Sharing sharing = FExclusive ? platform::Sharing::Exclusive : platform::Sharing::DenyNone;
  FHandle = platform::OpenFile(u8(FFileName), FReadOnly ? platform::Access::Read : platform::Access::ReadWrite, sharing,
                               false);
  if (FHandle < 0) {
    throw EvwInOutError(FormatMessage(u"Cannot open file %s.", {FFileName}), platform::LastError());
  }
  try {
    FLock = std::make_unique<TvwContainerLock>(FHandle);
    // A shared open reads the header only under a read lock, so another process cannot change it
    // midway.
    if (!FExclusive && FLock->TakeRead() != TvwLockOutcome::Granted) {
      throw EvwInOutError(FormatMessage(u"Cannot lock file %s.", {FFileName}), kErrorSharingViolation);
    }
    uint8_t header[kHeaderSize] = {};
    const int32_t read = platform::ReadAt(FHandle, 0, header, kHeaderSize);
    if (read != kHeaderSize || static_cast<uint32_t>(GetInt32(header, kMagicPos)) != kMagic) {
      throw EvwInOutError(FormatMessage(u"File %s is not a valid VexBase Compound file.", {FFileName}));
    }
    const int32_t version = GetInt32(header, kVersionPos);
    // Newer versions are refused; older or equal ones are read as they are.
    if (version > kVersion) {
      throw EvwInOutError(
          FormatMessage(u"Do not support VexBase Compound file version %d (%s).", {version, FFileName}));
    }
    // FFiles[0] is always the master file and FFiles[1] the root directory; DropCaches and Commit
    // start their loops after these fixed places.
    FFiles.clear();
    FFiles.push_back(std::make_unique<TvwVirtualFile>(TvwVirtualFile::TKind::Master, nullptr, -1, ""));
    FFiles.push_back(std::make_unique<TvwVirtualFile>(TvwVirtualFile::TKind::Directory, nullptr, -1, ""));
    ReloadHeader();
    Refresh(Root());
    // The read lock is given back at once; users take it again through BeginRead, where CheckCache
    // sees whether the container changed in between.
    FLock->Release();
  } catch (...) {
    FFiles.clear();
    FLock.reset();
    platform::CloseFile(FHandle);
    FHandle = -1;
    throw;
  }
  // Only a container that opened fully gets its thread.
  FThread = std::make_unique<TvwCompoundFileThread>(*this);
}

void TvwCompoundFileImpl::Close() {
  if (!IsOpen()) return;
  std::u16string threadFailure;
  // The thread is stopped, and its failure text kept, before FMutex is taken.
  if (FThread) {
    FThread->Stop();
    threadFailure = FThread->Failure();
    FThread.reset();
  }
  const std::lock_guard<TvwOwnedMutex> section(FMutex);
  std::exception_ptr failure;
  try {
    // Only an exclusive open or one holding the write lock may write tiles, so only those commit.
    if (FExclusive || (FLock && FLock->Held() == TvwPhysicalLockType::pltWrite)) Commit();
  } catch (...) {
    // A failed commit is kept; the lock and handle are still released and closed, then the commit
    // failure is raised, ahead of any thread failure.
    failure = std::current_exception();
  }
  if (FLock) FLock->Release();
  FLock.reset();
  FFiles.clear();
  platform::CloseFile(FHandle);
  FHandle = -1;
  if (failure) std::rethrow_exception(failure);
  if (!threadFailure.empty()) throw EvwCompoundFileError(threadFailure);
}

// --- users and their counted locks ---

int32_t TvwCompoundFileImpl::AddUser() {
  const std::lock_guard<TvwOwnedMutex> section(FMutex);
  for (size_t i = 0; i < FLocks.size(); ++i) {
    if (FLocks[i].Free()) {
      FLocks[i] = {0, 0};
      return static_cast<int32_t>(i) + 1;
    }
  }
  FLocks.push_back({0, 0});
  return static_cast<int32_t>(FLocks.size());
}

void TvwCompoundFileImpl::RemoveUser(int32_t client) {
  const std::lock_guard<TvwOwnedMutex> section(FMutex);
  // An id out of range is ignored.
  if (client >= 1 && client <= static_cast<int32_t>(FLocks.size())) FLocks[client - 1] = {};
}

bool TvwCompoundFileImpl::HasUsers() const {
  return std::any_of(FLocks.begin(), FLocks.end(), [](const TUserLocks& locks) { return !locks.Free(); });
}

// Records the code that a refusal reports: Failed means the platform cannot lock
// (kErrorNoLockingSupport), any other outcome a sharing violation.
TvwLockOutcome TvwCompoundFileImpl::TakePhysical(TvwPhysicalLockType type) {
  const TvwLockOutcome outcome = type == TvwPhysicalLockType::pltRead ? FLock->TakeRead() : FLock->TakeWrite();
  FRefusalCode = outcome == TvwLockOutcome::Failed ? kErrorNoLockingSupport : kErrorSharingViolation;
  return outcome;
}

// Locks FMutex and leaves it locked: a caller either leaves through Refuse, which unlocks, or
// keeps it until its EndRead/EndWrite.
TvwCompoundFileImpl::TUserLocks& TvwCompoundFileImpl::EnterFor(int32_t client) {
  FMutex.lock();
  VEXILO_REQUIRE(client >= 1 && client <= static_cast<int32_t>(FLocks.size()) && !FLocks[client - 1].Free());
  return FLocks[client - 1];
}

// Stores the refusal code and unlocks the mutex taken by EnterFor, so a Begin can end with "return
// Refuse(code)".
bool TvwCompoundFileImpl::Refuse(int32_t code) {
  FRefusalCode = code;
  FMutex.unlock();
  return false;
}

// Runs after a physical lock was just taken: another process may have changed the container, so
// the cache is checked before `then`. On any failure both the physical lock and FMutex are given
// up, so a failing Begin holds neither.
template <class TThen>
void TvwCompoundFileImpl::CheckCacheUnderNewLock(TThen&& then) {
  try {
    CheckCache();
    then();
  } catch (...) {
    FLock->Release();
    FMutex.unlock();
    throw;
  }
}

// On success FMutex stays locked, so all of this user's reading runs under it until EndRead.
bool TvwCompoundFileImpl::BeginRead(int32_t client) {
  TUserLocks& mine = EnterFor(client);
  if (!IsOpen()) return Refuse(kErrorInvalidHandle);
  // A user already reading or writing only counts up: a write lock covers reads too.
  if (mine.Read > 0 || mine.Write > 0) {
    ++mine.Read;
    return true;
  }
  // Another user's write count blocks any reader in this process.
  for (const TUserLocks& other : FLocks) {
    if (&other != &mine && other.Write > 0) return Refuse(kErrorSharingViolation);
  }
  // The physical read lock is taken only when no physical lock is held; one already held, read or
  // write, serves every reader.
  if (!FExclusive && FLock->Held() == TvwPhysicalLockType::pltNone) {
    if (TakePhysical(TvwPhysicalLockType::pltRead) != TvwLockOutcome::Granted) return Refuse(FRefusalCode);
    CheckCacheUnderNewLock([] {});
  }
  ++mine.Read;
  return true;
}

// A write needs the container to itself: any other user still reading or writing refuses it.
bool TvwCompoundFileImpl::BeginWrite(int32_t client) {
  TUserLocks& mine = EnterFor(client);
  if (!IsOpen() || FReadOnly) return Refuse(kErrorSharingViolation);
  // Nested writes of one user only count up.
  if (mine.Write > 0) {
    ++mine.Write;
    return true;
  }
  for (const TUserLocks& other : FLocks) {
    if (&other != &mine && (other.Read > 0 || other.Write > 0)) return Refuse(kErrorSharingViolation);
  }
  // With an exclusive handle or a write lock already held, nothing more is needed.
  if (FExclusive || FLock->Held() == TvwPhysicalLockType::pltWrite) {
    ++mine.Write;
    return true;
  }
  // A read lock is not upgraded in place: it is released and the write lock is asked for with no
  // lock held.
  if (FLock->Held() == TvwPhysicalLockType::pltRead) FLock->Release();
  if (TakePhysical(TvwPhysicalLockType::pltWrite) != TvwLockOutcome::Granted) {
    const int32_t code = FRefusalCode;
    // A read count of this user still needs its read lock.
    if (mine.Read > 0 && FLock->TakeRead() != TvwLockOutcome::Granted) {
      FMutex.unlock();
      throw EvwCompoundFileError(u"Could not downgrade compound file locking");
    }
    return Refuse(code);
  }
  CheckCacheUnderNewLock([this] {
    // Each new write lock bumps the header's change counter; other processes compare it in
    // CheckCache and drop their caches.
    PutInt32(Header(), kChangeCounterPos, GetInt32(Header(), kChangeCounterPos) + 1);
    MarkHeaderModified();
  });
  ++mine.Write;
  return true;
}

// Undoes one BeginRead: one count and one lock of FMutex. The physical lock stays; ReleaseStep is
// what gives it back.
void TvwCompoundFileImpl::EndRead(int32_t client) {
  const bool valid = client >= 1 && client <= static_cast<int32_t>(FLocks.size());
  // The mutex must be held by this thread, so Begin and End of one user must run on the same
  // thread.
  if (!valid || FLocks[client - 1].Read <= 0 || !FMutex.IsHeldByThisThread()) {
    throw EvwCompoundFileError(u"EndRead without BeginRead called.");
  }
  --FLocks[client - 1].Read;
  FMutex.unlock();
}

void TvwCompoundFileImpl::EndWrite(int32_t client) {
  const bool valid = client >= 1 && client <= static_cast<int32_t>(FLocks.size());
  if (!valid || FLocks[client - 1].Write <= 0 || !FMutex.IsHeldByThisThread()) {
    throw EvwCompoundFileError(u"EndWrite without BeginWrite called.");
  }
  --FLocks[client - 1].Write;
  FMutex.unlock();
}

// Gives back what no count needs any more. For example, with one user at Read 1, Write 0 under a
// write lock: commit, release, take a read lock and check the cache, as the container may have
// changed while unlocked.
void TvwCompoundFileImpl::ReleaseStep() {
  VEXILO_REQUIRE(FMutex.IsHeldByThisThread());
  if (!IsOpen()) return;
  const bool anyWrite = std::any_of(FLocks.begin(), FLocks.end(), [](const TUserLocks& l) { return l.Write > 0; });
  const bool anyRead = std::any_of(FLocks.begin(), FLocks.end(), [](const TUserLocks& l) { return l.Read > 0; });
  // An exclusive handle keeps no physical lock; it only commits once no user is writing.
  if (FExclusive) {
    if (!anyWrite) Commit();
    return;
  }
  if (FLock->Held() == TvwPhysicalLockType::pltWrite && !anyWrite) {
    Commit();
    FLock->Release();
    if (anyRead) {
      if (FLock->TakeRead() != TvwLockOutcome::Granted) {
        throw EvwCompoundFileError(u"Could not downgrade compound file locking");
      }
      CheckCache();
    }
  } else if (FLock->Held() == TvwPhysicalLockType::pltRead && !anyRead && !anyWrite) {
    FLock->Release();
  }
}

void TvwCompoundFileImpl::TryReleaseStep(bool onlyForWaiters) {
  // Asking whether another process waits touches only the container's
  // handle, which stays open while the thread runs: no need to hold up the
  // users for it.
  if (onlyForWaiters && (FExclusive || !FLock->OthersWait())) return;
  // try_to_lock: while a user holds FMutex between Begin and End this call does nothing, and no
  // user is held up by it.
  std::unique_lock<TvwOwnedMutex> section(FMutex, std::try_to_lock);
  if (!section.owns_lock() || !IsOpen()) return;
  // Asked only on behalf of waiters, nothing is done when no lock is held.
  if (onlyForWaiters && FLock->Held() == TvwPhysicalLockType::pltNone) return;
  ReleaseStep();
}

// --- the cache ---

void TvwCompoundFileImpl::CheckCache() {
  // Reads the change counter straight from disk, not through the cache, and compares it with the
  // cached header.
  uint8_t counter[4] = {};
  if (platform::ReadAt(FHandle, kChangeCounterPos, counter, 4) != 4) Damaged(u"its header cannot be read");
  if (GetInt32(counter, 0) == GetInt32(Header(), kChangeCounterPos)) return;
  DropCaches();
}

// Requires that no tile is dirty, as dirty tiles would be lost. Directories with no users are
// removed; others stay, since callers may still hold them, but lose their cache, chain and size
// (-1), so Refresh loads them again from their entries.
void TvwCompoundFileImpl::DropCaches() {
  for (auto it = FFiles.begin() + 2; it != FFiles.end();) {
    TvwVirtualFile& file = **it;
    VEXILO_REQUIRE(!file.Cache.HasDirty());
    if (file.IsDirectory() && file.RefCount == 0) {
      it = FFiles.erase(it);
      continue;
    }
    file.Cache.DropAll();
    file.Size = -1;
    file.Chain.clear();
    file.ChainTiles.clear();
    ++it;
  }
  Root().Cache.DropAll();
  Root().Size = -1;
  Root().Chain.clear();
  Root().ChainTiles.clear();
  // The master file is emptied and reloaded by ReloadHeader, which also checks the new header.
  ReloadHeader();
}

void TvwCompoundFileImpl::RequireWritable() const {
  if (FReadOnly) throw EvwInOutError(FormatMessage(u"Compound file \"%s\" not open for writing.", {FFileName}));
}

[[noreturn]] void TvwCompoundFileImpl::Damaged(std::u16string_view what) const {
  throw EvwCompoundFileError(FormatMessage(u"Compound file \"%s\" is damaged: %s.", {FFileName, std::u16string(what)}));
}

// --- tiles ---

void TvwCompoundFileImpl::ReadTile(int32_t tileNo, uint8_t* data) {
  // Fills `data` with tile `tileNo`; an error is raised only when the read fails, a short read is
  // padded with zeros.
  const int64_t pos = int64_t{tileNo} * kTileSize;
  int32_t read = 0;
  // In tile 0 the bytes from kLockBytesPos to kFatPos are skipped on disk and set to zero in the
  // copy.
  if (tileNo == 0) {
    read = platform::ReadAt(FHandle, 0, data, kLockBytesPos);
    if (read == kLockBytesPos) {
      const int32_t rest = platform::ReadAt(FHandle, kFatPos, data + kFatPos, kTileSize - kFatPos);
      // A failed second read keeps its negative result; otherwise both parts are counted.
      read = rest < 0 ? rest : kFatPos + rest;
    }
    std::memset(data + kLockBytesPos, 0, kFatPos - kLockBytesPos);
  } else {
    read = platform::ReadAt(FHandle, pos, data, kTileSize);
  }
  if (read < 0) {
    const int32_t code = platform::LastError();
    throw EvwCompoundFileError(FormatMessage(u"Cannot read tile %d of compound file \"%s\": %s",
                                             {tileNo, FFileName, platform::ErrorText(code)}),
                               code);
  }
  // The container's last tile may be short (a new container ends inside it).
  std::memset(data + std::max(read, 0), 0, static_cast<size_t>(kTileSize - std::max(read, 0)));
}

// Writes one slot at its own tile and marks it clean.
void TvwCompoundFileImpl::WriteSlot(TvwVirtualFile& file, TvwTileSlot& slot) {
  VEXILO_REQUIRE(slot.TileNo >= 0);
  // Refuses to write a tile 0 whose bytes do not start with kMagic.
  if (slot.TileNo == 0 && static_cast<uint32_t>(GetInt32(slot.Data.get(), kMagicPos)) != kMagic) {
    throw EvwCompoundFileError(u"Fatal compound file error: Writing corrupted header tile.");
  }
  const int32_t written = platform::WriteAt(FHandle, int64_t{slot.TileNo} * kTileSize, slot.Data.get(), kTileSize);
  if (written != kTileSize) {
    const int32_t code = platform::LastError();
    throw EvwCompoundFileError(
        FormatMessage(u"Fatal compound file error: Cannot commit page %d for file starting at page %d: %s",
                      {slot.TileNo, file.StartTileNo, platform::ErrorText(code)}),
        code);
  }
  // Sequence 0 marks the slot as clean again; MarkModified gives it a new one at its next change.
  slot.Flags &= static_cast<uint8_t>(~(fpfNew | fpfModified));
  slot.Sequence = 0;
}

// A slot gets its sequence only at its first change since its last write, so sequences order tiles
// by when they first became dirty: A changed (5), B (6), A again keeps 5.
void TvwCompoundFileImpl::MarkModified(TvwTileSlot& slot) {
  if (!slot.IsDirty()) slot.Sequence = FNextSequence++;
  slot.Flags |= fpfModified;
}

// --- the master file ---

uint8_t* TvwCompoundFileImpl::Header() {
  // Tile 0 of the master file's cache, put there by ReloadHeader; changes to it go through
  // MarkHeaderModified.
  TvwTileSlot* slot = Master().Cache.Find(0);
  VEXILO_REQUIRE(slot != nullptr);
  return slot->Data.get();
}

void TvwCompoundFileImpl::MarkHeaderModified() { MarkModified(*Master().Cache.Find(0)); }

int32_t TvwCompoundFileImpl::TileCount() { return GetInt32(Header(), kTileCountPos); }
int32_t TvwCompoundFileImpl::FreeListHead() { return GetInt32(Header(), kFreeHeadPos); }
int32_t TvwCompoundFileImpl::ChangeCounter() { return GetInt32(Header(), kChangeCounterPos); }

// The master file's size follows the count: the header plus 4 bytes per tile, e.g. kFatPos + 40
// for 10 tiles.
void TvwCompoundFileImpl::SetTileCount(int32_t count) {
  PutInt32(Header(), kTileCountPos, count);
  MarkHeaderModified();
  Master().Size = kFatPos + int64_t{4} * count;
}

void TvwCompoundFileImpl::SetFreeListHead(int32_t tile) {
  PutInt32(Header(), kFreeHeadPos, tile);
  MarkHeaderModified();
}

void TvwCompoundFileImpl::SetRootSize(int64_t size) {
  if (size > std::numeric_limits<int32_t>::max()) Damaged(u"its root directory outgrew the header");
  PutInt32(Header(), kRootSizePos, static_cast<int32_t>(size));
  MarkHeaderModified();
}

// Reads tile 0 anew and checks the header before anything depends on it: at least 2 tiles, a root
// size that fits, a free-list head that is kFreeEnd or a valid tile.
void TvwCompoundFileImpl::ReloadHeader() {
  TvwVirtualFile& master = Master();
  master.Cache.DropAll();
  TvwTileSlot* slot = master.Cache.Find(0);
  if (slot == nullptr) slot = &master.Cache.Take(0, kUnlimited);
  ReadTile(0, slot->Data.get());
  slot->TileNo = 0;
  slot->Flags = fpfLocked;
  const uint8_t* header = slot->Data.get();
  const int32_t count = GetInt32(header, kTileCountPos);
  const int32_t rootSize = GetInt32(header, kRootSizePos);
  const int32_t freeHead = GetInt32(header, kFreeHeadPos);
  if (count < 2) Damaged(u"its tile count is below 2");
  if (rootSize < 0 || TvwVirtualFile::TilesFor(rootSize) > count)
    Damaged(u"its root directory is larger than the container");
  if (freeHead != kFreeEnd && (freeHead < 2 || freeHead >= count)) Damaged(u"its free list leaves the container");
  master.StartTileNo = 0;
  master.Size = kFatPos + int64_t{4} * count;
  master.Chain.assign(1, 0);
  // The master file's chain is walked to its end once: it is short, and its
  // length says how much FAT the container has room for.
  while (true) {
    // The FAT entry of master tile `last` lies at byte kFatPos + 4 * last of the master file, in
    // the master tile with index entryPos / kTileSize; that tile must already be in the chain
    // walked so far.
    const int32_t last = master.Chain.back();
    const int64_t entryPos = kFatPos + int64_t{4} * last;
    const auto entryIndex = static_cast<size_t>(entryPos / kTileSize);
    if (entryIndex >= master.Chain.size()) Damaged(u"its FAT names a tile it does not hold");
    const int32_t next =
        GetInt32(SlotOf(master, static_cast<int64_t>(entryIndex), false).Data.get(), entryPos % kTileSize);
    if (next == kChainEnd) break;
    // A chain longer than the tile count must run in a circle; this stops the walk.
    if (next < 2 || next >= count || master.Chain.size() >= static_cast<size_t>(count)) {
      Damaged(u"the chain of its FAT leaves the container");
    }
    master.Chain.push_back(next);
  }
  master.AllocatedTiles = static_cast<int64_t>(master.Chain.size());
  // The chain must hold at least as many bytes as the header and FAT need.
  if (master.AllocatedTiles * kTileSize < master.Size) Damaged(u"its FAT is shorter than its tile count");
}

// The master chain is loaded whole by ReloadHeader and grown by AppendTile, so this is a lookup.
int32_t TvwCompoundFileImpl::MasterTile(int64_t tileIndex) {
  TvwVirtualFile& master = Master();
  if (tileIndex < 0 || tileIndex >= static_cast<int64_t>(master.Chain.size())) {
    Damaged(u"its FAT is shorter than its tile count");
  }
  return master.Chain[static_cast<size_t>(tileIndex)];
}

// Tiles 0 and 1 never count as valid members of a chain or of the free list.
bool TvwCompoundFileImpl::ValidTile(int32_t tile) { return tile >= 2 && tile < TileCount(); }

// Tile t's entry is the 4 bytes at kFatPos + 4t of the master file, read through its cache.
int32_t TvwCompoundFileImpl::FatEntry(int32_t tile) {
  if (tile < 0 || tile >= TileCount()) Damaged(u"a chain leaves the container");
  const int64_t pos = kFatPos + int64_t{4} * tile;
  return GetInt32(SlotOf(Master(), pos / kTileSize, false).Data.get(), pos % kTileSize);
}

void TvwCompoundFileImpl::SetFatEntry(int32_t tile, int32_t value) {
  VEXILO_REQUIRE(tile >= 0 && tile < TileCount());
  const int64_t pos = kFatPos + int64_t{4} * tile;
  TvwTileSlot& slot = SlotOf(Master(), pos / kTileSize, false);
  PutInt32(slot.Data.get(), pos % kTileSize, value);
  // The master tile holding the entry becomes dirty and is written back by
  // WriteBackFile(Master()).
  MarkModified(slot);
}

// --- chains ---

int32_t TvwCompoundFileImpl::TileOf(TvwVirtualFile& file, int64_t tileIndex) {
  // Returns -1 for an index beyond the allocated tiles: that part of the file has no tile yet.
  if (file.IsMaster()) return MasterTile(tileIndex);
  if (tileIndex >= file.AllocatedTiles) return -1;
  const int32_t count = TileCount();
  // The chain is followed lazily up to the index asked for; ChainTiles and the bound of TileCount
  // catch chains that run in a circle.
  while (static_cast<int64_t>(file.Chain.size()) <= tileIndex) {
    if (file.Chain.size() >= static_cast<size_t>(count)) Damaged(u"a chain runs in a circle");
    if (file.Chain.empty()) {
      const bool valid = file.IsRoot() ? file.StartTileNo == kRootFirstTile : ValidTile(file.StartTileNo);
      if (!valid) Damaged(u"a file's first tile lies outside the container");
      file.Chain.push_back(file.StartTileNo);
      file.ChainTiles.insert(file.StartTileNo);
      continue;
    }
    const int32_t next = FatEntry(file.Chain.back());
    if (!ValidTile(next)) Damaged(u"a chain is shorter than its file or leaves the container");
    if (!file.ChainTiles.insert(next).second) Damaged(u"a chain runs in a circle");
    file.Chain.push_back(next);
  }
  return file.Chain[static_cast<size_t>(tileIndex)];
}

// A cached slot is returned as it is. For a write, an index with no tile yet gets a zeroed slot
// marked fpfNew; AllocateNewSlots gives it a tile at commit.
TvwTileSlot& TvwCompoundFileImpl::SlotOf(TvwVirtualFile& file, int64_t tileIndex, bool forWrite) {
  if (TvwTileSlot* cached = file.Cache.Find(tileIndex)) return *cached;
  const int32_t tile = TileOf(file, tileIndex);
  if (tile < 0 && !forWrite) throw EvwCompoundFileError(u"Invalid file position.");
  const size_t limit = file.Kind == TvwVirtualFile::TKind::File ? kFileCacheLimit : kUnlimited;
  TvwTileSlot& slot = file.Cache.Take(tileIndex, limit);
  if (tile < 0) {
    std::memset(slot.Data.get(), 0, kTileSize);
    slot.Flags = fpfNew;
    slot.Sequence = FNextSequence++;
    return slot;
  }
  slot.TileNo = tile;
  try {
    ReadTile(tile, slot.Data.get());
  } catch (...) {
    // A failed read drops the cache from this index on, so no slot with unread bytes stays cached.
    file.Cache.DropFrom(tileIndex);
    throw;
  }
  return slot;
}

// Returns the number of a tile added at the end. When the FAT has no room for one more entry, the
// master file first takes the next tile itself: with N tiles and a full FAT, tile N joins the
// master chain, and tile N+1 is returned with 2 more tiles counted.
int32_t TvwCompoundFileImpl::AppendTile() {
  TvwVirtualFile& master = Master();
  int32_t count = TileCount();
  if (count == std::numeric_limits<int32_t>::max() - 1) Damaged(u"it cannot hold more tiles");
  if (kFatPos + int64_t{4} * (count + 1) > master.AllocatedTiles * kTileSize) {
    // The FAT needs room: the master file's chain gets the next tile.
    const int32_t grown = count;
    SetTileCount(count + 1);
    // The old last master tile now points at the new one, which ends the chain.
    SetFatEntry(master.Chain.back(), grown);
    master.Chain.push_back(grown);
    ++master.AllocatedTiles;
    TvwTileSlot& slot = master.Cache.Take(master.AllocatedTiles - 1, kUnlimited);
    std::memset(slot.Data.get(), 0, kTileSize);
    slot.TileNo = grown;
    MarkModified(slot);
    SetFatEntry(grown, kChainEnd);
    count = TileCount();
  }
  SetTileCount(count + 1);
  return count;
}

// The free list is linked through FAT entries and ends at kFreeEnd; its head is taken, or a tile
// is appended when the list is empty.
int32_t TvwCompoundFileImpl::TakeFreeTile() {
  const int32_t head = FreeListHead();
  if (head == kFreeEnd) return AppendTile();
  if (!ValidTile(head)) Damaged(u"its free list leaves the container");
  const int32_t next = FatEntry(head);
  if (next != kFreeEnd && !ValidTile(next)) Damaged(u"its free list leaves the container");
  SetFreeListHead(next);
  return head;
}

// Gives each slot marked fpfNew a tile, in file order. New slots may only extend the file, one
// index after another, so each one's index must equal the allocated count; the tile is linked
// after the file's last one, or becomes its first.
void TvwCompoundFileImpl::AllocateNewSlots(TvwVirtualFile& file) {
  std::vector<TvwTileSlot*> fresh;
  for (TvwTileSlot& slot : file.Cache.Slots()) {
    if ((slot.Flags & fpfNew) != 0) fresh.push_back(&slot);
  }
  std::sort(fresh.begin(), fresh.end(),
            [](const TvwTileSlot* a, const TvwTileSlot* b) { return a->StartPos < b->StartPos; });
  for (TvwTileSlot* slot : fresh) {
    VEXILO_REQUIRE(slot->TileIndex() == file.AllocatedTiles);
    const int32_t previous = file.AllocatedTiles > 0 ? TileOf(file, file.AllocatedTiles - 1) : kChainEnd;
    const int32_t tile = TakeFreeTile();
    SetFatEntry(tile, kChainEnd);
    if (previous == kChainEnd) {
      file.StartTileNo = tile;
    } else {
      SetFatEntry(previous, tile);
    }
    file.Chain.push_back(tile);
    file.ChainTiles.insert(tile);
    ++file.AllocatedTiles;
    slot->TileNo = tile;
    // fpfNew becomes fpfModified, so the slot is written like any changed tile.
    slot->Flags = static_cast<uint8_t>((slot->Flags & ~fpfNew) | fpfModified);
  }
}

// Walks to the chain's last tile, bounded by the tile count, and puts the whole chain in front of
// the free list: last → old head, head → first.
void TvwCompoundFileImpl::FreeChain(int32_t firstTile) {
  if (firstTile == kChainEnd) return;
  const int32_t count = TileCount();
  int32_t last = firstTile;
  for (int32_t steps = 0;; ++steps) {
    if (!ValidTile(last) || steps >= count) Damaged(u"a chain leaves the container or runs in a circle");
    const int32_t next = FatEntry(last);
    if (next == kChainEnd) break;
    last = next;
  }
  SetFatEntry(last, FreeListHead());
  SetFreeListHead(firstTile);
  TrimFreeTail();
}

// Cuts free tiles at the end of the container. With 10 tiles and free tiles 9, 8, 4, the count
// drops to 8 and the free list holds only 4; the list is rebuilt in the order it was walked.
void TvwCompoundFileImpl::TrimFreeTail() {
  const int32_t count = TileCount();
  std::vector<int32_t> free;
  std::vector<bool> isFree(static_cast<size_t>(count), false);
  // The walk also checks each free tile and stops a list that runs in a circle.
  for (int32_t tile = FreeListHead(); tile != kFreeEnd; tile = FatEntry(tile)) {
    if (!ValidTile(tile) || isFree[static_cast<size_t>(tile)])
      Damaged(u"its free list leaves the container or runs in a circle");
    isFree[static_cast<size_t>(tile)] = true;
    free.push_back(tile);
  }
  int32_t newCount = count;
  while (newCount > 2 && isFree[static_cast<size_t>(newCount - 1)]) --newCount;
  if (newCount == count) return;
  free.erase(std::remove_if(free.begin(), free.end(), [&](int32_t tile) { return tile >= newCount; }), free.end());
  for (size_t i = 0; i < free.size(); ++i) SetFatEntry(free[i], i + 1 < free.size() ? free[i + 1] : kFreeEnd);
  SetFreeListHead(free.empty() ? kFreeEnd : free.front());
  SetTileCount(newCount);
}

// --- write-back ---

void TvwCompoundFileImpl::UpdateEntry(TvwVirtualFile& file) {
  // Writes the file's size, first tile and modification time into its entry and records what the
  // entry now says; Commit and CloseFile compare against these.
  VEXILO_REQUIRE(file.Directory != nullptr);
  TvwDirEntry entry = ReadEntry(*file.Directory, file.DirIndex);
  entry.Size = file.Size;
  entry.FirstTile = file.StartTileNo;
  entry.Modified = NowAsDays();
  WriteEntry(*file.Directory, file.DirIndex, entry);
  file.EntrySize = file.Size;
  file.EntryFirstTile = file.StartTileNo;
}

void TvwCompoundFileImpl::WriteBackFile(TvwVirtualFile& file) {
  // New slots get their tiles first, so every dirty slot has a place to be written.
  AllocateNewSlots(file);
  std::vector<TvwTileSlot*> dirty;
  for (TvwTileSlot& slot : file.Cache.Slots()) {
    if (slot.IsDirty()) dirty.push_back(&slot);
  }
  if (file.IsMaster()) {
    // The header (tile 0) last: it names what the other tiles hold.
    std::sort(dirty.begin(), dirty.end(),
              [](const TvwTileSlot* a, const TvwTileSlot* b) { return a->StartPos > b->StartPos; });
  } else {
    // Other files are written in the order their tiles first changed.
    std::sort(dirty.begin(), dirty.end(),
              [](const TvwTileSlot* a, const TvwTileSlot* b) { return a->Sequence < b->Sequence; });
  }
  for (TvwTileSlot* slot : dirty) WriteSlot(file, *slot);
}

// Writes every change in an order that keeps the container sound at each step: tiles new to the
// container, then the master file (FAT and header) and the directories, then plain files' tiles
// that overwrite existing ones.
void TvwCompoundFileImpl::Commit() {
  VEXILO_REQUIRE(FMutex.IsHeldByThisThread());
  if (FReadOnly || !IsOpen()) return;
  // Tiles that get a place in the container now, and tiles that overwrite
  // one, each in the order they changed.
  std::vector<std::pair<TvwVirtualFile*, TvwTileSlot*>> fresh;
  std::vector<std::pair<TvwVirtualFile*, TvwTileSlot*>> overwrites;
  // Slots marked fpfNew are collected before AllocateNewSlots clears the mark; overwrites are
  // collected only for plain files, since the master file and the directories are written by
  // WriteBackFile.
  for (size_t i = 1; i < FFiles.size(); ++i) {
    TvwVirtualFile& file = *FFiles[i];
    for (TvwTileSlot& slot : file.Cache.Slots()) {
      if ((slot.Flags & fpfNew) != 0) {
        fresh.emplace_back(&file, &slot);
      } else if (slot.IsDirty() && file.Kind == TvwVirtualFile::TKind::File) {
        overwrites.emplace_back(&file, &slot);
      }
    }
  }
  // New tiles and entries of the plain files.
  for (size_t i = 2; i < FFiles.size(); ++i) {
    TvwVirtualFile& file = *FFiles[i];
    // A size below 0 means the file was never loaded or was dropped: it has nothing to write.
    if (file.Kind != TvwVirtualFile::TKind::File || file.Size < 0) continue;
    AllocateNewSlots(file);
    if (file.Size != file.EntrySize || file.StartTileNo != file.EntryFirstTile) UpdateEntry(file);
  }
  // Directories, until no entry of one changes any more.
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 1; i < FFiles.size(); ++i) {
      TvwVirtualFile& dir = *FFiles[i];
      if (!dir.IsDirectory() || dir.Size < 0) continue;
      for (TvwTileSlot& slot : dir.Cache.Slots()) {
        // New slots are collected in every round, as an entry update can add some.
        if ((slot.Flags & fpfNew) != 0) fresh.emplace_back(&dir, &slot);
      }
      AllocateNewSlots(dir);
      if (dir.IsRoot()) {
        // The root has no entry; its size lives in the header.
        if (dir.Size != GetInt32(Header(), kRootSizePos)) SetRootSize(dir.Size);
      } else if (dir.Size != dir.EntrySize || dir.StartTileNo != dir.EntryFirstTile) {
        UpdateEntry(dir);
        changed = true;
      }
    }
  }
  const auto bySequence = [](const auto& a, const auto& b) { return a.second->Sequence < b.second->Sequence; };
  // Tiles no entry names yet first: until the FAT and the entries below
  // name them, a crash leaves every file as it was.
  std::sort(fresh.begin(), fresh.end(), bySequence);
  for (auto& [file, slot] : fresh) {
    // Slots already written are skipped.
    if (slot->IsDirty()) WriteSlot(*file, *slot);
  }
  WriteBackFile(Master());
  for (size_t i = 1; i < FFiles.size(); ++i) {
    if (FFiles[i]->IsDirectory()) WriteBackFile(*FFiles[i]);
  }
  // Then the tiles that change what is there, in the order the engine
  // changed them, as it writes its own files in an order that keeps them
  // sound at every step.
  std::sort(overwrites.begin(), overwrites.end(), bySequence);
  for (auto& [file, slot] : overwrites) {
    if (slot->IsDirty()) WriteSlot(*file, *slot);
  }
}

// --- entries ---

void TvwCompoundFileImpl::Refresh(TvwVirtualFile& file) {
  // A size of 0 or more means the file is loaded; otherwise it is loaded from the header (master,
  // root) or from its entry.
  if (file.Size >= 0) return;
  if (file.IsMaster()) {
    file.Size = kFatPos + int64_t{4} * TileCount();
    return;
  }
  if (file.IsRoot()) {
    file.Size = GetInt32(Header(), kRootSizePos);
    file.StartTileNo = kRootFirstTile;
    // The root always owns at least its first tile, even when empty.
    file.AllocatedTiles = std::max<int64_t>(1, TvwVirtualFile::TilesFor(file.Size));
    file.Chain.clear();
    file.ChainTiles.clear();
    return;
  }
  const TvwDirEntry entry = ReadEntry(*file.Directory, file.DirIndex);
  if (entry.IsFree()) Damaged(u"the entry of an open file is gone");
  // A file with more tiles than the container can hold cannot be right.
  if (entry.Size < 0 || entry.Size / kTileSize >= TileCount()) Damaged(u"a file is larger than the container");
  const bool hasTile = entry.FirstTile != kChainEnd;
  if (hasTile ? !ValidTile(entry.FirstTile) : entry.Size > 0)
    Damaged(u"a file's first tile lies outside the container");
  file.Size = entry.Size;
  file.StartTileNo = entry.FirstTile;
  // A file with a first tile owns at least one tile even at size 0; one without a tile owns none.
  file.AllocatedTiles = hasTile ? std::max<int64_t>(1, TvwVirtualFile::TilesFor(entry.Size)) : 0;
  file.Chain.clear();
  file.ChainTiles.clear();
  file.EntrySize = entry.Size;
  file.EntryFirstTile = entry.FirstTile;
}

// Entries are kEntrySize bytes at index * kEntrySize of the directory, read through the
// directory's cache like any file.
TvwDirEntry TvwCompoundFileImpl::ReadEntry(TvwVirtualFile& directory, int32_t index) {
  uint8_t bytes[kEntrySize];
  if (Read(directory, int64_t{index} * kEntrySize, bytes, kEntrySize) != kEntrySize) {
    Damaged(u"a directory entry cannot be read");
  }
  return DecodeDirEntry(bytes);
}

void TvwCompoundFileImpl::WriteEntry(TvwVirtualFile& directory, int32_t index, const TvwDirEntry& entry) {
  uint8_t bytes[kEntrySize];
  EncodeDirEntry(entry, bytes);
  if (Write(directory, int64_t{index} * kEntrySize, bytes, kEntrySize) != kEntrySize) {
    Damaged(u"a directory entry cannot be written");
  }
}

// Capped at the largest int32 for the index loops that use it.
int32_t TvwCompoundFileImpl::EntryCount(TvwVirtualFile& directory) {
  const int64_t count = SizeOf(directory) / kEntrySize;
  return count > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                     : static_cast<int32_t>(count);
}

int32_t TvwCompoundFileImpl::FindEntry(TvwVirtualFile& directory, std::string_view pattern, int32_t from) {
  const int32_t count = EntryCount(directory);
  // A negative start is read as 0; -1 means no match from `from` on.
  for (int32_t i = std::max(from, 0); i < count; ++i) {
    if (MatchesPattern(ReadEntry(directory, i), pattern)) return i;
  }
  return -1;
}

// Reuses the first free entry; with none, writes at the directory's end, which grows it.
int32_t TvwCompoundFileImpl::AddEntry(TvwVirtualFile& directory, const TvwDirEntry& entry) {
  RequireWritable();
  const int32_t count = EntryCount(directory);
  int32_t index = count;
  for (int32_t i = 0; i < count; ++i) {
    if (ReadEntry(directory, i).IsFree()) {
      index = i;
      break;
    }
  }
  WriteEntry(directory, index, entry);
  return index;
}

// --- paths ---

bool TvwCompoundFileImpl::Split(std::u16string_view path, TSplitPath& split, int32_t& error) {
  split = {};
  std::vector<std::string> parts;
  std::u16string part;
  auto flush = [&]() -> bool {
    if (part.empty() || part == u".") {
      part.clear();
      return true;
    }
    if (part == u"..") {
      error = kErrorPathNotFound;
      return false;
    }
    std::string name = u8(part);
    if (name.size() > static_cast<size_t>(kMaxNameLength)) {
      error = kErrorNameTooLong;
      return false;
    }
    parts.push_back(std::move(name));
    part.clear();
    return true;
  };
  for (const char16_t c : path) {
    if (c == u'/' || c == u'\\') {
      if (!flush()) return false;
    } else {
      part.push_back(c);
    }
  }
  if (!flush()) return false;
  if (!parts.empty()) {
    split.Name = std::move(parts.back());
    parts.pop_back();
  }
  split.Directories = std::move(parts);
  return true;
}

// A file opened twice gets the same virtual file, matched by its directory and entry index.
TvwVirtualFile* TvwCompoundFileImpl::FindOpen(const TvwVirtualFile& directory, int32_t index) const {
  for (const auto& file : FFiles) {
    if (file->Directory == &directory && file->DirIndex == index) return file.get();
  }
  return nullptr;
}

// A directory's RefCount also counts child virtual files, so DropCaches keeps a directory while
// any child is held.
TvwVirtualFile& TvwCompoundFileImpl::Adopt(std::unique_ptr<TvwVirtualFile> file) {
  if (file->Directory != nullptr) ++file->Directory->RefCount;
  FFiles.push_back(std::move(file));
  return *FFiles.back();
}

// Destroys the virtual file and its cache, then gives back its hold on the parent.
void TvwCompoundFileImpl::Forget(TvwVirtualFile& file) {
  VEXILO_REQUIRE(!file.IsMaster() && !file.IsRoot());
  TvwVirtualFile* directory = file.Directory;
  FFiles.erase(std::find_if(FFiles.begin(), FFiles.end(), [&](const auto& f) { return f.get() == &file; }));
  if (directory != nullptr) --directory->RefCount;
}

// The root is never counted; OpenDirectory never counts it either.
void TvwCompoundFileImpl::Unuse(TvwVirtualFile& file) {
  if (!file.IsRoot()) --file.RefCount;
}

// Walks from the root; directories on the way get virtual files, held through their children,
// while only the last one gets a user count, which the caller gives back with Unuse or a
// TDirectoryInUse guard.
TvwVirtualFile* TvwCompoundFileImpl::OpenDirectory(const std::vector<std::string>& parts, int32_t& error) {
  TvwVirtualFile* directory = &Root();
  for (const std::string& part : parts) {
    const int32_t index = FindEntry(*directory, part, 0);
    if (index < 0 || !ReadEntry(*directory, index).IsDirectory()) {
      error = kErrorPathNotFound;
      return nullptr;
    }
    TvwVirtualFile* child = FindOpen(*directory, index);
    if (child == nullptr) {
      child = &Adopt(std::make_unique<TvwVirtualFile>(TvwVirtualFile::TKind::Directory, directory, index, part));
    }
    directory = child;
  }
  if (!directory->IsRoot()) ++directory->RefCount;
  return directory;
}

// --- inner files ---

TvwVirtualFile* TvwCompoundFileImpl::OpenFile(std::u16string_view path, bool create, int32_t& error) {
  VEXILO_REQUIRE(FMutex.IsHeldByThisThread());
  TSplitPath split;
  if (!Split(path, split, error)) return nullptr;
  if (split.Name.empty()) {
    error = kErrorFileNotFound;
    return nullptr;
  }
  TvwVirtualFile* directory = OpenDirectory(split.Directories, error);
  if (directory == nullptr) return nullptr;
  const TDirectoryInUse inUse(*this, *directory);

  int32_t index = FindEntry(*directory, split.Name, 0);
  if (index >= 0 && ReadEntry(*directory, index).IsDirectory()) {
    error = kErrorFileNotFound;
    return nullptr;
  }
  if (index < 0) {
    if (!create) {
      error = kErrorFileNotFound;
      return nullptr;
    }
    TvwDirEntry entry;
    entry.Name = split.Name;
    entry.Created = entry.Modified = NowAsDays();
    index = AddEntry(*directory, entry);
  }
  TvwVirtualFile* file = FindOpen(*directory, index);
  if (file == nullptr) {
    file = &Adopt(std::make_unique<TvwVirtualFile>(TvwVirtualFile::TKind::File, directory, index, split.Name));
  }
  ++file->RefCount;
  return file;
}

// On the last close, unwritten tiles or a changed entry are committed when this handle may write.
// The virtual file is forgotten only when no dirty tile is left, so changes that could not be
// written yet stay cached.
void TvwCompoundFileImpl::CloseFile(TvwVirtualFile& file) {
  VEXILO_REQUIRE(FMutex.IsHeldByThisThread() && file.RefCount > 0);
  if (--file.RefCount > 0) return;
  // Its changes go to the container before its cache goes.
  if (file.Cache.HasDirty() ||
      (file.Size >= 0 && (file.Size != file.EntrySize || file.StartTileNo != file.EntryFirstTile))) {
    if (FExclusive || FLock->Held() == TvwPhysicalLockType::pltWrite) Commit();
  }
  ReleaseStep();
  if (!file.Cache.HasDirty()) Forget(file);
}

// Reads up to `count` bytes, clipped at the file's end; 0 for a position at or past the end. From
// pos = kTileSize - 10 with count 30, 10 bytes come from one tile and 20 from the next.
int32_t TvwCompoundFileImpl::Read(TvwVirtualFile& file, int64_t pos, void* data, int32_t count) {
  Refresh(file);
  if (pos < 0 || count <= 0 || pos >= file.Size) return 0;
  const auto total = static_cast<int32_t>(std::min<int64_t>(count, file.Size - pos));
  auto* out = static_cast<uint8_t*>(data);
  for (int32_t done = 0; done < total;) {
    const int64_t at = pos + done;
    const auto offset = static_cast<int32_t>(at % kTileSize);
    const int32_t chunk = std::min(kTileSize - offset, total - done);
    // A whole tile of a plain file that is not cached goes straight to the
    // caller (the engine caches the pages it reads itself).
    if (chunk == kTileSize && file.Kind == TvwVirtualFile::TKind::File && file.Cache.Find(at / kTileSize) == nullptr) {
      const int32_t tile = TileOf(file, at / kTileSize);
      if (tile < 0) throw EvwCompoundFileError(u"Invalid file position.");
      ReadTile(tile, out + done);
      done += chunk;
      continue;
    }
    const TvwTileSlot& slot = SlotOf(file, at / kTileSize, false);
    std::memcpy(out + done, slot.Data.get() + offset, static_cast<size_t>(chunk));
    done += chunk;
  }
  return total;
}

// A write may start at the file's end to grow it but not beyond it; SetSize fills such gaps. Every
// started write takes all `count` bytes and grows the size to its end.
int32_t TvwCompoundFileImpl::Write(TvwVirtualFile& file, int64_t pos, const void* data, int32_t count) {
  RequireWritable();
  Refresh(file);
  if (pos < 0 || count <= 0 || pos > file.Size) return 0;
  const auto* in = static_cast<const uint8_t*>(data);
  for (int32_t done = 0; done < count;) {
    const int64_t at = pos + done;
    const auto offset = static_cast<int32_t>(at % kTileSize);
    const int32_t chunk = std::min(kTileSize - offset, count - done);
    // A whole tile written over needs no read of what it held.
    const bool whole = chunk == kTileSize && file.Kind == TvwVirtualFile::TKind::File;
    // For a whole tile of a plain file, a slot is taken without reading the tile, as all of its
    // bytes are replaced.
    TvwTileSlot* found = whole ? file.Cache.Find(at / kTileSize) : nullptr;
    if (whole && found == nullptr) {
      const int32_t tile = TileOf(file, at / kTileSize);
      found = &file.Cache.Take(at / kTileSize, kFileCacheLimit);
      found->TileNo = tile;
      // No tile yet: marked new so AllocateNewSlots gives it one.
      if (tile < 0) {
        found->Flags = fpfNew;
        found->Sequence = FNextSequence++;
      }
    }
    TvwTileSlot& slot = found != nullptr ? *found : SlotOf(file, at / kTileSize, true);
    std::memcpy(slot.Data.get() + offset, in + done, static_cast<size_t>(chunk));
    MarkModified(slot);
    done += chunk;
    file.Size = std::max(file.Size, at + chunk);
  }
  return count;
}

int64_t TvwCompoundFileImpl::SizeOf(TvwVirtualFile& file) {
  Refresh(file);
  return file.Size;
}

// Growing writes zeros one tile piece at a time, each up to the next tile boundary.
void TvwCompoundFileImpl::SetSize(TvwVirtualFile& file, int64_t size) {
  RequireWritable();
  VEXILO_REQUIRE(file.Kind == TvwVirtualFile::TKind::File && size >= 0);
  Refresh(file);
  if (size == file.Size) return;
  if (size > file.Size) {
    static const std::vector<uint8_t> zeros(kTileSize, 0);
    while (file.Size < size) {
      const auto chunk = static_cast<int32_t>(std::min<int64_t>(size - file.Size, kTileSize - file.Size % kTileSize));
      Write(file, file.Size, zeros.data(), chunk);
    }
    return;
  }
  // Shrinking keeps the tiles the new size needs and frees the rest of the chain from `tail` on;
  // with keep 0 the whole chain from the first tile goes.
  const int64_t keep = TvwVirtualFile::TilesFor(size);
  int32_t lastKept = kChainEnd;
  int32_t tail = kChainEnd;
  if (keep < file.AllocatedTiles) {
    lastKept = keep > 0 ? TileOf(file, keep - 1) : kChainEnd;
    tail = keep > 0 ? FatEntry(lastKept) : file.StartTileNo;
    if (!ValidTile(tail)) Damaged(u"a chain is shorter than its file");
  }
  // Cached slots beyond the kept tiles are dropped, so none is written into a freed tile.
  file.Cache.DropFrom(keep);
  file.Size = size;
  if (keep < file.AllocatedTiles) {
    file.AllocatedTiles = keep;
    if (static_cast<int64_t>(file.Chain.size()) > keep) {
      for (size_t i = static_cast<size_t>(keep); i < file.Chain.size(); ++i) file.ChainTiles.erase(file.Chain[i]);
      file.Chain.resize(static_cast<size_t>(keep));
    }
    if (keep == 0) file.StartTileNo = kChainEnd;
  }
  // The shorter entry reaches the container before its tiles are freed.
  UpdateEntry(file);
  // The directory is written before the FAT frees the tiles, so no entry on disk names a free
  // tile.
  WriteBackFile(*file.Directory);
  if (tail != kChainEnd) {
    if (lastKept != kChainEnd) SetFatEntry(lastKept, kChainEnd);
    FreeChain(tail);
  }
  WriteBackFile(Master());
  // The operating-system file is cut to the container's tile count after TrimFreeTail may have
  // lowered it.
  const int64_t length = int64_t{TileCount()} * kTileSize;
  if (platform::FileSize(FHandle) > length) platform::Truncate(FHandle, length);
}

// The key is built from the directory's first tile and the entry index, so every handle of one
// inner file gets the same key; Refresh makes sure the first tile is loaded.
uint64_t TvwCompoundFileImpl::SharingKey(TvwVirtualFile& file) {
  VEXILO_REQUIRE(file.Directory != nullptr);
  Refresh(*file.Directory);
  return TvwInnerFileSharing::KeyOf(file.Directory->StartTileNo, file.DirIndex);
}

// The same key as SharingKey, but found by path without opening the file.
bool TvwCompoundFileImpl::EntryKey(std::u16string_view path, uint64_t& key, int32_t& error) {
  TSplitPath split;
  if (!Split(path, split, error)) return false;
  TvwVirtualFile* directory = split.Name.empty() ? nullptr : OpenDirectory(split.Directories, error);
  if (directory == nullptr) {
    error = kErrorFileNotFound;
    return false;
  }
  const int32_t index = FindEntry(*directory, split.Name, 0);
  Refresh(*directory);
  key = TvwInnerFileSharing::KeyOf(directory->StartTileNo, index);
  Unuse(*directory);
  if (index < 0) error = kErrorFileNotFound;
  return index >= 0;
}

std::string TvwCompoundFileImpl::PathForLocks() const { return u8(FFileName); }

// Counts only plain files; directories held by their children do not count.
bool TvwCompoundFileImpl::HasOpenFiles() const {
  return std::any_of(FFiles.begin(), FFiles.end(),
                     [](const auto& file) { return file->Kind == TvwVirtualFile::TKind::File && file->RefCount > 0; });
}

// --- directories ---

bool TvwCompoundFileImpl::CreateDir(std::u16string_view path, int32_t& error) {
  RequireWritable();
  TSplitPath split;
  if (!Split(path, split, error)) return false;
  if (split.Name.empty()) {
    error = kErrorAlreadyExists;
    return false;
  }
  TvwVirtualFile* directory = OpenDirectory(split.Directories, error);
  if (directory == nullptr) return false;
  const bool exists = FindEntry(*directory, split.Name, 0) >= 0;
  if (!exists) {
    TvwDirEntry entry;
    entry.Name = split.Name;
    entry.Attr = kEntryDirectory;
    entry.Created = entry.Modified = NowAsDays();
    AddEntry(*directory, entry);
  }
  Unuse(*directory);
  if (exists) error = kErrorAlreadyExists;
  return !exists;
}

// Removes an empty directory no one holds; each refusal reports kErrorFileNotFound.
bool TvwCompoundFileImpl::RemoveDir(std::u16string_view path, int32_t& error) {
  RequireWritable();
  TSplitPath split;
  if (!Split(path, split, error)) return false;
  if (split.Name.empty()) {
    error = kErrorFileNotFound;
    return false;
  }
  TvwVirtualFile* parent = OpenDirectory(split.Directories, error);
  if (parent == nullptr) return false;
  const TDirectoryInUse inUse(*this, *parent);
  const int32_t index = FindEntry(*parent, split.Name, 0);
  if (index < 0 || !ReadEntry(*parent, index).IsDirectory()) {
    error = kErrorFileNotFound;
    return false;
  }
  TvwVirtualFile* open = FindOpen(*parent, index);
  std::vector<std::string> parts = split.Directories;
  parts.push_back(split.Name);
  // The directory itself is opened to look for entries; "*" matches any used entry.
  TvwVirtualFile* directory = OpenDirectory(parts, error);
  if (directory == nullptr) return false;
  const bool empty = FindEntry(*directory, "*", 0) < 0;
  Unuse(*directory);
  if (!empty || (open != nullptr && open->RefCount > 0) || (directory->RefCount > 0)) {
    error = kErrorFileNotFound;
    return false;
  }
  const int32_t firstTile = ReadEntry(*parent, index).FirstTile;
  // Its dirty tiles are dropped, as the directory and its tiles are going away.
  if (directory->Cache.HasDirty()) {
    directory->Cache.DropAll();
  }
  Forget(*directory);
  // The parent's entry is deleted and written before the chain is freed, so no entry on disk names
  // a freed tile.
  WriteEntry(*parent, index, DeletedDirEntry());
  WriteBackFile(*parent);
  if (firstTile != kChainEnd) FreeChain(firstTile);
  WriteBackFile(Master());
  return true;
}

// Deletes a plain file no one holds open; its entry goes to disk before its tiles are freed, and
// the container file is then cut to the tile count.
bool TvwCompoundFileImpl::DeleteFile(std::u16string_view path, int32_t& error) {
  RequireWritable();
  TSplitPath split;
  if (!Split(path, split, error)) return false;
  TvwVirtualFile* directory = split.Name.empty() ? nullptr : OpenDirectory(split.Directories, error);
  if (directory == nullptr) {
    error = kErrorFileNotFound;
    return false;
  }
  const TDirectoryInUse inUse(*this, *directory);
  const int32_t index = FindEntry(*directory, split.Name, 0);
  if (index < 0 || ReadEntry(*directory, index).IsDirectory()) {
    error = kErrorFileNotFound;
    return false;
  }
  if (TvwVirtualFile* open = FindOpen(*directory, index); open != nullptr && open->RefCount > 0) {
    error = kErrorSharingViolation;
    return false;
  }
  const int32_t firstTile = ReadEntry(*directory, index).FirstTile;
  WriteEntry(*directory, index, DeletedDirEntry());
  WriteBackFile(*directory);
  if (firstTile != kChainEnd) FreeChain(firstTile);
  WriteBackFile(Master());
  const int64_t length = int64_t{TileCount()} * kTileSize;
  if (platform::FileSize(FHandle) > length) platform::Truncate(FHandle, length);
  return true;
}

// Renames within one directory only; directory parts are compared by SameEntryName, and a
// different directory reports kErrorInvalidFunction.
bool TvwCompoundFileImpl::RenameFile(std::u16string_view oldPath, std::u16string_view newPath, int32_t& error) {
  RequireWritable();
  TSplitPath from;
  TSplitPath to;
  if (!Split(oldPath, from, error) || !Split(newPath, to, error)) return false;
  const bool sameDirectory =
      from.Directories.size() == to.Directories.size() &&
      std::equal(from.Directories.begin(), from.Directories.end(), to.Directories.begin(), SameEntryName);
  if (!sameDirectory) {
    error = kErrorInvalidFunction;
    return false;
  }
  if (from.Name.empty() || to.Name.empty()) {
    error = kErrorFileNotFound;
    return false;
  }
  TvwVirtualFile* directory = OpenDirectory(from.Directories, error);
  if (directory == nullptr) return false;
  const TDirectoryInUse inUse(*this, *directory);
  const int32_t index = FindEntry(*directory, from.Name, 0);
  if (index < 0) {
    error = kErrorFileNotFound;
    return false;
  }
  TvwVirtualFile* open = FindOpen(*directory, index);
  if (open != nullptr && open->RefCount > 0) {
    error = kErrorSharingViolation;
    return false;
  }
  // Two entries of one name would leave the second unreachable.
  const int32_t existing = FindEntry(*directory, to.Name, 0);
  // The entry may be found under its own new name (existing == index), which is allowed.
  if (existing >= 0 && existing != index) {
    error = kErrorAlreadyExists;
    return false;
  }
  TvwDirEntry entry = ReadEntry(*directory, index);
  entry.Name = to.Name;
  WriteEntry(*directory, index, entry);
  // A virtual file kept with no users keeps its name in step with the entry.
  if (open != nullptr) open->Name = to.Name;
  return true;
}

// An empty path names the root itself, which is returned only when directories are asked for. Any
// other path keeps its search state in rec.FindData, with DirIndex -1 so FindNext starts at entry
// 0.
bool TvwCompoundFileImpl::Find(std::u16string_view path, int32_t attr, TvwFindFileRec& rec, int32_t& error) {
  rec.FindData.reset();
  rec.FindHandle = -1;
  TSplitPath split;
  if (!Split(path, split, error)) return false;
  if (split.Name.empty() && split.Directories.empty()) {
    if ((attr & kAttrDirectory) == 0) {
      error = kErrorFileNotFound;
      return false;
    }
    rec.Time = 0;
    rec.Size = SizeOf(Root());
    rec.Attr = kAttrDirectory;
    rec.Name.clear();
    rec.DirIndex = -1;
    return true;
  }
  auto data = std::make_unique<TCompoundFindData>();
  data->Directories = split.Directories;
  data->Pattern = split.Name;
  data->Attr = attr;
  rec.FindData = std::move(data);
  rec.FindHandle = 0;
  rec.DirIndex = -1;
  return FindNext(rec, error);
}

// Opens the directory anew from the stored path on each call and resumes after rec.DirIndex;
// entries skipped for being directories still move DirIndex on.
bool TvwCompoundFileImpl::FindNext(TvwFindFileRec& rec, int32_t& error) {
  auto* data = dynamic_cast<TCompoundFindData*>(rec.FindData.get());
  if (data == nullptr) {
    error = kErrorInvalidHandle;
    return false;
  }
  TvwVirtualFile* directory = OpenDirectory(data->Directories, error);
  if (directory == nullptr) return false;
  const TDirectoryInUse inUse(*this, *directory);
  for (int32_t index = FindEntry(*directory, data->Pattern, rec.DirIndex + 1); index >= 0;
       index = FindEntry(*directory, data->Pattern, index + 1)) {
    const TvwDirEntry entry = ReadEntry(*directory, index);
    rec.DirIndex = index;
    if (entry.IsDirectory() && (data->Attr & kAttrDirectory) == 0) continue;
    rec.Time = DaysToPackedTime(entry.Modified);
    rec.Size = entry.Size;
    rec.Attr = entry.IsDirectory() ? kAttrDirectory : 0;
    rec.Name = u16(entry.Name);
    return true;
  }
  error = kErrorFileNotFound;
  return false;
}

}  // namespace vexilo::fs
