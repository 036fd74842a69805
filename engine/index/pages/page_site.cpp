/*
 * Implements the page site: pinning a page's buffer through the page manager, bounds-checked reads
 * and writes, and copies between pages and memory. Pin first tries to show the page inside the
 * buffer the site already holds, without any lock. Otherwise it asks PinTile, under the manager's
 * critical section, for the buffer that starts at the page's first tile, passing the held buffer
 * for the manager to unpin when it is not the right one. Each write goes through WritableBytes,
 * which marks a clean page modified under the lock and widens the buffer's dirty span. Failures go
 * through the manager's Raise, so they are logged before they are thrown.
 */
#include "engine/index/pages/page_site.h"

#include <cstring>
#include <mutex>

#include "engine/index/pages/page_manager_errors.h"
#include "engine/types/memory.h"

namespace vexilo::index {

using types::TvwMemory;

TVxbStoragePageSite::TVxbStoragePageSite(TVxbClientStorage& clientStorage) : FClientStorage(&clientStorage) {
  // Joining the client's list of sites lets the client storage unload this site when it closes and
  // detach it when it is destroyed.
  clientStorage.AttachSite(*this);
}

TVxbStoragePageSite::~TVxbStoragePageSite() {
  // A detached site has no client storage left to unpin through or to leave, so it does nothing
  // more.
  if (!FClientStorage) return;
  Release();
  FClientStorage->DetachSite(*this);
}

void TVxbStoragePageSite::Release() {
  if (FStorageTile) FClientStorage->FPageManager.Unpin(*FStorageTile);
  FStorageTile = nullptr;
  // With FPageNo at -1, IsLoaded reports false and Repin raises NotLoaded.
  FPageNo = -1;
}

void TVxbStoragePageSite::UnloadPage() {
  if (FStorageTile) Release();
  FPageNo = -1;
}

void TVxbStoragePageSite::Pin(int32_t pageNo, bool create) {
  if (!FClientStorage) NotLoaded();
  TVxbClientStorage& client = *FClientStorage;
  // The fast path: another page of the held buffer needs neither the lock nor the manager.
  if (ShowInHeldBuffer(pageNo, create)) return;
  TVxbPageManager& manager = client.FPageManager;
  std::lock_guard lock(manager.CriticalSection());
  // The reason tells a closed storage apart from a bad page number.
  const auto invalid = [&] {
    manager.Raise<EVxbPageManager>(
        fs::FormatMessage(u"Loading page %d of storage \"%s\"", {fs::FormatArg(pageNo), fs::FormatArg(client.FName)}),
        client.FStorage ? u"Page no is invalid" : u"Storage is not open");
  };
  if (!client.FStorage) invalid();
  TVxbStorage& storage = *client.FStorage;
  const TVxbPageGeometry& geometry = storage.Geometry();
  // LoadPage requires an existing page; InitPage accepts any non-negative number, such as page 10
  // of a 4-page storage.
  if (pageNo < 0 || (!create && pageNo >= storage.PageCount())) invalid();

  // Whatever happens below, the site lets go of what it showed first.
  TVxbStoragePage* held = FStorageTile;
  // Cleared before PinTile so that, if it or invalid() raises, the site does not keep a buffer the
  // manager may have unpinned.
  FStorageTile = nullptr;
  FPageNo = -1;
  bool fetched = false;
  TVxbStoragePage* page =
      manager.PinTile(client.FPageManClientHdl, storage, geometry.FirstTile(pageNo), create, held, fetched);
  if (!page) invalid();
  // Only buffers read from the file count; with 2 tiles per page, a fetch adds 2.
  if (fetched) client.FReadCount += geometry.TilesPerPage();
  FStorageTile = page;
  FPageNo = pageNo;
  FPageSize = geometry.PageSize();
  // The buffer may hold several pages; the offset places this page inside it.
  FTileOffset = geometry.OffsetInBuffer(pageNo);
  FCreated = create;
}

bool TVxbStoragePageSite::ShowInHeldBuffer(int32_t pageNo, bool create) {
  // Another page of the buffer the site holds (the blocks of a memo or blob
  // chain lie side by side): only the place in the buffer changes. No lock
  // is needed: the buffer stays pinned by this site, so it keeps its tiles
  // and size; its state and the storage's tile count are atomics, and a
  // buffer going stale or the file changing length just then is no
  // different from that happening right after the site showed the page.
  const TVxbStorage* storage = FClientStorage->FStorage;
  // Any of these sends the call on to the manager, which checks the page number and raises.
  if (!FStorageTile || !storage || pageNo < 0 || (!create && pageNo >= storage->PageCount())) return false;
  const TVxbPageGeometry& geometry = storage->Geometry();
  // The buffer must start at this page's first tile, be fresh and have the current geometry's
  // size, or it does not hold this page.
  if (FStorageTile->TileNo() != geometry.FirstTile(pageNo) || FStorageTile->IsStale() ||
      FStorageTile->MemorySize() != static_cast<size_t>(geometry.BufferSize())) {
    return false;
  }
  FPageNo = pageNo;
  FPageSize = geometry.PageSize();
  FTileOffset = geometry.OffsetInBuffer(pageNo);
  FCreated = create;
  return true;
}

void TVxbStoragePageSite::Repin() {
  if (FPageNo < 0) NotLoaded();
  // Pinning again with the same create flag keeps a page shown through InitPage beyond the end of
  // the file reachable.
  Pin(FPageNo, FCreated);
}

void TVxbStoragePageSite::MarkModified(int32_t firstWrite) {
  TVxbClientStorage& client = *FClientStorage;
  std::lock_guard lock(client.FPageManager.CriticalSection());
  // Only the first write to a clean page marks it; a page some client has modified already keeps
  // that client.
  if (FStorageTile->ClientHdl() != TVxbStoragePage::kClean) return;
  TVxbStorage& storage = *client.FStorage;
  storage.MarkModified(*FStorageTile, client.FPageManClientHdl);
  // The page-relative offset becomes a buffer offset for the first-write window.
  if (firstWrite >= 0) FStorageTile->KeepOriginalBytes(static_cast<size_t>(FTileOffset + firstWrite));
  // A modified page lies wholly inside the file, so that a flush writes all
  // of it (a last page may have been only partly covered by the file).
  const int64_t endTile = storage.Geometry().TileCount(int64_t{FPageNo} + 1);
  // The tile count only grows here, never shrinks.
  if (endTile > storage.TileCount()) storage.SetTileCount(endTile);
}

void TVxbStoragePageSite::MovePage(int32_t pageNo) {
  // Repins first, so a stale buffer is read again before its bytes are copied.
  Current();
  if (pageNo == FPageNo) return;
  TVxbClientStorage& client = *FClientStorage;
  // The work site is made once per client storage and reused; it keeps the old page pinned while
  // this site switches to the new one.
  if (!client.FWorkPage) client.FWorkPage = std::make_unique<TVxbStoragePageSite>(client);
  TVxbStoragePageSite& work = *client.FWorkPage;
  work.Pin(FPageNo, FCreated);
  InitPage(pageNo);
  // Writing the whole page marks the new page modified and covers all of it in the dirty span.
  CopyFrom(work, 0, 0, FPageSize);
  // The work site lets the old page go, so the buffer is not left pinned.
  work.UnloadPage();
}

[[noreturn]] void TVxbStoragePageSite::OutOfPage(int32_t offset, int32_t count) {
  TVxbClientStorage& client = *FClientStorage;
  client.FPageManager.Raise<EVxbPageManager>(
      fs::FormatMessage(u"Accessing page %d of storage \"%s\"", {fs::FormatArg(FPageNo), fs::FormatArg(client.FName)}),
      fs::FormatMessage(u"%d bytes at offset %d do not lie inside the page",
                        {fs::FormatArg(count), fs::FormatArg(offset)}));
}

[[noreturn]] void TVxbStoragePageSite::NotLoaded() {
  const std::u16string name = FClientStorage ? FClientStorage->FName : std::u16string();
  const std::u16string action = fs::FormatMessage(u"Accessing page of storage \"%s\"", {fs::FormatArg(name)});
  const char16_t* reason = FClientStorage ? u"No page is loaded" : u"The client storage is gone";
  // Raise never returns, so the throw below is reached only by a detached site, which has no
  // manager to log through.
  if (FClientStorage) FClientStorage->FPageManager.Raise<EVxbPageManager>(action, reason);
  throw EVxbPageManager(action, reason);
}

// --- reading ---

int8_t TVxbStoragePageSite::ReadInt8(int32_t offset) { return TvwMemory::ReadInt8(Bytes(offset, 1), 0); }

int16_t TVxbStoragePageSite::ReadInt16(int32_t offset) { return TvwMemory::ReadInt16(Bytes(offset, 2), 0); }

int32_t TVxbStoragePageSite::ReadInt32(int32_t offset) { return TvwMemory::ReadInt32(Bytes(offset, 4), 0); }

std::string TVxbStoragePageSite::ReadWPAnsiString(int32_t offset) {
  const uint8_t* bytes = Bytes(offset, 2);
  // Bytes checks only the 2-byte length; the rest of the page bounds what is read, so a damaged
  // length is cut at the page's end.
  return TvwMemory::ReadWPAnsiString(bytes, 0, static_cast<size_t>(FPageSize - offset));
}

std::u16string TVxbStoragePageSite::ReadWPWideString(int32_t offset) {
  const uint8_t* bytes = Bytes(offset, 2);
  return TvwMemory::ReadWPWideString(bytes, 0, static_cast<size_t>(FPageSize - offset));
}

// --- writing ---

void TVxbStoragePageSite::WriteInt8(int32_t offset, int8_t value) {
  TvwMemory::WriteInt8(WritableBytes(offset, 1), 0, value);
}

void TVxbStoragePageSite::WriteInt16(int32_t offset, int16_t value) {
  TvwMemory::WriteInt16(WritableBytes(offset, 2), 0, value);
}

void TVxbStoragePageSite::WriteInt32(int32_t offset, int32_t value) {
  TvwMemory::WriteInt32(WritableBytes(offset, 4), 0, value);
}

void TVxbStoragePageSite::WriteWPAnsiString(int32_t offset, std::string_view value) {
  int32_t next = offset;
  WriteNextWPAnsiString(next, value);
}

void TVxbStoragePageSite::WriteWPWideString(int32_t offset, std::u16string_view value) {
  int32_t next = offset;
  WriteNextWPWideString(next, value);
}

void TVxbStoragePageSite::WriteNextInt8(int32_t& offset, int8_t value) {
  WriteInt8(offset, value);
  offset += 1;
}

void TVxbStoragePageSite::WriteNextInt16(int32_t& offset, int16_t value) {
  WriteInt16(offset, value);
  offset += 2;
}

void TVxbStoragePageSite::WriteNextInt32(int32_t& offset, int32_t value) {
  WriteInt32(offset, value);
  offset += 4;
}

void TVxbStoragePageSite::WriteNextWPAnsiString(int32_t& offset, std::string_view value) {
  // The length prefix is a uint16, so longer strings are cut to 0xFFFF; a 10-byte string needs 12
  // bytes inside the page.
  const size_t length = std::min<size_t>(value.size(), 0xFFFF);
  uint8_t* bytes = WritableBytes(offset, static_cast<int32_t>(2 + length));
  // The offset advances by what TvwMemory reports it wrote.
  offset += static_cast<int32_t>(TvwMemory::WriteWPAnsiString(bytes, 0, value.substr(0, length)));
}

void TVxbStoragePageSite::WriteNextWPWideString(int32_t& offset, std::u16string_view value) {
  const size_t length = std::min<size_t>(value.size(), 0xFFFF);
  // Each UTF-16 unit takes 2 bytes: 5 units need 2 + 10 = 12 bytes.
  uint8_t* bytes = WritableBytes(offset, static_cast<int32_t>(2 + 2 * length));
  offset += static_cast<int32_t>(TvwMemory::WriteWPWideString(bytes, 0, value.substr(0, length)));
}

// --- copying ---

void TVxbStoragePageSite::Copy(int32_t offsetFrom, int32_t offsetTo, int32_t count) {
  // Both ranges are bounds-checked before anything moves; memmove allows them to overlap, and a
  // count of 0 copies nothing.
  uint8_t* to = WritableBytes(offsetTo, count);
  const uint8_t* from = Bytes(offsetFrom, count);
  if (count > 0) std::memmove(to, from, static_cast<size_t>(count));
}

void TVxbStoragePageSite::CopyFrom(const void* source, int32_t offsetTo, int32_t count) {
  uint8_t* to = WritableBytes(offsetTo, count);
  if (count > 0) std::memmove(to, source, static_cast<size_t>(count));
}

void TVxbStoragePageSite::CopyFrom(TVxbStoragePageSite& source, int32_t offsetFrom, int32_t offsetTo,
                                   int32_t count) {
  // Both pages stay pinned, so neither address can go away while the other
  // is taken.
  uint8_t* to = WritableBytes(offsetTo, count);
  // Each site checks its own range against its own page.
  const uint8_t* from = source.Bytes(offsetFrom, count);
  if (count > 0) std::memmove(to, from, static_cast<size_t>(count));
}

void TVxbStoragePageSite::CopyTo(int32_t offsetFrom, void* dest, int32_t offsetTo, int32_t count) {
  const uint8_t* from = Bytes(offsetFrom, count);
  // Only the page side is checked; dest plus offsetTo must hold count bytes.
  if (count > 0) std::memmove(static_cast<uint8_t*>(dest) + offsetTo, from, static_cast<size_t>(count));
}

void TVxbStoragePageSite::CopyTo(int32_t offsetFrom, TVxbStoragePageSite& dest, int32_t offsetTo, int32_t count) {
  // Delegating lets dest mark its own page modified and widen its dirty span.
  dest.CopyFrom(*this, offsetFrom, offsetTo, count);
}

}  // namespace vexilo::index
