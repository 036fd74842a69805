/*
 * Keeps the process-wide page cache, reached through Instance(). File systems are registered by
 * name with a reference count. Open files live as storages in slots, and a storage handle is the
 * slot index plus one; opening a path that is already open shares the storage and adds a
 * reference. Clients pin tile buffers through PinTile, which reads the tiles or zero-fills them,
 * and release them with Unpin. Buffers that are let go wait in free lists keyed by byte size. Each
 * public method takes FCriticalSection, and PinTile and Unpin take it again through nested calls,
 * so the same thread must be able to re-enter it. MakeRoom and TrimFreeLists keep the byte count
 * near the limit that the registered clients add up.
 */
#include "engine/index/pages/page_manager.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/index/pages/page_manager_errors.h"
#include "fs/contract.h"

namespace vexilo::index {

namespace {

// Case-insensitive comparison of registration names (ASCII letters).
bool SameName(std::u16string_view a, std::u16string_view b) {
  // Only ASCII a to z are folded to upper case, so "Data" matches "DATA", but other letters must
  // match exactly. Names of different lengths never match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - u'a' + u'A');
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - u'a' + u'A');
    if (x != y) return false;
  }
  return true;
}

// Wraps the argument list in the fs::FormatArgs view that fs::FormatMessage expects.
std::u16string Format(std::u16string_view pattern, std::initializer_list<fs::FormatArg> args) {
  return fs::FormatMessage(pattern, fs::FormatArgs(args.begin(), args.size()));
}

}  // namespace

// A function-local static, built on first use (thread-safe since C++11) and destroyed at program
// exit.
TVxbPageManager& TVxbPageManager::Instance() {
  static TVxbPageManager instance;
  return instance;
}

TVxbPageManager::TVxbPageManager() = default;

TVxbPageManager::~TVxbPageManager() {
  // Storages still open at shutdown let go of their buffers. Their file
  // handles belong to file systems that may be gone already; those close
  // their own handles.
  for (auto& storage : FStorages) {
    if (storage) storage->AbandonFile();
  }
  FStorages.clear();
  FTileCaches.clear();
}

// --- file systems ---

bool TVxbPageManager::AddFileSystem(std::u16string_view name, fs::TvwFileSystem& fileSystem) {
  std::lock_guard lock(FCriticalSection);
  // A name already registered, compared without case, is refused with false. A new entry starts
  // with reference count 0, so registering does not count as a use.
  for (const TVxbFileSystemEntry& entry : FFileSystems) {
    if (SameName(entry.FName, name)) return false;
  }
  FFileSystems.push_back({std::u16string(name), &fileSystem, 0});
  return true;
}

// Each hit adds a reference, which ReleaseFileSystem must balance. An unknown name returns nullptr
// and changes no count.
fs::TvwFileSystem* TVxbPageManager::GetFileSystem(std::u16string_view name) {
  std::lock_guard lock(FCriticalSection);
  for (TVxbFileSystemEntry& entry : FFileSystems) {
    if (SameName(entry.FName, name)) {
      ++entry.FReferenceCounter;
      return entry.FFileSystem;
    }
  }
  return nullptr;
}

void TVxbPageManager::ReleaseFileSystem(fs::TvwFileSystem& fileSystem) {
  std::lock_guard lock(FCriticalSection);
  // The entry is found by object identity, not by name.
  auto entry = std::find_if(FFileSystems.begin(), FFileSystems.end(),
                            [&](const TVxbFileSystemEntry& e) { return e.FFileSystem == &fileSystem; });
  if (entry == FFileSystems.end()) {
    Raise<EVxbPageManager>(u"Releasing file system",
                           Format(u"File system \"%s\" not fond", {fileSystem.GetBaseDirectory()}));
  }
  // For example, after two GetFileSystem calls the count is 2: the first release leaves 1 and
  // returns, and the second removes the entry and closes the file system. A system never fetched
  // goes from 0 to -1 and closes on its first release.
  if (--entry->FReferenceCounter > 0) return;
  FFileSystems.erase(entry);
  fileSystem.Close();
}

// --- clients, log, figures ---

void TVxbPageManager::RegisterClient(TVxbClientHdl, int32_t cacheSizeKiB) {
  // The client handle is not used. The limit is the sum of every registered client's share: 4096
  // KiB adds 4,194,304 bytes.
  std::lock_guard lock(FCriticalSection);
  FCacheLimit += int64_t{cacheSizeKiB} * 1024;
}

