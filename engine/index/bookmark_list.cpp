/*
 * Keeps marked record numbers in a flat slot array where a deletion empties a slot instead of
 * shifting the rest, so indexes held during a walk stay valid; Compress and Sort squeeze the empty
 * slots out. Find scans short lists slot by slot and otherwise uses a lookup that RebuildSlotOf
 * builds on demand: an array indexed by record number, or a hash map when the numbers are sparse.
 * Append keeps that lookup current, and every other change calls Invalidate so the next Find
 * rebuilds it. Growth goes through Grow, which doubles the capacity by way of Reallocate.
 */
#include "engine/index/bookmark_list.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "engine/types/memory.h"

namespace vexilo::index {

using types::TvwMemory;

namespace {
// Grow stops here: a list full at this capacity raises std::length_error rather than doubling past
// the int32_t range.
constexpr int32_t kMaxCapacity = std::numeric_limits<int32_t>::max();
// Lists this short are searched slot by slot.
constexpr int32_t kLookupFrom = 32;
// A lookup by record number is an array when the list holds at least one
// record in this many numbers (or the array is small anyway), else a map.
constexpr int64_t kDenseSpread = 8;
constexpr int64_t kSmallArray = 4096;
}  // namespace

// SetCapacity ignores a capacity of 0 or below, so the default list allocates nothing until the
// first Append or InsertAt, whose Grow takes kInitialCapacity.
TVxbBookmarkList::TVxbBookmarkList(int32_t capacity) { SetCapacity(capacity); }

void TVxbBookmarkList::Reallocate(int32_t capacity) {
  auto slots = std::make_unique<int32_t[]>(static_cast<size_t>(capacity));
  // Only the used slots are copied; every caller passes a capacity above the current one, so FSize
  // always fits.
  if (FSize) std::memcpy(slots.get(), FData.get(), static_cast<size_t>(FSize) * sizeof(int32_t));
  FData = std::move(slots);
  FCapacity = capacity;
}

void TVxbBookmarkList::SetCapacity(int32_t newCapacity) {
  if (newCapacity <= FCapacity) return;
  Reallocate(FCapacity == 0 ? kInitialCapacity : newCapacity);
}

void TVxbBookmarkList::Grow() {
  if (FSize < FCapacity) return;
  if (FCapacity == kMaxCapacity) throw std::length_error("bookmark list is full");
  // Doubling in 64 bits cannot overflow: 1024 becomes 2048, while 1,500,000,000 would give
  // 3,000,000,000, clamped to kMaxCapacity.
  const int64_t doubled = FCapacity == 0 ? kInitialCapacity : 2 * int64_t{FCapacity};
  Reallocate(static_cast<int32_t>(std::min<int64_t>(doubled, kMaxCapacity)));
}

void TVxbBookmarkList::Clear() {
  FCount = 0;
  FSize = 0;
  Invalidate();
}

void TVxbBookmarkList::Append(int32_t recNo) {
  if (recNo < 1) return;
  Grow();
  FData[FSize++] = recNo;
  ++FCount;
  // The lookup is kept up only while valid; otherwise the next Find rebuilds it from all slots,
  // this one included.
  if (!FSlotOfValid) return;
  if (!FSlotsDense) {
    // try_emplace leaves an existing entry alone, so a duplicate number keeps pointing at its
    // first slot.
    FSlotMap.try_emplace(recNo, FSize - 1);
    return;
  }
  if (static_cast<size_t>(recNo) >= FSlotOf.size()) {
    // An array grown far beyond the list is rebuilt as a map when asked.
    if (recNo > kSmallArray && int64_t{recNo} > kDenseSpread * FSize) {
      Invalidate();
      return;
    }
    FSlotOf.resize(static_cast<size_t>(recNo) + 1, -1);
  }
  if (FSlotOf[static_cast<size_t>(recNo)] < 0) FSlotOf[static_cast<size_t>(recNo)] = FSize - 1;
}

void TVxbBookmarkList::RebuildSlotOf() const {
  int32_t highest = 0;
  for (int32_t i = 0; i < FSize; ++i) highest = std::max(highest, FData[i]);
  // Example: 500 entries whose highest record is 3,000,000 exceed both 4096 and 4000, so they go
  // in the map; a highest record of 4000 would keep the array.
  FSlotsDense = highest <= kSmallArray || int64_t{highest} <= kDenseSpread * FSize;
  // Walking backwards leaves each number's first slot in the lookup.
  if (FSlotsDense) {
    FSlotMap = {};
    FSlotOf.assign(static_cast<size_t>(highest) + 1, -1);
    for (int32_t i = FSize - 1; i >= 0; --i) {
      if (FData[i] >= 1) FSlotOf[static_cast<size_t>(FData[i])] = i;
    }
  } else {
    FSlotOf = {};
    FSlotMap.clear();
    FSlotMap.reserve(static_cast<size_t>(FSize));
    for (int32_t i = FSize - 1; i >= 0; --i) {
      if (FData[i] >= 1) FSlotMap[FData[i]] = i;
    }
  }
  FSlotOfValid = true;
}

bool TVxbBookmarkList::InsertAt(int32_t index, int32_t recNo) {
  if (index < 0 || index > FSize || recNo < 1) return false;
  Grow();
  std::memmove(&FData[index + 1], &FData[index], static_cast<size_t>(FSize - index) * sizeof(int32_t));
  FData[index] = recNo;
  ++FSize;
  ++FCount;
  Invalidate();
  return true;
}

void TVxbBookmarkList::DeleteAt(int32_t index) {
  // An already empty slot is left alone so Count() is not lowered twice for it.
  if (index < 0 || index >= FSize || FData[index] < 1) return;
  FData[index] = 0;
  --FCount;
  while (FSize > 0 && FData[FSize - 1] < 1) --FSize;
  Invalidate();
}

void TVxbBookmarkList::Delete(int32_t recNo) {
  const int32_t index = Find(recNo);
  if (index >= 0) DeleteAt(index);
}

void TVxbBookmarkList::Flip(int32_t recNo) {
  const int32_t index = Find(recNo);
  if (index >= 0) DeleteAt(index);
  else Append(recNo);
}

int32_t TVxbBookmarkList::Find(int32_t recNo) const {
  if (recNo <= 0) return -1;
  if (FSize >= kLookupFrom) {
    if (!FSlotOfValid) RebuildSlotOf();
    if (!FSlotsDense) {
      const auto found = FSlotMap.find(recNo);
      return found != FSlotMap.end() ? found->second : -1;
    }
    return static_cast<size_t>(recNo) < FSlotOf.size() ? FSlotOf[static_cast<size_t>(recNo)] : -1;
  }
  for (int32_t i = 0; i < FSize; ++i) {
    if (FData[i] == recNo) return i;
  }
  return -1;
}

int32_t TVxbBookmarkList::FindFirst() const {
  for (int32_t i = 0; i < FSize; ++i) {
    if (FData[i] >= 1) return i;
  }
  return -1;
}

int32_t TVxbBookmarkList::FindLast() const {
  for (int32_t i = FSize - 1; i >= 0; --i) {
    if (FData[i] >= 1) return i;
  }
  return -1;
}

int32_t TVxbBookmarkList::FindNext(int32_t index) const {
  if (index < 0 || index >= FSize) return -1;
  for (int32_t i = index + 1; i < FSize; ++i) {
    if (FData[i] >= 1) return i;
  }
  return -1;
}

int32_t TVxbBookmarkList::FindPrev(int32_t index) const {
  if (index < 0 || index >= FSize) return -1;
  for (int32_t i = index - 1; i >= 0; --i) {
    if (FData[i] >= 1) return i;
  }
  return -1;
}

// Example: slots 5, 0, 9 give FindSequence(9) = 1, since the empty slot is not counted.
int32_t TVxbBookmarkList::FindSequence(int32_t recNo) const {
  if (recNo <= 0) return -1;
  int32_t sequence = 0;
  for (int32_t i = 0; i < FSize; ++i) {
    if (FData[i] == recNo) return sequence;
    if (FData[i] >= 1) ++sequence;
  }
  return -1;
}

int32_t TVxbBookmarkList::GetItem(int32_t index) const {
  return index >= 0 && index < FSize ? FData[index] : 0;
}

void TVxbBookmarkList::SetItem(int32_t index, int32_t value) {
  // A value below 1 empties the slot without lowering Count() or trimming Size(); Compress
  // recounts both. The lookup is dropped even when the index is ignored.
  if (index >= 0 && index < FSize) FData[index] = value;
  Invalidate();
}

void TVxbBookmarkList::Compress() {
  int32_t kept = 0;
  for (int32_t i = 0; i < FSize; ++i) {
    // kept never passes i, so the entries move down in place and keep their order.
    if (FData[i] >= 1) FData[kept++] = FData[i];
  }
  // SetItem may have emptied or filled slots behind the count's back; the
  // live entries kept are the count from now on.
  FSize = kept;
  FCount = kept;
  Invalidate();
}

void TVxbBookmarkList::Sort() {
  Compress();
  std::sort(FData.get(), FData.get() + FSize);
  Invalidate();
}

void TVxbBookmarkList::CopyFrom(const TVxbBookmarkList& bookmarks) {
  // Clearing the source itself would empty it before reading, so a self-copy only compresses.
  if (&bookmarks == this) {
    // Copying a list onto itself keeps its live entries.
    Compress();
    return;
  }
  Clear();
  for (int32_t i = 0; i < bookmarks.FSize; ++i) {
    if (bookmarks.FData[i] >= 1) Append(bookmarks.FData[i]);
  }
}

int32_t TVxbBookmarkList::WriteTo(uint8_t* buffer, size_t bufferSize) const {
  // Example: a 10-byte buffer takes 2 entries; empty slots are skipped and take no room.
  const size_t room = bufferSize / 4;
  size_t written = 0;
  for (int32_t i = 0; i < FSize && written < room; ++i) {
    if (FData[i] >= 1) TvwMemory::WriteInt32(buffer, 4 * written++, FData[i]);
  }
  return static_cast<int32_t>(written);
}

}  // namespace vexilo::index
