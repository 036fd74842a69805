/*
 * Keeps one inner file's tiles in list-held slots with pointer buckets for lookup. Take reuses or
 * evicts slots, while Release moves slots to the unused list without freeing their buffers. The
 * bucket pointers stay valid because moving a slot between the lists keeps its address.
 */
#include "fs/compound/tile_cache.h"

#include <algorithm>
#include <cstring>

namespace vexilo::fs {

TvwTileSlot* TvwTileCache::Find(int64_t tileIndex) const {
  for (TvwTileSlot* slot : FBuckets[static_cast<size_t>(tileIndex % kBuckets)]) {
    if (slot->TileIndex() == tileIndex) return slot;
  }
  return nullptr;
}

TvwTileSlot& TvwTileCache::Take(int64_t tileIndex, size_t limit) {
  if (FUnused.empty() && FSlots.size() >= limit) {
    // Since the list is oldest first, this takes the oldest slot that is clean and has no flags
    // (not locked). If there is none, the cache grows past `limit`.
    const auto clean = std::find_if(FSlots.begin(), FSlots.end(),
                                    [](const TvwTileSlot& slot) { return !slot.IsDirty() && slot.Flags == 0; });
    if (clean != FSlots.end()) Release(clean);
  }
  if (FUnused.empty()) {
    FUnused.emplace_back();
    FUnused.back().Data = std::make_unique<uint8_t[]>(compound::kTileSize);
  }
  // The last unused slot, with its buffer, moves to the end of the in-use list without being
  // copied.
  FSlots.splice(FSlots.end(), FUnused, std::prev(FUnused.end()));
  TvwTileSlot& slot = FSlots.back();
  slot.TileNo = -1;
  slot.StartPos = tileIndex * compound::kTileSize;
  slot.Flags = 0;
  slot.Sequence = 0;
  // For example, tile index 205 has StartPos 205 * 8192 = 1679360 and goes into bucket 5.
  BucketOf(tileIndex).push_back(&slot);
  return slot;
}

void TvwTileCache::Unhash(TvwTileSlot& slot) {
  TBucket& bucket = BucketOf(slot.TileIndex());
  bucket.erase(std::remove(bucket.begin(), bucket.end(), &slot), bucket.end());
}

// Unhash reads StartPos, so it must run before the slot is reused.
void TvwTileCache::Release(std::list<TvwTileSlot>::iterator it) {
  Unhash(*it);
  it->Flags = fpfUnused;
  FUnused.splice(FUnused.end(), FSlots, it);
}

void TvwTileCache::DropAll() {
  for (auto it = FSlots.begin(); it != FSlots.end();) {
    // The next position is taken first because Release moves `it` to the other list.
    const auto next = std::next(it);
    if ((it->Flags & fpfLocked) == 0) Release(it);
    it = next;
  }
}

void TvwTileCache::DropFrom(int64_t tileIndex) {
  for (auto it = FSlots.begin(); it != FSlots.end();) {
    const auto next = std::next(it);
    // Locked, new and modified slots are all let go here, whatever their flags.
    if (it->TileIndex() >= tileIndex) Release(it);
    it = next;
  }
}

bool TvwTileCache::HasDirty() const {
  return std::any_of(FSlots.begin(), FSlots.end(), [](const TvwTileSlot& slot) { return slot.IsDirty(); });
}

}  // namespace vexilo::fs
