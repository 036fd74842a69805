/*
 * Reads and edits one B+ tree page in a slotted layout: items are laid out upward from a fixed
 * item offset, a 16-bit item count sits at FPageSize - kCountSize, and a directory of 16-bit item
 * end offsets grows downward from the count. Each item is a 32-bit record number and key bytes,
 * followed on inner pages by a child page number; inner pages keep their first child at offset 0.
 * Reads check the count and item offsets against the page size and raise EVxbTree on anything out
 * of place, and every change first calls Writable. The binary search can skip full comparisons by
 * using order prefixes cached in a span the caller supplies.
 */
#include "engine/index/bplus_page.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <string>

#include "engine/index/pages/client_storage.h"
#include "engine/index/pages/page_manager_errors.h"
#include "engine/types/memory.h"

namespace vexilo::index {

using types::TvwMemory;

// The page site comes from the storage; LoadPage or CreatePage must put a page in it before any
// item is read.
TVxbBPlusPage::TVxbBPlusPage(TVxbClientStorage& storage, int32_t itemOffset, int32_t childSize)
    : FItemOffset(itemOffset), FChildSize(childSize), FStoragePage(storage.CreatePageSite()) {}

TVxbBPlusPage::~TVxbBPlusPage() = default;

// Every consistency check ends here, naming the page shown, so a bad page surfaces as EVxbTree
// rather than as a read outside the buffer.
void TVxbBPlusPage::Damaged(const char* what) const {
  throw EVxbTree("B+ tree page " + std::to_string(FPageNo) + ": " + what);
}

void TVxbBPlusPage::LoadPage(int32_t pageNo) {
  try {
    FStoragePage->LoadPage(pageNo);
    FMemory = FStoragePage->GetMemory();
    FPageSize = FStoragePage->GetPageSize();
  } catch (const EVxbPageManager&) {
    // Forgetting the page makes later reads raise "no page is shown" instead of using the failed
    // site's memory.
    FMemory = nullptr;
    FPageNo = -1;
    throw EVxbTree("B+ tree page " + std::to_string(pageNo) + " cannot be loaded");
  }
  // The number is set before Count so that a bad count is reported under the page just loaded;
  // Count checks it at once, on load.
  FPageNo = pageNo;
  Count();
}

void TVxbBPlusPage::CreatePage(int32_t pageNo) {
  try {
    FStoragePage->InitPage(pageNo);
    FMemory = FStoragePage->GetMemory();
    FPageSize = FStoragePage->GetPageSize();
  } catch (const EVxbPageManager&) {
    FMemory = nullptr;
    FPageNo = -1;
    throw EVxbTree("B+ tree page " + std::to_string(pageNo) + " cannot be added");
  }
  FPageNo = pageNo;
  // InitializePage writes the empty layout of the page kind, so the new page passes Count's check.
  InitializePage();
}

void TVxbBPlusPage::UnloadPage() {
  FStoragePage->UnloadPage();
  FMemory = nullptr;
  FPageNo = -1;
}

uint8_t* TVxbBPlusPage::Writable() {
  // Modify is asked for before every change, and the memory pointer is read again after it, so
  // writes land in whatever buffer the site then shows.
  if (!FMemory) Damaged("no page is shown");
  try {
    FStoragePage->Modify();
    FMemory = FStoragePage->GetMemory();
  } catch (const EVxbPageManager&) {
    Damaged("cannot be written");
  }
  return FMemory;
}

int32_t TVxbBPlusPage::ReadInt32At(int32_t offset) const {
  if (!FMemory) Damaged("no page is shown");
  return TvwMemory::ReadInt32(FMemory, static_cast<size_t>(offset));
}

void TVxbBPlusPage::WriteInt32At(int32_t offset, int32_t value) {
  TvwMemory::WriteInt32(Writable(), static_cast<size_t>(offset), value);
}

// --- the slot directory ---

int32_t TVxbBPlusPage::Slot(int i) const {
  // Slot i sits kSlotSize * i bytes below the count, so slot 0 would be the count itself; the
  // directory uses slots 1 ... n, slot k + 1 holding the end offset of item k.
  return TvwMemory::ReadUInt16(FMemory, static_cast<size_t>(FPageSize - kCountSize - kSlotSize * i));
}

// SetSlot and SetCount write through FMemory directly, so the changing methods call Writable
// before them.
void TVxbBPlusPage::SetSlot(int i, int32_t value) {
  TvwMemory::WriteUInt16(FMemory, static_cast<size_t>(FPageSize - kCountSize - kSlotSize * i),
                         static_cast<uint16_t>(value));
}

void TVxbBPlusPage::SetCount(int n) {
  TvwMemory::WriteInt16(FMemory, static_cast<size_t>(FPageSize - kCountSize), static_cast<int16_t>(n));
}

int TVxbBPlusPage::Count() const {
  if (!FMemory) Damaged("no page is shown");
  const int n = TvwMemory::ReadInt16(FMemory, static_cast<size_t>(FPageSize - kCountSize));
  // Every item holds at least a record number (and a child page) and a slot.
  const int64_t least = int64_t{FItemOffset} + int64_t{n} * (kEntryHeaderSize + FChildSize + kSlotSize) + kCountSize;
  if (n < 0 || least > FPageSize) Damaged("the item count does not fit the page");
  return n;
}

void TVxbBPlusPage::Bounds(int k, int n, int32_t& start, int32_t& end) const {
  if (k < 0 || k >= n) Damaged("item index out of range");
  // Example: item 2 runs from Slot(2) to Slot(3); item 0 starts at the item offset, since no slot
  // holds that start.
  start = k == 0 ? FItemOffset : Slot(k);
  end = Slot(k + 1);
  // limit is where the slot directory begins; an item reaching past it would overlap the slots.
  const int32_t limit = FPageSize - kCountSize - kSlotSize * n;
  if (start < FItemOffset || end > limit || end - start < kEntryHeaderSize + FChildSize) {
    Damaged("an item offset lies outside the page");
  }
}

int32_t TVxbBPlusPage::DataEnd() const {
  const int n = Count();
  if (n == 0) return FItemOffset;
  const int32_t end = Slot(n);
  if (end < FItemOffset || end > FPageSize - kCountSize - kSlotSize * n) {
    Damaged("an item offset lies outside the page");
  }
  return end;
}

int32_t TVxbBPlusPage::FreeBytes() const {
  return FPageSize - kSlotSize * Count() - DataEnd() - kCountSize;
}

int TVxbBPlusPage::Fullness() const {
  // Share of the page in use in whole percent, rounded down: a 4096-byte page with 2000 bytes of
  // data, slots and count gives 48.
  return static_cast<int>((int64_t{DataEnd()} + kSlotSize * Count() + kCountSize) * 100 / FPageSize);
}

const uint8_t* TVxbBPlusPage::ItemBytes(int k, int32_t& length) const {
  int32_t start = 0, end = 0;
  Bounds(k, Count(), start, end);
  length = end - start;
  return FMemory + start;
}

TVxbBPlusKey TVxbBPlusPage::EntryAt(int k) const {
  int32_t length = 0;
  const uint8_t* item = ItemBytes(k, length);
  // The key length leaves out the record number and, on inner pages, the child page number at the
  // item's end.
  return {TvwMemory::ReadInt32(item, 0), item + kEntryHeaderSize,
          static_cast<size_t>(length - FChildSize - kEntryHeaderSize)};
}

int32_t TVxbBPlusPage::GetKeySize(int k) const {
  int32_t length = 0;
  ItemBytes(k, length);
  // The result counts the record number and the key bytes, the measure CanInsert takes.
  return length - FChildSize;
}

int TVxbBPlusPage::LowerBound(const TVxbBPlusKey& key, const TVxbEntryCompare& compare) const {
  return Search(key, compare, 0, nullptr, nullptr);
}

int TVxbBPlusPage::LowerBound(const TVxbBPlusKey& key, const TVxbEntryCompare& compare, uint64_t keyPrefix,
                              std::span<TVxbOrderPrefix> prefixes, const TVxbKeyOrderPrefix& prefixOf) const {
  // A span whose length differs from the item count, or no prefix function, falls back to the
  // plain search rather than indexing past the span.
  if (prefixes.size() != static_cast<size_t>(Count()) || !prefixOf) return Search(key, compare, 0, nullptr, nullptr);
  return Search(key, compare, keyPrefix, prefixes.data(), &prefixOf);
}

int TVxbBPlusPage::Search(const TVxbBPlusKey& key, const TVxbEntryCompare& compare, uint64_t keyPrefix,
                          TVxbOrderPrefix* prefixes, const TVxbKeyOrderPrefix* prefixOf) const {
  using EState = TVxbOrderPrefix::EState;
  const int n = Count();
  const int32_t limit = FPageSize - kCountSize - kSlotSize * n;
  const int32_t least = kEntryHeaderSize + FChildSize;
  int lo = 0;
  int hi = n;
  // Finds the first item not below the key: items 0 ... lo - 1 compare below it, items from hi on
  // do not; the result lies in 0 ... n, n when every item is below.
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    const int32_t start = mid == 0 ? FItemOffset : Slot(mid);
    const int32_t end = Slot(mid + 1);
    if (start < FItemOffset || end > limit || end - start < least) Damaged("an item offset lies outside the page");
    const uint8_t* item = FMemory + start;
    const size_t keyLength = static_cast<size_t>(end - start - least);
    if (prefixes) {
      TVxbOrderPrefix& prefix = prefixes[mid];
      // Each prefix is worked out at most once per span entry and stays there, so a later search
      // with the same span reuses it; kNone marks an item the prefix function could not order.
      if (prefix.State == EState::kUnworked) {
        const std::optional<uint64_t> value = (*prefixOf)(item + kEntryHeaderSize, keyLength);
        prefix = value ? TVxbOrderPrefix{*value, EState::kKnown} : TVxbOrderPrefix{0, EState::kNone};
      }
      // Differing known prefixes decide the order alone; equal prefixes, or an item without one,
      // need the full compare.
      if (prefix.State == EState::kKnown && prefix.Value != keyPrefix) {
        if (prefix.Value < keyPrefix) {
          lo = mid + 1;
        } else {
          hi = mid;
        }
        continue;
      }
    }
    if (compare(TvwMemory::ReadInt32(item, 0), item + kEntryHeaderSize, keyLength, key.Record, key.Bytes,
                key.Length, nullptr) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// --- changes ---

namespace {

// Adds `delta` to `count` slots that lie side by side from `first`: one pass
// over the bytes alone (the compiler makes it a vector loop), where reading
// and writing through the page's members would re-read them after every
// byte written.
void ShiftSlots(uint8_t* first, int count, int32_t delta) {
  // Slots are little-endian 16-bit numbers: on a little-endian machine a native uint16_t matches
  // them, elsewhere the bytes are put together by hand. Either way the sum wraps at 16 bits, so a
  // negative delta subtracts.
  if constexpr (std::endian::native == std::endian::little) {
    const auto step = static_cast<uint16_t>(delta);
    for (int j = 0; j < count; ++j) {
      uint16_t value;
      std::memcpy(&value, first + 2 * j, 2);
      value = static_cast<uint16_t>(value + step);
      std::memcpy(first + 2 * j, &value, 2);
    }
    return;
  }
  for (int j = 0; j < count; ++j) {
    uint8_t* const slot = first + 2 * j;
    const auto value = static_cast<uint16_t>((slot[0] | (slot[1] << 8)) + delta);
    slot[0] = static_cast<uint8_t>(value);
    slot[1] = static_cast<uint8_t>(value >> 8);
  }
}

}  // namespace

void TVxbBPlusPage::InsertKey(int k, const uint8_t* item, int32_t length) {
  const int n = Count();
  if (k < 0 || k > n) Damaged("insertion index out of range");
  const int32_t dataEnd = DataEnd();
  // The item and one more slot must fit between the data's end and the directory.
  if (int64_t{dataEnd} + length + kSlotSize * (n + 1) + kCountSize > FPageSize) Damaged("no room for the item");
  const int32_t start = k == 0 ? FItemOffset : Slot(k);
  if (start < FItemOffset || start > dataEnd) Damaged("an item offset lies outside the page");
  uint8_t* page = Writable();
  // The items from k on move up by length to open a gap at start; memmove because source and
  // target overlap.
  std::memmove(page + start + length, page + start, static_cast<size_t>(dataEnd - start));
  std::memcpy(page + start, item, static_cast<size_t>(length));
  // Slots k + 1 ... n move one place on (towards the page's start) and grow
  // by `length`.
  uint8_t* const slotBase = page + FPageSize - kCountSize;  // slot i at slotBase - 2i
  const int moving = n - k;
  if (moving > 0) {
    // The block of slots k + 1 ... n moves one slot towards the page's start, becoming slots k + 2
    // ... n + 1.
    uint8_t* const moved = slotBase - kSlotSize * (n + 1);
    std::memmove(moved, slotBase - kSlotSize * n, static_cast<size_t>(kSlotSize * moving));
    ShiftSlots(moved, moving, length);
  }
  // Example: n = 2, k = 1: slot 2 (the end of item 1) has moved to slot 3 and grown by length, and
  // slot 2 now gets start + length, the new item's end.
  SetSlot(k + 1, start + length);
  SetCount(n + 1);
}

void TVxbBPlusPage::DeleteKey(int k) {
  const int n = Count();
  int32_t start = 0, end = 0;
  Bounds(k, n, start, end);
  const int32_t dataEnd = DataEnd();
  if (end > dataEnd) Damaged("an item offset lies outside the page");
  const int32_t length = end - start;
  uint8_t* page = Writable();
  // The items after k move down over the deleted one.
  std::memmove(page + start, page + end, static_cast<size_t>(dataEnd - end));
  // Slots k + 2 ... n move one place back and shrink by `length`.
  uint8_t* const slotBase = page + FPageSize - kCountSize;  // slot i at slotBase - 2i
  // Example: n = 3, k = 0: slots 2 and 3 become slots 1 and 2, each less length; the old slot 1,
  // the deleted item's end, is overwritten.
  const int moving = n - 1 - k;
  if (moving > 0) {
    uint8_t* const moved = slotBase - kSlotSize * (n - 1);
    std::memmove(moved, slotBase - kSlotSize * n, static_cast<size_t>(kSlotSize * moving));
    ShiftSlots(moved, moving, -length);
  }
  SetCount(n - 1);
}

// Nothing is compared here, so keeping the items in key order is up to the caller.
void TVxbBPlusPage::AppendItem(const uint8_t* item, int32_t length) {
  const int n = Count();
  const int32_t dataEnd = DataEnd();
  if (int64_t{dataEnd} + length + kSlotSize * (n + 1) + kCountSize > FPageSize) Damaged("no room for the item");
  uint8_t* page = Writable();
  std::memcpy(page + dataEnd, item, static_cast<size_t>(length));
  // The new item starts at the old data end, so only its end slot needs writing.
  SetSlot(n + 1, dataEnd + length);
  SetCount(n + 1);
}

void TVxbBPlusPage::RemoveItems() {
  // Writable comes first because SetCount writes through FMemory; the item bytes stay, but no slot
  // reaches them any more.
  Writable();
  SetCount(0);
}

// --- inner pages ---

TVxbBPlusInnerPage::TVxbBPlusInnerPage(TVxbClientStorage& storage)
    : TVxbBPlusPage(storage, kItemOffset, kPageNoSize) {}

int32_t TVxbBPlusInnerPage::GetChildPageNo(int k) const {
  // Child 0 is kept at offset 0; child k (k >= 1) is the last 32-bit word of item k - 1. Example:
  // a lower bound of 1 follows the child stored in item 0, which covers keys above item 0 up to
  // item 1.
  if (k == 0) return ReadInt32At(0);
  int32_t length = 0;
  const uint8_t* item = ItemBytes(k - 1, length);
  return TvwMemory::ReadInt32(item, static_cast<size_t>(length - kPageNoSize));
}

void TVxbBPlusInnerPage::SetChildPageNo(int32_t pageNo) { WriteInt32At(0, pageNo); }

int32_t TVxbBPlusInnerPage::FindFollowUpPage(const TVxbBPlusKey& key, const TVxbEntryCompare& compare,
                                             int& index) const {
  index = LowerBound(key, compare);
  return GetChildPageNo(index);
}

int32_t TVxbBPlusInnerPage::FindFollowUpPage(const TVxbBPlusKey& key, const TVxbEntryCompare& compare,
                                             uint64_t keyPrefix, std::span<TVxbOrderPrefix> prefixes,
                                             const TVxbKeyOrderPrefix& prefixOf, int& index) const {
  index = LowerBound(key, compare, keyPrefix, prefixes, prefixOf);
  return GetChildPageNo(index);
}

bool TVxbBPlusInnerPage::CanInsert(int32_t keySize) const {
  // keySize counts the record number and the key, as GetKeySize reports; the item also needs its
  // child page number and a slot.
  return FreeBytes() >= keySize + kPageNoSize + kSlotSize;
}

bool TVxbBPlusInnerPage::CanMerge(int32_t parentKeySize, const TVxbBPlusPage& other) const {
  const int64_t otherData = other.DataEnd() - kItemOffset;
  // The merged page must hold both pages' items plus the parent's key brought down between them;
  // the other page's data is counted without its first kItemOffset bytes.
  return FPageSize >= int64_t{parentKeySize} + DataEnd() + otherData + kSlotSize * (Count() + other.Count()) + 8;
}

// A new inner page starts with child 0 set to 0 and no items.
void TVxbBPlusInnerPage::InitializePage() {
  Writable();
  WriteInt32At(0, 0);
  RemoveItems();
}

// --- leaves ---

TVxbBPlusLeafPage::TVxbBPlusLeafPage(TVxbClientStorage& storage) : TVxbBPlusPage(storage, kItemOffset, 0) {}

void TVxbBPlusLeafPage::GetKey(int k, types::TVxbLongIndexInfo& item, size_t maxSize) const {
  const TVxbBPlusKey entry = EntryAt(k);
  item.DateiVerweis = entry.Record;
  // The key gets maxSize less 4 bytes, at most kMaxKeySize; longer keys are cut and the rest
  // padded with zeros. Example: maxSize 20 and a 10-byte key copy 10 bytes and zero 6; a maxSize
  // of 4 or less copies nothing.
  const size_t room = std::min(maxSize > 4 ? maxSize - 4 : 0, types::TVxbLongIndexInfo::kMaxKeySize);
  const size_t n = std::min(entry.Length, room);
  if (n) std::memcpy(item.Key, entry.Bytes, n);
  if (room > n) std::memset(item.Key + n, 0, room - n);
}

// A leaf item has no child page number, so only the key and a slot must fit.
bool TVxbBPlusLeafPage::CanInsert(int32_t keySize) const { return FreeBytes() >= keySize + kSlotSize; }

bool TVxbBPlusLeafPage::CanMerge(int32_t, const TVxbBPlusPage& other) const {
  const int64_t otherData = other.DataEnd() - kItemOffset;
  // Leaves bring no parent key down, so its size is ignored.
  return FPageSize >= DataEnd() + otherData + kSlotSize * (Count() + other.Count()) + kCountSize;
}

// A new leaf starts with the 32-bit words at offsets 0 and 4 set to 0 and no items.
void TVxbBPlusLeafPage::InitializePage() {
  Writable();
  WriteInt32At(0, 0);
  WriteInt32At(4, 0);
  RemoveItems();
}

}  // namespace vexilo::index