void TVxbPageManager::UnregisterClient(TVxbClientHdl, int32_t cacheSizeKiB) {
  std::lock_guard lock(FCriticalSection);
  // The limit is clamped at zero. MakeRoom then applies the smaller limit at once instead of at
  // the next buffer allocation.
  FCacheLimit = std::max<int64_t>(FCacheLimit - int64_t{cacheSizeKiB} * 1024, 0);
  MakeRoom();
}

void TVxbPageManager::SetLog(fs::TvwLog* log) {
  std::lock_guard lock(FCriticalSection);
  FLog = log;
}

int64_t TVxbPageManager::CacheLimit() const {
  std::lock_guard lock(FCriticalSection);
  return FCacheLimit;
}

int64_t TVxbPageManager::CacheSize() const {
  std::lock_guard lock(FCriticalSection);
  return FCacheSize;
}

// Counts the buffers waiting in the free lists of every size.
size_t TVxbPageManager::FreeBufferCount() const {
  std::lock_guard lock(FCriticalSection);
  size_t count = 0;
  for (const auto& [size, buffers] : FTileCaches) count += buffers.size();
  return count;
}

int32_t TVxbPageManager::StorageSlotCount() const {
  std::lock_guard lock(FCriticalSection);
  return static_cast<int32_t>(FStorages.size());
}

// A handle that is out of range or whose slot is freed gives 0.
int32_t TVxbPageManager::StorageReferences(TVxbStorageHdl storageHdl) const {
  std::lock_guard lock(FCriticalSection);
  const TVxbStorage* storage = Storage(storageHdl);
  return storage ? storage->RefCounter() : 0;
}

size_t TVxbPageManager::CachedPageCount(TVxbStorageHdl storageHdl) const {
  std::lock_guard lock(FCriticalSection);
  const TVxbStorage* storage = Storage(storageHdl);
  return storage ? storage->CachedPageCount() : 0;
}

void TVxbPageManager::Log(int32_t severity, std::u16string_view msg,
                          std::initializer_list<fs::FormatArg> args) const {
  // With no log set, nothing is logged. Exceptions derived from std::exception that the log throws
  // are swallowed.
  if (!FLog) return;
  try {
    FLog->Log(severity, kLogSubsystem, msg, args);
  } catch (const std::exception&) {
    // A log that cannot be written must not fail the page cache.
  }
}

template <class E>
void TVxbPageManager::Raise(std::u16string_view action, std::u16string_view reason) const {
  // Only the action is logged, at severity 3; the reason travels in the exception alone.
  Log(3, u"%s", {action});
  throw E(action, reason);
}

template <class E>
void TVxbPageManager::Raise(std::u16string_view message) const {
  Log(3, u"%s", {message});
  throw E(message);
}

// The template is defined only in this file, so callers can use just the exception and argument
// combinations instantiated here.
template void TVxbPageManager::Raise<EVxbPageManager>(std::u16string_view, std::u16string_view) const;
template void TVxbPageManager::Raise<EVxbPageManager>(std::u16string_view) const;
template void TVxbPageManager::Raise<EVxbPMStorageNotFound>(std::u16string_view) const;
template void TVxbPageManager::Raise<EVxbPMStorageAccessDenied>(std::u16string_view, std::u16string_view) const;
template void TVxbPageManager::Raise<EVxbPMStorageAccessDenied>(std::u16string_view) const;
template void TVxbPageManager::Raise<EVxbPMStorageInUse>(std::u16string_view, std::u16string_view) const;

// --- storages ---

TVxbStorage* TVxbPageManager::Storage(TVxbStorageHdl storageHdl) const {
  VEXILO_REQUIRE(FCriticalSection.IsHeldByThisThread());
  // Handles are 1-based: handle 3 is FStorages[2]. Handle 0, a handle past the end and a freed
  // slot all give nullptr.
  if (storageHdl < 1 || storageHdl > static_cast<TVxbStorageHdl>(FStorages.size())) return nullptr;
  return FStorages[static_cast<size_t>(storageHdl - 1)].get();
}

