#include "engine/types/wide_key_compare.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/types/memory.h"

namespace vexilo::types {
namespace {

using Bytes = std::vector<uint8_t>;

// Room for texts beyond the 128 units the short way gathers on the stack.
constexpr int32_t kMaxUnits = 200;
constexpr int32_t kWideFieldSize = 1 + 2 + 2 * kMaxUnits;

// An entry on the heap (entries are 32 KB) with its key length.
struct WideKeyEntry {
  std::unique_ptr<TVxbLongIndexInfo> entry = std::make_unique<TVxbLongIndexInfo>();
  size_t length = 0;
  std::string label;
};

TVxbKeyItemLayout WideItem(const char16_t* collation, int32_t itemSize = kWideFieldSize) {
  const TVxbResolvedCollation resolved = TVxbCollation::Resolve(collation);
  TVxbKeyItemLayout item;
  item.ColumnType = 18;
  item.FieldPosition = 0;
  item.FieldSize = kWideFieldSize;
  item.ItemSize = itemSize;
  item.HasNullByte = true;
  item.Collation = resolved.collation;
  item.CmpOptions = resolved.options;
  return item;
}

TVxbKeyLayout WideLayout(std::vector<TVxbKeyItemLayout> items, int16_t level = 6, bool varSize = true) {
  TVxbKeyLayout layout;
  layout.Level = level;
  layout.IsVarSize = varSize;
  layout.Items = std::move(items);
  return layout;
}

// A record of a nullable WideString at 0 and a nullable Integer after it.
Bytes WideKeyRecord(const std::u16string* text, int32_t number) {
  Bytes rec(static_cast<size_t>(kWideFieldSize) + 5, 0);
  if (text != nullptr) {
    rec[0] = 1;
    TvwMemory::WriteUInt16(rec.data(), 1, static_cast<uint16_t>(text->size()));
    for (size_t i = 0; i < text->size(); ++i) TvwMemory::WriteUInt16(rec.data(), 3 + 2 * i, (*text)[i]);
  }
  rec[kWideFieldSize] = 1;
  TvwMemory::WriteInt32(rec.data(), kWideFieldSize + 1, number);
  return rec;
}

// The keys a tree meets and a search brings: words that share beginnings,
// differ in case and accents or only in Hungarian double letters; the same
// word under several record numbers; an empty text and a null; texts longer
// than the stack gathers; prefix bounds (a text ending with the character
// 0); keys cut inside their header and inside their text; a key whose length
// claims more units than its item holds.
std::vector<WideKeyEntry> WideKeys(const TVxbKeyLayout& layout) {
  const std::vector<std::u16string> words = {
      u"",      u"a",      u"A",       u"á",          u"alma",     u"Alma",   u"almafa", u"álom",
      u"cukor", u"csak",   u"ccs",     u"cs",         u"dzsungel", u"ddzs",   u"kocsi",  u"Kovács",
      u"Kovacs", u"o",     u"ö",       u"ő",          u"öz",       u"sz",     u"ssz",    u"tyúk",
      u"zs",    u"zsák",   u"1984",    u"-dash",      u"ab",       u"abc\u0301",
      std::u16string(150, u'x'), std::u16string(150, u'x') + u"y", std::u16string(129, u'X')};
  std::vector<WideKeyEntry> keys;
  const auto add = [&](const std::u16string* text, int32_t record, int32_t number, const std::string& label) {
    WideKeyEntry key;
    const Bytes rec = WideKeyRecord(text, number);
    key.length = BuildIndexKey(layout, rec.data(), record, *key.entry);
    key.label = label;
    keys.push_back(std::move(key));
  };
  for (size_t i = 0; i < words.size(); ++i) {
    add(&words[i], static_cast<int32_t>(i % 3) + 1, static_cast<int32_t>(i % 4), "word " + std::to_string(i));
  }
  add(&words[4], 7, 0, "alma, another record");
  add(&words[4], 2, 9, "alma, another number");
  add(nullptr, 1, 0, "null");
  add(nullptr, 5, 0, "null, another record");
  for (const std::u16string& bound : {std::u16string(u"alm"), std::u16string(u"cs"), std::u16string(u"x"),
                                      std::u16string()}) {
    const std::u16string text = bound + u'\0';
    add(&text, 1, 0, "bound");
  }
  // "almafa" cut before, inside and after its header, and inside its text.
  for (const size_t cut : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{6}, size_t{8}}) {
    WideKeyEntry key;
    *key.entry = *keys[6].entry;
    key.length = cut;
    key.label = "almafa cut at " + std::to_string(cut);
    keys.push_back(std::move(key));
  }
  // A length prefix claiming 300 units of "alma".
  WideKeyEntry claiming;
  *claiming.entry = *keys[4].entry;
  claiming.length = keys[4].length;
  TvwMemory::WriteUInt16(claiming.entry->Key, 1, 300);
  claiming.label = "alma claiming 300 units";
  keys.push_back(std::move(claiming));
  return keys;
}

// The short way agrees with CompareIndexEntries, result and key equality,
// on every pair of keys, for the layouts it takes.
TEST(WideKeyCompare, AgreesWithTheGeneralComparisonOnEveryPair) {
  TVxbKeyItemLayout descending = WideItem(u"Hungarian");
  descending.Descending = true;
  TVxbKeyItemLayout number;
  number.ColumnType = 16;
  number.FieldPosition = kWideFieldSize;
  number.FieldSize = 5;
  number.ItemSize = 5;
  number.HasNullByte = true;
  TVxbKeyItemLayout noNullByte = WideItem(u"Hungarian");
  noNullByte.HasNullByte = false;
  struct Case {
    const char* name;
    TVxbKeyLayout layout;
  };
  const Case cases[] = {
      {"Hungarian", WideLayout({WideItem(u"Hungarian")})},
      {"Hungarian, case-sensitive", WideLayout({WideItem(u"Hungarian_CS")})},
      {"Hungarian, accents ignored", WideLayout({WideItem(u"Hungarian_AI")})},
      {"Hungarian, descending", WideLayout({descending})},
      {"Hungarian, then a number", WideLayout({WideItem(u"Hungarian"), number})},
      {"Hungarian, item of 21 bytes", WideLayout({WideItem(u"Hungarian", 21)})},
      {"Hungarian, no null byte", WideLayout({noNullByte})},
      {"German", WideLayout({WideItem(u"German")})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto compare = TVxbWideKeyCompare::For(c.layout);
    ASSERT_TRUE(compare.has_value());
    const std::vector<WideKeyEntry> keys = WideKeys(c.layout);
    int ordered = 0;
    for (const WideKeyEntry& a : keys) {
      for (const WideKeyEntry& b : keys) {
        bool expectedEqual = false;
        const int expected = CompareIndexEntries(c.layout, a.entry->DateiVerweis, a.entry->Key, a.length,
                                                 b.entry->DateiVerweis, b.entry->Key, b.length, 0, &expectedEqual);
        bool keysEqual = !expectedEqual;
        const int result = compare->Compare(c.layout, a.entry->DateiVerweis, a.entry->Key, a.length,
                                            b.entry->DateiVerweis, b.entry->Key, b.length, &keysEqual);
        EXPECT_EQ(result, expected) << a.label << " against " << b.label;
        EXPECT_EQ(keysEqual, expectedEqual) << a.label << " against " << b.label;
        if (expected != 0 && !expectedEqual) ++ordered;
      }
    }
    // Most pairs are ordered by their texts, not by record numbers.
    EXPECT_GT(ordered, static_cast<int>(keys.size() * keys.size() / 2));
  }
}

TEST(WideKeyCompare, TakesOnlyVariableWideFirstItemsUnderANamedCollation) {
  TVxbKeyItemLayout ansi = WideItem(u"Hungarian");
  ansi.ColumnType = 1;
  TVxbKeyItemLayout tiny = WideItem(u"Hungarian", 2);
  struct Case {
    const char* name;
    TVxbKeyLayout layout;
  };
  const Case refused[] = {
      {"engine collation", WideLayout({WideItem(u"")})},
      {"ANSI item", WideLayout({ansi})},
      {"fixed-size keys", WideLayout({WideItem(u"Hungarian")}, 6, false)},
      {"level 5", WideLayout({WideItem(u"Hungarian")}, 5)},
      {"item shorter than its header", WideLayout({tiny})},
      {"no items", WideLayout({})},
  };
  for (const Case& c : refused) {
    EXPECT_FALSE(TVxbWideKeyCompare::For(c.layout).has_value()) << c.name;
  }
}

}  // namespace
}  // namespace vexilo::types
