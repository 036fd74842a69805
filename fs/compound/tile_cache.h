// TvwTileCache: the tiles of one inner file of a compound file that this
// process holds in memory. Each slot holds one whole tile and knows where it
// lies in the inner file (StartPos, a multiple of 8192) and in the container
// (TileNo; -1 while a new tile has none yet). Slots are found through 100
// hash buckets (tile index mod 100) and kept in a list, oldest first; slots
// let go are kept for reuse.
//
// The cache holds no lock: its container's critical section guards it.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "fs/compound/compound_layout.h"

namespace vexilo::fs {

enum TvwFilePageFlag : uint8_t {
  fpfUnused = 1,
  fpfNew = 2,       // no tile of the container yet
  fpfModified = 4,  // differs from the container
  fpfLocked = 8,    // never let go (the header tile)
};

struct TvwTileSlot {
  int32_t TileNo = -1;
  int64_t StartPos = 0;
  uint8_t Flags = 0;
  // Order in which slots became modified, across the whole container.
  uint64_t Sequence = 0;
  std::unique_ptr<uint8_t[]> Data;

  bool IsDirty() const { return (Flags & (fpfNew | fpfModified)) != 0; }
  int64_t TileIndex() const { return StartPos / compound::kTileSize; }
};

class TvwTileCache {
 public:
  static constexpr int kBuckets = 100;

  TvwTileCache() = default;
  TvwTileCache(const TvwTileCache&) = delete;
  TvwTileCache& operator=(const TvwTileCache&) = delete;

  // The slot of tile index `tileIndex`, or null.
  TvwTileSlot* Find(int64_t tileIndex) const;
  // A slot for tile index `tileIndex`, linked as the newest; its bytes are
  // the caller's to fill (they are left as they were). Reuses
  // a slot let go before, else the oldest clean slot once `limit` slots are
  // in use, else a new one.
  TvwTileSlot& Take(int64_t tileIndex, size_t limit);
  // Lets every slot go but the locked ones.
  void DropAll();
  // Lets go every slot at or beyond tile index `tileIndex`.
  void DropFrom(int64_t tileIndex);
  // The slots in use, oldest first.
  const std::list<TvwTileSlot>& Slots() const { return FSlots; }
  std::list<TvwTileSlot>& Slots() { return FSlots; }
  size_t Count() const { return FSlots.size(); }
  bool HasDirty() const;

 private:
  using TBucket = std::vector<TvwTileSlot*>;
  TBucket& BucketOf(int64_t tileIndex) { return FBuckets[static_cast<size_t>(tileIndex % kBuckets)]; }
  void Unhash(TvwTileSlot& slot);
  // Moves the slot at `it` to the slots let go.
  void Release(std::list<TvwTileSlot>::iterator it);

  std::list<TvwTileSlot> FSlots;
  std::list<TvwTileSlot> FUnused;
  std::array<TBucket, kBuckets> FBuckets;
};

}  // namespace vexilo::fs