TVxbStorage& TVxbPageManager::CheckedStorage(TVxbStorageHdl storageHdl) const {
  TVxbStorage* storage = Storage(storageHdl);
  if (!storage) {
    Raise<EVxbPageManager>(u"Using storage", Format(u"Storage handle %d is not open", {storageHdl}));
  }
  return *storage;
}

// pageSize is in and out: it carries the size asked for (0 for none) and returns the storage's
// actual size.
TVxbStorageHdl TVxbPageManager::OpenStorage(fs::TvwFileSystem& fileSystem, std::u16string_view name,
                                            bool readOnly, bool exclusive, const TvwCryptor* cryptor,
                                            int32_t& pageSize) {
  std::lock_guard lock(FCriticalSection);
  const std::u16string path = fileSystem.ExpandFileName(name);
  for (const auto& slot : FStorages) {
    // Two names mean the same storage when both expand to the same path on the same file system
    // object.
    if (!slot || &slot->FileSystem() != &fileSystem || fileSystem.ExpandFileName(slot->Name()) != path) continue;
    TVxbStorage& storage = *slot;
    // Sharing is refused with EVxbPMStorageInUse when either the new request or the storage
    // already open wants exclusive use.
    if (exclusive || storage.Exclusive()) {
      Raise<EVxbPMStorageInUse>(Format(u"Cannot open storage \"%s\"", {name}),
                                       u"May not be opened twice if one is exclusive");
    }
    // The ciphers match when both are absent, or when both exist and the cryptor accepts the
    // storage's encryption.
    const bool sameCipher = cryptor ? storage.Encryption() && cryptor->IsCorrectEncryption(*storage.Encryption())
                                    : storage.Encryption() == nullptr;
    if (!sameCipher) Raise<EVxbPMStorageAccessDenied>(u"Wrong encryption");
    storage.AddReference();
    // A shared storage keeps its own page size; the size the caller asked for is ignored.
    pageSize = storage.PageSize();
    return storage.Hdl();
  }

  // The check comes before OpenFile, so a missing file raises EVxbPMStorageNotFound rather than an
  // access error.
  if (!fileSystem.FileExists(name)) {
    Raise<EVxbPMStorageNotFound>(Format(u"Storage \"%s\" not found", {name}));
  }
  const uint32_t mode = (exclusive ? fs::kShareExclusive : fs::kShareDenyNone) |
                        (readOnly ? fs::kOpenRead : fs::kOpenReadWrite);
  const int32_t fileHdl = fileSystem.OpenFile(name, mode);
  if (!fs::IsValidHandle(fileHdl)) {
    const int32_t why = fileSystem.GetLastError();
    // A sharing violation (another holder of the file) raises EVxbPMStorageInUse. Every other
    // error raises EVxbPMStorageAccessDenied with the file system's message.
    if (why == fs::kErrorSharingViolation) {
      Raise<EVxbPMStorageInUse>(Format(u"Cannot open storage \"%s\"", {name}), fileSystem.GetErrorMessage(why));
    }
    Raise<EVxbPMStorageAccessDenied>(Format(u"Cannot open storage \"%s\"", {name}), fileSystem.GetErrorMessage(why));
  }
  const int32_t tileSize = fileSystem.GetPageSize();
  int64_t fileSize = 0;
  // No storage owns the handle yet, so it is closed here before the exception goes on.
  try {
    fileSize = fileSystem.GetFileSize(fileHdl);
  } catch (...) {
    fileSystem.CloseFile(fileHdl);
    throw;
  }

  TVxbStorage::TOptions options;
  options.Name = std::u16string(name);
  options.FileSystem = &fileSystem;
  options.ReadOnly = readOnly;
  options.Exclusive = exclusive;
  options.OpenMode = mode;
  options.FileHdl = fileHdl;
  // A partial last tile counts as a whole one: a file of 10000 bytes over 8192-byte tiles has 2
  // tiles.
  options.TileCount = (fileSize + tileSize - 1) / tileSize;
  options.FileSize = fileSize;
  options.PageSize = pageSize > 0 ? pageSize : tileSize;
  if (cryptor) options.Encryption = cryptor->CreateEncryption();

  // The handle is tied to the slot, so a slot freed by CloseStorage hands its handle to the next
  // storage opened.
  const size_t slot = NewSlot();
  FStorages[slot] = std::make_unique<TVxbStorage>(static_cast<TVxbStorageHdl>(slot + 1), std::move(options));
  Log(1, u"Storage \"%s\" opened.", {name});
  // The size is read back from the constructed storage, not from the options.
  pageSize = FStorages[slot]->PageSize();
  return FStorages[slot]->Hdl();
}

