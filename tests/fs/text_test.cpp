/*
 * Checks the text helpers the file system uses: UTF-8/UTF-16 conversion, printf-style message
 * formatting and name comparison. Conversion turns malformed bytes into replacement characters,
 * and its buffer form also reports whether every byte was valid. Formatting fills placeholders
 * from typed arguments; on any mismatch FormatMessage throws and TryFormatMessage returns no
 * value. Names compare under three case rules, ASCII, Latin-1 and a wider Latin rule, with prefix,
 * suffix and substring forms.
 */
#include <gtest/gtest.h>

#include "fs/format.h"
#include "fs/text.h"

namespace vexilo::fs {
namespace {

TEST(TextConversion, RoundTripsHungarianAndAstralCharacters) {
  // The last character lies outside the basic plane, so the round trip also covers a four-byte
  // sequence and a UTF-16 surrogate pair.
  const std::string utf8 = "árvíztűrő tükörfúrógép ŐŰ 𝄞";
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(utf8)), utf8);
  EXPECT_EQ(Utf8ToUtf16("ő"), std::u16string(u"\u0151"));
}

TEST(TextConversion, MalformedInputBecomesReplacementCharacters) {
  EXPECT_EQ(Utf8ToUtf16("a\xC3"), u"a\uFFFD");          // cut sequence
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong
  EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // surrogate
  // A lone high surrogate converts to the three-byte UTF-8 form of the replacement character.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

// The conversion into a kept buffer tells whether every byte was part of a
// character; runs of ASCII bytes of any length, around other characters,
// come through whole.
TEST(TextConversion, ConvertingIntoABufferTellsWhetherEveryByteWasValid) {
  // The cases cover ASCII runs shorter and longer than 16 bytes and runs around two-byte letters.
  // A genuine replacement character in the input is still valid; only stray bytes make the result
  // false.
  const struct {
    std::string Utf8;
    std::u16string Utf16;
    bool Valid;
  } cases[] = {
      {"", u"", true},
      {"abcdefgh", u"abcdefgh", true},
      {"abcdefghijklmnopq", u"abcdefghijklmnopq", true},
      {"abcdefgő12345678ű", u"abcdefg\u0151" u"12345678\u0171", true},
      {"\xEF\xBF\xBD stands for itself", u"\uFFFD stands for itself", true},
      {"0123456789\xC3", u"0123456789\uFFFD", false},
      {"\xFF" "abcdefgh", u"\uFFFDabcdefgh", false},
      {"abcdefgh\xED\xA0\x80", u"abcdefgh\uFFFD\uFFFD\uFFFD", false},
  };
  // The buffer starts with unrelated text, to show each conversion replaces its contents instead
  // of appending to them.
  std::u16string out = u"left over from before";
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.Utf8, out), c.Valid) << c.Utf8;
    EXPECT_EQ(out, c.Utf16) << c.Utf8;
  }
}

struct FormatCase {
  const char* pattern;
  std::vector<FormatArg> args;
  const char* expected;
};

TEST(MessageFormat, FillsPlaceholdersInOrder) {
  // Widths, left alignment, zero padding and "%%" follow printf: "%.2d" turns 3 into "03", and
  // "%x" turns 255 into upper-case "FF".
  const std::vector<FormatCase> cases = {
      {"Cannot open file \"%s\"", {"Eng_hun.vxbt"}, "Cannot open file \"Eng_hun.vxbt\""},
      {"Value %s of type %s exceeds the allowed range from %s to %s",
       {"70000", "SmallInt", "-32768", "32767"},
       "Value 70000 of type SmallInt exceeds the allowed range from -32768 to 32767"},
      {"VxbLog%d_%.2d.txt", {1, 3}, "VxbLog1_03.txt"},
      {"%5d|%-5s|%%", {42, "ab"}, "   42|ab   |%"},
      {"%x %u", {255, 7}, "FF 7"},
      {"%.3f", {2.5}, "2.500"},
      {"Ungültige %s", {"ő"}, "Ungültige ő"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf16ToUtf8(FormatMessage(Utf8ToUtf16(c.pattern), c.args)), c.expected) << c.pattern;
  }
}

