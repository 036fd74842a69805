/*
 * Keeps values as chains of fixed-size blocks in paged storage, with block 0 as a header that
 * holds the head of the free list, the highest block in use and the block size. Open and
 * ReadHeader load and check the header, while NewFile and Empty reset it. Each data read passes
 * RequireDataBlock, and each value write goes through WriteValue, which builds the new chain with
 * AllocateBlock before freeing the old one. Freed chains are pushed whole onto the front of the
 * free list, which is walked and mirrored in FFreeBlocks before its first use. Record maps each
 * kind of failure to the engine error it reports.
 */
#include "engine/storage/values/blocked_binary_file.h"

#include <algorithm>
#include <cstring>

#include "engine/errors/error_codes.h"
#include "engine/index/pages/page_geometry.h"
#include "engine/types/memory.h"

namespace vexilo::storage {

using types::TvwMemory;

namespace {

// The file name without directory and extension.
std::u16string FileStem(std::u16string_view fileName) {
  // Both kinds of slash count as separators; a name like "dir/.hidden" keeps ".hidden" whole,
  // since a dot at position 0 is not taken as an extension.
  const size_t slash = fileName.find_last_of(u"/\\");
  std::u16string_view stem = slash == std::u16string_view::npos ? fileName : fileName.substr(slash + 1);
  const size_t dot = stem.rfind(u'.');
  if (dot != std::u16string_view::npos && dot > 0) stem = stem.substr(0, dot);
  return std::u16string(stem);
}

}  // namespace

TVxbBlockedBinaryFile::TVxbBlockedBinaryFile(errors::TVxbServices& services,
                                             std::unique_ptr<index::TVxbClientStorage> storage, int16_t version,
                                             bool fixedBlockSize, int32_t blockSize, const TVxbBlockedFileKind& kind)
    : FServices(services),
      FStorage(std::move(storage)),
      FFixedBlockSize(fixedBlockSize),
      FBlockSize(blockSize == 0 ? kZeroBlockSizeMeans : blockSize),
      FVersion(version),
      FKind(kind) {
  // A storage that already has a name sets the file and table names used in messages.
  if (!FStorage->GetName().empty()) SetFileName(FStorage->GetName());
}

TVxbBlockedBinaryFile::~TVxbBlockedBinaryFile() { Close(); }

void TVxbBlockedBinaryFile::SetFileName(std::u16string_view fileName) {
  FFileName = fileName;
  FStorage->SetName(fileName);
  // Only the first name given sets the table name; a later rename keeps it.
  if (FTableName.empty()) FTableName = FileStem(fileName);
}

void TVxbBlockedBinaryFile::SetBlockSize(int32_t blockSize) {
  // An open file's block size came from its header and stays as it is until Close.
  if (IsOpen()) return;
  FBlockSize = blockSize == 0 ? kZeroBlockSizeMeans : blockSize;
}

// Copies only settings and the damage flag; the storage, header counts and free list stay this
// file's own.
void TVxbBlockedBinaryFile::Assign(const TVxbBlockedBinaryFile& other) {
  FEncryption = other.FEncryption;
  FFixedBlockSize = other.FFixedBlockSize;
  FBlockSize = other.FBlockSize;
  FDamaged = other.FDamaged;
}

bool TVxbBlockedBinaryFile::IsUsableBlockSize(int32_t blockSize) const {
  if (blockSize < kMinBlockSize || blockSize > kMaxStoredBlockSize) return false;
  // Besides the range check, the block size must make a valid page geometry with the file system's
  // page size.
  return index::TVxbPageGeometry(blockSize, FStorage->GetFileSystem().GetPageSize()).IsValid();
}

void TVxbBlockedBinaryFile::AllocateBuffers() {
  // Both buffers hold exactly one block; their size follows FBlockSize, so they are sized again
  // after each header read.
  FWorkBlock.assign(static_cast<size_t>(FBlockSize), 0);
  FTempBlock.assign(static_cast<size_t>(FBlockSize), 0);
}

// --- creating, opening, closing ---

int16_t TVxbBlockedBinaryFile::NewFile() {
  // Starts from a closed file, so no old page site, flag or free-list record survives.
  Close();
  if (!IsUsableBlockSize(FBlockSize)) return FServices.SetLastError(errors::vxbErrWriteFile, {FTableName});
  try {
    FStorage->SetPageSize(FBlockSize);
    FStorage->NewStorage();
    FPage = FStorage->CreatePageSite();
    FHeaderPage = FStorage->CreatePageSite();
    FHeaderPage->InitPage(kHeaderBlock);
    // A fresh header: next block 1 is past last block 0, which means an empty free list and no
    // data blocks.
    FHeaderPage->WriteInt32(kNextBlockOffset, 1);
    FHeaderPage->WriteInt32(kLastBlockOffset, 0);
    FHeaderPage->WriteInt32(kBlockSizeOffset, FBlockSize);
  } catch (const std::exception&) {
    Close();
    return FServices.SetLastError(errors::vxbErrWriteFile, {FTableName});
  }
  FNextBlock = 1;
  FLastBlock = 0;
  // FMissingFrom above FMissingTo means there is no range of missing blocks.
  FMissingFrom = 1;
  FMissingTo = 0;
  FFreeListVerified = true;
  FFreeBlocks.Clear();
  AllocateBuffers();
  return 0;
}

int16_t TVxbBlockedBinaryFile::Open(bool readOnly, bool exclusive) {
  Close();
  try {
    // Until the header is read, the storage pages with the configured size, or 512 if that size is
    // not usable; ReadHeader may then switch to the stored size.
    if (!FStorage->IsOpen()) FStorage->SetPageSize(IsUsableBlockSize(FBlockSize) ? FBlockSize : 512);
    FStorage->Open(readOnly, exclusive);
    FPage = FStorage->CreatePageSite();
    FHeaderPage = FStorage->CreatePageSite();
  } catch (const std::exception&) {
    Close();
    return FServices.SetLastError(FKind.OpenError, {FFileName});
  }
  ReadHeader();
  // An unusable file gets no buffers, and RequireReadable refuses every read on it.
  if (!FUnusable) AllocateBuffers();
  return 0;
}

void TVxbBlockedBinaryFile::ReadHeader() {
  // Zeroing the page count seen makes InStorage ask the storage again.
  FPagesSeen = 0;
  // The free list on disk may have changed, so it is walked again before its next use.
  FFreeListVerified = false;
  FFreeBlocks.Clear();
  int32_t nextBlock = 0;
  int32_t lastBlock = 0;
  int32_t storedBlockSize = 0;
  try {
    // The header is read through the blocks' site; the header's own lets go
    // of its tile, which a change of the block size may drop.
    if (FHeaderPage) FHeaderPage->UnloadPage();
    FPage->LoadPage(kHeaderBlock);
    nextBlock = FPage->ReadInt32(kNextBlockOffset);
    lastBlock = FPage->ReadInt32(kLastBlockOffset);
    storedBlockSize = FPage->ReadInt32(kBlockSizeOffset);
  } catch (const std::exception&) {
    // Not even a header: nothing in the file can be found.
    FDamaged = FUnusable = true;
    return;
  }
  // Only a file whose block size is not fixed takes the size from its header, with a stored 0
  // meaning the default.
  if (!FFixedBlockSize) {
    const int32_t blockSize = storedBlockSize == 0 ? kZeroBlockSizeMeans : storedBlockSize;
    bool usable = IsUsableBlockSize(blockSize);
    if (usable && blockSize != FStorage->GetPageSize()) {
      try {
        FStorage->SetPageSize(blockSize);
      } catch (const std::exception&) {
        usable = false;
      }
    }
    if (!usable) {
      FDamaged = FUnusable = true;
      return;
    }
    FBlockSize = blockSize;
  }
  FLastBlock = lastBlock;
  FNextBlock = nextBlock;
  const int32_t fileBlocks = FStorage->GetPageCount();
  // A header outside these ranges marks damage, but the file stays readable: LastBlock is clamped,
  // so block checks keep to allowed numbers.
  if (lastBlock < 0 || lastBlock > kMaxBlockNo || nextBlock < 1 || nextBlock > std::max(fileBlocks, 1)) {
    FDamaged = true;
    FLastBlock = std::clamp(lastBlock, 0, kMaxBlockNo);
  }
  // Any number above LastBlock ends the free list; keep the one allocation
  // expects, so a freed chain never links to a number it would refuse.
  if (FNextBlock > FLastBlock || FNextBlock < 1) FNextBlock = FLastBlock + 1;
  // The page cache sees the file in whole tiles and reads what lies past
  // the end of a file cut short as zeros; such blocks are no values.
  FMissingFrom = 1;
  FMissingTo = 0;
  const int64_t onDisk = SizeOnDisk();
  if (onDisk >= 0) {
    // With B = 512 and 2048 bytes on disk, 4 blocks minus the header leaves 3; with LastBlock 5,
    // blocks 4 to 5 are then missing. A file shorter than two blocks gives 0.
    const int64_t wholeBlocks = std::max<int64_t>(0, onDisk / FBlockSize - 1);
    if (wholeBlocks < FLastBlock) {
      // Reading one of them marks the file damaged; the check names them.
      FMissingFrom = static_cast<int32_t>(wholeBlocks) + 1;
      FMissingTo = FLastBlock;
    }
  }
}

int64_t TVxbBlockedBinaryFile::SizeOnDisk() const {
  fs::TvwFileSystem& fileSystem = FStorage->GetFileSystem();
  fs::TvwFindFileRec found;
  // -1 when the file is not found; ReadHeader then records no missing blocks.
  if (!fileSystem.FindFirstFile(FFileName, 0, found)) return -1;
  const int64_t size = found.Size;
  fileSystem.FindFileClose(found);
  return size;
}

void TVxbBlockedBinaryFile::Close() {
  // The page sites are released before the storage they came from is closed.
  FHeaderPage.reset();
  FPage.reset();
  try {
    FStorage->Close();
  } catch (const std::exception&) {
    // Closing gives nothing back to report.
  }
  // Close clears the damage and unusable flags; the next Open sets them again from the header.
  FDamaged = false;
  FUnusable = false;
  FFreeListVerified = false;
  FFreeBlocks.Clear();
}

int16_t TVxbBlockedBinaryFile::Flush() {
  if (!IsOpen()) return 0;
  try {
    FStorage->Flush();
  } catch (const std::exception&) {
    return FServices.SetLastError(errors::vxbErrWriteFile, {FFileName});
  }
  return 0;
}

// Once the storage drops its changes, the header is read again so the cached counts and the free
// list match the file.
int16_t TVxbBlockedBinaryFile::Undo() {
  if (!IsOpen()) return 0;
  try {
    FStorage->Undo();
  } catch (const std::exception&) {
    return Record(TFailure::kReadFailed);
  }
  ReadHeader();
  return 0;
}

int16_t TVxbBlockedBinaryFile::Update() {
  if (!IsOpen()) return 0;
  try {
    // The storage drops its cached pages, so the header is read again, just as after Undo.
    FStorage->Invalidate();
  } catch (const std::exception&) {
    return Record(TFailure::kReadFailed);
  }
  ReadHeader();
  return 0;
}

int16_t TVxbBlockedBinaryFile::UpdateDir() {
  if (!IsOpen()) return 0;
  // The file may have grown or shrunk, so InStorage asks for the page count again.
  FPagesSeen = 0;
  try {
    FStorage->UpdateDir();
  } catch (const std::exception&) {
    return Record(TFailure::kReadFailed);
  }
  return 0;
}

int64_t TVxbBlockedBinaryFile::GetFileSize() const { return IsOpen() ? FStorage->GetSize() : 0; }

// --- failures ---

int16_t TVxbBlockedBinaryFile::Record(TFailure failure) {
  // Damage and too-large errors name the table, read errors name the file, and write errors name
  // the file only when the kind asks for it. Damage also sets FDamaged, so writes are refused
  // until Close.
  switch (failure) {
    case TFailure::kDamaged:
      FDamaged = true;
      return FServices.SetLastError(FKind.DamageError, {FTableName});
    case TFailure::kReadFailed:
      return FServices.SetLastError(errors::vxbErrReadFile, {FFileName});
    case TFailure::kWriteFailed:
      if (FKind.WriteErrorNamesFile) return FServices.SetLastError(FKind.WriteError, {FFileName});
      return FServices.SetLastError(FKind.WriteError, fs::FormatArgs());
    case TFailure::kTooLarge:
      return FServices.SetLastError(errors::vxbErrMemoTooLarge, {FTableName});
  }
  // Reached only for a value outside the four listed kinds.
  return FServices.SetLastError(errors::vxbErrUnknown, fs::FormatArgs());
}


// The flag is set before the throw, so the file stays marked even if a caller catches the failure.
void TVxbBlockedBinaryFile::Damage() {
  FDamaged = true;
  throw EBlockedFileFailure{TFailure::kDamaged};
}

void TVxbBlockedBinaryFile::RequireReadable() const {
  // A damaged file can still be read but an unusable one cannot; RequireWritable refuses both.
  if (!IsOpen() || !FPage) throw EBlockedFileFailure{TFailure::kReadFailed};
  if (FUnusable) throw EBlockedFileFailure{TFailure::kDamaged};
}

void TVxbBlockedBinaryFile::RequireWritable() {
  if (!IsOpen() || !FPage || FStorage->GetReadOnly()) throw EBlockedFileFailure{TFailure::kWriteFailed};
  if (FDamaged || FUnusable) throw EBlockedFileFailure{TFailure::kDamaged};
}

int32_t TVxbBlockedBinaryFile::UsableBlockCount() const {
  if (!IsOpen()) return 0;
  // The smaller of LastBlock and the blocks in storage after the header, never negative. With
  // LastBlock 10 and 6 pages this gives 5.
  return std::max(0, std::min(FLastBlock, FStorage->GetPageCount() - 1));
}

void TVxbBlockedBinaryFile::VisitChainBlock(TVxbChainVisits& visited, int32_t blockNo) {
  // Meeting a block twice in one chain means the links run in a circle, which is damage.
  if (!visited.Add(blockNo)) Damage();
}

// --- block transfer ---

bool TVxbBlockedBinaryFile::InStorage(int32_t blockNo) {
  // The page count is cached and asked for again only for a block beyond it, so a file that grows
  // is seen without asking on every read.
  if (blockNo < FPagesSeen) return true;
  FPagesSeen = FStorage->GetPageCount();
  return blockNo < FPagesSeen;
}

void TVxbBlockedBinaryFile::RequireDataBlock(int32_t blockNo) {
  RequireReadable();
  // Block 0 is the header and never holds data; a block past LastBlock, past the storage or in the
  // missing range counts as damage, not as a read error.
  if (blockNo < 1 || blockNo > FLastBlock || !InStorage(blockNo) || IsMissingBlock(blockNo)) {
    Damage();
  }
}

void TVxbBlockedBinaryFile::ReadBlock(int32_t blockNo, uint8_t* buffer) {
  RequireDataBlock(blockNo);
  try {
    FPage->LoadPage(blockNo);
    FPage->CopyTo(0, buffer, 0, FBlockSize);
  } catch (const std::exception&) {
    throw EBlockedFileFailure{TFailure::kReadFailed};
  }
  if (FEncryption) FEncryption->DecryptBlock(buffer, static_cast<size_t>(FBlockSize));
}

const uint8_t* TVxbBlockedBinaryFile::ShowBlock(int32_t blockNo, uint8_t* buffer) {
  // An encrypted block must be decrypted, so it is copied into buffer; otherwise the cache's
  // memory is returned and buffer goes unused.
  if (FEncryption) {
    ReadBlock(blockNo, buffer);
    return buffer;
  }
  RequireDataBlock(blockNo);
  // The block after the one shown, in the same cached buffer, is the usual
  // step along a chain: no page cache asked.
  if (blockNo == FPage->GetPageNo() + 1) {
    if (const uint8_t* bytes = FPage->ShowNextPageInBuffer()) return bytes;
  }
  try {
    FPage->LoadPage(blockNo);
    return FPage->GetMemory();
  } catch (const std::exception&) {
    throw EBlockedFileFailure{TFailure::kReadFailed};
  }
}

void TVxbBlockedBinaryFile::WriteBlock(int32_t blockNo, uint8_t* buffer) {
  const size_t size = static_cast<size_t>(FBlockSize);
  // Encryption works in place on the caller's buffer, so it is undone after the copy whether or
  // not the write succeeded.
  if (FEncryption) FEncryption->EncryptBlock(buffer, size);
  bool written = true;
  try {
    FPage->InitPage(blockNo);
    FPage->CopyFrom(buffer, 0, FBlockSize);
  } catch (const std::exception&) {
    written = false;
  }
  // The caller keeps using its plain bytes.
  if (FEncryption) FEncryption->DecryptBlock(buffer, size);
  if (!written) throw EBlockedFileFailure{TFailure::kWriteFailed};
}

// Writes the two counts that allocation and freeing change.
void TVxbBlockedBinaryFile::WriteHeader() {
  try {
    FHeaderPage->InitPage(kHeaderBlock);
    FHeaderPage->WriteInt32(kNextBlockOffset, FNextBlock);
    FHeaderPage->WriteInt32(kLastBlockOffset, FLastBlock);
  } catch (const std::exception&) {
    throw EBlockedFileFailure{TFailure::kWriteFailed};
  }
}

// --- chains and the free list ---

int32_t TVxbBlockedBinaryFile::AllocateBlock(uint8_t* buffer, bool last) {
  // A block number beyond kMaxBlockNo is refused as a value too large.
  if (FNextBlock > kMaxBlockNo) throw EBlockedFileFailure{TFailure::kTooLarge};
  int32_t blockNo;
  // The free list is empty when its head lies past LastBlock.
  if (FNextBlock > FLastBlock) {
    // Free list empty: append.
    blockNo = FLastBlock + 1;
    // An appended block links to the next number, which the next append will take.
    TvwMemory::WriteInt32(buffer, kNextBlockOffset, last ? kEndOfChain : blockNo + 1);
    WriteBlock(blockNo, buffer);
    FLastBlock = blockNo;
    FNextBlock = FLastBlock + 1;
  } else {
    // The free list is walked once before its first block is reused, so a bad link in it shows up
    // as damage before any value is written over it.
    if (!FFreeListVerified) VerifyFreeList();
    blockNo = FNextBlock;
    ReadBlock(blockNo, TempBlock());
    const int32_t following = TvwMemory::ReadInt32(TempBlock(), kNextBlockOffset);
    // A link outside 1 to LastBlock + 1 would lead the free list off the file, so the head is
    // reset to empty before damage is raised.
    if (following < 1 || following > FLastBlock + 1) {
      FNextBlock = FLastBlock + 1;
      Damage();
    }
    // A reused block that is not last links to the next free block, which is the one the next call
    // takes.
    TvwMemory::WriteInt32(buffer, kNextBlockOffset, last ? kEndOfChain : following);
    WriteBlock(blockNo, buffer);
    FNextBlock = following;
    FFreeBlocks.Erase(blockNo);
  }
  // The chain being built is tracked so AbandonNewChain can give it back if the write fails.
  if (FChainFirst == 0) FChainFirst = blockNo;
  FChainLast = blockNo;
  return blockNo;
}

void TVxbBlockedBinaryFile::VerifyFreeList() {
  // Walks the list from its head and records each block; a block out of range or met twice, or a
  // link outside 1 to LastBlock + 1, is damage. The walk ends at the first number above LastBlock.
  const int32_t usable = UsableBlockCount();
  FFreeBlocks.Clear();
  int32_t blockNo = FNextBlock;
  while (blockNo <= FLastBlock) {
    if (blockNo < 1 || blockNo > usable || !FFreeBlocks.Insert(blockNo)) Damage();
    ReadBlock(blockNo, TempBlock());
    const int32_t following = TvwMemory::ReadInt32(TempBlock(), kNextBlockOffset);
    if (following < 1 || following > FLastBlock + 1) Damage();
    blockNo = following;
  }
  FFreeListVerified = true;
}

int32_t TVxbBlockedBinaryFile::FindChainEnd(int32_t blockIdx, bool byLink, TVxbChainVisits& visited) {
  if (blockIdx < 1 || blockIdx > FLastBlock) Damage();
  int32_t blockNo = blockIdx;
  int64_t state = 0;
  for (int32_t position = 0;; ++position) {
    VisitChainBlock(visited, blockNo);
    ReadBlock(blockNo, TempBlock());
    const int32_t following = TvwMemory::ReadInt32(TempBlock(), kNextBlockOffset);
    // From level 5 on, and whenever asked, the link marks the last block; before level 5 the
    // value's content decides through EndsValueByContent.
    if (byLink || FVersion >= 5) {
      if (following == kEndOfChain) return blockNo;
    } else {
      const TChainEnd end = EndsValueByContent(TempBlock(), position, state);
      if (end == TChainEnd::kLast) return blockNo;
      if (end == TChainEnd::kInvalid) Damage();
    }
    // A link from a block that is not last must name a data block.
    if (following < 1 || following > FLastBlock) Damage();
    blockNo = following;
  }
}

void TVxbBlockedBinaryFile::FreeChain(int32_t blockIdx, bool byLink) {
  // The check below needs the free-list record, so the free list is walked first if it has not
  // been yet.
  if (!FFreeListVerified) VerifyFreeList();
  TVxbChainVisits& chain = FFreedChain;
  chain.Clear();
  const int32_t last = FindChainEnd(blockIdx, byLink, chain);
  // A block both in the chain and free already would close the free list
  // into a circle.
  for (const int32_t blockNo : chain.Blocks()) {
    if (FFreeBlocks.Contains(blockNo)) Damage();
  }
  // The chain's blocks are recorded as free only after all of them have passed the check.
  for (const int32_t blockNo : chain.Blocks()) FFreeBlocks.Insert(blockNo);
  ReadBlock(last, TempBlock());
  // The chain is spliced onto the front of the free list: its last block links to the old head,
  // and its first block becomes the new head. Freeing 7→9 with head 3 gives the list 7, 9, 3.
  TvwMemory::WriteInt32(TempBlock(), kNextBlockOffset, FNextBlock);
  WriteBlock(last, TempBlock());
  FNextBlock = blockIdx;
  WriteHeader();
}

int32_t TVxbBlockedBinaryFile::WriteValue(int32_t oldBlockIdx, const std::function<int32_t()>& fill) {
  return Guard([&]() -> int32_t {
    RequireWritable();
    FChainFirst = FChainLast = 0;
    int32_t first = 0;
    try {
      // fill builds the new chain through AllocateBlock and returns its first block.
      first = fill();
      // The old value goes only once the new one is complete, so a failure
      // leaves the record's value as it was.
      if (oldBlockIdx != 0) FreeChain(oldBlockIdx, false);
      // The header is written even when nothing was freed, to record the blocks the new value
      // took.
      WriteHeader();
    } catch (const EBlockedFileFailure&) {
      // Gives back the partly built chain, then rethrows so Guard reports the first failure.
      AbandonNewChain();
      throw;
    }
    return first;
  });
}

void TVxbBlockedBinaryFile::AbandonNewChain() {
  // Best effort: the failure already reported is the one that counts.
  try {
    // The last block written may still link to a block that was never taken, so its link is ended
    // first and FreeChain follows links only within the new chain.
    if (FChainLast > 0) {
      ReadBlock(FChainLast, TempBlock());
      TvwMemory::WriteInt32(TempBlock(), kNextBlockOffset, kEndOfChain);
      WriteBlock(FChainLast, TempBlock());
      // There is no length to go by here, so the chain's end is found by its link.
      FreeChain(FChainFirst, true);
    }
  } catch (const EBlockedFileFailure&) {
  }
  try {
    WriteHeader();
  } catch (const EBlockedFileFailure&) {
  }
  FChainFirst = FChainLast = 0;
}

int16_t TVxbBlockedBinaryFile::FreeValue(int32_t blockIdx) {
  // Block 0 names no value, so there is nothing to free.
  if (blockIdx == 0) return 0;
  return static_cast<int16_t>(Guard([&] {
    RequireWritable();
    FreeChain(blockIdx, false);
    return 0;
  }));
}

int32_t TVxbBlockedBinaryFile::CopyFrom(TVxbBlockedBinaryFile& other, int32_t blockIdx) {
  std::string value;
  // The value passes through a byte string and is written as a new chain with nothing freed; the
  // result is its first block or the other file's negated error.
  const int16_t result = other.ReadString(blockIdx, value);
  if (result < 0) return result;
  return WriteString(0, value);
}

int16_t TVxbBlockedBinaryFile::Empty() {
  return static_cast<int16_t>(Guard([&] {
    RequireWritable();
    FPagesSeen = 0;
    try {
      // The storage is cut down to the header block and the header is reset to that of an empty
      // file.
      FStorage->SetPageCount(1);
    } catch (const std::exception&) {
      throw EBlockedFileFailure{TFailure::kWriteFailed};
    }
    FNextBlock = 1;
    FLastBlock = 0;
    FMissingFrom = 1;
    FMissingTo = 0;
    WriteHeader();
    FFreeListVerified = true;
    FFreeBlocks.Clear();
    return 0;
  }));
}

}  // namespace vexilo::storage
