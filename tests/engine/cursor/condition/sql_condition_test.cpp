// Search conditions prepared against an accessor on a small table of words
// (wide strings, an integer, a float, a date and a description, with nulls)
// and evaluated on each record: a table of conditions and the records each
// selects, covering three-valued logic, LIKE, BETWEEN, IN, HAS, the jokers
// option, literal conversion, arithmetic and the functions; then the
// numbered errors of preparation and of evaluation, and the weekday names of
// the user's locale.
#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/cursor/accessor.h"
#include "engine/cursor/condition/condition_text.h"
#include "engine/cursor/condition/sql_condition.h"
#include "engine/errors/engine_exception.h"
#include "engine/errors/error_codes.h"
#include "engine/types/column_type.h"
#include "tests/engine/cursor/condition/words_fixture.h"

namespace vexilo::cursor::testing {
namespace {

using SqlCondition = WordsFixture;

struct TSelection {
  std::u16string Text;
  std::set<int32_t> Records;
  uint8_t Options = 0;
};

TEST_F(SqlCondition, ConditionsSelectTheirRecords) {
  const std::vector<TSelection> selections = {
      {u"", {1, 2, 3, 4, 5, 6}},
      // Strings under the table's collation: case does not count.
      {u"ENG = 'apple'", {1, 2}},
      {u"ENG = 'APPLE' And HUN <> 'alma'", {}},  // record 2's HUN is null
      {u"ENG = 'apple' And HUN IS NULL", {2}},
      {u"ENG > 'b'", {3}},
      {u"ENG = 'It''s'", {}},
      {u"LEIR = 'It''s sweet'", {3}},
      // Nulls: unknown is neither true nor false.
      {u"ENG <> 'pear'", {1, 2, 5, 6}},
      {u"NOT (ENG = 'pear')", {1, 2, 5, 6}},
      {u"ENG IS NULL", {4}},
      {u"ENG IS NOT NULL AND N IS NULL", {2}},
      {u"NOT ENG IS NULL", {1, 2, 3, 5, 6}},
      {u"N > 0 OR HUN = 'szilva'", {1, 3, 4, 5}},
      {u"N > 0 OR ENG = 'x'", {1, 3, 5}},
      {u"NOT (N > 0 OR ENG = 'x')", {6}},  // record 4: N false, ENG unknown
      {u"ENG = HUN OR (ENG IS NULL AND HUN IS NULL)", {}},
      {u"HUN = HUN OR (HUN IS NULL AND HUN IS NULL)", {1, 2, 3, 4, 5, 6}},
      // LIKE, with an escape; a null does not match.
      {u"ENG LIKE 'ap%'", {1, 2, 5, 6}},
      {u"ENG LIKE 'ap_le'", {1, 2}},
      // LIKE on a null is false, not unknown, so NOT LIKE selects it.
      {u"ENG NOT LIKE 'ap%'", {3, 4}},
      {u"LEIR LIKE '100!%%' ESCAPE '!'", {4}},
      {u"LEIR LIKE 'a!_c' ESCAPE '!'", {6}},
      {u"LEIR LIKE 'a_c'", {6}},
      // The trailing-* rule only with the jokers option.
      {u"ENG = 'app*'", {6}},
      {u"ENG = 'app*'", {1, 2, 6}, tpoUseJokers},
      {u"ENG = 'ap*'", {1, 2, 5, 6}, tpoUseJokers},
      // BETWEEN, reversed bounds, NOT BETWEEN.
      {u"N BETWEEN 3 AND 7", {1, 5}},
      {u"N BETWEEN 7 AND 3", {}},
      {u"N NOT BETWEEN 0 AND 5", {3, 4, 5}},
      {u"ENG BETWEEN 'apple' AND 'apricot'", {1, 2, 5}},
      // IN with a null element: no match is unknown.
      {u"N IN (3, 10)", {1, 3}},
      {u"N IN (3, NULL)", {1}},
      {u"NOT N IN (3, NULL)", {}},
      {u"NOT N IN (3, 10)", {4, 5, 6}},
      // HAS: exact and case-sensitive.
      {u"LEIR HAS 'fruit'", {1}},
      {u"LEIR HAS 'Fruit'", {}},
      // Literals converted to the column's type from their text.
      {u"N = '10'", {3}},
      {u"D = '30.03.2014'", {1}},
      {u"D = 30.03.2014", {1}},
      {u"D < 01.01.2014", {3, 4}},
      {u"D >= DATE '2014-01-01'", {1, 5, 6}},
      {u"F = 1.5", {1}},
      {u"F > 1", {1, 2, 5}},
      // Arithmetic; a null operand makes the comparison unknown.
      {u"N + 1 = 4", {1}},
      {u"N * 2 - 1 = 19", {3}},
      {u"20 - N - 5 = 5", {3}},
      {u"-N = 2", {4}},
      {u"(N + 1) * 2 = 8", {1}},
      {u"N + F > 4", {1, 5}},
      // Functions; a null argument gives null.
      {u"UPPER(HUN) HAS 'ALMA'", {1}},
      {u"LOWER(ENG) HAS 'apple'", {1, 2}},
      {u"CHAR_LENGTH(ENG) = 5 AND LEN(HUN) > 3", {1}},
      {u"LENGTH(HUN) > 5", {4, 5, 6}},
      {u"ABS(N) = 2 OR -ABS(N) = -10", {3, 4}},
      {u"SQRT(N) IS NULL", {2, 4}},
      {u"INT(F * 2) = 3", {1}},
      {u"ROUND(F, 1) = 0.2", {4}},
      {u"ROUND(N, F) > 2", {1, 5}},  // a floating-point count of places is rounded
      {u"FLOOR(F) = 2 OR CEILING(F) = 1", {2, 4}},
      {u"EXTRACT(YEAR FROM D) = 2014", {1, 5, 6}},
      {u"Year(D) = 2014 AND Month(D) = 6 AND Day(D) = 15", {5}},
      {u"EXTRACT(WEEKDAY FROM D) = 7", {1, 5}},
      {u"WeekDayNo(D) = 5", {4}},
      {u"Week(D) = 1", {6}},
      {u"EXTRACT(WEEK FROM D) = 52", {3, 4}},
      {u"SUBSTRING(ENG FROM 2 FOR 3) = 'ppl'", {1, 2}},
      {u"SUBSTRING(ENG FROM 4) = 'icot'", {5}},
      {u"LeftStr(HUN, 2) = 'al' OR RightStr(HUN, 3) = 'lag'", {1, 6}},
      {u"Pos('a', HUN) = 2", {5}},
      {u"Scan('l', HUN) = 2", {6}},
      {u"EXCHANGE(ENG, 'p', 'b') = 'abble'", {1, 2}},
      {u"NTIMES(HUN, 2) = 'almaalma'", {1}},
      {u"FILLSTR(HUN, '.', 6) = 'alma..'", {1}},
      {u"TRIM(BOTH '*' FROM ENG) = 'app'", {6}},
      {u"TRIM(LEADING 'a' FROM HUN) = 'lma'", {1}},
      {u"Ascii(HUN) = 107", {3, 5}},
      {u"HexStr(N, 2) = '0A'", {3}},
      {u"CHR(65) = 'A'", {1, 2, 3, 4, 5, 6}},
      {u"CURRENT_DATE > D", {1, 3, 4, 5, 6}},
      // CAST converts as the engine converts explicitly: a float rounded, an
      // integer narrowed, a text cut to the length, a date to its text.
      {u"CAST(N AS VARCHAR(5)) = '10'", {3}},
      {u"CAST(F AS INTEGER) = 2", {1, 2}},
      {u"CAST(N AS BYTE) = 254", {4}},
      {u"CAST(ENG AS CHAR) = 'a'", {1, 2, 5, 6}},
      {u"CAST(D AS VARCHAR(10)) = '30.03.2014'", {1}},
      {u"CAST('15.06.2014' AS DATE) = D", {5}},
      {u"CAST(N AS DOUBLE) / 4 = 0.75", {1}},
      {u"CAST(NULL AS INTEGER) IS NULL", {1, 2, 3, 4, 5, 6}},
      // STR: the engine's text, or width, places, fill and separators.
      {u"STR(N) = '10' OR STR(F) = '0.25'", {3, 4}},
      {u"STR(F, 6, 2, '*') = '**1.50'", {1}},
      {u"STR(N, 4, 0, '0') = '-002'", {4}},
      {u"STR(N * 1000, 0, 1, ' ', ',', '.') = '10.000,0'", {3}},
      {u"STR(N, 2, NULL) IS NULL", {1, 2, 3, 4, 5, 6}},
      // DIGITSTR keeps the digits; REALVAL reads the leading number or none.
      {u"DIGITSTR(LEIR) = '100' OR DIGITSTR(F) = '15'", {1, 4}},
      {u"DIGITSTR(N) = '2'", {4}},
      {u"REALVAL(LEIR) = 100", {4}},
      {u"REALVAL(HUN) IS NULL", {1, 2, 3, 4, 5, 6}},
      {u"REALVAL(' -1.5e1x') = -15 AND REALVAL(N) = 7", {5}},
      // CURRENTRECORDID: the number of the record evaluated.
      {u"CURRENTRECORDID(Words) = 3", {3}},
      {u"N = CURRENTRECORDID([words.dat]) + 2", {1, 5}},
      // Dates and times built from parts and written as the engine writes them.
      {u"MakeDate(2014, 6, 15) = D", {5}},
      {u"MakeDate(Year(D), 1, 1) = D", {3, 6}},
      {u"MakeTime(ABS(N), 30) > TIME '05:00'", {3, 5}},
      {u"MakeDateTime(2014, 3, 30, 23, 59, 59, 999) > D", {1, 3, 4, 6}},
      {u"CombineDateTime(D, TIME '12:30') = 30.03.2014_12:30", {1}},
      {u"CombineDateTime(D, NULL) IS NULL", {1, 2, 3, 4, 5, 6}},
      {u"DateStr(D) = '31.12.1999'", {4}},
      {u"DateStr(D) IS NULL AND DayOfWeek(D) IS NULL", {2}},
      {u"TimeStr(MakeTime(8, 5, 9, 7)) = '08:05:09.007' AND TimeStr(TIME '08:05:09', 2) = '08:05'", {1, 2, 3, 4, 5, 6}},
      {u"DateTimeStr(D) = '01.01.2000_00:00:00.000'", {3}},
      {u"DateTimeStr(CombineDateTime(D, TIME '12:30'), 2) = '30.03.2014_12:30'", {1}},
      // NewGuid: a new version-4 GUID on every evaluation.
      {u"NewGuid <> NewGuid", {1, 2, 3, 4, 5, 6}},
      {u"CAST(NewGuid AS VARCHAR(38)) LIKE '{________-____-4___-____-____________}'", {1, 2, 3, 4, 5, 6}},
      {u"SUBSTRING(CAST(NewGuid AS VARCHAR(38)) FROM 21 FOR 1) IN ('8', '9', 'A', 'B')", {1, 2, 3, 4, 5, 6}},
      // Simplified parentheses.
      {u"((ENG = 'pear'))", {3}},
      {u"NOT (NOT (ENG = 'pear'))", {3}},
      {u"(ENG = 'pear' OR ENG = 'apricot') AND N > 7", {3}},
  };
  for (const TSelection& selection : selections) {
    SCOPED_TRACE(fs::u8(selection.Text));
    EXPECT_EQ(Selected(selection.Text, selection.Options), selection.Records);
  }
}

TEST_F(SqlCondition, TheNullEqualShapeBecomesOneTest) {
  TVxbSqlCondition condition(u"ENG = HUN OR (HUN IS NULL AND ENG IS NULL)");
  condition.Prepare({Accessor.get()}, 0);
  EXPECT_EQ(fs::u8(ConditionText(*condition.Tree())), "[ENG] == [HUN]");
  TVxbSqlCondition nested(u"(((ENG = 'x')))");
  nested.Prepare({Accessor.get()}, 0);
  EXPECT_EQ(fs::u8(ConditionText(*nested.Tree())), "[ENG] = 'x'");
}

struct TRefusal {
  std::u16string Text;
  int16_t Code;
  std::string Message;
};

TEST_F(SqlCondition, WrongConditionsAreRefusedWithTheirError) {
  const std::vector<TRefusal> refusals = {
      {u"ENG = 'abc", errors::vxbErrSyntax, "\"'\" expected but \"<end of statement>\" found"},
      {u"NOPE = 1", errors::vxbErrUnknownIdentifier, "Unknown identifier \"NOPE\""},
      {u"Words.NOPE = 1", errors::vxbErrUnknownIdentifier, "Unknown identifier \"Words.NOPE\""},
      {u"ENG > 5", errors::vxbErrTypeMismatch, "Type mismatch"},
      {u"N LIKE 'a%'", errors::vxbErrTypeMismatch, "Type mismatch"},
      {u"N = 'ten'", errors::vxbErrNotANumber, "\"ten\" is not a valid number"},
      {u"D = 'soon'", errors::vxbErrInvalidDate, "\"soon\" is not a valid date"},
      {u"ENG + N = 1", errors::vxbErrTypeMismatch, "Type mismatch"},
      {u"N = :Limit", errors::vxbErrNoValue, "The expression does not evaluate to a value"},
      {u"ABS(ENG) = 1", errors::vxbErrTypeMismatch, "Type mismatch"},
      {u"Year(N) = 1", errors::vxbErrTypeMismatch, "Type mismatch"},
      {u"SUM(N) > 1", errors::vxbErrNotSupported, "This feature is not supported: the aggregate function SUM"},
      {u"COUNT(*) > 1", errors::vxbErrNotSupported, "the aggregate function COUNT"},
      {u"CAST(D AS INTEGER) = 1", errors::vxbErrTypeMismatch, "Type mismatch: Date->Integer"},
      {u"CAST(N AS ENUM) = 1", errors::vxbErrUnknownType, "\"ENUM\" is not known"},
      {u"CAST(ENG AS VARCHAR(40000)) = 'x'", errors::vxbErrStringLength, "length of 40000"},
      {u"CAST(F AS DECIMAL(10, 16)) = 1", errors::vxbErrInvalidParameter, "DECIMAL(10,16)"},
      {u"CURRENTRECORDID(Other) = 1", errors::vxbErrUnknownIdentifier, "Unknown identifier \"Other\""},
      {u"STR(ENG) = 'x'", errors::vxbErrTypeMismatch, "Type mismatch"},
      {u"MakeDate('2014', 1, 1) = D", errors::vxbErrTypeMismatch, "Type mismatch"},
      {u"DayOfWeek(N) = 'x'", errors::vxbErrTypeMismatch, "Type mismatch"},
      {u"TimeStr(D) = 'x'", errors::vxbErrTypeMismatch, "Type mismatch"},
      // Nothing may follow the condition.
      {u"ENG = 'apple' HUN = 'alma'", errors::vxbErrSyntax, "\"<end of statement>\" expected but \"HUN\" found"},
      {u"ENG = 'apple' 'und'", errors::vxbErrSyntax, "\"<end of statement>\" expected"},
      {u"ENG = 'apple' )", errors::vxbErrSyntax, "\"<end of statement>\" expected"},
  };
  for (const TRefusal& refusal : refusals) {
    SCOPED_TRACE(fs::u8(refusal.Text));
    TVxbSqlCondition condition(refusal.Text);
    try {
      condition.Prepare({Accessor.get()}, 0);
      ADD_FAILURE() << "prepared";
    } catch (const errors::EVxbEngine& e) {
      EXPECT_EQ(e.Code(), refusal.Code) << e.what();
      EXPECT_NE(std::string(e.what()).find(refusal.Message), std::string::npos) << e.what();
    }
    EXPECT_FALSE(condition.IsPrepared());
  }
}

TEST_F(SqlCondition, ValuesThatCannotBeComputedStopTheEvaluationWithTheirError) {
  const std::vector<TRefusal> refusals = {
      {u"MakeDate(2014, 2, 30) = D", errors::vxbErrInvalidDate, "\"2014-2-30\" is not a valid date"},
      {u"MakeDate(0, 1, 1) = D", errors::vxbErrInvalidDate, "\"0-1-1\" is not a valid date"},
      {u"MakeTime(24, 0) > TIME '00:00'", errors::vxbErrInvalidTime, "\"24:0:0.0\" is not a valid time"},
      {u"MakeTime(12, 0, 0, 1000) > TIME '00:00'", errors::vxbErrInvalidTime, "\"12:0:0.1000\""},
      {u"MakeDateTime(2014, 1, 1, 0, 60) > D", errors::vxbErrInvalidTimeStamp,
       "\"2014-1-1 0:60:0.0\" is not a valid timestamp"},
      {u"CAST(ENG AS INTEGER) = 1", errors::vxbErrNotANumber, "\"apple\" is not a valid number"},
      {u"CAST(ENG AS DOUBLE) = 1", errors::vxbErrNotANumber, "\"apple\" is not a valid number"},
      {u"CAST(HUN AS DATE) = D", errors::vxbErrInvalidDate, "\"alma\" is not a valid date"},
      {u"CAST(HUN AS GUID) IS NULL", errors::vxbErrNotANumber, "\"alma\" is not a valid number"},
      {u"CAST(F * 1e30 AS INTEGER) = 1", errors::vxbErrValueRange, "exceeds the allowed range"},
      {u"STR(N, 2000) = 'x'", errors::vxbErrInvalidParameter, "\"STR\" has an invalid value"},
      {u"STR(F, 0, -1) = 'x'", errors::vxbErrInvalidParameter, "\"STR\" has an invalid value"},
      {u"TimeStr(TIME '10:00', 5) = 'x'", errors::vxbErrInvalidParameter, "\"TIMESTR\" has an invalid value"},
  };
  Accessor->SetCurrentRecordNo(1);
  for (const TRefusal& refusal : refusals) {
    SCOPED_TRACE(fs::u8(refusal.Text));
    TVxbSqlCondition condition(refusal.Text);
    condition.Prepare({Accessor.get()}, 0);
    try {
      condition.Evaluate();
      ADD_FAILURE() << "evaluated";
    } catch (const errors::EVxbEngine& e) {
      EXPECT_EQ(e.Code(), refusal.Code) << e.what();
      EXPECT_NE(std::string(e.what()).find(refusal.Message), std::string::npos) << e.what();
    }
  }
}

// Makes `locale` ICU's default, the user's locale of this build, for its
// life.
class TDefaultLocale {
 public:
  explicit TDefaultLocale(const char* locale) : FSaved(uloc_getDefault()) {
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault(locale, &status);
  }
  ~TDefaultLocale() {
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault(FSaved.c_str(), &status);
  }
  TDefaultLocale(const TDefaultLocale&) = delete;
  TDefaultLocale& operator=(const TDefaultLocale&) = delete;