TVxbStorageHdl TVxbPageManager::CreateStorage(fs::TvwFileSystem& fileSystem, std::u16string_view name,
                                              const TvwCryptor* cryptor, int32_t pageSize) {
  std::lock_guard lock(FCriticalSection);
  // No already-open storage of the name is looked up here. The storage created is always shared,
  // read-write and not exclusive, and it starts with a file size of 0.
  const int32_t fileHdl = fileSystem.CreateFile(name);
  if (!fs::IsValidHandle(fileHdl)) {
    const int32_t code = fileSystem.GetLastError();
    // The failure reports only the file system's numeric error code.
    Raise<EVxbPageManager>(u"Cannot create storage " + std::u16string(name), Format(u"Error %d", {code}));
  }
  TVxbStorage::TOptions options;
  options.Name = std::u16string(name);
  options.FileSystem = &fileSystem;
  options.OpenMode = fs::kShareDenyNone | fs::kOpenReadWrite;
  options.FileHdl = fileHdl;
  options.FileSize = 0;
  options.PageSize = pageSize > 0 ? pageSize : fileSystem.GetPageSize();
  if (cryptor) options.Encryption = cryptor->CreateEncryption();

  const size_t slot = NewSlot();
  FStorages[slot] = std::make_unique<TVxbStorage>(static_cast<TVxbStorageHdl>(slot + 1), std::move(options));
  return FStorages[slot]->Hdl();
}

size_t TVxbPageManager::NewSlot() {
  VEXILO_REQUIRE(FCriticalSection.IsHeldByThisThread());
  // Scans from the end, so the highest free slot is reused: with slots [A, empty, B, empty] it
  // returns 3, which becomes handle 4.
  for (size_t i = FStorages.size(); i-- > 0;) {
    if (!FStorages[i]) return i;
  }
  FStorages.emplace_back();
  Log(2, u"There are %d open storages", {FStorages.size()});
  return FStorages.size() - 1;
}

void TVxbPageManager::CloseStorage(TVxbStorageHdl storageHdl) {
  std::lock_guard lock(FCriticalSection);
  TVxbStorage& storage = CheckedStorage(storageHdl);
  // Other clients still hold the storage, so it stays open and only the reference is dropped.
  if (storage.DropReference() > 0) return;
  // Every client has unloaded its sites by now, so no buffer is pinned.
  ReleaseBuffers(storage.ExtractPages([](TVxbStoragePage&) { return true; }));
  // Clearing the slot frees the handle for reuse by NewSlot.
  FStorages[static_cast<size_t>(storageHdl - 1)].reset();
}

void TVxbPageManager::FlushStorage(TVxbStorageHdl storageHdl) {
  std::lock_guard lock(FCriticalSection);
  TVxbStorage& storage = CheckedStorage(storageHdl);
  // A read-only storage's file length is never adjusted.
  if (!storage.ReadOnly()) storage.FitFileSize();
  const bool written = storage.WriteModifiedPages();
  // The pages written are clean now: the next buffer past the limit
  // recounts at once rather than after the growth a fruitless recount set.
  FNextRecountSize = 0;
  // The exception is raised only after the recount threshold is reset, so the reset holds even
  // when writing fails.
  if (!written) Raise<EVxbPageManager>(u"Saving tile", u"Cannot write tile to storage");
}

void TVxbPageManager::UndoStorage(TVxbStorageHdl storageHdl) {
  std::lock_guard lock(FCriticalSection);
  TVxbStorage& storage = CheckedStorage(storageHdl);
  // Unpinned modified pages are freed, and pinned ones are marked stale so their next pin reads
  // the file again. Clean pages stay cached.
  DropPages(storage, 0, [](const TVxbStoragePage& page) { return page.IsModified(); });
  // The tile count is read from the file again, which drops any growth from NewStorageTile or
  // WriteDirect.
  storage.ReadTileCount();
}

