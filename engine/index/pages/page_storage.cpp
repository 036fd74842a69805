/*
 * Keeps the cached buffers of one open file and moves their bytes to and from it. Buffers sit in a
 * hash table of singly linked chains keyed by first tile, and each one owns the next in its chain.
 * Modified buffers are also threaded on a doubly linked list through raw pointers, so each removal
 * from a chain must first take the buffer off that list. Flushing writes the buffers on that list
 * from the highest tile down, through either a dirty-span write or a whole-tile, possibly
 * enciphered, write. Each write extends the file length that the storage knows.
 */
#include "engine/index/pages/page_storage.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vexilo::index {

namespace {

// Sets the smallest starting chain count, so a small or empty file still gets 64 chains.
constexpr int64_t kMinBuckets = 64;

}  // namespace

TVxbStoragePage::TVxbStoragePage(size_t memorySize)
    : FMemory(std::make_unique_for_overwrite<uint8_t[]>(memorySize)), FMemorySize(memorySize) {}

void TVxbStoragePage::KeepOriginalBytes(size_t offset) {
  FOriginalOffset = offset;
  // A window that would run past the buffer is cut short: with 4096 bytes and offset 4080, 16
  // bytes are kept; an offset at or past the end keeps none.
  FOriginalCount = offset < FMemorySize ? std::min(kOriginalBytes, FMemorySize - offset) : 0;
  std::memcpy(FOriginal, FMemory.get() + offset, FOriginalCount);
}

bool TVxbStoragePage::SpanHoldsOriginalBytes() const {
  // The whole dirty span must lie inside the window, since only those bytes are known as the file
  // holds them.
  if (FOriginalCount == 0 || !HasDirtySpan() || FDirtyBegin < FOriginalOffset ||
      FDirtyEnd > FOriginalOffset + FOriginalCount) {
    return false;
  }
  return std::memcmp(FMemory.get() + FDirtyBegin, FOriginal + (FDirtyBegin - FOriginalOffset),
                     FDirtyEnd - FDirtyBegin) == 0;
}

TVxbStorage::TVxbStorage(TVxbStorageHdl hdl, TOptions options)
    : FHdl(hdl),
      FName(std::move(options.Name)),
      FFileSystem(options.FileSystem),
      FReadOnly(options.ReadOnly),
      FExclusive(options.Exclusive),
      FOpenMode(options.OpenMode),
      FFileHdl(options.FileHdl),
      FEncryption(std::move(options.Encryption)),
      FTileCount(options.TileCount),
      FFileSize(options.FileSize),
      FPageSize(options.PageSize),
      FGeometry(options.PageSize, options.FileSystem->GetPageSize()),
      FCachedPages(static_cast<size_t>(std::max(options.TileCount / 10, kMinBuckets))) {}

void TVxbStorage::AbandonFile() { FFileHdl = -1; }

// Dropping a head directly would free its chain recursively, one nested destructor per buffer, so
// each head is advanced down its chain and the buffers are freed one at a time.
TVxbStorage::~TVxbStorage() {
  // Pages still cached here are dropped with their chains, iteratively.
  for (auto& head : FCachedPages) {
    while (head) head = std::move(head->FNextInHash);
  }
  if (fs::IsValidHandle(FFileHdl)) FFileSystem->CloseFile(FFileHdl);
}

void TVxbStorage::SetGeometry(const TVxbPageGeometry& geometry) {
  FGeometry = geometry;
  // Keeps the page size in step with the geometry it came from.
  FPageSize = geometry.PageSize();
}

void TVxbStorage::ReadTileCount() {
  // The length counts as unknown until both it and the tile count have been set from the file.
  FFileSize = -1;
  const int64_t size = FFileSystem->GetFileSize(FFileHdl);
  const int64_t tile = TileSize();
  // Rounds up to whole tiles: 10000 bytes with 4096-byte tiles give 3 tiles.
  SetTileCount((size + tile - 1) / tile);
  FFileSize = size;
}

void TVxbStorage::FitFileSize() {
  const int64_t size = TileCount() * TileSize();
  if (FFileSize == size) return;
  FFileSize = -1;
  FFileSystem->SetFileSize(FFileHdl, size);
  // Reads the length back instead of assuming the requested one, because the file system may leave
  // a shorter file as it is.
  FFileSize = FFileSystem->GetFileSize(FFileHdl);
}

bool TVxbStorage::ReopenFile() {
  if (fs::IsValidHandle(FFileHdl)) FFileSystem->CloseFile(FFileHdl);
  FFileHdl = FFileSystem->OpenFile(FName, FOpenMode);
  return fs::IsValidHandle(FFileHdl);
}

TVxbStoragePage* TVxbStorage::FindPage(int64_t tileNo, size_t size) const {
  for (TVxbStoragePage* page = FCachedPages[Bucket(tileNo)].get(); page; page = page->FNextInHash.get()) {
    // Matching the size too means a buffer of another size that starts at the same tile is not
    // returned.
    if (page->FTileNo == tileNo && page->FMemorySize == size) return page;
  }
  return nullptr;
}