 private:
  std::string FSaved;
};

TEST_F(SqlCondition, WeekdayNamesAreTheUsersLocales) {
  struct TNamed {
    const char* Locale;
    std::u16string Text;
    std::set<int32_t> Records;
  };
  // 30.03.2014 and 15.06.2014 are Sundays, 01.01.2000 a Saturday,
  // 31.12.1999 a Friday, 01.01.2014 a Wednesday.
  const std::vector<TNamed> cases = {
      {"en_US", u"EXTRACT(WEEKDAYNAME FROM D) = 'Sunday'", {1, 5}},
      {"en_US", u"DayOfWeek(D) = 'Saturday' OR DayOfWeek(D) = 'Wednesday'", {3, 6}},
      {"en_US", u"DayOfWeek(D) = 'Friday'", {4}},
      {"hu_HU", u"DayOfWeek(D) = 'vasárnap'", {1, 5}},
      {"hu_HU", u"EXTRACT(WEEKDAYNAME FROM D) = 'péntek' OR DayOfWeek(D) = 'szerda'", {4, 6}},
      {"de_DE", u"DayOfWeek(D) = 'Samstag'", {3}},
  };
  for (const TNamed& named : cases) {
    SCOPED_TRACE(std::string(named.Locale) + " " + fs::u8(named.Text));
    const TDefaultLocale locale(named.Locale);
    EXPECT_EQ(Selected(named.Text), named.Records);
  }
}

TEST_F(SqlCondition, AQualifiedColumnNamesItsTable) {
  EXPECT_EQ(Selected(u"Words.ENG = 'pear'"), (std::set<int32_t>{3}));
  EXPECT_EQ(Selected(u"words.eng = 'pear'"), (std::set<int32_t>{3}));
}

}  // namespace
}  // namespace vexilo::cursor::testing
