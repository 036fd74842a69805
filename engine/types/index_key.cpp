/*
 * Builds index keys from raw record bytes and orders them. BuildIndexKey copies each item's field
 * bytes in layout order, trims variable-size string items to their used bytes and places null
 * bytes. KeyItemLength and CompareVarStringItems recover each item's extent when a key is read
 * back. CompareIndexKeys walks both keys item by item, splits off null bytes via NullPlace and
 * hands values to CompareValues, which falls back to byte order when an item is too short for its
 * type. FirstItemPrefix condenses the first string item into a 64-bit sort-key number, and
 * CompareIndexEntries breaks key ties by record number.
 */
#include "engine/types/index_key.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/types/memory.h"
#include "engine/types/wide_units.h"

namespace vexilo::types {

namespace {

// Column type codes this unit looks at.
enum : int16_t {
  kChar = 0, kString = 1, kSmallInt = 2, kFloat = 3, kByte = 4, kBoolean = 5, kDate = 6,
  kEnum = 8, kRecordId = 9, kLink = 10, kTime = 13, kInteger = 16, kTimeStamp = 17,
  kWideString = 18, kBigInt = 20, kGuid = 21,
};

// Where an item keeps its null byte.
struct NullBytePlace {
  bool atStart;  // level 6 (not Char): first byte of the item
  bool atEnd;    // levels <= 5, and Char on every level: last byte of the item
};

// Items without a null byte get neither flag, so callers skip null handling for them. For example,
// a level 6 WideString gets atStart, a level 6 Char gets atEnd, and a level 5 Integer gets atEnd.
NullBytePlace NullPlace(const TVxbKeyLayout& layout, const TVxbKeyItemLayout& item) {
  if (!item.HasNullByte) return {false, false};
  if (layout.Level >= 6 && item.ColumnType != kChar) return {true, false};
  return {false, true};
}

// Uses only operator<, so two NaN doubles, or a NaN and any other value, come out as 0.
template <typename T>
int KeyOrder(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Turns a memcmp result into -1, 0 or 1.
int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// A width of 1 reads one byte; any other width reads a 16-bit prefix.
size_t ReadPrefix(const uint8_t* p, int width) {
  return width == 1 ? TvwMemory::ReadUInt8(p, 0) : TvwMemory::ReadUInt16(p, 0);
}

void WritePrefix(uint8_t* p, int width, size_t value) {
  if (width == 1) TvwMemory::WriteUInt8(p, 0, static_cast<uint8_t>(value));
  else TvwMemory::WriteUInt16(p, 0, static_cast<uint16_t>(value));
}

// Items without their own collation use the engine collation.
const TVxbCollation& CollationOf(const TVxbKeyItemLayout& item) {
  return item.Collation ? *item.Collation : TVxbCollation::Engine();
}

// Compares two string values of an item: `a` and `b` point at the length
// prefixes (after a leading null byte), `na` and `nb` are the bytes the
// values have, at least the prefix width each.
int CompareStrings(const TVxbKeyItemLayout& item, int width, const uint8_t* a, size_t na, const uint8_t* b,
                   size_t nb, TStrCmpOptions extra) {
  const size_t unit = item.ColumnType == kWideString ? 2 : 1;
  // The prefix is clamped to the characters actually present. With width 1, na 6 and a prefix of
  // 10, lenA becomes min(10, 5) = 5.
  const size_t lenA = std::min(ReadPrefix(a, width), (na - width) / unit);
  const size_t lenB = std::min(ReadPrefix(b, width), (nb - width) / unit);
  // Caller options are OR-ed onto the item's own options.
  const TStrCmpOptions options = item.CmpOptions | extra;
  const TVxbCollation& collation = CollationOf(item);
  if (unit == 1) {
    return collation.CompareAnsi(reinterpret_cast<const char*>(a + width), lenA,
                                 reinterpret_cast<const char*>(b + width), lenB, options);
  }
  return collation.CompareWideBytes(a + width, lenA, b + width, lenB, options);
}

// Compares two values of one item; `a` and `b` point at the values (after a
// leading null byte), `na` and `nb` are their lengths without null bytes.
int CompareValues(const TVxbKeyLayout& layout, const TVxbKeyItemLayout& item, const uint8_t* a, size_t na,
                  const uint8_t* b, size_t nb, TStrCmpOptions extra) {
  const size_t n = std::min(na, nb);
  switch (item.ColumnType) {
    case kChar:
    case kByte:
    case kBoolean:
    case kEnum:
      if (n < 1) break;
      return KeyOrder(a[0], b[0]);
    case kSmallInt:
      if (n < 2) break;
      return KeyOrder(TvwMemory::ReadInt16(a, 0), TvwMemory::ReadInt16(b, 0));
    case kFloat:
      // On level 1 and below, a 6- or 7-byte Float item is read as a 6-byte real; 8 bytes or more
      // are read as a double.
      if (layout.Level <= 1 && n >= 6 && n < 8) return KeyOrder(TvwMemory::ReadReal48(a, 0), TvwMemory::ReadReal48(b, 0));
      if (n < 8) break;
      return KeyOrder(TvwMemory::ReadDouble(a, 0), TvwMemory::ReadDouble(b, 0));
    case kDate:
    case kRecordId:
    case kLink:
    case kInteger:
    case kLinkedRecordIdItem:
      if (n < 4) break;
      return KeyOrder(TvwMemory::ReadInt32(a, 0), TvwMemory::ReadInt32(b, 0));
    // The read width follows the bytes present: 8 or more gives int64, 4 to 7 gives int32, and 2
    // or 3 gives int16.
    case kTime:
      if (n >= 8) return KeyOrder(TvwMemory::ReadInt64(a, 0), TvwMemory::ReadInt64(b, 0));
      if (n >= 4) return KeyOrder(TvwMemory::ReadInt32(a, 0), TvwMemory::ReadInt32(b, 0));
      if (n < 2) break;
      return KeyOrder(TvwMemory::ReadInt16(a, 0), TvwMemory::ReadInt16(b, 0));
    // The first int32 decides; the one at offset 4 only breaks ties.
    case kTimeStamp: {
      if (n < 8) break;
      if (int r = KeyOrder(TvwMemory::ReadInt32(a, 0), TvwMemory::ReadInt32(b, 0))) return r;
      return KeyOrder(TvwMemory::ReadInt32(a, 4), TvwMemory::ReadInt32(b, 4));
    }
    case kBigInt:
      if (n < 8) break;
      return KeyOrder(TvwMemory::ReadInt64(a, 0), TvwMemory::ReadInt64(b, 0));
    case kGuid: {
      if (n < 16) break;
      if (int r = KeyOrder(TvwMemory::ReadUInt32(a, 0), TvwMemory::ReadUInt32(b, 0))) return r;
      if (int r = KeyOrder(TvwMemory::ReadUInt16(a, 4), TvwMemory::ReadUInt16(b, 4))) return r;
      if (int r = KeyOrder(TvwMemory::ReadUInt16(a, 6), TvwMemory::ReadUInt16(b, 6))) return r;
      if (int r = KeyOrder(TvwMemory::ReadUInt16(a, 8), TvwMemory::ReadUInt16(b, 8))) return r;
      // After the 32-bit and three 16-bit parts, the tail bytes are compared from the last one
      // backwards.
      for (int i = 15; i >= 10; --i) {
        if (int r = KeyOrder(a[i], b[i])) return r;
      }
      return 0;
    }
    case kString:
    case kWideString: {
      const int width = item.PrefixWidth();
      // Both values must hold at least a full length prefix; otherwise the byte-order fallback
      // below decides.
      if (na < static_cast<size_t>(width) || nb < static_cast<size_t>(width)) break;
      return CompareStrings(item, width, a, na, b, nb, extra);
    }
    default:
      break;
  }
  // Types that never make up a key, or items too short for their type:
  // plain byte order, so damaged keys still compare consistently.
  if (int r = n ? std::memcmp(a, b, n) : 0) return Sign(r);
  // When the common bytes are equal, the shorter value sorts first.
  return KeyOrder(na, nb);
}

}  // namespace

int TVxbKeyItemLayout::PrefixWidth() const {
  if (ColumnType == kWideString) return 2;
  // A String of MaxLength 255 with a null byte has FieldSize 257; without the null byte that is
  // 256, giving a 1-byte prefix. FieldSize 258 would give 2.
  const int32_t withoutNull = FieldSize - (HasNullByte ? 1 : 0);
  return withoutNull <= 256 ? 1 : 2;
}

// Fixed-size keys are exactly this long; variable-size keys may be shorter.
size_t TVxbKeyLayout::MaxKeySize() const {
  size_t total = 0;
  for (const auto& item : Items) total += static_cast<size_t>(item.ItemSize);
  return total;
}

size_t BuildIndexKey(const TVxbKeyLayout& layout, const uint8_t* record, int32_t recordNumber,
                     TVxbLongIndexInfo& entry, LinkedRecordIdFn linkedRecordId, void* context) {
  entry.DateiVerweis = recordNumber;
  // Only the part the layout can fill is zeroed. Items that would pass the end are dropped at the
  // break below, so the returned length can be below the layout's sum.
  const size_t keyArea = std::min(layout.MaxKeySize(), TVxbLongIndexInfo::kMaxKeySize);
  std::memset(entry.Key, 0, keyArea);
  size_t ofs = 0;
  for (const auto& item : layout.Items) {
    const size_t itemSize = static_cast<size_t>(item.ItemSize);
    if (ofs + itemSize > keyArea) break;
    uint8_t* const out = entry.Key + ofs;
    // A missing callback gives id 0, and an item under 4 bytes keeps the zeros from the memset.
    if (item.ColumnType == kLinkedRecordIdItem) {
      const int32_t id = linkedRecordId ? linkedRecordId(item, record, context) : 0;
      if (itemSize >= 4) TvwMemory::WriteInt32(out, 0, id);
      ofs += itemSize;
      continue;
    }
    const uint8_t* const field = record + item.FieldPosition;
    // A prefix item copies only ItemSize bytes, so the field's trailing null byte may be cut off;
    // it is restored further down.
    std::memcpy(out, field, std::min<size_t>(itemSize, static_cast<size_t>(item.FieldSize)));

    const NullBytePlace place = NullPlace(layout, item);
    // Items without a null byte count as non-null (1).
    const uint8_t recordNull = item.HasNullByte ? (place.atStart ? field[0] : field[item.FieldSize - 1]) : 1;
    const bool shortened = item.ItemSize < item.FieldSize;
    size_t used = itemSize;

    if (item.IsString() || item.IsWideString()) {
      const int width = item.PrefixWidth();
      const size_t unit = item.IsWideString() ? 2 : 1;
      const size_t valueStart = place.atStart ? 1 : 0;
      // For example, a WideString item of 21 bytes with a null byte has overhead 3 and room for
      // (21 - 3) / 2 = 9 characters.
      const size_t overhead = static_cast<size_t>(width) + (item.HasNullByte ? 1 : 0);
      const size_t capacity = itemSize > overhead ? (itemSize - overhead) / unit : 0;
      size_t length = 0;
      // The prefix is read only when the item is large enough to hold it; otherwise length stays
      // 0.
      if (itemSize >= valueStart + width) {
        length = ReadPrefix(out + valueStart, width);
        if (length > capacity) {
          // A prefix item, or a damaged record: never claim more characters
          // than the item holds.
          length = capacity;
          WritePrefix(out + valueStart, width, length);
        }
      }
      if (layout.IsVarSize) {
        if (place.atStart && recordNull == 0) {
          used = 1;  // a null string on level 6 is its null byte alone
        } else {
          // A String with a 1-byte prefix, a trailing null byte and length 3 uses 1 + 1 + 3 = 5
          // bytes.
          used = std::min(itemSize, overhead + length * unit);
        }
      }
    }
    // When the item was cut or trimmed, the record's null byte moves to the new last byte, for
    // example out[4] for 5 used bytes.
    if (place.atEnd && (shortened || used != itemSize)) out[used - 1] = recordNull;
    // On level 3 and below, the null byte stored in the key is always 0, whatever the record
    // holds.
    if (layout.Level <= 3 && item.HasNullByte) {
      out[place.atStart ? 0 : used - 1] = 0;
    }
    ofs += used;
  }
  return ofs;
}

size_t KeyItemLength(const TVxbKeyLayout& layout, const TVxbKeyItemLayout& item, const uint8_t* key,
                     size_t avail) {
  const size_t itemSize = static_cast<size_t>(item.ItemSize);
  // Fixed items and non-string items take their full size, limited by the bytes left.
  if (!layout.IsVarSize || !(item.IsString() || item.IsWideString())) return std::min(itemSize, avail);
  const NullBytePlace place = NullPlace(layout, item);
  if (place.atStart) {
    if (avail < 1) return 0;
    // A level 6 null string is its null byte alone.
    if (key[0] == 0) return 1;
  }
  const int width = item.PrefixWidth();
  const size_t valueStart = place.atStart ? 1 : 0;
  // A key too short to hold the header yields all remaining bytes, so the caller consumes the
  // rest.
  if (avail < valueStart + width) return avail;
  const size_t unit = item.IsWideString() ? 2 : 1;
  // A level 6 WideString with a null byte and prefix 4 uses 2 + 1 + 8 = 11 bytes, then capped by
  // ItemSize and avail.
  const size_t used = static_cast<size_t>(width) + (item.HasNullByte ? 1 : 0) +
                      ReadPrefix(key + valueStart, width) * unit;
  return std::min({used, itemSize, avail});
}

namespace {

// A variable-size String or WideString item of level 6 or above, the items
// of every string index there: [null byte] prefix characters, or the null
// byte alone for null. The same rules as the general path below, with the
// item's shape worked out once; `ofs1` and `ofs2` advance past the items.
int CompareVarStringItems(const TVxbKeyItemLayout& item, const uint8_t* a, size_t availA, const uint8_t* b,
                          size_t availB, TStrCmpOptions extra, size_t& ofs1, size_t& ofs2) {
  const bool hasNull = item.HasNullByte;
  const int width = item.PrefixWidth();
  const size_t unit = item.ColumnType == kWideString ? 2 : 1;
  const size_t itemSize = static_cast<size_t>(item.ItemSize);
  // Here a null byte always leads the item, because on level 6 only Char keeps it at the end.
  const size_t valueStart = hasNull ? 1 : 0;
  const auto lengthOf = [&](const uint8_t* key, size_t avail) -> size_t {
    // key[0] is read without checking avail; CompareIndexKeys calls this only while both offsets
    // are below their lengths, so one byte is always there.
    if (hasNull && key[0] == 0) return 1;
    if (avail < valueStart + width) return avail;
    const size_t used = static_cast<size_t>(width) + valueStart + ReadPrefix(key + valueStart, width) * unit;
    return std::min(std::min(used, itemSize), avail);
  };
  size_t na = lengthOf(a, availA);
  size_t nb = lengthOf(b, availB);
  // Offsets advance before the values are compared, so the caller can move on to the next item
  // even when these are equal.
  ofs1 += na;
  ofs2 += nb;
  if (hasNull) {
    // Null sorts before every value, and two nulls are equal.
    const uint8_t nullA = a[0];
    const uint8_t nullB = b[0];
    // A 0 null byte against a non-zero one gives -1; two zero bytes give 0.
    if (nullA == 0 || nullB == 0) return KeyOrder(nullA, nullB);
    ++a, ++b;
    --na, --nb;
  }
  // A value shorter than its prefix is ordered by raw bytes, then by length.
  if (na < static_cast<size_t>(width) || nb < static_cast<size_t>(width)) {
    const size_t n = std::min(na, nb);
    if (int r = n ? std::memcmp(a, b, n) : 0) return Sign(r);
    return KeyOrder(na, nb);
  }
  return CompareStrings(item, width, a, na, b, nb, extra);
}

}  // namespace

int CompareIndexKeys(const TVxbKeyLayout& layout, const uint8_t* key1, size_t len1, const uint8_t* key2,
                     size_t len2, TStrCmpOptions extraOptions) {
  size_t ofs1 = 0;
  size_t ofs2 = 0;
  // Only variable-size keys on level 6 and above take the dedicated string path.
  const bool varStrings = layout.IsVarSize && layout.Level >= 6;
  for (const auto& item : layout.Items) {
    // Items are compared only while both keys have bytes left. A key that equals the start of a
    // longer key therefore compares as 0.
    if (ofs1 >= len1 || ofs2 >= len2) break;
    const uint8_t* a = key1 + ofs1;
    const uint8_t* b = key2 + ofs2;
    if (varStrings && (item.IsString() || item.IsWideString())) {
      const int result = CompareVarStringItems(item, a, len1 - ofs1, b, len2 - ofs2, extraOptions, ofs1, ofs2);
      // A descending item turns the sign round, for this path and for the general one below.
      if (result != 0) return item.Descending ? -result : result;
      continue;
    }
    size_t na = KeyItemLength(layout, item, a, len1 - ofs1);
    size_t nb = KeyItemLength(layout, item, b, len2 - ofs2);
    ofs1 += na;
    ofs2 += nb;

    const NullBytePlace place = NullPlace(layout, item);
    int result = 0;
    bool decided = false;
    uint8_t nullA = 1;
    uint8_t nullB = 1;
    if (place.atStart || place.atEnd) {
      // An item with no bytes sorts before one with bytes.
      if (na == 0 || nb == 0) {
        result = KeyOrder(na, nb);
        decided = true;
      } else {
        nullA = place.atStart ? a[0] : a[na - 1];
        nullB = place.atStart ? b[0] : b[nb - 1];
        // The null byte is taken off the value range, at the front or at the back.
        if (place.atStart) ++a, ++b;
        --na, --nb;
        // From level 4 on, null sorts before every value and two nulls are equal.
        if (layout.Level >= 4 && (nullA == 0 || nullB == 0)) {
          result = KeyOrder(nullA, nullB);
          decided = true;
        }
      }
    }
    if (!decided) {
      result = CompareValues(layout, item, a, na, b, nb, extraOptions);
      // On level 3 and below, the values decide first, and the null bytes only break ties.
      if (result == 0 && layout.Level <= 3 && item.HasNullByte) result = KeyOrder(nullA, nullB);
    }
    if (result != 0) return item.Descending ? -result : result;
  }
  return 0;
}

namespace {

// How the first glance treats keys it cannot judge.
enum class EPrefixUse {
  kSort,    // every entry of a sort gets a number; ties decide nothing
  kSearch,  // keys that could tie wrongly get none
};

std::optional<uint64_t> FirstItemPrefix(const TVxbKeyLayout& layout, const uint8_t* key, size_t len,
                                        EPrefixUse use) {
  const bool search = use == EPrefixUse::kSearch;
  // In sort mode an undecided key gets 0; in search mode it gets no number.
  const std::optional<uint64_t> undecided = search ? std::nullopt : std::optional<uint64_t>(0);
  const TVxbKeyItemLayout* glanced = VarStringFirstItem(layout);
  if (!glanced) return undecided;
  const TVxbKeyItemLayout& item = *glanced;
  // Nulls first (0), then values (1 in the top byte, the sort key's first
  // seven bytes below it); a descending item turns the order round.
  const auto oriented = [&item](uint64_t prefix) { return item.Descending ? ~prefix : prefix; };
  size_t pos = 0;
  if (item.HasNullByte) {
    if (len < 1) return undecided;
    if (key[0] == 0) return oriented(0);
    pos = 1;
  }
  const int width = item.PrefixWidth();
  if (len < pos + static_cast<size_t>(width)) return undecided;
  const size_t unit = item.IsWideString() ? 2 : 1;
  const size_t itemEnd = std::min(len, static_cast<size_t>(item.ItemSize));
  const size_t valueStart = pos + static_cast<size_t>(width);
  // With ItemSize 12, width 1 and a null byte, values start at 2 and at most 10 units are read,
  // whatever the prefix claims.
  const size_t units =
      std::min(ReadPrefix(key + pos, width), itemEnd > valueStart ? (itemEnd - valueStart) / unit : 0);
  const TVxbCollation& collation = CollationOf(item);
  // The text in UTF-16: a wide one of ordinary length on the stack.
  char16_t inlineUnits[kStackWideUnits];
  std::u16string converted;
  std::u16string_view text;
  // SortKeyPrefixWide takes UTF-16 text, so ANSI text is converted first by the item's collation.
  if (unit == 1) {
    converted = collation.AnsiToWide(std::string_view(reinterpret_cast<const char*>(key + valueStart), units));
    text = converted;
  } else if (units <= kStackWideUnits) {
    GatherWideUnits(inlineUnits, key + valueStart, units);
    text = std::u16string_view(inlineUnits, units);
  } else {
    converted.resize(units);
    GatherWideUnits(converted.data(), key + valueStart, units);
    text = converted;
  }
  if (search && !text.empty() && text.back() == 0) return std::nullopt;
  uint8_t sortKey[7] = {};
  const size_t written = collation.SortKeyPrefixWide(text.data(), text.size(), item.CmpOptions, sortKey, sizeof sortKey);
  // In search mode, a collation that gave no sort-key bytes leaves the key without a number.
  if (search && written == 0) return std::nullopt;
  uint64_t prefix = 1;
  // The 1 ends up in the top byte above the seven sort-key bytes. A sort key of 0x41 followed by
  // zeros gives 0x0141000000000000; unwritten bytes stay 0.
  for (const uint8_t byte : sortKey) prefix = (prefix << 8) | byte;
  return oriented(prefix);
}

}  // namespace

const TVxbKeyItemLayout* VarStringFirstItem(const TVxbKeyLayout& layout) {
  if (layout.Items.empty() || !layout.IsVarSize || layout.Level < 6) return nullptr;
  const TVxbKeyItemLayout& item = layout.Items.front();
  return item.IsString() || item.IsWideString() ? &item : nullptr;
}

uint64_t KeyOrderPrefix(const TVxbKeyLayout& layout, const uint8_t* key, size_t len) {
  return FirstItemPrefix(layout, key, len, EPrefixUse::kSort).value_or(0);
}

std::optional<uint64_t> FirstItemOrderPrefix(const TVxbKeyLayout& layout, const uint8_t* key, size_t len) {
  return FirstItemPrefix(layout, key, len, EPrefixUse::kSearch);
}

bool HasFirstItemOrderPrefixes(const TVxbKeyLayout& layout) {
  const TVxbKeyItemLayout* item = VarStringFirstItem(layout);
  uint8_t sortKey[7] = {};
  // The collation is probed with the one-character text "a"; no sort-key bytes means no numbers
  // for this layout.
  return item && CollationOf(*item).SortKeyPrefixWide(u"a", 1, item->CmpOptions, sortKey, sizeof sortKey) > 0;
}

int CompareIndexEntries(const TVxbKeyLayout& layout, int32_t record1, const uint8_t* key1, size_t len1,
                        int32_t record2, const uint8_t* key2, size_t len2, TStrCmpOptions extraOptions,
                        bool* keysEqual) {
  const int result = CompareIndexKeys(layout, key1, len1, key2, len2, extraOptions);
  // keysEqual reflects the keys alone, before the record number breaks the tie.
  if (keysEqual) *keysEqual = result == 0;
  if (result != 0) return result;
  return KeyOrder(record1, record2);
}

}  // namespace vexilo::types