void TVxbStorage::AddPage(std::unique_ptr<TVxbStoragePage> page) {
  page->FStorageHdl = FHdl;
  FTileNoBound = std::max(FTileNoBound, page->FTileNo + 1);
  // Growing happens before the bucket is chosen, because Bucket depends on the chain count. With
  // 64 chains, the 129th buffer grows the table to 256 chains.
  if (++FPageCount > 2 * FCachedPages.size()) GrowBuckets();
  std::unique_ptr<TVxbStoragePage>* link = &FCachedPages[Bucket(page->FTileNo)];
  // The new buffer goes to the front of its chain and takes over the old head.
  page->FNextInHash = std::move(*link);
  *link = std::move(page);
}

void TVxbStorage::GrowBuckets() {
  std::vector<std::unique_ptr<TVxbStoragePage>> old(FCachedPages.size() * 4);
  old.swap(FCachedPages);
  for (auto& head : old) {
    while (head) {
      std::unique_ptr<TVxbStoragePage> page = std::move(head);
      head = std::move(page->FNextInHash);
      std::unique_ptr<TVxbStoragePage>& bucket = FCachedPages[Bucket(page->FTileNo)];
      page->FNextInHash = std::move(bucket);
      bucket = std::move(page);
    }
  }
}

std::unique_ptr<TVxbStoragePage> TVxbStorage::Unlink(std::unique_ptr<TVxbStoragePage>& link) {
  // Leaving the buffer on the modified list would leave the list pointing at a buffer the storage
  // no longer holds.
  if (link->IsModified()) UnlinkModified(*link);
  std::unique_ptr<TVxbStoragePage> removed = std::move(link);
  link = std::move(removed->FNextInHash);
  // A handle of 0 stands for no storage.
  removed->FStorageHdl = 0;
  --FPageCount;
  return removed;
}

std::unique_ptr<TVxbStoragePage> TVxbStorage::RemovePage(TVxbStoragePage* page) {
  std::unique_ptr<TVxbStoragePage>* link = &FCachedPages[Bucket(page->FTileNo)];
  while (*link && link->get() != page) link = &(*link)->FNextInHash;
  // A buffer that is not in its chain yields nullptr, and nothing changes.
  if (!*link) return nullptr;
  return Unlink(*link);
}

std::vector<std::unique_ptr<TVxbStoragePage>> TVxbStorage::ExtractPages(
    const std::function<bool(TVxbStoragePage&)>& select) {
  std::vector<std::unique_ptr<TVxbStoragePage>> extracted;
  int64_t bound = 0;
  for (auto& head : FCachedPages) {
    std::unique_ptr<TVxbStoragePage>* link = &head;
    while (*link) {
      TVxbStoragePage& page = **link;
      if (select(page)) {
        // The link does not advance here, because Unlink has already put the next buffer into it.
        extracted.push_back(Unlink(*link));
      } else {
        bound = std::max(bound, page.FTileNo + 1);
        link = &page.FNextInHash;
      }
    }
  }
  // The bound is rebuilt from the buffers kept, so it can only shrink here.
  FTileNoBound = bound;
  return extracted;
}

std::vector<std::unique_ptr<TVxbStoragePage>> TVxbStorage::ExtractPagesFrom(
    int64_t tileNo, const std::function<bool(TVxbStoragePage&)>& select) {
  if (tileNo >= FTileNoBound) return {};
  // When the tile range to visit is longer than the number of cached buffers, one pass over every
  // chain costs less.
  if (FTileNoBound - tileNo > static_cast<int64_t>(FPageCount)) {
    return ExtractPages([&](TVxbStoragePage& page) { return page.FTileNo >= tileNo && select(page); });
  }
  // Buffers that start below tileNo stay below the new bound.
  std::vector<std::unique_ptr<TVxbStoragePage>> extracted;
  int64_t bound = tileNo;
  for (int64_t first = tileNo; first < FTileNoBound; ++first) {
    std::unique_ptr<TVxbStoragePage>* link = &FCachedPages[Bucket(first)];
    while (*link) {
      TVxbStoragePage& page = **link;
      // A chain also holds buffers of other first tiles that share the bucket, so only buffers
      // starting at `first` are considered.
      if (page.FTileNo == first && select(page)) {
        extracted.push_back(Unlink(*link));
        continue;
      }
      if (page.FTileNo == first) bound = first + 1;
      link = &page.FNextInHash;
    }
  }
  FTileNoBound = bound;
  return extracted;
}

size_t TVxbStorage::CachedPageCount() const {
  size_t count = 0;
  for (const auto& head : FCachedPages) {
    // Walks the chains instead of using FPageCount.
    for (const TVxbStoragePage* page = head.get(); page; page = page->FNextInHash.get()) ++count;
  }
  return count;
}

void TVxbStorage::MarkModified(TVxbStoragePage& page, TVxbClientHdl clientHdl) {
  // The buffer must not already be on the list, or the list would link it twice.
  page.FPrevModified = nullptr;
  page.FNextModified = FFirstModified;
  if (FFirstModified) FFirstModified->FPrevModified = &page;
  FFirstModified = &page;
  page.SetClientHdl(clientHdl);
}

