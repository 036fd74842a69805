// TVxbStorage and TVxbStoragePage: one open file of the page cache and one
// cached buffer of it. Both belong to the page manager (page_manager.h),
// which creates, links and frees them under its critical section; clients
// reach files only through client storages (client_storage.h) and page sites
// (page_site.h). A page site reads a pinned buffer's bytes and state without
// the lock: a pinned buffer is never freed, moved or resized.
//
// A storage keeps
// - its cached buffers in a hash table of max(tiles at opening / 10, 64)
//   chains, a buffer's chain being its first tile modulo the chain count (new
//   buffers go to the front of their chain; the chains grow in number with
//   the buffers). Stale buffers stay in the table while pinned; a lookup
//   only ever matches a buffer of the current size.
// - the list of modified buffers, newest first, linked both ways so that a
//   buffer leaves it at once however long it is. A buffer is on it exactly
//   while its state is "modified".
// - the tile count: the number of tiles of the file as the cache sees it. The
//   file on disk is made that long (by truncation) and filled up (by writing
//   whole tiles) when the storage is flushed.
// - the file's length as this process last learnt or made it (-1 while
//   unknown): set from the file when it is opened, created or re-read, grown
//   by the writes of the cache and WriteDirect, and read again after a flush
//   had to change it. Flushing a file of the right length asks the file
//   system nothing. The table locks keep other processes from changing a
//   file without this process re-reading it (Invalidate, Undo).
//
// The cache imposes no format of its own; it sees a file as tiles and pages:
//
//   file offset          size   meaning
//   n * T                T      tile n (T: the file system's page size)
//   N * P                P      page N of the storage's page size P
//
// A flush writes of each modified buffer the bytes from the first to the last
// one its clients changed (its dirty span), when every tile of the buffer
// lies inside the file as it is known to be on disk and the storage has no
// cipher; the rest of the buffer equals the file then. A buffer that reaches
// past the end of the file, or whose tiles are enciphered, is written whole
// (its tiles below the tile count). So a file the cache has flushed is a
// whole number of tiles long (a reader of the formats above must still
// accept any length that holds its data).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/index/pages/page_cipher.h"
#include "engine/index/pages/page_geometry.h"
#include "fs/file_system.h"

namespace vexilo::index {

// A storage's number in the page manager: its slot in the list of storages
// plus 1; 0 stands for no storage.
using TVxbStorageHdl = int32_t;
// A user of the page cache, as a rule a session; positive.
using TVxbClientHdl = int32_t;

class TVxbPageManager;

// One cached buffer: one or more consecutive tiles of one storage.
//
// State (ClientHdl()):
//   0   clean: equal to the file
//   >0  modified by the client with that handle, not yet written
//   -1  stale: must be read again from the file before its bytes are used
//
// A modified buffer keeps its dirty span: the bytes from the first to the
// last one written since it was clean, as offsets in the buffer. The page
// sites widen it with every write (the writing client alone touches the
// buffer's bytes, as it does the bytes themselves); it is empty whenever the
// buffer is clean or stale. It also keeps what the file holds around its
// first write (kOriginalBytes bytes from there, the first-write window): a
// span that lies inside the window and holds those bytes again (a counter
// changed and changed back) has nothing to write.
class TVxbStoragePage {
 public:
  static constexpr int32_t kClean = 0;
  static constexpr int32_t kStale = -1;

  explicit TVxbStoragePage(size_t memorySize);
  TVxbStoragePage(const TVxbStoragePage&) = delete;
  TVxbStoragePage& operator=(const TVxbStoragePage&) = delete;

  uint8_t* Memory() const { return FMemory.get(); }
  // Bytes in the buffer, a multiple of the tile size.
  size_t MemorySize() const { return FMemorySize; }
  int32_t ClientHdl() const { return FClientHdl.load(std::memory_order_relaxed); }
  bool IsStale() const { return ClientHdl() == kStale; }
  bool IsModified() const { return ClientHdl() > 0; }
  TVxbStorageHdl StorageHdl() const { return FStorageHdl; }
  // The first tile the buffer holds.
  int64_t TileNo() const { return FTileNo; }
  // Number of page sites pinning the buffer.
  int32_t Locks() const { return FLocks; }