void TVxbPageManager::InvalidateStorage(TVxbStorageHdl storageHdl) {
  std::lock_guard lock(FCriticalSection);
  TVxbStorage& storage = CheckedStorage(storageHdl);
  // Unlike UndoStorage, clean pages go too, since the file's bytes may have changed under them.
  DropPages(storage, 0, [](const TVxbStoragePage&) { return true; });
  storage.ReadTileCount();
}

void TVxbPageManager::SetStorageTileCount(TVxbStorageHdl storageHdl, int64_t tileCount) {
  std::lock_guard lock(FCriticalSection);
  TVxbStorage& storage = CheckedStorage(storageHdl);
  // An unchanged count does nothing and drops no pages.
  if (tileCount == storage.TileCount()) return;
  storage.SetTileCount(tileCount);
  // Pages from the new count on are dropped: going from 10 tiles to 4 frees tiles 4 and up, and
  // pinned ones among them turn stale.
  DropPages(storage, tileCount, [](const TVxbStoragePage&) { return true; });
}

void TVxbPageManager::SetStoragePageSize(TVxbStorageHdl storageHdl, const TVxbPageGeometry& geometry) {
  std::lock_guard lock(FCriticalSection);
  TVxbStorage& storage = CheckedStorage(storageHdl);
  // The check compares page sizes only, so a geometry with the same page size but a different tile
  // size is ignored.
  if (geometry.PageSize() == storage.PageSize()) return;
  if (geometry.TilesPerPage() != storage.Geometry().TilesPerPage()) {
    // Buffers of the old shape cannot serve the new one. Modifications are
    // written before the buffers go, so re-shaping never loses them.
    if (!storage.WriteModifiedPages()) Raise<EVxbPageManager>(u"Saving tile", u"Cannot write tile to storage");
    DropPages(storage, 0, [](const TVxbStoragePage&) { return true; });
  }
  // When tiles per buffer stay equal, the cached buffers keep their size and serve the new page
  // size unchanged.
  storage.SetGeometry(geometry);
  ++FLastGeneration;
}

void TVxbPageManager::UpdateStorageDir(TVxbStorageHdl storageHdl) {
  std::lock_guard lock(FCriticalSection);
  TVxbStorage& storage = CheckedStorage(storageHdl);
  // On failure, the file system's message for its last error is raised.
  if (!storage.ReopenFile()) {
    fs::TvwFileSystem& fileSystem = storage.FileSystem();
    Raise<EVxbPageManager>(Format(u"Cannot open storage \"%s\"", {storage.Name()}),
                           fileSystem.GetErrorMessage(fileSystem.GetLastError()));
  }
}

// --- buffers ---

TVxbStoragePage* TVxbPageManager::ReadStorageTile(TVxbClientHdl, TVxbStorageHdl storageHdl, int64_t tileNo,
                                                  int32_t tileCount) {
  std::lock_guard lock(FCriticalSection);
  TVxbStorage& storage = CheckedStorage(storageHdl);
  // The client handle is not used. The buffer size in bytes is tileCount times the tile size, and
  // a cached page is matched on both tile number and size.
  const size_t size = static_cast<size_t>(tileCount) * static_cast<size_t>(storage.TileSize());
  if (TVxbStoragePage* page = storage.FindPage(tileNo, size)) {
    if (!page->IsStale()) return page;
    // Read again in place: every site pinning it sees the file's bytes.
    FTilesRead.fetch_add(1, std::memory_order_relaxed);
    // The tile is counted as read before the read, even if the read fails.
    if (!storage.ReadTiles(*page)) Raise<EVxbPageManager>(u"Reloading tile", u"Cannot read tile from storage");
    page->SetClientHdl(TVxbStoragePage::kClean);
    return page;
  }
  // Room is made before a new buffer is taken, so the allocation itself never triggers a recount.
  MakeRoom();
  std::unique_ptr<TVxbStoragePage> page = AcquireBuffer(size);
  page->FTileNo = tileNo;
  FTilesRead.fetch_add(1, std::memory_order_relaxed);
  if (!storage.ReadTiles(*page)) {
    // The failed buffer goes back to the free list before the exception, so it stays in the
    // cache's byte count without leaking.
    ReleaseBuffer(std::move(page));
    Raise<EVxbPageManager>(u"Loading tile", u"Cannot read tile from storage");
  }
  TVxbStoragePage* cached = page.get();
  storage.AddPage(std::move(page));
  return cached;
}

