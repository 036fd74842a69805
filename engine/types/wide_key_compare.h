// TVxbWideKeyCompare: the comparison of index entries made short for the keys
// of nearly every text index — a first item that is a variable-size
// WideString on level 6 or above, under a collation with a plain comparison
// (TVxbCollation::PlainWideCompare; the named collations).
//
// It gives exactly CompareIndexEntries' result. The usual pair of keys —
// both first items present and not null, their texts no prefix bounds and at
// most 128 units long — is compared here: the two texts straight from the
// key bytes to the collation's plain comparison, then the record numbers
// when the index has that one item. Every other pair (nulls, bounds, short
// or damaged keys, long texts, equal first items of a key with more items)
// goes to CompareIndexEntries.
//
// The object keeps what it worked out from a layout; it must be made again
// when the layout changes, and used with the layout it was made from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/types/collation.h"
#include "engine/types/index_key.h"

namespace vexilo::types {

class TVxbWideKeyCompare {
 public:
  // The comparison for `layout`; nothing when its first item does not
  // qualify.
  static std::optional<TVxbWideKeyCompare> For(const TVxbKeyLayout& layout);

  // CompareIndexEntries(layout, ...) with no extra options.
  int Compare(const TVxbKeyLayout& layout, int32_t record1, const uint8_t* key1, size_t len1, int32_t record2,
              const uint8_t* key2, size_t len2, bool* keysEqual) const;

 private:
  TVxbWideKeyCompare() = default;

  // The text of the first item of `key`; false when the key is not of the
  // usual shape.
  bool TextOf(const uint8_t* key, size_t len, const uint8_t*& units, size_t& count) const;

  TVxbCollation::TPlainWideCompare FPlain;
  size_t FValueStart = 0;  // the item's null byte, when it has one
  size_t FItemSize = 0;
  bool FDescending = false;
  bool FSingleItem = false;
};

}  // namespace vexilo::types
