#include "engine/types/wide_key_compare.h"

#include <algorithm>
#include <cstring>

#include "engine/types/wide_units.h"

namespace vexilo::types {

namespace {

// A WideString item's length prefix: two bytes.
constexpr size_t kPrefixWidth = 2;

}  // namespace

std::optional<TVxbWideKeyCompare> TVxbWideKeyCompare::For(const TVxbKeyLayout& layout) {
  const TVxbKeyItemLayout* first = VarStringFirstItem(layout);
  if (!first || !first->IsWideString() || !first->Collation) return std::nullopt;
  const TVxbKeyItemLayout& item = *first;
  TVxbWideKeyCompare compare;
  compare.FPlain = item.Collation->PlainWideCompare(item.CmpOptions);
  if (!compare.FPlain) return std::nullopt;
  compare.FValueStart = item.HasNullByte ? 1 : 0;
  compare.FItemSize = static_cast<size_t>(std::max(item.ItemSize, 0));
  // An item too small for its own length prefix is left to the general rules.
  if (compare.FItemSize < compare.FValueStart + kPrefixWidth) return std::nullopt;
  compare.FDescending = item.Descending;
  compare.FSingleItem = layout.Items.size() == 1;
  return compare;
}

bool TVxbWideKeyCompare::TextOf(const uint8_t* key, size_t len, const uint8_t*& units, size_t& count) const {
  // [null byte] [uint16 length] [units]: the item claims at most its own
  // size and the key's bytes, and the text at most the units the item holds.
  if (len < FValueStart + kPrefixWidth) return false;
  if (FValueStart != 0 && key[0] == 0) return false;  // a null
  const size_t claimed = static_cast<size_t>(key[FValueStart] | (key[FValueStart + 1] << 8));
  const size_t used = std::min({FValueStart + kPrefixWidth + 2 * claimed, FItemSize, len});
  count = std::min(claimed, (used - FValueStart - kPrefixWidth) / 2);
  units = key + FValueStart + kPrefixWidth;
  return true;
}

int TVxbWideKeyCompare::Compare(const TVxbKeyLayout& layout, int32_t record1, const uint8_t* key1, size_t len1,
                                int32_t record2, const uint8_t* key2, size_t len2, bool* keysEqual) const {
  const auto general = [&] {
    return CompareIndexEntries(layout, record1, key1, len1, record2, key2, len2, 0, keysEqual);
  };
  const uint8_t* bytes1 = nullptr;
  const uint8_t* bytes2 = nullptr;
  size_t n1 = 0;
  size_t n2 = 0;
  if (!TextOf(key1, len1, bytes1, n1) || !TextOf(key2, len2, bytes2, n2)) return general();
  int result = 0;
  // The same units compare equal whatever the collation.
  if (n1 != n2 || (n1 != 0 && std::memcmp(bytes1, bytes2, 2 * n1) != 0)) {
    const auto lastUnit = [](const uint8_t* bytes, size_t n) { return bytes[2 * n - 2] | (bytes[2 * n - 1] << 8); };
    // A text ending with the character 0 is a prefix bound.
    if ((n1 != 0 && lastUnit(bytes1, n1) == 0) || (n2 != 0 && lastUnit(bytes2, n2) == 0)) return general();
    if (n1 > kStackWideUnits || n2 > kStackWideUnits) return general();
    char16_t units1[kStackWideUnits];
    char16_t units2[kStackWideUnits];
    GatherWideUnits(units1, bytes1, n1);
    GatherWideUnits(units2, bytes2, n2);
    result = FPlain.Compare(FPlain.Context, units1, n1, units2, n2);
  }
  if (result != 0) {
    if (keysEqual) *keysEqual = false;
    return FDescending ? -result : result;
  }
  // Equal first items: the next items decide, or the record numbers.
  if (!FSingleItem) return general();
  if (keysEqual) *keysEqual = true;
  return record1 < record2 ? -1 : (record2 < record1 ? 1 : 0);
}

}  // namespace vexilo::types
