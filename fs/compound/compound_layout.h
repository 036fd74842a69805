// The on-disk layout of a compound file: one operating-system file that holds
// every file of a single-file database. This unit is the only place that
// knows where the bytes lie; it reads and writes them little-endian.
//
// The container is cut into tiles of 8192 bytes; tile t occupies bytes
// t * 8192 .. t * 8192 + 8191. Tile 0 begins with the header:
//
//   offset  size  meaning
//   0       4     magic number 0x39E47581
//   4       4     format version, 1
//   8       4     tile size, 8192 (written, never trusted: tiles are 8192)
//   12      4     tile count: the tiles the container holds
//   16      4     size in bytes of the root directory
//   20      4     first tile of the free list; 0x80000000 when it is empty
//   24      4     change counter: one more every time a process takes the
//                 write lock, so other processes know their cache is stale
//   28      740   reserved, zero
//   768     10    lock bytes: only ever locked, never read or written
//                 (a reader holds one of them, a writer all ten)
//   778     1     writer's intent byte: locked by a writer that waits for
//                 the lock bytes, so that new readers hold back
//   779     1     reader's waiting byte: locked (shared) by readers that
//                 wait, so that a lazy holder gives the lock back early
//   780     244   reserved
//   1024    4 * tile count
//                 the FAT: one signed 32-bit entry per tile
//
// FAT entry of tile t: the next tile of the same chain, -1 for the last tile
// of a chain. A tile on the free list holds the next free tile, 0x80000000
// for the last one. Bytes 768..1023 are never read back.
//
// The master file is the inner file that holds the header and the FAT: its
// chain starts at tile 0 and it is 1024 + 4 * tile count bytes long. When the
// FAT outgrows tile 0 (more than 1792 tiles) tiles are appended to the
// master file's own chain. The root directory is the inner file whose chain
// starts at tile 1; its size is the header's field at 16.
//
// A directory is an inner file of consecutive 109-byte entries, entry i at
// byte 109 * i:
//
//   offset  size  meaning
//   0       80    name: 8-bit characters, at most 79, NUL-terminated
//   80      1     attributes: bit 0 set for a directory
//   81      8     size of the inner file in bytes (signed 64-bit)
//   89      8     creation time: days since 30 December 1899 as an IEEE
//                 double, the fraction being the time of day
//   97      8     last modification time, the same way
//   105     4     first tile of the file's chain; -1 when it has none
//
// A free entry has an empty name; a deleted entry is rewritten with an empty
// name, attributes 0, size 0 and first tile 0x80000000. Names compare
// without regard to ASCII letter case.
//
// A new container is 8192 + 109 bytes: the header (tile count 2, root
// directory size 109, free list empty, change counter 0), zeros up to 1024,
// FAT entries -1 for tiles 0 and 1, and at 8192 one free root entry (empty
// name, size 0, first tile -1).
//
// Byte-range locks far beyond any data (2^61 and up) announce how each open
// inner file is shared, as the operating-system file system announces it for
// its files (see compound_sharing.h); they are never data either.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vexilo::fs::compound {

inline constexpr int32_t kTileSize = 8192;
inline constexpr uint32_t kMagic = 0x39E47581;
inline constexpr int32_t kVersion = 1;

inline constexpr int32_t kMagicPos = 0;
inline constexpr int32_t kVersionPos = 4;
inline constexpr int32_t kTileSizePos = 8;
inline constexpr int32_t kTileCountPos = 12;
inline constexpr int32_t kRootSizePos = 16;
inline constexpr int32_t kFreeHeadPos = 20;
inline constexpr int32_t kChangeCounterPos = 24;
inline constexpr int32_t kHeaderSize = 28;

inline constexpr int32_t kLockBytesPos = 768;
inline constexpr int32_t kLockByteCount = 10;
inline constexpr int32_t kWriterIntentPos = 778;
inline constexpr int32_t kReaderWaitsPos = 779;
inline constexpr int32_t kFatPos = 1024;
// FAT entries tile 0 holds.
inline constexpr int32_t kFatEntriesInTile0 = (kTileSize - kFatPos) / 4;

inline constexpr int32_t kChainEnd = -1;
inline constexpr int32_t kFreeEnd = INT32_MIN;  // 0x80000000

inline constexpr int32_t kMasterFirstTile = 0;
inline constexpr int32_t kRootFirstTile = 1;

inline constexpr int32_t kEntrySize = 109;
inline constexpr int32_t kEntryNameSize = 80;
inline constexpr int32_t kMaxNameLength = kEntryNameSize - 1;
inline constexpr int32_t kEntryAttrPos = 80;
inline constexpr int32_t kEntrySizePos = 81;
inline constexpr int32_t kEntryCreatedPos = 89;
inline constexpr int32_t kEntryModifiedPos = 97;
inline constexpr int32_t kEntryFirstTilePos = 105;
inline constexpr uint8_t kEntryDirectory = 0x01;

// Little-endian numbers at `pos` of a byte buffer.
inline int32_t GetInt32(const uint8_t* bytes, int64_t pos) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | bytes[pos + i];
  return static_cast<int32_t>(value);
}
inline void PutInt32(uint8_t* bytes, int64_t pos, int32_t value) {
  auto bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i, bits >>= 8) bytes[pos + i] = static_cast<uint8_t>(bits);
}
inline int64_t GetInt64(const uint8_t* bytes, int64_t pos) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[pos + i];
  return static_cast<int64_t>(value);
}
inline void PutInt64(uint8_t* bytes, int64_t pos, int64_t value) {
  auto bits = static_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i, bits >>= 8) bytes[pos + i] = static_cast<uint8_t>(bits);
}
inline double GetDouble(const uint8_t* bytes, int64_t pos) {
  const auto bits = static_cast<uint64_t>(GetInt64(bytes, pos));
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}
inline void PutDouble(uint8_t* bytes, int64_t pos, double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  PutInt64(bytes, pos, static_cast<int64_t>(bits));
}

// One directory entry, decoded.
struct TvwDirEntry {
  std::string Name;  // 8-bit characters
  uint8_t Attr = 0;
  int64_t Size = 0;
  double Created = 0;
  double Modified = 0;
  int32_t FirstTile = kChainEnd;

  bool IsFree() const { return Name.empty(); }
  bool IsDirectory() const { return (Attr & kEntryDirectory) != 0; }
};

// Decodes the 109 bytes at `bytes`; the name stops at its first NUL or
// after 79 characters.
TvwDirEntry DecodeDirEntry(const uint8_t* bytes);
// Encodes `entry` into 109 bytes (the name cut to 79 characters).
void EncodeDirEntry(const TvwDirEntry& entry, uint8_t* bytes);
// The entry a deletion leaves.
TvwDirEntry DeletedDirEntry();

// Whether two entry names are equal without regard to ASCII case.
bool SameEntryName(std::string_view a, std::string_view b);

// The current local time as days since 30 December 1899.
double NowAsDays();
// Such a time as a packed file time (fs/file_system.h); 0 when out of range.
int32_t DaysToPackedTime(double days);

// The bytes of a new, empty container: tile 0 and the root's one entry.
std::string NewContainerBytes();

}  // namespace vexilo::fs::compound
