// The rules a column must pass when a table is defined, with the error each
// broken rule gives, and what an accepted column becomes: its size, null
// byte, options and position in the record frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/storage/columns/column_def.h"
#include "engine/types/column_type.h"
#include "engine/types/date_time_type.h"
#include "fs/format.h"
#include "tests/engine/storage/column_spec.h"
#include "tests/engine/storage/table_file_fixture.h"

namespace vexilo::storage::testing {
namespace {

using namespace types;

// Takes the spec by value, lets `change` edit that copy and returns it, so a case can state a
// variation of a Spec result inline without a named variable.
template <typename Change>
TVxbColumnSpec With(TVxbColumnSpec spec, Change change) {
  change(spec);
  return spec;
}

// One AddColumn call checked against one expected outcome; `level` is the table level the rules
// are applied at, from 1 to 6 in the cases.
struct RuleCase {
  const char* what;
  int16_t level;
  std::vector<TVxbColumnSpec> before;  // accepted first
  TVxbColumnSpec spec;
  int16_t error;                   // 0: accepted
  // A null pointer skips the message check. Otherwise only the given text has to appear somewhere
  // in LastErrorMsg, so one distinguishing word is enough.
  const char16_t* message = nullptr;  // part of the recorded message
};

// Builds the case table fresh on each call. Several cases come in pairs on either side of a limit,
// such as 40 and 41 characters or level 3 and level 4, so a moved boundary fails one of the pair.
std::vector<RuleCase> Cases() {
  // A Link without a linked table is refused with 65, so the helper always sets one. `options`
  // lets the tenth-link pair differ only in 0x40, which the case names read as not indexed.
  const auto link = [](std::u16string name, uint32_t options = 0) {
    return With(Spec(std::move(name), vxbLink), [&](auto& s) {
      s.LinkedTable = u"Other";
      s.Options = options;
    });
  };
  // Nine indexed links, L1 to L9, come first, so the next indexed link is refused with 73 while an
  // unindexed one is still accepted.
  std::vector<TVxbColumnSpec> nineLinks;
  for (int i = 1; i <= 9; ++i) nineLinks.push_back(link(fs::FormatMessage(u"L%d", {i})));
  // Error 117 is shared by many rules, so those cases also name the word its message must contain.
  // In the last case the 32764-byte String, with its two-byte length prefix, already takes 32766
  // bytes, so a 4-byte Integer carries the record past 32767 and gives 59.
  return {
      // Names.
      {"empty name", 6, {}, Spec(u"", vxbInteger), 173},
      {"name of 41 characters", 6, {}, Spec(std::u16string(41, u'n'), vxbInteger), 173},
      {"name of 40 characters", 6, {}, Spec(std::u16string(40, u'n'), vxbInteger), 0},
      {"character beyond U+00FF", 6, {}, Spec(u"Ő", vxbInteger), 173},
      {"spaces from level 4", 4, {}, Spec(u"Két szó", vxbInteger), 0},
      {"spaces below level 4", 3, {}, Spec(u"Two words", vxbSmallInt), 173},
      {"digit first below level 4", 2, {}, Spec(u"1st", vxbSmallInt), 173},
      {"German letters below level 4", 2, {}, Spec(u"Größe-@_1", vxbSmallInt), 0},
      {"same name in other case", 6, {Spec(u"Name", vxbInteger)}, Spec(u"NAME", vxbInteger), 71, u"NAME"},
      // Types and levels.
      {"type code 14", 6, {}, Spec(u"X", 14), 144},
      {"type code 22", 6, {}, Spec(u"X", 22), 144},
      {"Integer at level 2", 2, {}, Spec(u"X", vxbInteger), 117, u"Data type"},
      {"Integer at level 3", 3, {}, Spec(u"X", vxbInteger), 0},
      {"nullable RecordId", 6, {}, With(Spec(u"Id", vxbRecordId), [](auto& s) { s.Nullable = true; }), 117,
       u"Nullable"},
      {"nullable String below level 4", 3, {}, With(Spec(u"S", vxbString, 10), [](auto& s) { s.Nullable = true; }),
       117, u"Nullable"},
      {"nullable SmallInt below level 4", 3, {},
       With(Spec(u"S", vxbSmallInt), [](auto& s) { s.Nullable = true; }), 0},
      // Collations.
      {"column collation at level 5", 5, {},
       With(Spec(u"S", vxbString, 10), [](auto& s) { s.CollationName = u"Hungarian"; }), 117, u"Collation"},
      {"unknown collation", 6, {},
       With(Spec(u"S", vxbString, 10), [](auto& s) { s.CollationName = u"Klingonish"; }), 138},
      {"column collation at level 6", 6, {},
       With(Spec(u"S", vxbWideMemo), [](auto& s) { s.CollationName = u"Hungarian"; }), 0},
      // String lengths.
      {"String of length 0", 6, {}, Spec(u"S", vxbString, 0), 143},
      {"String of 256 at level 3", 3, {}, Spec(u"S", vxbString, 256), 117, u"String length"},
      {"String of 256 at level 4", 4, {}, Spec(u"S", vxbString, 256), 0},
      {"String of 32765", 6, {}, Spec(u"S", vxbString, 32765), 117, u"String length"},
      {"WideString of 0", 6, {}, Spec(u"W", vxbWideString, 0), 143},
      {"WideString of 16383", 6, {}, Spec(u"W", vxbWideString, 16383), 117, u"String length"},
      // Enums.
      {"16 values below level 6", 5, {},
       With(Spec(u"E", vxbEnum), [](auto& s) { s.EnumNames.assign(16, u"v"); }), 117, u"Enum value count"},
      {"255 values at level 6", 6, {},
       With(Spec(u"E", vxbEnum), [](auto& s) { s.EnumNames.assign(255, u"v"); }), 0},
      {"no values", 6, {}, Spec(u"E", vxbEnum), 117, u"Enum value count"},
      {"value of 21 characters below level 6", 4, {},
       With(Spec(u"E", vxbEnum), [](auto& s) { s.EnumNames = {std::u16string(21, u'v')}; }), 117,
       u"Enum value length"},
      {"empty value name", 6, {}, With(Spec(u"E", vxbEnum), [](auto& s) { s.EnumNames = {u"a", u""}; }), 173},
      // Times, floats, record ids.
      {"Time precision 3 below level 4", 3, {}, Spec(u"T", vxbTime, 3), 117, u"Time precision"},
      {"Time precision 1 below level 4", 3, {}, Spec(u"T", vxbTime, 1), 0},
      {"Float scale 16", 6, {}, Spec(u"F", vxbFloat, 16), 74},
      {"start value 0", 6, {}, With(Spec(u"Id", vxbRecordId), [](auto& s) { s.StartValue = 0; }), 117,
       u"Start value"},
      {"second RecordId", 6, {Spec(u"Id", vxbRecordId)}, Spec(u"Id2", vxbRecordId), 76},
      // Links.
      {"Link without a linked table", 6, {}, Spec(u"L", vxbLink), 65},
      {"Relation without a linked table", 6, {}, Spec(u"R", vxbRelation), 65},
      {"tenth indexed Link", 6, nineLinks, link(u"L10"), 73},
      {"tenth Link that is not indexed", 6, nineLinks, link(u"L10", 0x40), 0},
      // Expressions.
      {"initial value below level 4", 3, {},
       With(Spec(u"N", vxbSmallInt), [](auto& s) { s.Expression = TVxbExpressionSource{u"1", true}; }), 117,
       u"Default value"},
      {"calculation below level 4", 3, {}, With(Spec(u"N", vxbSmallInt),
                                                 [](auto& s) {
                                                   s.Expression = TVxbExpressionSource{u"1", true};
                                                   // With the expression alone, level 3 refuses the
                                                   // column as a default value. Adding 0x01 turns it
                                                   // into the calculation the level accepts, so this
                                                   // flag decides which rule applies.
                                                   s.Options = 0x01;
                                                 }),
       0},
      {"calculation of 256 characters below level 4", 3, {}, With(Spec(u"N", vxbSmallInt),
                                                                   [](auto& s) {
                                                                     // The same calculation at 256 characters is refused
                                                                     // with 75, so calculations below level 4 have a text
                                                                     // limit that the one-character case stays under.
                                                                     s.Expression = TVxbExpressionSource{
                                                                         std::u16string(256, u'1'), true};
                                                                     s.Options = 0x01;
                                                                   }),
       75},
      {"expression on a Memo", 6, {},
       With(Spec(u"M", vxbMemo), [](auto& s) { s.Expression = TVxbExpressionSource{u"'x'", true}; }), 117,
       u"Default value"},
      {"value range on a Memo", 6, {}, With(Spec(u"M", vxbMemo),
                                             [](auto& s) {
                                               s.Expression = TVxbExpressionSource{u"'x'", true};
                                               // On a Memo a bare expression is refused as a
                                               // default value, but with 0x02 it is accepted; the
                                               // case names read 0x02 as a value range.
                                               s.Options = 0x02;
                                             }),
       0},
      // Record size.
      {"record beyond 32767 bytes", 6, {Spec(u"A", vxbString, 32764)}, Spec(u"B", vxbInteger), 59},
  };
}

// Each case gets its own services and column list, so an error recorded by one case cannot show up
// in the next.
TEST(ColumnRules, EachBrokenRuleGivesItsError) {
  for (const RuleCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    errors::TVxbServices services;
    TVxbColumnDefs columns;
    // The prerequisite columns must be accepted for the case to mean anything; this ASSERT ends
    // the whole test, not only this case.
    for (const auto& before : c.before) ASSERT_GT(AddColumn(columns, before, c.level, u"", services), 0);
    // AddColumn returns a positive value on success and the negated error code on refusal, and
    // records the code and message in `services` as well.
    const int16_t result = AddColumn(columns, c.spec, c.level, u"", services);
    if (c.error == 0) {
      EXPECT_GT(result, 0) << fs::u8(services.LastErrorMsg());
      EXPECT_EQ(columns.Count(), static_cast<int>(c.before.size()) + 1);
      continue;
    }
    EXPECT_EQ(result, -c.error);
    EXPECT_EQ(services.LastErrorCode(), c.error);
    // A refused column must leave the list untouched, so the count still equals the prerequisites
    // alone.
    EXPECT_EQ(columns.Count(), static_cast<int>(c.before.size()));
    if (c.message) {
      // The full message is printed on failure so that a changed wording can be read from the test
      // output.
      EXPECT_NE(services.LastErrorMsg().find(c.message), std::u16string::npos) << fs::u8(services.LastErrorMsg());
    }
  }
}

TEST(ColumnRules, The1001stColumnIsRefused) {
  errors::TVxbServices services;
  TVxbColumnDefs columns;
  // A thousand one-byte columns keep the record far under 32767 bytes, so the refusal of the
  // 1001st can only come from the column count, even though it shares error 59 with the
  // record-size case.
  for (int i = 1; i <= 1000; ++i)
    ASSERT_GT(AddColumn(columns, Spec(fs::FormatMessage(u"C%d", {i}), vxbByte), 6, u"", services), 0);
  EXPECT_EQ(AddColumn(columns, Spec(u"C1001", vxbByte), 6, u"", services), -59);
}

TEST(ColumnRules, AcceptedColumnsGetSizesNullBytesAndOptionsFromTheirTypes) {
  struct Case {
    TVxbColumnSpec spec;
    int16_t level;
    int16_t size;
    uint32_t options;
  };
  const auto nullable = [](TVxbColumnSpec s) {
    s.Nullable = true;
    return s;
  };
  // String 20 is 20 bytes plus a one-byte length prefix, which makes 21, and nullable adds a null
  // byte for 22. String 300 needs a two-byte prefix plus the null byte, which makes 303. A
  // nullable Integer is 4 plus 1. Options 0x28 go with a null byte, while 0x20 alone marks a
  // nullable column that keeps its null inside the value, as the Memo and Date rows show.
  const std::vector<Case> cases = {
      {Spec(u"S", vxbString, 20), 6, 21, 0},
      {nullable(Spec(u"S", vxbString, 20)), 6, 22, 0x28},
      {nullable(Spec(u"S", vxbString, 300)), 4, 303, 0x28},       // two-byte prefix from 256 on
      {nullable(Spec(u"W", vxbWideString, 80)), 6, 163, 0x28},
      {nullable(Spec(u"M", vxbMemo)), 6, 4, 0x20},                 // memos never carry a null byte
      {nullable(Spec(u"D", vxbDate)), 5, 4, 0x20},                 // 0 is null
      {nullable(Spec(u"I", vxbInteger)), 6, 5, 0x28},
      {Spec(u"F", vxbFloat, 2), 1, 6, 0},                          // level 1: the 6-byte real
      {Spec(u"T", vxbTime, 0), 4, 4, 0},                           // precision 3: milliseconds
      {Spec(u"T", vxbTime, 0), 3, 2, 0},                           // precision 2: minutes
      {nullable(Spec(u"T", vxbTime, 2)), 6, 3, 0x28},
      {Spec(u"R", vxbRelation), 6, 0, 0},
      {Spec(u"G", vxbGuid), 6, 16, 0},
  };
  for (const Case& c : cases) {
    // Names repeat across rows (three S and three T), so the level is added to the trace to tell
    // failing rows apart.
    SCOPED_TRACE(fs::u8(c.spec.Name) + " level " + std::to_string(c.level));
    errors::TVxbServices services;
    TVxbColumnDefs columns;
    TVxbColumnSpec spec = c.spec;
    // A Relation without a linked table is refused with 65, so the row gets one here instead of in
    // the table.
    if (spec.TypeCode == vxbRelation) spec.LinkedTable = u"Other";
    // The first column added to an empty list gets index 1, which is the index GetColumnDef then
    // takes.
    ASSERT_EQ(AddColumn(columns, spec, c.level, u"", services), 1) << fs::u8(services.LastErrorMsg());
    EXPECT_EQ(columns.GetColumnDef(1)->Size(), c.size);
    EXPECT_EQ(columns.GetColumnDef(1)->Options(), c.options);
  }
}

TEST(ColumnFrame, PositionsFollowEveryAddDeleteAndReplace) {
  errors::TVxbServices services;
  TVxbColumnDefs columns;
  ASSERT_GT(AddColumn(columns, Spec(u"A", vxbInteger), 6, u"", services), 0);
  ASSERT_GT(AddColumn(columns, Spec(u"B", vxbString, 10), 6, u"", services), 0);
  ASSERT_GT(AddColumn(columns, Spec(u"C", vxbBigInt), 6, u"", services), 0);
  // Positions follow add order. A is an Integer at 0 to 3, B is a String of 10 plus its prefix at
  // 4 to 14, and C is a BigInt from 15; 15 plus 8 gives the record size of 23.
  EXPECT_EQ(columns.GetColumnDef(3)->Position(), 15);
  EXPECT_EQ(columns.GetRecordSize(), 23);

  columns.Replace(2, TVxbColumnDef::Create(u"B", TVxbDataType::GetDataType(vxbSmallInt, false, 6), 0));
  // Replacing B with a 2-byte SmallInt moves C from 15 to 4 plus 2, which is 6, with no separate
  // recalculation call.
  EXPECT_EQ(columns.GetColumnDef(3)->Position(), 6);
  // Deleting A renumbers the rest. B becomes column 1 at position 0 and C becomes column 2 at
  // position 2, so the record size is 2 plus 8.
  columns.Delete(1);
  EXPECT_EQ(columns.GetColumnDef(1)->Position(), 0);
  EXPECT_EQ(columns.GetColumnDef(2)->Position(), 2);
  EXPECT_EQ(columns.GetRecordSize(), 10);
  // Find matches names without regard to case and returns the 1-based index. A name that has been
  // deleted gives 0.
  EXPECT_EQ(columns.Find(u"c"), 2);
  EXPECT_EQ(columns.FindFirst(vxbBigInt), 2);
  EXPECT_EQ(columns.Find(u"A"), 0);
}

TEST(ColumnFrame, SettingNullabilityMovesTheFollowingColumns) {
  errors::TVxbServices services;
  TVxbColumnDefs columns;
  ASSERT_GT(AddColumn(columns, Spec(u"A", vxbInteger), 6, u"", services), 0);
  ASSERT_GT(AddColumn(columns, Spec(u"B", vxbInteger), 6, u"", services), 0);
  columns.GetColumnDef(1)->SetNullable(true, 6);
  // SetNullable changes only the column itself; the test calls UpdatePositions before it reads B's
  // position.
  columns.UpdatePositions();
  EXPECT_EQ(columns.GetColumnDef(1)->Options(), kColumnNullByte | kColumnNullable);
  // A nullable Integer takes 4 bytes plus a null byte, so B moves from 4 to 5, and it moves back
  // to 4 once the null byte is removed.
  EXPECT_EQ(columns.GetColumnDef(2)->Position(), 5);
  columns.GetColumnDef(1)->SetNullable(false, 6);
  columns.UpdatePositions();
  EXPECT_EQ(columns.GetColumnDef(1)->Options(), 0u);
  EXPECT_EQ(columns.GetColumnDef(2)->Position(), 4);
}

TEST(ColumnFrame, DateColumnsLoseTheirNullByteWhenMovedToLevel6) {
  TVxbColumnDefs columns;
  // The Date is built directly rather than through AddColumn, at level 5 and with the null-byte
  // option, and the size check below confirms that it starts at 5 bytes.
  columns.Add(TVxbColumnDef::Create(u"D", TVxbDataType::GetDateTimeType(vxbDate, true, 4, true, 5),
                                    kColumnNullByte | kColumnNullable));
  columns.Add(TVxbColumnDef::Create(u"N", TVxbDataType::GetDataType(vxbInteger, false, 5), 0));
  EXPECT_EQ(columns.GetColumnDef(1)->Size(), 5);
  // SetTableLevel re-derives each column for level 6. The Date drops its null byte to 4 bytes and
  // keeps only kColumnNullable, and N moves from 5 to 4.
  columns.SetTableLevel(6);
  EXPECT_EQ(columns.GetColumnDef(1)->Size(), 4);
  EXPECT_EQ(columns.GetColumnDef(1)->Options(), kColumnNullable);
  EXPECT_EQ(columns.GetColumnDef(2)->Position(), 4);
}

TEST(ColumnFrame, CalculationPurposesFollowTheOptionBits) {
  auto column = TVxbColumnDef::Create(u"C", TVxbDataType::GetDataType(vxbInteger, false, 6), 0);
  // The purpose depends on both the expression and the option bits. It is none without an
  // expression, initialization with an expression and no flags, updating with kColumnCalculated,
  // and appending once kColumnCalcOnAppend is added.
  EXPECT_EQ(column->CalculationPurposes(), 0);
  column->SetCalculation(TVxbExpressionSource{u"1", true});
  EXPECT_EQ(column->CalculationPurposes(), clpInitialization);
  column->SetOptions(kColumnCalculated);
  EXPECT_EQ(column->CalculationPurposes(), clpUpdating);
  column->SetOptions(kColumnCalculated | kColumnCalcOnAppend);
  EXPECT_EQ(column->CalculationPurposes(), clpAppending);
}

}  // namespace
}  // namespace vexilo::storage::testing
