// Record field encodings: where values and null bytes lie on each level,
// range refusals, and reads of damaged fields.

#include "engine/types/field_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/types/oem_charset.h"
#include "engine/types/string_size.h"

namespace vexilo::types {
namespace {

using C = TVxbFieldCodec;

// A record of `size` bytes filled with a marker, so that tests see which
// bytes a write touched.
std::vector<uint8_t> Record(size_t size, uint8_t fill = 0xAA) { return std::vector<uint8_t>(size, fill); }

// A 5-byte nullable Integer sits at offset 1 of a 7-byte record. Record bytes 0 and 6 must keep
// the marker, which shows that the write stays inside the field. The value is stored
// little-endian, so 0x04 is its first byte and 0x01 its fourth.
TEST(FieldCodec, NullableIntegerKeepsNullByteFirstOnLevel6AndLastBelow) {
  struct Case {
    int16_t level;
    size_t valueAt;
    size_t nullAt;
  };
  // Offsets are relative to the field start. Level 6 puts the null byte at record byte 1 and the
  // value at bytes 2 to 5. Levels 5 and 4 put the value at bytes 1 to 4 and the null byte at byte
  // 5.
  for (const Case& c : {Case{6, 1, 0}, Case{5, 0, 4}, Case{4, 0, 4}}) {
    SCOPED_TRACE(c.level);
    auto rec = Record(7);
    const TVxbFieldLayout f{1, 5, c.level, true};
    ASSERT_TRUE(C::WriteInteger(rec.data(), f, true, 0x01020304));
    EXPECT_EQ(rec[1 + c.nullAt], 1);
    EXPECT_EQ(rec[1 + c.valueAt], 0x04);
    EXPECT_EQ(rec[1 + c.valueAt + 3], 0x01);
    EXPECT_EQ(rec[0], 0xAA);
    EXPECT_EQ(rec[6], 0xAA);
    int32_t v = 0;
    EXPECT_TRUE(C::ReadInteger(rec.data(), f, v));
    EXPECT_EQ(v, 0x01020304);

    // Writing null touches only the null byte.
    ASSERT_TRUE(C::WriteInteger(rec.data(), f, false, 0));
    // A null write clears only the null byte. The old value's low byte 0x04 is left in place, and
    // ReadInteger then reports null by returning false.
    EXPECT_EQ(rec[1 + c.nullAt], 0);
    EXPECT_EQ(rec[1 + c.valueAt], 0x04);
    EXPECT_FALSE(C::ReadInteger(rec.data(), f, v));
  }
}

// Unlike the Integer, a nullable Char keeps its null byte after the character on levels 4, 5 and 6
// alike.
TEST(FieldCodec, CharKeepsItsNullByteAfterTheCharacterOnEveryLevel) {
  for (int16_t level : {4, 5, 6}) {
    SCOPED_TRACE(level);
    auto rec = Record(2);
    const TVxbFieldLayout f{0, 2, level, true};
    ASSERT_TRUE(C::WriteChar(rec.data(), f, true, 'x'));
    EXPECT_EQ(rec[0], 'x');
    EXPECT_EQ(rec[1], 1);
    ASSERT_TRUE(C::WriteChar(rec.data(), f, false, 0));
    EXPECT_EQ(rec[0], 'x');
    EXPECT_EQ(rec[1], 0);
    uint8_t c;
    // The character byte still holds 'x' here, so false can only come from the cleared null byte.
    EXPECT_FALSE(C::ReadChar(rec.data(), f, c));
  }
}

// Each field is non-nullable and starts at 0, so every encoding overwrites the one before at the
// same offset.
TEST(FieldCodec, FixedWidthEncodingsRoundTripAtTheirSizes) {
  auto rec = Record(32);
  const TVxbFieldLayout small{0, 2, 6, false}, byte{0, 1, 6, false}, big{0, 8, 6, false};
  int16_t i16;
  uint8_t u8;
  int64_t i64;
  ASSERT_TRUE(C::WriteSmallInt(rec.data(), small, true, -2));
  // SmallInt -2 is two's complement little-endian, FE FF, and the byte after the 2-byte field
  // keeps its marker.
  EXPECT_EQ(rec[0], 0xFE);
  EXPECT_EQ(rec[1], 0xFF);
  EXPECT_EQ(rec[2], 0xAA);
  EXPECT_TRUE(C::ReadSmallInt(rec.data(), small, i16));
  EXPECT_EQ(i16, -2);
  ASSERT_TRUE(C::WriteByte(rec.data(), byte, true, 200));
  EXPECT_TRUE(C::ReadByte(rec.data(), byte, u8));
  EXPECT_EQ(u8, 200);
  ASSERT_TRUE(C::WriteBigInt(rec.data(), big, true, -5'000'000'000));
  EXPECT_TRUE(C::ReadBigInt(rec.data(), big, i64));
  EXPECT_EQ(i64, -5'000'000'000);
}

// Each writer takes an int64_t, so values just past its range can be passed. A refusal returns
// false and leaves the record byte for byte as filled.
TEST(FieldCodec, OutOfRangeValuesAreRefusedAndNothingIsWritten) {
  struct Case {
    const char* name;
    size_t size;
    bool (*write)(uint8_t*, const TVxbFieldLayout&, bool, int64_t);
    int64_t value;
  };
  const Case cases[] = {
      {"SmallInt high", 3, C::WriteSmallInt, 32768},
      {"SmallInt low", 3, C::WriteSmallInt, -32769},
      {"Byte", 2, C::WriteByte, 256},
      {"Byte negative", 2, C::WriteByte, -1},
      {"Boolean", 2, C::WriteBoolean, 256},
      {"Enum", 1, C::WriteEnum, 300},
      {"Integer", 5, C::WriteInteger, 2147483648LL},
      {"Link", 4, C::WriteLink, -2147483649LL},
      {"memo reference", 4, C::WriteBlockRef, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto rec = Record(8);
    // The field is nullable only where its size leaves room for a null byte. Size 3 is a SmallInt
    // plus one, 2 is a Byte or Boolean plus one, and 5 is an Integer plus one. Enum (1) and the
    // 4-byte Link and memo reference have none.
    const TVxbFieldLayout f{0, c.size, 6, c.size == 3 || c.size == 2 || c.size == 5};
    EXPECT_FALSE(c.write(rec.data(), f, true, c.value));
    EXPECT_EQ(rec, Record(8));
  }
}

// Any non-zero input is stored as 1, so 7 reads back as 1 rather than 7.
TEST(FieldCodec, BooleanStoresOneForAnyNonZeroValue) {
  auto rec = Record(1);
  const TVxbFieldLayout f{0, 1, 6, false};
  ASSERT_TRUE(C::WriteBoolean(rec.data(), f, true, 7));
  EXPECT_EQ(rec[0], 1);
}

// These types have no null byte. A null is written as zeros over the whole field, and the byte
// just past the field must keep its marker.
TEST(FieldCodec, TypesWithoutNullByteWriteZerosForNull) {
  struct Case {
    const char* name;
    size_t size;
    bool (*writeNull)(uint8_t*, const TVxbFieldLayout&);
  };
  const Case cases[] = {
      {"Date", 4, [](uint8_t* r, const TVxbFieldLayout& f) { return C::WriteDate(r, f, false, 0); }},
      {"Link", 4, [](uint8_t* r, const TVxbFieldLayout& f) { return C::WriteLink(r, f, false, 0); }},
      {"Enum", 1, [](uint8_t* r, const TVxbFieldLayout& f) { return C::WriteEnum(r, f, false, 0); }},
      {"TimeStamp", 8, [](uint8_t* r, const TVxbFieldLayout& f) { return C::WriteTimeStamp(r, f, false, {}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto rec = Record(c.size + 1);
    ASSERT_TRUE(c.writeNull(rec.data(), TVxbFieldLayout{0, c.size, 6, false}));
    // Every value byte is checked, and the stream output names the failing index.
    for (size_t i = 0; i < c.size; ++i) EXPECT_EQ(rec[i], 0) << i;
    EXPECT_EQ(rec[c.size], 0xAA);
  }
  // Memo and blob references: nothing at all.
  auto rec = Record(4);
  // A null memo or blob reference writes nothing at all, so the record equals a fresh marker
  // record.
  ASSERT_TRUE(C::WriteBlockRef(rec.data(), TVxbFieldLayout{0, 4, 6, false}, false, 0));
  EXPECT_EQ(rec, Record(4));
}

// For these types an all-zero field reads as null, so their reads return false.
TEST(FieldCodec, ZeroMeansNullForDateEnumLinkTimeStampAndBlockRef) {
  const auto zeros = std::vector<uint8_t>(8, 0);
  int32_t i32;
  uint8_t u8;
  TVxbTimeStamp ts;
  EXPECT_FALSE(C::ReadDate(zeros.data(), {0, 4, 6, false}, i32));
  EXPECT_FALSE(C::ReadEnum(zeros.data(), {0, 1, 6, false}, u8));
  EXPECT_FALSE(C::ReadLink(zeros.data(), {0, 4, 6, false}, i32));
  EXPECT_FALSE(C::ReadTimeStamp(zeros.data(), {0, 8, 6, false}, ts));
  EXPECT_FALSE(C::ReadBlockRef(zeros.data(), {0, 4, 6, false}, i32));
  // A plain Integer or RecordId of 0 is a value.
  EXPECT_TRUE(C::ReadInteger(zeros.data(), {0, 4, 6, false}, i32));
}

// MaxLength 255 fits a 1-byte prefix, giving a field of 256 bytes, or 257 with a null byte.
// MaxLength 256 needs a 2-byte prefix, giving 258 or 259. StringMaxLength must invert
// StringFieldSize.
TEST(FieldCodec, StringPrefixIsOneByteUpToMaxLength255AndTwoAbove) {
  struct Case {
    int32_t maxLength;
    bool nullable;
    size_t fieldSize;
    size_t prefix;
  };
  for (const Case& c : {Case{255, false, 256, 1}, Case{255, true, 257, 1}, Case{256, false, 258, 2},
                        Case{256, true, 259, 2}}) {
    SCOPED_TRACE(testing::Message() << c.maxLength << (c.nullable ? " nullable" : ""));
    ASSERT_EQ(static_cast<size_t>(StringFieldSize(c.maxLength, c.nullable)), c.fieldSize);
    EXPECT_EQ(StringMaxLength(static_cast<int32_t>(c.fieldSize), c.nullable), c.maxLength);
    auto rec = Record(c.fieldSize);
    const TVxbFieldLayout f{0, c.fieldSize, 6, c.nullable};
    const std::string text(300, 'q');
    // A 300-character text is longer than either MaxLength, so it is cut to MaxLength characters
    // and the prefix holds exactly that count.
    ASSERT_TRUE(C::WriteString(rec.data(), f, true, text));
    const size_t ofs = c.nullable ? 1 : 0;
    // The prefix follows the null byte when nullable and is read little-endian when it has two
    // bytes.
    const size_t stored = c.prefix == 1 ? rec[ofs] : rec[ofs] | rec[ofs + 1] << 8;
    EXPECT_EQ(stored, static_cast<size_t>(c.maxLength));
    std::string back;
    ASSERT_TRUE(C::ReadString(rec.data(), f, back));
    EXPECT_EQ(back, std::string(c.maxLength, 'q'));
  }
}

// A level-5 field of 11 bytes with no null byte is a 1-byte prefix and 10 characters. Writing
// "abc" sets prefix 3 and zeroes bytes 4 to 10 instead of leaving the marker.
TEST(FieldCodec, StringWriteClearsBytesAfterTheText) {
  auto rec = Record(11);
  const TVxbFieldLayout f{0, 11, 5, false};  // MaxLength 10
  ASSERT_TRUE(C::WriteString(rec.data(), f, true, "abc"));
  EXPECT_EQ(rec[0], 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&rec[1]), 3), "abc");
  for (size_t i = 4; i < 11; ++i) EXPECT_EQ(rec[i], 0);
}

// The prefix of 200 is cut to the 5 bytes left after it, so all five 'z' characters come back.
TEST(FieldCodec, DamagedStringPrefixIsCutToTheField) {
  auto rec = Record(6, 'z');
  rec[0] = 200;  // claims 200 characters in a field of 6 bytes
  std::string s;
  ASSERT_TRUE(C::ReadString(rec.data(), {0, 6, 6, false}, s));
  EXPECT_EQ(s, "zzzzz");
  // A wide prefix of 0xFFFF in a 6-byte field leaves 4 bytes, which is two UTF-16 units, "ab".
  std::vector<uint8_t> wide = {0xFF, 0xFF, 'a', 0, 'b', 0};
  std::u16string w;
  ASSERT_TRUE(C::ReadWideString(wide.data(), {0, 6, 6, false}, w));
  EXPECT_EQ(w, u"ab");
}

TEST(FieldCodec, WideStringFieldHoldsLengthAndUtf16Units) {
  // 10 units take 2 + 2*10 = 22 bytes, and a null byte makes 23.
  EXPECT_EQ(WideStringFieldSize(10, false), 22);
  EXPECT_EQ(WideStringFieldSize(10, true), 23);
  EXPECT_EQ(WideStringMaxLength(23, true), 10);
  auto rec = Record(23);
  const TVxbFieldLayout f{0, 23, 5, true};
  ASSERT_TRUE(C::WriteWideString(rec.data(), f, true, u"\u0151x"));
  // The prefix 2 is little-endian (02 00), and U+0151 follows as 51 01.
  EXPECT_EQ(rec[0], 2);
  EXPECT_EQ(rec[1], 0);
  EXPECT_EQ(rec[2], 0x51);
  EXPECT_EQ(rec[3], 0x01);
  EXPECT_EQ(rec[22], 1);  // null byte last on level 5
  std::u16string back;
  ASSERT_TRUE(C::ReadWideString(rec.data(), f, back));
  EXPECT_EQ(back, u"\u0151x");
}

// A text longer than the field is cut to the field's room, on a character
// boundary: a surrogate pair that would lose its second half goes whole.
TEST(FieldCodec, AWideTextCutToItsFieldKeepsSurrogatePairsWhole) {
  // Room for 3 UTF-16 units, nullable: 1 + 2 + 6 = 9 bytes.
  const TVxbFieldLayout f{0, WideStringFieldSize(3, true), 6, true};
  const struct {
    std::u16string Text;
    std::u16string Stored;
  } cases[] = {
      {u"abcd", u"abc"},
      {u"ab\U0001F600", u"ab"},
      {u"a\U0001F600b", u"a\U0001F600"},
      {u"\U0001F600\U0001F600", u"\U0001F600"},
  };
  // "ab" plus a pair would need 4 units, so the pair is dropped. In "a", pair, "b" the pair fits
  // in units 2 and 3, and "b" is the one cut.
  for (const auto& c : cases) {
    auto rec = Record(static_cast<size_t>(f.Size));
    ASSERT_TRUE(C::WriteWideString(rec.data(), f, true, c.Text));
    std::u16string back;
    ASSERT_TRUE(C::ReadWideString(rec.data(), f, back));
    EXPECT_EQ(back, c.Stored) << back.size();
  }
}

// On level 1 a Float takes 6 value bytes and its null byte comes after them, 7 bytes in all.
TEST(FieldCodec, Level1FloatIsASixByteReal) {
  auto rec = Record(7);
  const TVxbFieldLayout f{0, 7, 1, true};
  ASSERT_TRUE(C::WriteFloat(rec.data(), f, true, 1.0));
  // 1.0: exponent 129, mantissa 0, sign clear; null byte after the value.
  const std::vector<uint8_t> expected = {129, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(rec, expected);
  double d;
  ASSERT_TRUE(C::ReadFloat(rec.data(), f, d));
  EXPECT_EQ(d, 1.0);
  ASSERT_TRUE(C::WriteFloat(rec.data(), f, true, -2.5));
  ASSERT_TRUE(C::ReadFloat(rec.data(), f, d));
  EXPECT_EQ(d, -2.5);

  // On level 6 the 9-byte nullable Float has its null byte first, then an 8-byte IEEE double. The
  // top byte of 1.0 is 0x3F, at record byte 8.
  auto rec6 = Record(9);
  ASSERT_TRUE(C::WriteFloat(rec6.data(), {0, 9, 6, true}, true, 1.0));
  EXPECT_EQ(rec6[0], 1);
  EXPECT_EQ(rec6[8], 0x3F);
}

TEST(FieldCodec, DateIsPackedYearMonthDay) {
  auto rec = Record(4);
  ASSERT_TRUE(C::WriteDate(rec.data(), {0, 4, 6, false}, true, PackDate(2013, 12, 31)));
  // The date is packed as year*512 + month*32 + day. 2013-12-31 gives 1030656 + 384 + 31 =
  // 1031071, stored little-endian.
  const int32_t packed = rec[0] | rec[1] << 8 | rec[2] << 16 | rec[3] << 24;
  EXPECT_EQ(packed, 2013 * 512 + 12 * 32 + 31);
  EXPECT_EQ(PackDate(1, 1, 1), kMinDate);
  EXPECT_EQ(PackDate(9999, 12, 31), kMaxDate);
}

TEST(FieldCodec, TimeFormFollowsTheFieldSize) {
  const int64_t ticks = 13 * kTicksPerHour + 45 * kTicksPerMinute + 30 * kTicksPerSecond + 250 * kTicksPerMillisecond;
  struct Case {
    size_t size;
    int64_t readBack;
  };
  // 2 value bytes: whole minutes; 4: milliseconds; 8: ticks.
  for (const Case& c : {Case{3, 13 * kTicksPerHour + 45 * kTicksPerMinute}, Case{5, ticks}, Case{9, ticks + 7}}) {
    SCOPED_TRACE(c.size);
    auto rec = Record(c.size);
    const TVxbFieldLayout f{0, c.size, 6, true};
    ASSERT_TRUE(C::WriteTime(rec.data(), f, true, c.size == 9 ? ticks + 7 : ticks));
    int64_t back;
    ASSERT_TRUE(C::ReadTime(rec.data(), f, back));
    EXPECT_EQ(back, c.readBack);
  }
  auto rec = Record(3);
  // The null byte is first on level 6, so 90 minutes is stored as 90 in record bytes 1 and 2.
  C::WriteTime(rec.data(), {0, 3, 6, true}, true, 90 * kTicksPerMinute);
  EXPECT_EQ(rec[1] | rec[2] << 8, 90);
  // A negative time of day is refused.
  EXPECT_FALSE(C::WriteTime(rec.data(), {0, 3, 6, true}, true, -1));
}

TEST(FieldCodec, TimeStampIsDateThenMillisecondsAndBothZeroIsNull) {
  auto rec = Record(8);
  const TVxbFieldLayout f{0, 8, 6, false};
  // The date takes bytes 0 to 3 and the milliseconds bytes 4 to 7. 1234 is 0x04D2, so byte 4 is
  // 0xD2.
  ASSERT_TRUE(C::WriteTimeStamp(rec.data(), f, true, {PackDate(2000, 2, 29), 1234}));
  TVxbTimeStamp ts;
  ASSERT_TRUE(C::ReadTimeStamp(rec.data(), f, ts));
  EXPECT_EQ(ts, (TVxbTimeStamp{PackDate(2000, 2, 29), 1234}));
  EXPECT_EQ(rec[4], 0xD2);
  // A null timestamp writes 8 zeros, and both halves being zero is what reads back as null.
  ASSERT_TRUE(C::WriteTimeStamp(rec.data(), f, false, {}));
  EXPECT_EQ(rec, std::vector<uint8_t>(8, 0));
  EXPECT_FALSE(C::ReadTimeStamp(rec.data(), f, ts));
}

TEST(FieldCodec, GuidUsesTheUsualMemoryLayout) {
  TGuid g;
  g.Data1 = 0x11223344;
  g.Data2 = 0x5566;
  g.Data3 = 0x7788;
  for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<uint8_t>(0x90 + i);
  auto rec = Record(17);
  const TVxbFieldLayout f{0, 17, 6, true};
  ASSERT_TRUE(C::WriteGuid(rec.data(), f, true, g));
  // The null byte is first on level 6. Data1 follows little-endian at bytes 1 to 4, starting with
  // 0x44, then Data2 at 5 to 6, Data3 at 7 to 8, and Data4 in order from byte 9.
  EXPECT_EQ(rec[0], 1);
  EXPECT_EQ(rec[1], 0x44);
  EXPECT_EQ(rec[5], 0x66);
  EXPECT_EQ(rec[9], 0x90);
  TGuid back;
  ASSERT_TRUE(C::ReadGuid(rec.data(), f, back));
  EXPECT_EQ(back, g);
}

// A 3-byte field cannot hold a 4-byte Integer. The read reports null, the write returns false, and
// no byte changes.
TEST(FieldCodec, FieldTooSmallForItsEncodingReadsNullAndRefusesWrites) {
  auto rec = Record(4);
  int32_t v;
  EXPECT_FALSE(C::ReadInteger(rec.data(), {0, 3, 6, false}, v));
  EXPECT_FALSE(C::WriteInteger(rec.data(), {0, 3, 6, false}, true, 1));
  EXPECT_EQ(rec, Record(4));
}

TEST(FieldCodec, Level1CharsAndStringsAreStoredInTheOemSet) {
  auto rec = Record(6);
  const TVxbFieldLayout f{0, 6, 1, false};
  ASSERT_TRUE(C::WriteString(rec.data(), f, true, "\xFC\xE9"));  // "üé" in code page 1252
  // Byte 0 is the prefix, so the translated characters start at byte 1. Reading translates them
  // back to the original bytes.
  EXPECT_EQ(rec[1], 0x81);  // "ü" in code page 850
  EXPECT_EQ(rec[2], 0x82);  // "é"
  std::string back;
  ASSERT_TRUE(C::ReadString(rec.data(), f, back));
  EXPECT_EQ(back, "\xFC\xE9");

  auto level6 = Record(6);
  // Level 6 stores the byte as given, with no translation.
  ASSERT_TRUE(C::WriteString(level6.data(), {0, 6, 6, false}, true, "\xFC"));
  EXPECT_EQ(level6[1], 0xFC);
}

// OemToAnsi must undo AnsiToOem for each of the 256 bytes, and seen[] catches two bytes mapped to
// one. Together these make the table a one-to-one mapping.
TEST(FieldCodec, OemTranslationIsAPermutationSoEveryByteRoundTrips) {
  bool seen[256] = {};
  for (int b = 0; b < 256; ++b) {
    const uint8_t oem = AnsiToOem(static_cast<uint8_t>(b));
    EXPECT_EQ(OemToAnsi(oem), b);
    EXPECT_FALSE(seen[oem]) << b;
    seen[oem] = true;
  }
  // Bytes below 128 map to themselves.
  for (int b = 0; b < 128; ++b) EXPECT_EQ(AnsiToOem(static_cast<uint8_t>(b)), b);
}

}  // namespace
}  // namespace vexilo::types