  // The dirty span [DirtyBegin(), DirtyEnd()); empty (begin >= end) when no
  // write was recorded.
  size_t DirtyBegin() const { return FDirtyBegin; }
  size_t DirtyEnd() const { return FDirtyEnd; }
  bool HasDirtySpan() const { return FDirtyBegin < FDirtyEnd; }
  // Widens the dirty span to cover `count` bytes at `offset`; the caller
  // keeps them inside the buffer.
  void AddDirtySpan(size_t offset, size_t count) {
    if (count == 0) return;
    if (offset < FDirtyBegin) FDirtyBegin = offset;
    if (offset + count > FDirtyEnd) FDirtyEnd = offset + count;
  }
  // Keeps the bytes from `offset` on as the first-write window. REQUIRES: the
  // buffer was clean (equal to the file) until now, and the write about to
  // change it has not happened yet.
  void KeepOriginalBytes(size_t offset);
  // True when the dirty span lies inside the first-write window and its
  // bytes equal the file's again.
  bool SpanHoldsOriginalBytes() const;

 private:
  friend class TVxbPageManager;
  friend class TVxbStorage;

  // A buffer that becomes clean or stale forgets its dirty span.
  void SetClientHdl(int32_t value) {
    FClientHdl.store(value, std::memory_order_relaxed);
    if (value <= kClean) ClearDirtySpan();
  }
  void ClearDirtySpan() {
    FDirtyBegin = SIZE_MAX;
    FDirtyEnd = 0;
    FOriginalCount = 0;
  }

  std::unique_ptr<uint8_t[]> FMemory;
  size_t FMemorySize;
  std::atomic<int32_t> FClientHdl{kClean};
  TVxbStorageHdl FStorageHdl = 0;
  int64_t FTileNo = 0;
  std::unique_ptr<TVxbStoragePage> FNextInHash;
  int32_t FLocks = 0;
  // Neighbours on the storage's list of modified buffers.
  TVxbStoragePage* FNextModified = nullptr;
  TVxbStoragePage* FPrevModified = nullptr;
  size_t FDirtyBegin = SIZE_MAX;
  size_t FDirtyEnd = 0;
  // The first-write window: FOriginalCount bytes (0: none) from
  // FOriginalOffset, as the file holds them.
  static constexpr size_t kOriginalBytes = 32;
  size_t FOriginalOffset = 0;
  size_t FOriginalCount = 0;
  uint8_t FOriginal[kOriginalBytes] = {};
};

// One open file, shared by every client storage of the process that opened
// it. Not thread-safe by itself: the page manager serializes its use.
class TVxbStorage {
 public:
  struct TOptions {
    std::u16string Name;
    fs::TvwFileSystem* FileSystem = nullptr;  // not owned
    bool ReadOnly = false;
    bool Exclusive = false;
    uint32_t OpenMode = 0;  // the mode the file handle was opened with
    int32_t FileHdl = -1;   // owned: closed with the storage
    std::unique_ptr<TVxbEncryption> Encryption;
    int64_t TileCount = 0;
    int32_t PageSize = 0;
    int64_t FileSize = -1;  // the file's length; -1 when unknown
  };

  TVxbStorage(TVxbStorageHdl hdl, TOptions options);
  // Closes the file handle. Cached buffers must have been taken out before.
  ~TVxbStorage();
  TVxbStorage(const TVxbStorage&) = delete;
  TVxbStorage& operator=(const TVxbStorage&) = delete;

  TVxbStorageHdl Hdl() const { return FHdl; }
  const std::u16string& Name() const { return FName; }
  fs::TvwFileSystem& FileSystem() const { return *FFileSystem; }
  bool ReadOnly() const { return FReadOnly; }
  bool Exclusive() const { return FExclusive; }
  int32_t FileHdl() const { return FFileHdl; }
  TVxbEncryption* Encryption() const { return FEncryption.get(); }
  int32_t TileSize() const { return FGeometry.TileSize(); }
  int64_t TileCount() const { return FTileCount.load(std::memory_order_relaxed); }
  int32_t PageSize() const { return FPageSize; }
  const TVxbPageGeometry& Geometry() const { return FGeometry; }
  int32_t RefCounter() const { return FRefCounter; }
  int64_t PageCount() const { return FGeometry.PageCount(TileCount()); }

  void SetTileCount(int64_t value) { FTileCount.store(value, std::memory_order_relaxed); }
  // The file's length as last learnt or made by this process; -1 when
  // unknown.
  int64_t FileSize() const { return FFileSize; }
  // Bytes up to `end` were written into the file: a known length grows to
  // cover them.
  void NoteWritten(int64_t end) {
    if (FFileSize >= 0 && end > FFileSize) FFileSize = end;
  }
  // Makes the file tile count x tile size long, unless it is known to be so
  // already: the file system cuts a longer file (and may extend a shorter
  // one), and the length is read again afterwards.
  void FitFileSize();
  // The caller has checked that `geometry` is valid.
  void SetGeometry(const TVxbPageGeometry& geometry);
  void AddReference() { ++FRefCounter; }
  // Returns the number of references left.
  int32_t DropReference() { return --FRefCounter; }
  // Re-reads the file's length and the tile count from it.
  void ReadTileCount();
  // Forgets the file handle without closing it (its file system may be gone;
  // it closes its own handles).
  void AbandonFile();
  // Closes the file handle and opens the file again with the same mode.
  // False (handle -1) when it cannot be opened again.
  bool ReopenFile();