TEST(MessageFormat, MismatchedArgumentsAreReportedNotGuessed) {
  const std::vector<FormatCase> cases = {
      {"%s and %s", {"one"}, nullptr},   // too few
      {"%d", {"text"}, nullptr},          // text for a number
      {"%s", {5}, nullptr},               // number for a text
      {"trailing %", {}, nullptr},        // cut placeholder
      {"%q", {1}, nullptr},               // unknown type
  };
  for (const auto& c : cases) {
    // Every mismatch must make FormatMessage throw EFormatError and TryFormatMessage return
    // nothing.
    EXPECT_THROW(FormatMessage(Utf8ToUtf16(c.pattern), c.args), EFormatError) << c.pattern;
    EXPECT_FALSE(TryFormatMessage(Utf8ToUtf16(c.pattern), c.args).has_value());
  }
}

// Each folding rule against the letters that tell the rules apart.
TEST(NameComparison, EachRuleFoldsItsOwnLetters) {
  struct TCase {
    std::u16string a, b;
    bool ascii, latin1, latin;
  };
  // Each row gives the expected answer under the ASCII, Latin-1 and Latin rules, in that order.
  // LowerLatinCase must agree with the Latin comparison.
  const TCase cases[] = {
      {u"Eng_Hun.VXBT", u"eng_hun.vxbt", true, true, true},
      {u"\u00c1RV\u00cdZ", u"\u00e1rv\u00edz", false, true, true},    // ÁRVÍZ / árvíz
      {u"\u00d7", u"\u00f7", false, false, false},                    // × and ÷ are no letters
      {u"\u0150R\u00dcL", u"\u0151r\u00fcl", false, false, true},     // ŐRÜL / őrül
      {u"\u0141\u0179", u"\u0142\u017a", false, false, true},         // shifted pairs Ł Ź
      {u"\u0178", u"\u00ff", false, false, true},                     // Ÿ / ÿ
      {u"abc", u"abd", false, false, false},
      {u"abc", u"abcd", false, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(u8(c.a) + " / " + u8(c.b));
    EXPECT_EQ(EqualsIgnoringAsciiCase(c.a, c.b), c.ascii);
    EXPECT_EQ(EqualsIgnoringLatin1Case(c.a, c.b), c.latin1);
    EXPECT_EQ(EqualsIgnoringLatinCase(c.a, c.b), c.latin);
    EXPECT_EQ(LowerLatinCase(c.a) == LowerLatinCase(c.b), c.latin);
  }
}

TEST(NameComparison, PartsOfNamesIgnoringAsciiCase) {
  EXPECT_TRUE(EndsWithIgnoringAsciiCase(u"dir/Eng_hun.VxbT", u".vxbt"));
  EXPECT_FALSE(EndsWithIgnoringAsciiCase(u"t", u".vxbt"));
  EXPECT_TRUE(ContainsIgnoringAsciiCase(u"Eng!REL_1", u"!rel_"));
  EXPECT_FALSE(ContainsIgnoringAsciiCase(u"Eng!RE", u"!rel_"));
  EXPECT_TRUE(StartsWithIgnoringLatin1Case(u"SYS_Id", u"sys_"));
  EXPECT_FALSE(StartsWithIgnoringLatin1Case(u"sy", u"sys"));
  // The string_view form compares bytes, so the UTF-8 encodings of upper- and lower-case Á differ
  // under ASCII folding.
  EXPECT_TRUE(EqualsIgnoringAsciiCase(std::string_view("WideString"), std::string_view("widestring")));
  EXPECT_FALSE(EqualsIgnoringAsciiCase(std::string_view("\xc3\x81"), std::string_view("\xc3\xa1")));
}

}  // namespace
}  // namespace vexilo::fs