TVxbStoragePage* TVxbPageManager::NewStorageTile(TVxbClientHdl, TVxbStorageHdl storageHdl, int64_t tileNo,
                                                 int32_t tileCount) {
  std::lock_guard lock(FCriticalSection);
  TVxbStorage& storage = CheckedStorage(storageHdl);
  const size_t size = static_cast<size_t>(tileCount) * static_cast<size_t>(storage.TileSize());
  TVxbStoragePage* page = storage.FindPage(tileNo, size);
  // A non-stale cached page is returned with its bytes kept. A stale one is zeroed and counts as
  // clean.
  if (page && page->IsStale()) {
    std::memset(page->Memory(), 0, page->MemorySize());
    page->SetClientHdl(TVxbStoragePage::kClean);
  } else if (!page) {
    MakeRoom();
    std::unique_ptr<TVxbStoragePage> buffer = AcquireBuffer(size);
    std::memset(buffer->Memory(), 0, size);
    buffer->FTileNo = tileNo;
    page = buffer.get();
    storage.AddPage(std::move(buffer));
  }
  // Only a buffer starting at or past the end grows the file: with 5 tiles, tile 5 over 2 tiles
  // makes the count 7.
  if (tileNo >= storage.TileCount()) storage.SetTileCount(tileNo + tileCount);
  return page;
}

TVxbStoragePage* TVxbPageManager::PinTile(TVxbClientHdl clientHdl, TVxbStorage& storage, int64_t tileNo,
                                          bool create, TVxbStoragePage* held, bool& fetched) {
  std::lock_guard lock(FCriticalSection);
  const TVxbPageGeometry& geometry = storage.Geometry();
  const size_t size = static_cast<size_t>(geometry.BufferSize());
  if (held) {
    // The held buffer is kept when it is the same tile, has the current buffer size and is not
    // stale; when it is kept, fetched keeps the caller's value.
    if (held->TileNo() == tileNo && held->MemorySize() == size && !held->IsStale()) return held;
    Unpin(*held);
  }
  TVxbStoragePage* page;
  fetched = false;
  // Tiles inside the file are read, and fetched tells the caller a fetch happened. Past the end, a
  // buffer is created only when create is set.
  if (tileNo < storage.TileCount()) {
    page = ReadStorageTile(clientHdl, storage.Hdl(), tileNo, geometry.TilesPerPage());
    fetched = true;
  } else if (create) {
    page = NewStorageTile(clientHdl, storage.Hdl(), tileNo, geometry.TilesPerPage());
  } else {
    // The held buffer is already unpinned here, so the caller ends up holding nothing.
    return nullptr;
  }
  // The pin count is raised under the lock, so DropPages and MakeRoom treat the buffer as pinned
  // from now on.
  ++page->FLocks;
  return page;
}

void TVxbPageManager::Unpin(TVxbStoragePage& page) {
  std::lock_guard lock(FCriticalSection);
  VEXILO_REQUIRE(page.FLocks > 0);
  // Only the last unpin can free a buffer; while others pin it, it stays.
  if (--page.FLocks > 0) return;
  TVxbStorage* storage = Storage(page.StorageHdl());
  if (!storage) return;
  // A stale or re-shaped buffer nobody pins serves nobody any more.
  if (page.IsStale() || page.MemorySize() != static_cast<size_t>(storage->Geometry().BufferSize())) {
    ReleaseBuffer(storage->RemovePage(&page));
  }
}

std::unique_ptr<TVxbStoragePage> TVxbPageManager::AcquireBuffer(size_t size) {
  VEXILO_REQUIRE(FCriticalSection.IsHeldByThisThread());
  auto list = FTileCaches.find(size);
  // A free buffer of exactly this size is reused with its old bytes, so every caller reads into it
  // or zeroes it.
  if (list != FTileCaches.end() && !list->second.empty()) {
    std::unique_ptr<TVxbStoragePage> page = std::move(list->second.back());
    list->second.pop_back();
    return page;
  }
  // Only a new allocation grows the byte count, because buffers in the free lists stay counted.
  FCacheSize += static_cast<int64_t>(size);
  return std::make_unique<TVxbStoragePage>(size);
}