  // The buffer of `size` bytes whose first tile is `tileNo`, stale or not;
  // nullptr when there is none.
  TVxbStoragePage* FindPage(int64_t tileNo, size_t size) const;
  // Enters `page` at the end of its chain.
  void AddPage(std::unique_ptr<TVxbStoragePage> page);
  // Takes `page` out of the hash table (and the modified list).
  std::unique_ptr<TVxbStoragePage> RemovePage(TVxbStoragePage* page);
  // Takes every buffer for which `select` is true out of the hash table and
  // the modified list; `select` may change a buffer it keeps (mark it stale).
  std::vector<std::unique_ptr<TVxbStoragePage>> ExtractPages(
      const std::function<bool(TVxbStoragePage&)>& select);
  // The same for the buffers whose first tile is `tileNo` or later. When
  // fewer tiles than cached buffers lie there, their chains are looked up
  // one by one, so cutting a file's last pages costs no walk over all of
  // its cache.
  std::vector<std::unique_ptr<TVxbStoragePage>> ExtractPagesFrom(
      int64_t tileNo, const std::function<bool(TVxbStoragePage&)>& select);
  // Number of cached buffers, stale ones included.
  size_t CachedPageCount() const;

  // Puts a clean buffer at the front of the modified list as modified by
  // `clientHdl`.
  void MarkModified(TVxbStoragePage& page, TVxbClientHdl clientHdl);
  // Marks `page` stale, taking it off the modified list.
  void MarkStale(TVxbStoragePage& page);
  bool HasModifiedPages() const { return FFirstModified != nullptr; }

  // Reads the buffer's tiles from the file and decrypts them; the part
  // beyond the end of the file is zeroed. False when the read fails.
  bool ReadTiles(TVxbStoragePage& page);
  // Writes every modified buffer, highest tile number first, and marks it
  // clean: its dirty span when its tiles lie inside the file and are not
  // enciphered, else its tiles below the tile count. Returns false at the
  // first failed write; that buffer and the ones after it stay modified.
  bool WriteModifiedPages();

 private:
  size_t Bucket(int64_t tileNo) const { return static_cast<size_t>(tileNo % static_cast<int64_t>(FCachedPages.size())); }
  // Takes the buffer `link` holds out of its chain and the modified list.
  std::unique_ptr<TVxbStoragePage> Unlink(std::unique_ptr<TVxbStoragePage>& link);
  void UnlinkModified(TVxbStoragePage& page);
  // Four times the buckets, every cached page rehashed.
  void GrowBuckets();
  bool WritePage(TVxbStoragePage& page);
  // Writes `size` bytes of `page` from `offset` in it; false on failure.
  bool WriteBytes(TVxbStoragePage& page, int64_t offset, int64_t size);

  TVxbStorageHdl FHdl;
  std::u16string FName;
  fs::TvwFileSystem* FFileSystem;
  bool FReadOnly;
  bool FExclusive;
  uint32_t FOpenMode;
  int32_t FFileHdl;
  std::unique_ptr<TVxbEncryption> FEncryption;
  // Written under the manager's lock; a site showing another page of the
  // buffer it pins reads it without.
  std::atomic<int64_t> FTileCount;
  int64_t FFileSize;
  int32_t FPageSize;
  TVxbPageGeometry FGeometry;
  int32_t FRefCounter = 1;
  // The cached pages hashed by tile number, a chain per bucket; the buckets
  // grow as pages are added so that chains stay short.
  std::vector<std::unique_ptr<TVxbStoragePage>> FCachedPages;
  size_t FPageCount = 0;
  // Every cached buffer's first tile lies below this bound: it grows as
  // buffers come, and an extraction draws it in to what the extraction
  // left.
  int64_t FTileNoBound = 0;
  TVxbStoragePage* FFirstModified = nullptr;
  // WriteModifiedPages' order of the modified buffers, kept for its
  // capacity (guarded as the modified list is).
  std::vector<TVxbStoragePage*> FWriteOrder;
};

}  // namespace vexilo::index
