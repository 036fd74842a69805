// TvwVirtualFile: what this process knows of one open inner file of a
// compound file — the master file (header and FAT), a directory, or a plain
// file. It holds the file's first tile and size as its directory entry gave
// them, the tiles of its chain found so far (so a position costs one step
// per tile only once), the cache of its tiles, and how many handles (or, for
// a directory, open files in it) use it.
//
// Objects live in their container's list and are shared by every handle on
// the same file; the container's critical section guards them.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "fs/compound/compound_layout.h"
#include "fs/compound/tile_cache.h"

namespace vexilo::fs {

class TvwVirtualFile {
 public:
  enum class TKind : uint8_t { Master, Directory, File };

  TvwVirtualFile(TKind kind, TvwVirtualFile* directory, int32_t dirIndex, std::string name)
      : Kind(kind), Directory(directory), DirIndex(dirIndex), Name(std::move(name)) {}
  TvwVirtualFile(const TvwVirtualFile&) = delete;
  TvwVirtualFile& operator=(const TvwVirtualFile&) = delete;

  bool IsMaster() const { return Kind == TKind::Master; }
  bool IsDirectory() const { return Kind == TKind::Directory; }
  bool IsRoot() const { return Kind == TKind::Directory && Directory == nullptr; }
  // Tiles needed for `size` bytes.
  static int64_t TilesFor(int64_t size) { return (size + compound::kTileSize - 1) / compound::kTileSize; }

  const TKind Kind;
  // Its directory (not owned) and entry number; none for the master file
  // and the root directory.
  TvwVirtualFile* const Directory;
  const int32_t DirIndex;
  std::string Name;

  // First tile, -1 when it has none.
  int32_t StartTileNo = compound::kChainEnd;
  // Size in bytes; -1 while it must be read again from its entry.
  int64_t Size = -1;
  // Tiles its chain has in the container (new tiles not yet given one are
  // not counted).
  int64_t AllocatedTiles = 0;
  // The tiles of its chain found so far, in order.
  std::vector<int32_t> Chain;
  // The same tiles as a set: a chain that comes back to a tile is damaged.
  std::unordered_set<int32_t> ChainTiles;
  // What its directory entry says as far as this process wrote or read it.
  int64_t EntrySize = 0;
  int32_t EntryFirstTile = compound::kChainEnd;

  TvwTileCache Cache;
  // Open handles; for a directory, also the open files in it.
  int32_t RefCount = 0;
};

}  // namespace vexilo::fs
