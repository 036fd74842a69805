/*
 * Ties one client's access to a single storage held by a shared page manager. The storage is
 * created, opened and closed through handles, and flush, undo, invalidate and directory updates
 * are passed on to the manager. Each page site made here joins a doubly linked list headed by
 * FFirstSite, so Close can unload them all and the destructor can cut them loose. Calls that
 * change the storage take the page manager's critical section. The page size is remembered while
 * closed and used at the next create or open.
 */
#include "engine/index/pages/client_storage.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "engine/index/pages/page_manager_errors.h"
#include "engine/index/pages/page_site.h"

namespace vexilo::index {

TVxbClientStorage::TVxbClientStorage(TVxbPageManager& pageManager, fs::TvwFileSystem& fileSystem,
                                     TVxbClientHdl clientHdl, const TvwCryptor* cryptor)
    : FPageManager(pageManager), FFileSystem(fileSystem), FCryptor(cryptor), FPageManClientHdl(clientHdl) {}

// The new storage shares manager, file system, client handle and cryptor, but not the name, page
// size or open storage.
std::unique_ptr<TVxbClientStorage> TVxbClientStorage::CreateSibling(const TVxbClientStorage& storage) {
  return std::make_unique<TVxbClientStorage>(storage.FPageManager, storage.FFileSystem, storage.FPageManClientHdl,
                                             storage.FCryptor);
}

// Errors from Close are swallowed. Sites still attached are then detached and lose their back
// pointer. Each DetachSite moves FFirstSite on, which ends the loop.
TVxbClientStorage::~TVxbClientStorage() {
  try {
    Close();
  } catch (const std::exception&) {
    // Closing never fails for a storage that was opened; nothing to report.
  }
  FWorkPage.reset();
  while (FFirstSite) {
    TVxbStoragePageSite* site = FFirstSite;
    DetachSite(*site);
    site->FClientStorage = nullptr;
  }
}

// Raises through the page manager, with the action text formatted with the name, when nothing is
// open.
TVxbStorage& TVxbClientStorage::OpenStorage(std::u16string_view actionPattern) const {
  if (!FStorage) {
    FPageManager.Raise<EVxbPageManager>(fs::FormatMessage(actionPattern, {fs::FormatArg(FName)}),
                                        u"Storage is not open");
  }
  return *FStorage;
}

// An open storage is closed first. A preset page size wins over the file system's, and the size
// the new storage actually got is read back.
void TVxbClientStorage::NewStorage() {
  Close();
  std::lock_guard lock(FPageManager.CriticalSection());
  const int32_t pageSize = FPageSize > 0 ? FPageSize : FFileSystem.GetPageSize();
  FStorageHdl = FPageManager.CreateStorage(FFileSystem, FName, FCryptor, pageSize);
  FStorage = FPageManager.Storage(FStorageHdl);
  FPageSize = FStorage->PageSize();
}

void TVxbClientStorage::Open(bool readOnly, bool exclusive) {
  Close();
  std::lock_guard lock(FPageManager.CriticalSection());
  int32_t pageSize = FPageSize;
  // The page size left in `pageSize` after this call is the one kept.
  FStorageHdl = FPageManager.OpenStorage(FFileSystem, FName, readOnly, exclusive, FCryptor, pageSize);
  FStorage = FPageManager.Storage(FStorageHdl);
  FPageSize = pageSize;
}

// Sites are unloaded before the storage is released. The page size is kept for a later open. The
// fields are cleared before CloseStorage.
void TVxbClientStorage::Close() {
  if (!FStorage) return;
  std::lock_guard lock(FPageManager.CriticalSection());
  UnloadSites();
  FWorkPage.reset();
  FPageSize = FStorage->PageSize();
  const TVxbStorageHdl storageHdl = FStorageHdl;
  FStorage = nullptr;
  FStorageHdl = 0;
  FPageManager.CloseStorage(storageHdl);
}

void TVxbClientStorage::Flush() {
  if (!FStorage) return;
  FPageManager.FlushStorage(FStorageHdl);
}

void TVxbClientStorage::Undo() {
  if (!FStorage) return;
  FPageManager.UndoStorage(FStorageHdl);
}

void TVxbClientStorage::Invalidate() {
  if (!FStorage) return;
  FPageManager.InvalidateStorage(FStorageHdl);
}

void TVxbClientStorage::UpdateDir() {
  if (!FStorage) return;
  FPageManager.UpdateStorageDir(FStorageHdl);
}

// Pages are turned into tiles, with a negative count taken as 0. With no change in tile count
// nothing happens; otherwise the work page is unloaded before the resize.
void TVxbClientStorage::SetPageCount(int32_t pageCount) {
  if (!FStorage) return;
  std::lock_guard lock(FPageManager.CriticalSection());
  const int64_t tileCount = FStorage->Geometry().TileCount(std::max(pageCount, 0));
  if (tileCount == FStorage->TileCount()) return;
  if (FWorkPage) FWorkPage->UnloadPage();
  FPageManager.SetStorageTileCount(FStorageHdl, tileCount);
}

// The size is checked against the file system's tile size even when closed, and the call raises
// before anything changes.
void TVxbClientStorage::SetPageSize(int32_t pageSize) {
  const int32_t tileSize = FFileSystem.GetPageSize();
  const TVxbPageGeometry geometry(pageSize, tileSize);
  if (!geometry.IsValid()) {
    FPageManager.Raise<EVxbPageManager>(
        fs::FormatMessage(u"Setting page size of storage \"%s\"", {fs::FormatArg(FName)}),
        fs::FormatMessage(u"Page size %d does not fit tiles of %d bytes",
                             {fs::FormatArg(pageSize), fs::FormatArg(tileSize)}));
  }
  if (FStorage) FPageManager.SetStoragePageSize(FStorageHdl, geometry);
  FPageSize = pageSize;
}

int32_t TVxbClientStorage::GetPageCount() const {
  if (!FStorage) return 0;
  // The tile count is an atomic: no lock.
  return static_cast<int32_t>(std::min<int64_t>(FStorage->PageCount(), std::numeric_limits<int32_t>::max()));
}

// True when the file holds more tiles than `pageCount` pages need.
bool TVxbClientStorage::HasTilesBeyond(int32_t pageCount) const {
  if (!FStorage) return false;
  std::lock_guard lock(FPageManager.CriticalSection());
  return FStorage->TileCount() > FStorage->Geometry().TileCount(std::max(pageCount, 0));
}

int32_t TVxbClientStorage::GetPageSize() const { return FStorage ? FStorage->PageSize() : FPageSize; }

// Bytes are tile count times tile size, and 0 when closed.
int64_t TVxbClientStorage::GetSize() const {
  if (!FStorage) return 0;
  std::lock_guard lock(FPageManager.CriticalSection());
  return FStorage->TileCount() * FStorage->TileSize();
}

bool TVxbClientStorage::GetReadOnly() const { return FStorage && FStorage->ReadOnly(); }

bool TVxbClientStorage::GetExclusive() const { return FStorage && FStorage->Exclusive(); }

// The caller owns the site. ReadPage loads the page and NewPage initialises it.
std::unique_ptr<TVxbStoragePageSite> TVxbClientStorage::ReadPage(int32_t pageNo) {
  auto site = std::make_unique<TVxbStoragePageSite>(*this);
  site->LoadPage(pageNo);
  return site;
}

std::unique_ptr<TVxbStoragePageSite> TVxbClientStorage::NewPage(int32_t pageNo) {
  auto site = std::make_unique<TVxbStoragePageSite>(*this);
  site->InitPage(pageNo);
  return site;
}

std::unique_ptr<TVxbStoragePageSite> TVxbClientStorage::CreatePageSite() {
  return std::make_unique<TVxbStoragePageSite>(*this);
}

int32_t TVxbClientStorage::ReadDirect(int64_t pos, void* buffer, int32_t size) {
  std::lock_guard lock(FPageManager.CriticalSection());
  TVxbStorage& storage = OpenStorage(u"Reading storage \"%s\"");
  return FFileSystem.FileRead(storage.FileHdl(), pos, buffer, size);
}

int32_t TVxbClientStorage::WriteDirect(int64_t pos, const void* buffer, int32_t size) {
  std::lock_guard lock(FPageManager.CriticalSection());
  TVxbStorage& storage = OpenStorage(u"Writing storage \"%s\"");
  const int32_t written = FFileSystem.FileWrite(storage.FileHdl(), pos, buffer, size);
  if (written > 0) {
    storage.NoteWritten(pos + written);
    // A flush cuts the file at tile count x tile size; bytes written here
    // must lie inside it.
    const int64_t tileSize = storage.TileSize();
    // With 4096-byte tiles, writing 500 bytes at 8000 ends at 8500, which needs 3 tiles. The tile
    // count is only ever raised here.
    const int64_t tiles = (pos + written + tileSize - 1) / tileSize;
    if (tiles > storage.TileCount()) storage.SetTileCount(tiles);
  }
  return written;
}

// New sites go to the head of the list.
void TVxbClientStorage::AttachSite(TVxbStoragePageSite& site) {
  site.FPrevSite = nullptr;
  site.FNextSite = FFirstSite;
  if (FFirstSite) FFirstSite->FPrevSite = &site;
  FFirstSite = &site;
}

// A site that is neither the head nor linked in only gets its links cleared.
void TVxbClientStorage::DetachSite(TVxbStoragePageSite& site) {
  if (site.FPrevSite) site.FPrevSite->FNextSite = site.FNextSite;
  else if (FFirstSite == &site) FFirstSite = site.FNextSite;
  if (site.FNextSite) site.FNextSite->FPrevSite = site.FPrevSite;
  site.FPrevSite = site.FNextSite = nullptr;
}

// Every attached site is unloaded.
void TVxbClientStorage::UnloadSites() {
  for (TVxbStoragePageSite* site = FFirstSite; site; site = site->FNextSite) site->UnloadPage();
}

}  // namespace vexilo::index