void TVxbStorage::MarkStale(TVxbStoragePage& page) {
  if (page.IsModified()) UnlinkModified(page);
  page.SetClientHdl(TVxbStoragePage::kStale);
}

void TVxbStorage::UnlinkModified(TVxbStoragePage& page) {
  if (page.FPrevModified) {
    page.FPrevModified->FNextModified = page.FNextModified;
  } else if (FFirstModified == &page) {
    FFirstModified = page.FNextModified;
  }
  if (page.FNextModified) page.FNextModified->FPrevModified = page.FPrevModified;
  page.FNextModified = page.FPrevModified = nullptr;
}

bool TVxbStorage::ReadTiles(TVxbStoragePage& page) {
  const int32_t tile = TileSize();
  const int64_t size = static_cast<int64_t>(page.FMemorySize);
  // The whole buffer is requested, and a read near the end of the file returns fewer bytes.
  const int32_t read = FFileSystem->FileRead(FFileHdl, page.FTileNo * tile, page.FMemory.get(),
                                             static_cast<int32_t>(size));
  if (read < 0) return false;
  if (FEncryption) {
    for (int64_t ofs = 0; ofs < read; ofs += tile) FEncryption->DecryptBlock(page.FMemory.get() + ofs, tile);
  }
  // Bytes beyond the end of the file read as zeros, never as what a recycled
  // buffer held before.
  if (read < size) std::memset(page.FMemory.get() + read, 0, static_cast<size_t>(size - read));
  return true;
}

bool TVxbStorage::WritePage(TVxbStoragePage& page) {
  const int64_t tile = TileSize();
  // Only the tiles inside the file are written: the file is always a whole
  // number of tiles, tile count x tile size at most.
  const int64_t tiles = std::min<int64_t>(static_cast<int64_t>(page.FMemorySize) / tile,
                                          TileCount() - page.FTileNo);
  if (tiles <= 0) return true;
  const int64_t size = tiles * tile;
  // The dirty span alone when the rest of those tiles is in the file already
  // as the buffer holds it. A cipher works on whole tiles.
  const bool inFile = FFileSize >= 0 && page.FTileNo * tile + size <= FFileSize;
  if (inFile && !FEncryption && page.HasDirtySpan()) {
    if (page.SpanHoldsOriginalBytes()) return true;
    const int64_t begin = static_cast<int64_t>(page.DirtyBegin());
    const int64_t end = std::min(static_cast<int64_t>(page.DirtyEnd()), size);
    // The span's end is cut at the written tiles. A span lying wholly beyond them has nothing to
    // write.
    return begin >= end || WriteBytes(page, begin, end - begin);
  }
  uint8_t* memory = page.FMemory.get();
  if (FEncryption) {
    for (int64_t ofs = 0; ofs < size; ofs += tile) FEncryption->EncryptBlock(memory + ofs, static_cast<size_t>(tile));
  }
  const bool written = WriteBytes(page, 0, size);
  if (FEncryption) {
    // The buffer is enciphered in place for the write and deciphered again, whether or not the
    // write succeeded, so it holds plain bytes for its clients once more.
    for (int64_t ofs = 0; ofs < size; ofs += tile) FEncryption->DecryptBlock(memory + ofs, static_cast<size_t>(tile));
  }
  return written;
}

bool TVxbStorage::WriteBytes(TVxbStoragePage& page, int64_t offset, int64_t size) {
  const int64_t pos = page.FTileNo * TileSize() + offset;
  const int32_t count = static_cast<int32_t>(size);
  if (FFileSystem->FileWrite(FFileHdl, pos, page.FMemory.get() + offset, count) != count) {
    // What the failed write left in the file is not known any more.
    page.FOriginalCount = 0;
    return false;
  }
  // Grows the known length only when the write ended past it.
  NoteWritten(pos + size);
  return true;
}

bool TVxbStorage::WriteModifiedPages() {
  const size_t bufferSize = static_cast<size_t>(FGeometry.BufferSize());
  // Highest tile first: the header at the file's start, which counts and
  // finds what the later tiles hold, reaches the file after them, so that a
  // process that dies during the writes leaves the header of before.
  std::vector<TVxbStoragePage*>& pages = FWriteOrder;
  pages.clear();
  // The pointers are gathered first, because UnlinkModified below rewrites the list that is being
  // walked.
  for (TVxbStoragePage* page = FFirstModified; page; page = page->FNextModified) pages.push_back(page);
  std::sort(pages.begin(), pages.end(),
            [](const TVxbStoragePage* a, const TVxbStoragePage* b) { return a->FTileNo > b->FTileNo; });
  for (TVxbStoragePage* page : pages) {
    // A buffer smaller than the geometry's buffer size is not written but still leaves the list as
    // clean.
    if (page->FMemorySize >= bufferSize && !WritePage(*page)) return false;
    UnlinkModified(*page);
    page->SetClientHdl(TVxbStoragePage::kClean);
  }
  return true;
}

}  // namespace vexilo::index
