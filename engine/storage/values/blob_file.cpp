/*
 * Keeps each blob value as a chain of fixed-size blocks in the chain store below. The first block
 * holds the value's byte length and its first bytes, and each further block holds a link and the
 * bytes that follow. Writes fill the work block one block at a time and hand each block to
 * AllocateBlock inside WriteValue, which frees the old chain only once the new chain is whole.
 * Reads check the stored length against the blocks the file can hold before any buffer is sized,
 * then copy each block's bytes straight into a place the caller picks. Wide strings take the same
 * path as byte blobs, at two little-endian bytes per UTF-16 unit.
 */
#include "engine/storage/values/blob_file.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "engine/errors/error_codes.h"
#include "engine/types/memory.h"
#include "engine/index/table_file_names.h"

namespace vexilo::storage {

using types::TvwMemory;

namespace {

// The error codes this kind of file reports when damaged, when it cannot be opened and when a
// write fails, plus a flag and a label that Record and messages use.
constexpr TVxbBlockedFileKind kBlobKind{errors::vxbErrBlobDamaged, errors::vxbErrOpenBlob, errors::vxbErrWriteFile,
                                        true, u"Blob"};

}  // namespace

// The blob file sits beside the table file under the same name; only the extension, chosen by the
// table level, differs.
std::u16string TVxbBlobFile::FileNameFor(std::u16string_view tableFileName, int16_t level) {
  return index::ChangeFileExtension(tableFileName, index::BlobFileExtension(level));
}

// The block size is passed as not fixed, so ReadHeader replaces blockSize with the size stored in
// the file's header whenever the file is opened.
TVxbBlobFile::TVxbBlobFile(errors::TVxbServices& services, std::unique_ptr<index::TVxbClientStorage> storage,
                           int16_t version, int32_t blockSize)
    : TVxbBlockedBinaryFile(services, std::move(storage), version, false, blockSize, kBlobKind) {}

// With B = 512 the first block holds 504 bytes, so a value of up to 504 bytes needs no further
// block; a 1000-byte value leaves 496 bytes, which with DataSize 508 rounds up to one further
// block.
int64_t TVxbBlobFile::FurtherBlocks(int64_t size) const {
  const int64_t firstData = GetBlockSize() - kFirstDataOffset;
  if (size <= firstData) return 0;
  const int64_t data = DataSize();
  // Ceiling division: a partly filled last block still counts as a whole block.
  return (size - firstData + data - 1) / data;
}

// Damage throws, so a length that fails the check is never returned, and callers may size buffers
// by the result.
int32_t TVxbBlobFile::BlobSizeOf(const uint8_t* firstBlock) {
  const int32_t size = TvwMemory::ReadInt32(firstBlock, kBlobSizeOffset);
  // A length the file cannot hold is never used to size a buffer.
  if (size < 0 || 1 + FurtherBlocks(size) > UsableBlockCount()) Damage();
  return size;
}

// ReadBlock decrypts into the work block, and ReadBlobType then reads the value's first bytes from
// there.
int32_t TVxbBlobFile::ReadFirstBlock(int32_t blockIdx) {
  ReadBlock(blockIdx, WorkBlock());
  return BlobSizeOf(WorkBlock());
}

// A value's bytes go from each block, as the cache shows it, straight to
// their place: no block is copied on the way.
template <class TPlace>
void TVxbBlobFile::ReadValue(int32_t blockIdx, TPlace&& place) {
  // The pointer may be the page cache's own memory or, for an encrypted file, the work block; it
  // stays good only until the next ShowBlock.
  const uint8_t* block = ShowBlock(blockIdx, WorkBlock());
  const size_t total = static_cast<size_t>(BlobSizeOf(block));
  // place is called once, with the checked length, before any byte is copied, and must return room
  // for that many bytes.
  uint8_t* bytes = place(total);
  // With B = 512 and a 100-byte value, done is 100 at once and the loop below never runs.
  size_t done = std::min(total, static_cast<size_t>(GetBlockSize() - kFirstDataOffset));
  std::memcpy(bytes, block + kFirstDataOffset, done);
  // From level 5 on the chain ends where the value does: a link past the
  // value's last block means its length is wrong.
  const auto endsHere = [&] {
    if (GetVersion() >= 5 && TvwMemory::ReadInt32(block, kNextBlockOffset) != kEndOfChain) Damage();
  };
  // A value that fits its first block returns here, after the check on its link.
  if (done == total) return endsHere();
  // Only a chain of several blocks can run in a circle.
  TVxbChainVisits& visited = ReadVisits();
  // The visit record belongs to the file and is reused; the first block is entered too, so a link
  // back to it is caught as a circle.
  visited.Clear();
  VisitChainBlock(visited, blockIdx);
  const size_t dataSize = static_cast<size_t>(DataSize());
  while (done < total) {
    // The link is read before block moves on, because showing the next block may replace the
    // memory block points to.
    const int32_t blockNo = TvwMemory::ReadInt32(block, kNextBlockOffset);
    VisitChainBlock(visited, blockNo);
    block = ShowBlock(blockNo, WorkBlock());
    // Each pass takes up to DataSize bytes from after the link, so only the last block can be
    // partly used.
    const size_t part = std::min(total - done, dataSize);
    std::memcpy(bytes + done, block + kLinkSize, part);
    done += part;
  }
  endsHere();
}

template <class TPlace>
int16_t TVxbBlobFile::ReadWhole(int32_t blockIdx, TPlace&& place) {
  // Guard's result is narrowed to the 16-bit engine result that the read methods return.
  return static_cast<int16_t>(Guard([&] {
    try {
      ReadValue(blockIdx, place);
    } catch (const EBlockedFileFailure& failure) {
      // A blob that cannot be read to its end counts as damage.
      if (failure.What == TFailure::kReadFailed && IsOpen()) Damage();
      throw;
    }
    return 0;
  }));
}

int16_t TVxbBlobFile::ReadString(int32_t blockIdx, std::string& s) {
  s.clear();
  // Block 0 names no value: the result is the empty string, with nothing read.
  if (blockIdx == 0) return 0;
  const int16_t result = ReadWhole(blockIdx, [&s](size_t size) {
    s.resize(size);
    return reinterpret_cast<uint8_t*>(s.data());
  });
  // On failure the partly filled string is dropped, so a caller never sees half a value.
  if (result < 0) s.clear();
  return result;
}

int32_t TVxbBlobFile::WriteData(int32_t blockIdx, const void* data, int64_t size) {
  if (size < 0 || size > std::numeric_limits<int32_t>::max()) {
    // An oversized length goes through Guard like any other failure, so the caller gets the
    // too-large error as a result.
    return Guard([]() -> int32_t { throw EBlockedFileFailure{TFailure::kTooLarge}; });
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  return WriteValue(blockIdx, [&]() -> int32_t {
    // An empty value takes no blocks; WriteValue still frees the old chain, and the record's value
    // becomes 0.
    if (size == 0) return 0;
    uint8_t* block = WorkBlock();
    const size_t blockSize = static_cast<size_t>(GetBlockSize());
    const size_t total = static_cast<size_t>(size);
    // Zeroing clears the previous block's link and bytes, so a short last block carries zeros
    // after the value.
    std::memset(block, 0, blockSize);
    TvwMemory::WriteInt32(block, kBlobSizeOffset, static_cast<int32_t>(size));
    size_t done = std::min(total, blockSize - kFirstDataOffset);
    std::memcpy(block + kFirstDataOffset, bytes, done);
    // AllocateBlock writes the link: end of chain when the whole value fit, otherwise the block
    // that the next call will take.
    const int32_t first = AllocateBlock(block, done == total);
    while (done < total) {
      std::memset(block, 0, blockSize);
      const size_t part = std::min(total - done, static_cast<size_t>(DataSize()));
      std::memcpy(block + kLinkSize, bytes + done, part);
      done += part;
      AllocateBlock(block, done == total);
    }
    return first;
  });
}

int32_t TVxbBlobFile::WriteString(int32_t blockIdx, std::string_view s) {
  return WriteData(blockIdx, s.data(), static_cast<int64_t>(s.size()));
}

int16_t TVxbBlobFile::ReadWideString(int32_t blockIdx, std::u16string& s) {
  s.clear();
  if (blockIdx == 0) return 0;
  size_t bytes = 0;
  const int16_t result = ReadWhole(blockIdx, [&](size_t size) {
    // Room for an odd last byte, which is no character and goes below.
    bytes = size;
    // A 7-byte blob gets room for 4 units, and the string is cut to 3 units below; the odd byte is
    // dropped.
    s.resize((size + 1) / 2);
    return reinterpret_cast<uint8_t*>(s.data());
  });
  if (result < 0) {
    s.clear();
    return result;
  }
  s.resize(bytes / 2);
  if constexpr (std::endian::native != std::endian::little) {
    // The stored UTF-16 is little-endian.
    for (char16_t& unit : s) unit = static_cast<char16_t>((unit >> 8) | (unit << 8));
  }
  return 0;
}

int32_t TVxbBlobFile::WriteWideString(int32_t blockIdx, std::u16string_view s) {
  // Caps the unit count so that twice it still fits the int32 limit that WriteData checks.
  if (s.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() / 2)) {
    return Guard([]() -> int32_t { throw EBlockedFileFailure{TFailure::kTooLarge}; });
  }
  if constexpr (std::endian::native == std::endian::little) {
    // The stored UTF-16 is little-endian, as the host's: the units go as they are.
    return WriteData(blockIdx, s.data(), static_cast<int64_t>(2 * s.size()));
  }
  // On a big-endian host each unit is written out byte by byte in little-endian order first.
  std::string bytes(2 * s.size(), '\0');
  for (size_t i = 0; i < s.size(); ++i) TvwMemory::WriteUInt16(bytes.data(), 2 * i, static_cast<uint16_t>(s[i]));
  return WriteData(blockIdx, bytes.data(), static_cast<int64_t>(bytes.size()));
}

int32_t TVxbBlobFile::CalcBlobLength(int32_t blockIdx) {
  if (blockIdx == 0) return 0;
  // Only the first block is read; the result is the checked BlobSize, or a negative result from
  // Guard.
  return Guard([&] { return ReadFirstBlock(blockIdx); });
}

int32_t TVxbBlobFile::ReadBlobType(int32_t blockIdx) {
  if (blockIdx == 0) return 0;
  return Guard([&]() -> int32_t {
    // A value shorter than 2 bytes has type 0; otherwise the two bytes come from the work block
    // that ReadFirstBlock just filled.
    if (ReadFirstBlock(blockIdx) < 2) return 0;
    return TvwMemory::ReadUInt16(WorkBlock(), kFirstDataOffset);
  });
}

TVxbBlockedBinaryFile::TChainEnd TVxbBlobFile::EndsValueByContent(const uint8_t* block, int32_t position,
                                                                  int64_t& state) const {
  // Used to find the end of chains before level 5: at position 0, state takes the count of further
  // blocks, and each later block counts it down. A value needing 2 further blocks goes on at
  // positions 0 and 1 and ends at position 2.
  if (position == 0) {
    const int32_t size = TvwMemory::ReadInt32(block, kBlobSizeOffset);
    if (size < 0) return TChainEnd::kInvalid;
    state = FurtherBlocks(size);
  } else {
    --state;
  }
  return state <= 0 ? TChainEnd::kLast : TChainEnd::kGoOn;
}

}  // namespace vexilo::storage