void TVxbPageManager::ReleaseBuffer(std::unique_ptr<TVxbStoragePage> page) {
  VEXILO_REQUIRE(FCriticalSection.IsHeldByThisThread());
  if (!page) return;
  // The buffer is reset to clean, unpinned, unlinked and ownerless. The byte count is unchanged
  // until TrimFreeLists discards it.
  page->SetClientHdl(TVxbStoragePage::kClean);
  page->FLocks = 0;
  page->FNextModified = page->FPrevModified = nullptr;
  page->FStorageHdl = 0;
  page->FTileNo = 0;
  FTileCaches[page->MemorySize()].push_back(std::move(page));
}

void TVxbPageManager::ReleaseBuffers(std::vector<std::unique_ptr<TVxbStoragePage>> pages) {
  for (auto& page : pages) ReleaseBuffer(std::move(page));
}

void TVxbPageManager::DropPages(TVxbStorage& storage, int64_t fromTileNo,
                                const std::function<bool(const TVxbStoragePage&)>& select) {
  VEXILO_REQUIRE(FCriticalSection.IsHeldByThisThread());
  ReleaseBuffers(storage.ExtractPagesFrom(fromTileNo, [&](TVxbStoragePage& page) {
    if (!select(page)) return false;
    // An unpinned page is freed. A pinned one stays and turns stale, so its sites keep valid
    // memory and reload on their next pin.
    if (page.Locks() == 0) return true;
    storage.MarkStale(page);
    return false;
  }));
}

void TVxbPageManager::MakeRoom() {
  VEXILO_REQUIRE(FCriticalSection.IsHeldByThisThread());
  // Under the limit nothing happens. Otherwise the free lists are trimmed first, because that is
  // cheap.
  if (FCacheSize < FCacheLimit) return;
  TrimFreeLists();
  // A full recount scans every storage, so after a fruitless one it waits until the size grows
  // past FNextRecountSize.
  if (FCacheSize >= FCacheLimit && FCacheSize >= FNextRecountSize) {
    // Recount: clean buffers nobody pins go to the free lists, and the size
    // is summed afresh from what stays cached and what is free.
    int64_t cached = 0;
    for (const auto& slot : FStorages) {
      if (!slot) continue;
      ReleaseBuffers(slot->ExtractPages([&](TVxbStoragePage& page) {
        // Only clean, unpinned pages can go; modified or pinned ones stay and are summed as
        // cached.
        if (page.ClientHdl() == TVxbStoragePage::kClean && page.Locks() == 0) return true;
        cached += static_cast<int64_t>(page.MemorySize());
        return false;
      }));
    }
    for (const auto& [size, buffers] : FTileCaches) cached += static_cast<int64_t>(size * buffers.size());
    FCacheSize = cached;
    TrimFreeLists();
    if (FCacheSize >= FCacheLimit) {
      // For example, with a limit of 8 MiB and 10 MiB left after the recount, the next recount
      // comes at 12 MiB.
      FNextRecountSize = FCacheSize + std::max<int64_t>(FCacheLimit / 4, 1);
      Log(2, u"Cache size is over limit (%d) but cannot be reduced", {FCacheSize});
    } else {
      FNextRecountSize = 0;
    }
  }
}

void TVxbPageManager::TrimFreeLists() {
  VEXILO_REQUIRE(FCriticalSection.IsHeldByThisThread());
  // Down to 70 % of the limit, halving the longest free list each time.
  while (FCacheSize * 10 >= FCacheLimit * 7) {
    // Picks the free list with the most buffers, whatever their size; equal lengths keep the first
    // in key order.
    auto longest = FTileCaches.end();
    for (auto it = FTileCaches.begin(); it != FTileCaches.end(); ++it) {
      if (!it->second.empty() && (longest == FTileCaches.end() || it->second.size() > longest->second.size())) {
        longest = it;
      }
    }
    // Nothing is left to free, so the size may stay over 70 % of the limit.
    if (longest == FTileCaches.end()) return;
    std::vector<std::unique_ptr<TVxbStoragePage>>& buffers = longest->second;
    // A list of 5 keeps 2 and frees 3, and a list of 1 is emptied. Each loop pass takes at least
    // one buffer, so the loop ends.
    const size_t keep = buffers.size() / 2;
    FCacheSize -= static_cast<int64_t>(longest->first * (buffers.size() - keep));
    buffers.resize(keep);
  }
}

}  // namespace vexilo::index
