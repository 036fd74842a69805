// String and WideString types: holders, lengths, collations, comparison,
// matching, conversion and concatenation.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/types/ansi_string_type.h"
#include "engine/types/data_type.h"
#include "engine/types/wide_string_type.h"
#include "fs/text.h"
#include "type_test_support.h"

namespace vexilo::types {
namespace {

using T = TVxbDataType;
using testing_support::ExpectEngineError;

// Every test takes its narrow types through this helper, so the defaults of an empty collation,
// level 6 and a nullable column apply wherever a case names only the length.
const TVxbStringType* Str(int32_t maxLength, std::u16string_view collation = u"", int16_t level = 6,
                          bool nullable = true) {
  return T::GetStringType(vxbString, nullable, maxLength, collation, level);
}
// Wide types made here are always nullable; the one not-nullable wide type a test needs is built
// directly with GetStringType.
const TVxbStringType* Wide(int32_t maxLength, std::u16string_view collation = u"", int16_t level = 6) {
  return T::GetStringType(vxbWideString, true, maxLength, collation, level);
}

TEST(StringType, TextsAreCutToMaxLength) {
  TVxbDataValue v;
  Str(5)->SetAnsiString(v, "abcdefgh");
  EXPECT_EQ(Str(5)->GetAnsiString(v), "abcde");
  EXPECT_EQ(Str(5)->GetLength(v), 5);
  Wide(3)->SetWideString(v, u"\u0151\u0150xyz");
  EXPECT_EQ(Wide(3)->GetWideString(v), u"\u0151\u0150x");
  Str(4)->ConvertFromString(v, u"0123456789");
  EXPECT_EQ(Str(4)->GetAnsiString(v), "0123");
}

// The layout depends on length and level. A max length of 255 fits a one-byte length prefix, so
// the field is 1 + 1 + 255 = 257 bytes; 256 needs a two-byte prefix, giving 1 + 2 + 256 = 259.
// Level 6 puts the null byte first and the prefix at 1. Level 5 puts the prefix first and the null
// byte after the text, at 1 + 255 = 256 or 2 + 256 = 258.
TEST(StringType, HolderWritesTheRecordFieldThroughAReference) {
  struct Case {
    int32_t maxLength;
    int16_t level;
    size_t fieldSize;
    size_t prefixAt;
    size_t prefixWidth;
    size_t nullAt;
  };
  for (const Case& c : {Case{255, 6, 257, 1, 1, 0}, Case{256, 6, 259, 1, 2, 0}, Case{255, 5, 257, 0, 1, 256},
                        Case{256, 5, 259, 0, 2, 258}}) {
    SCOPED_TRACE(testing::Message() << c.maxLength << " level " << c.level);
    const TVxbStringType* type = Str(c.maxLength, u"", c.level);
    ASSERT_EQ(static_cast<size_t>(type->GetDataSize()), c.fieldSize);
    // The field starts at offset 1 of a buffer two bytes longer, so the 0xEE guard bytes at both
    // ends prove the holder writes nothing outside the field.
    std::vector<uint8_t> record(c.fieldSize + 2, 0xEE);
    TVxbDataValue field;
    type->SetReference(field, record.data() + 1);
    type->SetAnsiString(field, "hello");
    EXPECT_EQ(record[1 + c.nullAt], 1);
    EXPECT_EQ(record[1 + c.prefixAt], 5);
    // A two-byte prefix is stored low byte first, so a length of 5 leaves the high byte at 0.
    if (c.prefixWidth == 2) {
      EXPECT_EQ(record[2 + c.prefixAt], 0);
    }
    EXPECT_EQ(std::memcmp(&record[1 + c.prefixAt + c.prefixWidth], "hello", 5), 0);
    EXPECT_EQ(record.front(), 0xEE);
    EXPECT_EQ(record.back(), 0xEE);
    EXPECT_EQ(type->GetLength(record.data() + 1), 5);

    type->SetNull(field);
    EXPECT_EQ(record[1 + c.nullAt], 0);
    EXPECT_EQ(record[1 + c.prefixAt], 5);  // only the null byte changes
    EXPECT_TRUE(type->IsNull(field));
  }
}

TEST(StringType, WideTextsAtOddOffsetsReadAndWriteSafely) {
  // The wide prefix takes two bytes here (record[2] holds 3, and the units begin at record[4]), so
  // the first unit sits at offset 3 of the field. Units are written low byte first: U+0151 becomes
  // 0x51, 0x01.
  const TVxbStringType* type = Wide(4, u"", 6);  // null byte first: units at odd offsets
  std::vector<uint8_t> record(type->GetDataSize() + 1, 0);
  TVxbDataValue field;
  type->SetReference(field, record.data() + 1);
  type->SetWideString(field, u"\u0151bc");
  EXPECT_EQ(record[1], 1);
  EXPECT_EQ(record[2], 3);
  EXPECT_EQ(record[4], 0x51);
  EXPECT_EQ(record[5], 0x01);
  TVxbDataValue other;
  type->SetWideString(other, u"\u0151bd");
  EXPECT_EQ(type->CompareTo(field, other, *type, 0), kCompareLess);
}

// A text read in place (ReferText) means what a copy (ConvertFrom) means:
// shared only where the stored characters need no converting, a null field
// gives what ConvertFrom gives, and writing into the holder afterwards never
// reaches the record.
TEST(StringType, TextReadInPlaceMeansWhatACopyMeans) {
  // shared is what ReferText must return. It is true only where source and target store the same
  // character width in the same code page, whatever their lengths, collations or nullability.
  struct Case {
    const char* name;
    const TVxbStringType* field;
    const TVxbStringType* target;
    bool shared;
  };
  // Length 0, which the case names call unbounded, and a not-nullable wide column can't be made
  // with the helpers, so these types are built directly.
  const TVxbStringType* wideHungarian = T::GetStringType(vxbWideString, true, 0, u"Hungarian", 6);
  const TVxbStringType* ansiUnbounded = T::GetStringType(vxbString, true, 0, u"", 6);
  const TVxbStringType* notNullable = T::GetStringType(vxbWideString, false, 0, u"", 6);
  // A shorter target still shares, so reading in place must cut the text to the target's length
  // just as ConvertFrom does. Level 1 fields keep OEM bytes, so they can never be shared even with
  // an identical type.
  const Case cases[] = {
      {"wide into unbounded wide", Wide(10), Wide(0), true},
      {"wide into another collation", Wide(10), wideHungarian, true},
      {"wide into a shorter wide", Wide(10), Wide(3), true},
      {"wide into a not-nullable wide", Wide(10), notNullable, true},
      {"narrow into unbounded narrow", Str(10), ansiUnbounded, true},
      {"narrow into a wide", Str(10), Wide(0), false},
      {"wide into a narrow", Wide(10), ansiUnbounded, false},
      {"narrow of another code page", Str(10, u"Greek"), ansiUnbounded, false},
      {"OEM characters (level 1)", Str(10, u"", 1, false), Str(10, u"", 1, false), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case runs with accented text, empty text and null. Null is skipped where the field
    // rejects it, since SetNull would raise an engine error there.
    for (const char16_t* text : {u"K\u00e9k \u0151z", u"", static_cast<const char16_t*>(nullptr)}) {
      if (!text && !c.field->Nullable()) continue;
      std::vector<uint8_t> record(static_cast<size_t>(c.field->GetDataSize()), 0);
      TVxbDataValue field;
      c.field->SetReference(field, record.data());
      if (text) c.field->SetWideString(field, text);
      else c.field->SetNull(field);
      // This snapshot lets the end of the loop prove that nothing done through the shared holder
      // wrote into the record.
      const std::vector<uint8_t> stored = record;

      TVxbDataValue copy;
      c.target->ConvertFrom(copy, field, *c.field, false);
      TVxbDataValue inPlace;
      // The holder already owns "earlier", so ReferText must drop existing contents rather than
      // assume an empty holder.
      c.target->SetWideString(inPlace, u"earlier");
      ASSERT_EQ(c.target->ReferText(inPlace, field, *c.field), c.shared);
      if (!c.shared) continue;
      EXPECT_EQ(c.target->IsNull(inPlace), c.target->IsNull(copy));
      EXPECT_EQ(c.target->GetWideString(inPlace), c.target->GetWideString(copy));
      // A null copy compares as kCompareNull, not equal, in line with the null rules tested below.
      EXPECT_EQ(c.target->CompareTo(inPlace, copy, *c.target, 0), c.target->IsNull(copy) ? kCompareNull : kCompareEqual);

      // Writing into a holder that shares the record must give it its own text; the record check
      // below shows the write never reached the field.
      c.target->SetWideString(inPlace, u"changed");
      TVxbDataValue changed;
      c.target->SetWideString(changed, u"changed");
      EXPECT_EQ(c.target->GetWideString(inPlace), c.target->GetWideString(changed));
      // Sharing again and then nulling must not clear the record's null byte. Only nullable
      // targets are tried, because SetNull raises an error on the others.
      c.target->ReferText(inPlace, field, *c.field);
      if (c.target->Nullable()) c.target->SetNull(inPlace);
      EXPECT_EQ(record, stored);
    }
  }
}

// The output string starts longer than any input, so AssignString must replace its whole contents.
// A null holder must give the same text that ConvertToString gives for null.
TEST(StringType, TextAssignedIntoAUsedStringIsTheTextConverted) {
  const TVxbStringType* type = Wide(6, u"", 6);
  for (const char16_t* text : {u"\u0151r\u00fcl", u"", u"abcdef", static_cast<const char16_t*>(nullptr)}) {
    SCOPED_TRACE(text ? fs::u8(text) : "null");
    TVxbDataValue value;
    if (text) {
      type->SetWideString(value, text);
    } else {
      type->SetNull(value);
    }
    std::u16string assigned = u"a longer text left from an earlier record";
    type->AssignString(value, assigned);
    EXPECT_EQ(assigned, type->ConvertToString(value));
  }
}

// Level 5 and not nullable, so the field is a one-byte prefix and four characters with no null
// byte. The prefix claims 250 characters, but reading stops at the field's 4.
TEST(StringType, DamagedLengthInReferredBytesIsCutToTheField) {
  const TVxbStringType* type = Str(4, u"", 5, false);
  std::vector<uint8_t> record = {250, 'a', 'b', 'c', 'd'};
  TVxbDataValue field;
  type->SetReference(field, record.data());
  EXPECT_EQ(type->GetAnsiString(field), "abcd");
}

// GetMaximumFill appends character 0 only while the text is shorter than the max length: "sz" in a
// 5-character field becomes "sz\0", while a full "12345" stays as it is.
TEST(StringType, MaximumFillAppendsCharacterZeroBelowMaxLength) {
  const TVxbStringType* type = Str(5);
  TVxbDataValue v;
  type->SetAnsiString(v, "sz");
  type->GetMaximumFill(v);
  EXPECT_EQ(type->GetAnsiString(v), std::string("sz\0", 3));
  type->SetAnsiString(v, "12345");
  type->GetMaximumFill(v);
  EXPECT_EQ(type->GetAnsiString(v), "12345");
  type->GetMaximum(v);
  EXPECT_EQ(type->GetAnsiString(v), std::string(1, '\0'));
}

// "sz" as the low bound and "sz" filled to "sz\0" as the high bound must enclose every text that
// starts with "sz", including an accented next letter. Texts without that beginning must fall
// below the low bound or above the high one.
TEST(StringType, FilledValueBoundsEveryStringWithItsPrefix) {
  const TVxbStringType* type = Str(20);
  TVxbDataValue low, high, probe;
  type->SetAnsiString(low, "sz");
  type->SetAnsiString(high, "sz");
  type->GetMaximumFill(high);
  for (const char* inside : {"sz", "sz\xF3", "szu", "szoba"}) {
    SCOPED_TRACE(inside);
    type->SetAnsiString(probe, inside);
    EXPECT_NE(type->CompareTo(probe, low, *type, 0), kCompareLess);
    EXPECT_EQ(type->CompareTo(probe, high, *type, 0), kCompareLess);
  }
  for (const char* outside : {"sy", "t"}) {
    SCOPED_TRACE(outside);
    type->SetAnsiString(probe, outside);
    const int r1 = type->CompareTo(probe, low, *type, 0), r2 = type->CompareTo(probe, high, *type, 0);
    EXPECT_TRUE(r1 == kCompareLess || r2 == kCompareGreater);
  }
  // The maximum must sort above even a text of bytes 0xFF, so it can close any range.
  TVxbDataValue maximum;
  type->GetMaximum(maximum);
  type->SetAnsiString(probe, "\xFF\xFF\xFF");
  EXPECT_EQ(type->CompareTo(probe, maximum, *type, 0), kCompareLess);
}

// An empty holder, never set, counts as null too, under a String type or under the null type of
// level 6.
TEST(StringType, ComparisonWithNullGivesNoOrderInEitherDirection) {
  const TVxbStringType* type = Str(10);
  TVxbDataValue value, nullValue, empty;
  type->SetAnsiString(value, "abc");
  type->SetNull(nullValue);
  EXPECT_EQ(T::Compare(value, nullValue, *type, *type, 0), kCompareNull);
  EXPECT_EQ(T::Compare(nullValue, value, *type, *type, 0), kCompareNull);
  EXPECT_EQ(T::Compare(value, empty, *type, *type, 0), kCompareNull);
  EXPECT_EQ(T::Compare(value, empty, *type, *T::GetNullType(6), 0), kCompareNull);
  EXPECT_EQ(T::Compare(empty, value, *T::GetNullType(6), *type, 0), kCompareNull);
}

// Only the wide type can compare against narrow. T::Compare then asks the other side and flips the
// result, so "apple" against "banana" gives Less in one order and Greater in the other. The
// default collation ignores case, so "APPLE" is equal.
TEST(StringType, CompareFallsBackToTheOtherDirection) {
  const TVxbStringType* ansi = Str(10);
  const TVxbStringType* wide = Wide(10);
  ASSERT_FALSE(ansi->CanCompareTo(*wide));
  ASSERT_TRUE(wide->CanCompareTo(*ansi));
  TVxbDataValue a, w;
  ansi->SetAnsiString(a, "apple");
  wide->SetWideString(w, u"banana");
  EXPECT_EQ(T::Compare(a, w, *ansi, *wide, 0), kCompareLess);
  EXPECT_EQ(T::Compare(w, a, *wide, *ansi, 0), kCompareGreater);
  wide->SetWideString(w, u"APPLE");
  EXPECT_EQ(T::Compare(a, w, *ansi, *wide, 0), kCompareEqual);
  EXPECT_TRUE(T::CanCompare(*ansi, *wide));
  EXPECT_FALSE(T::CanCompare(*ansi, *T::GetDataType(vxbInteger, true, 6)));
}

// Options passed by the caller only add strictness: the default collation finds these equal, and
// scoCaseSensitive separates them.
TEST(StringType, CallerOptionsMakeComparisonStricter) {
  const TVxbStringType* type = Str(10);
  TVxbDataValue a, b;
  type->SetAnsiString(a, "strasse");
  type->SetAnsiString(b, "STRASSE");
  EXPECT_EQ(type->CompareTo(a, b, *type, 0), kCompareEqual);
  EXPECT_NE(type->CompareTo(a, b, *type, scoCaseSensitive), kCompareEqual);
}

// The _CI_AI suffix ignores both case and accents, so the accented word equals its plain capitals.
TEST(StringType, NamedCollationComparesByTheLocale) {
  const TVxbStringType* type = Wide(20, u"Hungarian_CI_AI");
  TVxbDataValue a, b;
  type->SetWideString(a, u"\u00e1rv\u00edzt\u0171r\u0151");
  type->SetWideString(b, u"ARVIZTURO");
  EXPECT_EQ(type->CompareTo(a, b, *type, 0), kCompareEqual);
  // A String column of this collation keeps ő in code page 1250.
  const TVxbStringType* ansi = Str(20, u"Hungarian_CI_AI");
  ansi->SetWideString(a, u"\u0151");
  EXPECT_EQ(ansi->GetAnsiString(a), "\xF5");
  EXPECT_EQ(ansi->GetWideString(a), u"\u0151");
  Str(20)->SetWideString(a, u"\u0151");  // code page 1252 lacks it
  EXPECT_EQ(Str(20)->GetAnsiString(a), "?");
}

TEST(StringType, PatternsMatchUnderTheCollationsCaseRule) {
  TVxbDataValue value, pattern, nullValue;
  const TVxbStringType* insensitive = Str(10);
  const TVxbStringType* sensitive = Str(10, u"English_CS");
  insensitive->SetAnsiString(value, "ABC");
  insensitive->SetAnsiString(pattern, "ab%");
  EXPECT_TRUE(insensitive->Matches(value, pattern, *insensitive, u'%', u'_', 0));
  sensitive->SetAnsiString(value, "ABC");
  EXPECT_FALSE(sensitive->Matches(value, pattern, *insensitive, u'%', u'_', 0));
  insensitive->SetNull(nullValue);
  EXPECT_FALSE(insensitive->Matches(nullValue, pattern, *insensitive, u'%', u'_', 0));
  const TVxbStringType* wide = Wide(10);
  wide->SetWideString(value, u"x\u0151z");
  TVxbDataValue noPattern;
  EXPECT_FALSE(wide->Matches(value, noPattern, *T::GetNullType(6), u'%', u'_', 0));
  insensitive->SetAnsiString(pattern, "X_Z");
  EXPECT_TRUE(wide->Matches(value, pattern, *insensitive, u'%', u'_', 0));
}

// The reference covers 6 caller characters, but reads stop at the type's length of 4. Changes to
// the caller's array show through until a write makes the holder copy.
TEST(StringType, ReferenceToCallerCharactersIsNotCopied) {
  const TVxbStringType* type = Str(4);
  char text[] = "abcdef";
  TVxbDataValue v;
  type->SetAnsiStringRef(v, text, 6);
  EXPECT_TRUE(v.IsReference());
  EXPECT_EQ(type->GetPAnsiChar(v).data(), text);
  EXPECT_EQ(type->GetAnsiString(v), "abcd");
  text[0] = 'X';
  EXPECT_EQ(type->GetAnsiString(v), "Xbcd");
  type->SetAnsiString(v, "new");  // writing makes the holder own its text
  EXPECT_FALSE(v.IsReference());
  EXPECT_EQ(std::string(text), "Xbcdef");
}

// Not nullable, so record[0] is the length prefix and the text begins at record[1]. At level 1 the
// stored byte differs from the one passed in, yet both readers give back the ANSI and the wide
// form.
TEST(StringType, Level1HoldersKeepOemBytesAndGiveAnsiText) {
  const TVxbStringType* type = Str(5, u"", 1, false);
  std::vector<uint8_t> record(type->GetDataSize(), 0);
  TVxbDataValue field;
  type->SetReference(field, record.data());
  type->SetAnsiString(field, "\xFC");
  EXPECT_EQ(record[1], 0x81);
  EXPECT_EQ(type->GetAnsiString(field), "\xFC");
  EXPECT_EQ(type->GetWideString(field), u"\u00fc");
}

// Empty text becomes null only where the type accepts null. A not-nullable type keeps an empty
// text of length 0 and raises engine error 47 on SetNull.
TEST(StringType, EmptyTextIsNullOnlyWhenTheTypeAcceptsNull) {
  TVxbDataValue v;
  Str(10)->ConvertFromString(v, u"");
  EXPECT_TRUE(Str(10)->IsNull(v));
  const TVxbStringType* notNull = Str(10, u"", 6, false);
  notNull->ConvertFromString(v, u"");
  EXPECT_FALSE(notNull->IsNull(v));
  EXPECT_EQ(notNull->GetLength(v), 0);
  ExpectEngineError([&] { notNull->SetNull(v); }, 47, u"\"VARCHAR(10)\" does not accept NULL values");
}

// Texts convert between each other by cutting to the target's length: 100 memo characters become
// 10 narrow or 12 wide ones. Between a number and a text, the last argument decides: false raises
// error 44, true converts both ways.
TEST(StringType, ConversionsBetweenTextsAndFromOtherTypes) {
  TVxbDataValue from, to;
  const TVxbDataType* memo = T::GetDataType(vxbMemo, true, 6);
  memo->SetAnsiString(from, std::string(100, 'm'));
  T::Convert(from, to, *memo, *Str(10), false);
  EXPECT_EQ(Str(10)->GetAnsiString(to), std::string(10, 'm'));
  T::Convert(from, to, *memo, *Wide(12), false);
  EXPECT_EQ(Wide(12)->GetWideString(to), std::u16string(12, u'm'));

  const TVxbDataType* integer = T::GetDataType(vxbInteger, true, 6);
  integer->SetInteger(from, -42);
  ExpectEngineError([&] { T::Convert(from, to, *integer, *Str(10), false); }, 44, u"Type mismatch: Integer->String");
  T::Convert(from, to, *integer, *Str(10), true);
  EXPECT_EQ(Str(10)->GetAnsiString(to), "-42");
  Str(10)->SetAnsiString(from, "17");
  T::Convert(from, to, *Str(10), *integer, true);
  EXPECT_EQ(integer->GetInteger(to), 17);
}

// Concatenating String(10) and String(25) gives a String of 10 + 25 = 35. A wide operand makes the
// result wide. A memo operand makes it unbounded, holding all 7 + 500 = 507 characters. A null
// operand gives null. Subtraction has no string result type.
TEST(StringType, ConcatenationTypesAndValues) {
  TVxbDataValue a, b, r;
  Str(10)->SetAnsiString(a, "Hello, ");
  Str(25)->SetAnsiString(b, "world");
  const TVxbDataType* rt = T::Calculate(dboPlus, a, b, *Str(10), *Str(25), r);
  EXPECT_EQ(rt, T::GetApproxStringType(vxbString, true, 35, u"", 6));
  EXPECT_EQ(rt->GetAnsiString(r), "Hello, world");

  Wide(5)->SetWideString(b, u"\u0151");
  rt = T::Calculate(dboPlus, a, b, *Str(10), *Wide(5), r);
  EXPECT_EQ(rt->ColumnType(), vxbWideString);
  EXPECT_EQ(rt->GetWideString(r), u"Hello, \u0151");

  const TVxbDataType* memo = T::GetDataType(vxbMemo, true, 6);
  memo->SetAnsiString(b, std::string(500, 'x'));
  rt = T::Calculate(dboPlus, a, b, *Str(10), *memo, r);
  EXPECT_TRUE(static_cast<const TVxbStringType*>(rt)->IsUnbounded());
  EXPECT_EQ(rt->GetAnsiString(r).size(), 507u);

  Str(25)->SetNull(b);
  rt = T::Calculate(dboPlus, a, b, *Str(10), *Str(25), r);
  EXPECT_TRUE(rt->IsNull(r));
  EXPECT_EQ(T::GetResultDataType(dboMinus, *Str(10), *Str(10)), nullptr);
}

// Case changes reach accented letters too, with both the narrow and the wide default collation.
TEST(StringType, UpperAndLowerCaseFollowTheCollation) {
  TVxbDataValue v;
  Str(10)->SetAnsiString(v, "\xE1rv\xEDz");  // "árvíz" in code page 1252
  T::Calculate(duoStringUpper, v, *Str(10));
  EXPECT_EQ(Str(10)->GetAnsiString(v), "\xC1RV\xCDZ");
  Wide(10)->SetWideString(v, u"\u00ffA");
  T::Calculate(duoStringLower, v, *Wide(10));
  EXPECT_EQ(Wide(10)->GetWideString(v), u"\u00ffa");
}

// A memo has no max length, so its holder must grow from 5 units to 5000, and GetLength counts
// units.
TEST(StringType, UnboundedHoldersGrowWithTheirText) {
  const TVxbDataType* memo = T::GetDataType(vxbWideMemo, true, 6);
  TVxbDataValue v;
  memo->SetWideString(v, u"short");
  const std::u16string longText(5000, u'\u0151');
  memo->SetWideString(v, longText);
  EXPECT_EQ(memo->GetWideString(v), longText);
  EXPECT_EQ(static_cast<const TVxbStringType*>(memo)->GetLength(v), 5000);
  memo->SetNull(v);
  EXPECT_TRUE(memo->IsNull(v));
}

}  // namespace
}  // namespace vexilo::types
