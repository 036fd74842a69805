// The table calls on a small dictionary: orders, moves, key search, ranges,
// filters, marks, the edit cycle with descriptions, and the handle and
// buffer rules every call keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/engine/api/calls/table_call_fixture.h"

namespace vexilo::api::testing {
namespace {

// Drives the exported VxbTable and VxbSess calls against the seven entries that SetUp loads, one
// behaviour per test, and checks each call's integer result. Negative results are error codes,
// such as -101 for a bad handle, -11 for a position that cannot be reached and -10 for a bad
// argument. Each test opens cursors with the fixture's NewTable, optionally naming an index. It
// then compares what Walk yields with kEngOrder or a subset of it, and reads the current record's
// columns through Text and Memo. Field numbers start at 1: the id is 1, ENG 2, HUN 3 and the
// description memo 4, the four fields ColumnsAreDescribed counts.
constexpr int16_t kEngFieldNo = 2;
constexpr int16_t kHunFieldNo = 3;
// The description column, of data type 19 in ColumnsAreDescribed; it is the column SetBlob
// accepts, while ENG is refused with -10.
constexpr int16_t kLeirField = 4;

// Record numbers follow this order; ENG order is apple, bread, cat, dog,
// egg, fish, grape.
const std::vector<TEntry> kEntries = {
    {u"dog", u"kutya", u"a loyal animal"}, {u"apple", u"alma", u"a fruit"}, {u"fish", u"hal", u""},
    {u"bread", u"kenyér", u"baked"},       {u"egg", u"tojás", u"laid"},      {u"cat", u"macska", u"purrs"},
    {u"grape", u"szőlő", u"vine"},
};

// The full ENG order; a Walk that yields it shows that no filter, range or mark browsing is in
// force.
const std::vector<std::u16string> kEngOrder = {u"apple", u"bread", u"cat", u"dog", u"egg", u"fish", u"grape"};

// Reloads kEntries before each test, so records are numbered 1 to 7 in kEntries order at the start
// of every test.
class TableCallsTest : public TableCallFixture {
 protected:
  void SetUp() override { Prepare(kEntries); }
};

TEST_F(TableCallsTest, WalksRecordNumberAndIndexOrdersBothWays) {
  const TVxbTableHdl byNumber = NewTable();
  std::vector<std::u16string> numberOrder;
  // Without an index the walk follows record numbers, which is kEntries order.
  for (const TEntry& entry : kEntries) numberOrder.push_back(entry.Eng);
  EXPECT_EQ(Walk(byNumber), numberOrder);

  const TVxbTableHdl byEng = NewTable(u"ENG");
  EXPECT_EQ(Walk(byEng), kEngOrder);
  std::vector<std::u16string> reversed(kEngOrder.rbegin(), kEngOrder.rend());
  // A direction of -1 walks from the last record backwards, giving the reversed list.
  EXPECT_EQ(Walk(byEng, -1), reversed);
  EXPECT_EQ(VxbTableGetRowCount(byEng), 7);

  // Reverse order by the index's own flag.
  ASSERT_EQ(VxbTableSetIndex(byEng, u"ENG", true), 0);
  // With the index flag set to true, a forward walk now yields what the backward walk gave before.
  EXPECT_EQ(Walk(byEng), reversed);

  // Sixteen units of room with a capacity of 15 passed, so a terminator always fits; c_str() then
  // cuts the name at the first NUL.
  std::u16string name(16, u'\0');
  ASSERT_EQ(VxbTableSetIndex(byEng, u"HUN", false), 0);
  EXPECT_EQ(VxbTableGetAccess(byEng, name.data(), 15), 0);
  EXPECT_EQ(std::u16string(name.c_str()), u"HUN");
  EXPECT_EQ(VxbTableGetAccess(byNumber, name.data(), 15), 0);
  // A cursor opened without an index reports the access name Nummer.
  EXPECT_EQ(std::u16string(name.c_str()), u"Nummer");
  // An unknown index name is refused with -16.
  EXPECT_EQ(VxbTableSetIndex(byEng, u"NOSUCH", false), -16);
}

TEST_F(TableCallsTest, MovesKeepTheirPositionAtTheEnds) {
  const TVxbTableHdl table = NewTable(u"ENG");
  // Opening puts the cursor on the first record by number (dog), and
  // choosing an order keeps it there.
  EXPECT_EQ(VxbTableGetRecNo(table), 1);
  EXPECT_EQ(Text(table, kEngFieldNo), u"dog");
  // Last returns 1 on success and lands on grape, the end of ENG order.
  ASSERT_EQ(VxbTableLast(table), 1);
  // Moving past the end gives -11 and leaves the cursor on grape, as the next check shows.
  EXPECT_EQ(VxbTableMoveBy(table, 1), -11);
  EXPECT_EQ(Text(table, kEngFieldNo), u"grape");
  // Three steps back from grape pass fish and egg and stop on dog, the fourth position in ENG
  // order.
  EXPECT_EQ(VxbTableMoveBy(table, -3), 0);
  EXPECT_EQ(Text(table, kEngFieldNo), u"dog");
  EXPECT_EQ(VxbTableGetSequenceNo(table), 4);
  // SetSequenceNo returns the position reached; position 2 in ENG order is bread.
  EXPECT_EQ(VxbTableSetSequenceNo(table, 2), 2);
  EXPECT_EQ(Text(table, kEngFieldNo), u"bread");
  // SetRecNo takes a record number whatever the index: 7 is grape, the last of kEntries.
  EXPECT_EQ(VxbTableSetRecNo(table, 7), 7);
  EXPECT_EQ(Text(table, kEngFieldNo), u"grape");
  // An out-of-range number gives -11 and keeps the previous record number.
  EXPECT_EQ(VxbTableSetRecNo(table, 99), -11);
  EXPECT_EQ(VxbTableGetRecNo(table), 7);
  // -1 puts the cursor before the first record; the call returns 0 and GetRecNo then reports -1.
  EXPECT_EQ(VxbTableSetRecNo(table, -1), 0);
  EXPECT_EQ(VxbTableGetRecNo(table), -1);
}

TEST_F(TableCallsTest, LocateRec2FindsTheNearestOrExactKey) {
  // The cursor is ordered by HUN, but each case names its own search index, so the search need not
  // use the cursor's order.
  const TVxbTableHdl table = NewTable(u"HUN");
  struct TCase {
    const char16_t* Index;
    int16_t Field;
    std::u16string Key;
    std::u16string Lands;  // ENG of the record found, empty: none
    // Whether the call is expected to report an exact match of the key.
    bool Exact;
  };
  // A key lands on the first entry not below it: "dz" falls between dog and egg and finds egg, "t"
  // in HUN finds tojás (egg), the empty key finds the first entry, and "zebra" lies past grape, so
  // nothing is found.
  const std::vector<TCase> cases = {
      {u"ENG", kEngFieldNo, u"a", u"apple", false},     {u"ENG", kEngFieldNo, u"apple", u"apple", true},
      {u"ENG", kEngFieldNo, u"appl", u"apple", false},  {u"ENG", kEngFieldNo, u"c", u"cat", false},
      {u"ENG", kEngFieldNo, u"dz", u"egg", false},      {u"ENG", kEngFieldNo, u"zebra", u"", false},
      {u"ENG", kEngFieldNo, u"", u"apple", false},      {u"HUN", kHunFieldNo, u"kenyér", u"bread", true},
      {u"HUN", kHunFieldNo, u"ke", u"bread", false},    {u"HUN", kHunFieldNo, u"t", u"egg", false},
  };
  for (const TCase& c : cases) {
    // Each UTF-16 unit is narrowed to a char, which is enough to label the case.
    SCOPED_TRACE(std::string(c.Key.begin(), c.Key.end()));
    // The key travels as a whole record buffer, built by the fixture with the key written into the
    // given field.
    const std::vector<uint8_t> key = KeyRecord(table, c.Field, c.Key);
    // Starting from true lets the cases that expect false prove that the call writes the flag.
    bool exact = true;
    const int32_t found = VxbTableLocateRec2(table, c.Index, key.data(), 0, &exact);
    if (c.Lands.empty()) {
      // Finding nothing gives 0, not an error code.
      EXPECT_EQ(found, 0);
      continue;
    }
    ASSERT_GT(found, 0);
    // The result is the record number found, and the cursor has moved onto it.
    EXPECT_EQ(VxbTableGetRecNo(table), found);
    EXPECT_EQ(Text(table, kEngFieldNo), c.Lands);
    EXPECT_EQ(exact, c.Exact);
  }
  const std::vector<uint8_t> key = KeyRecord(table, kEngFieldNo, u"a");
  bool exact = false;
  // An unknown index name gives -16 here too, the same as SetIndex.
  EXPECT_EQ(VxbTableLocateRec2(table, u"NOSUCH", key.data(), 0, &exact), -16);
}

TEST_F(TableCallsTest, RangeLimitsMovesCountsAndKeySearch) {
  const TVxbTableHdl table = NewTable(u"ENG");
  const std::vector<uint8_t> lower = KeyRecord(table, kEngFieldNo, u"b");
  const std::vector<uint8_t> upper = KeyRecord(table, kEngFieldNo, u"e");
  // Between the keys b and e lie bread, cat and dog; egg sorts after "e" and falls outside.
  ASSERT_EQ(VxbTableSetRange(table, lower.data(), upper.data(), static_cast<int32_t>(lower.size()), 1, 1), 0);
  EXPECT_EQ(Walk(table), (std::vector<std::u16string>{u"bread", u"cat", u"dog"}));
  // The row count covers only the records inside the range.
  EXPECT_EQ(VxbTableGetRowCount(table), 3);
  bool exact = false;
  const std::vector<uint8_t> probe = KeyRecord(table, kEngFieldNo, u"a");
  // A key below the range lands on the first record inside it, bread, which is record 4.
  EXPECT_EQ(VxbTableLocateRec2(table, u"ENG", probe.data(), 0, &exact), 4);
  EXPECT_EQ(Text(table, kEngFieldNo), u"bread");
  const std::vector<uint8_t> beyond = KeyRecord(table, kEngFieldNo, u"f");
  // A key beyond the upper bound finds nothing, although fish exists outside the range.
  EXPECT_EQ(VxbTableLocateRec2(table, u"ENG", beyond.data(), 0, &exact), 0);

  ASSERT_EQ(VxbTableClearRange(table), 0);
  EXPECT_EQ(Walk(table), kEngOrder);

  const TVxbTableHdl byNumber = NewTable();
  // A range needs an index; on a cursor ordered by record number it is refused with -15.
  EXPECT_EQ(VxbTableSetRange(byNumber, lower.data(), upper.data(), static_cast<int32_t>(lower.size()), 1, 1), -15);
}

TEST_F(TableCallsTest, StaticAndIncrementalFiltersComeAndGo) {
  struct TCase {
    int32_t Mode;
    const char16_t* Condition;
    std::vector<std::u16string> Visible;
  };
  // With 0x10 added to the mode, 'APPLE' matches apple, so the comparison ignores case. Like 'k%'
  // picks kenyér and kutya, which walk as bread and dog in ENG order.
  const std::vector<TCase> cases = {
      {1, u"ENG >= 'cat' And ENG < 'fish'", {u"cat", u"dog", u"egg"}},
      {15, u"ENG >= 'cat' And ENG < 'fish'", {u"cat", u"dog", u"egg"}},
      {1, u"HUN = 'alma' Or HUN = 'hal'", {u"apple", u"fish"}},
      {15, u"HUN Like 'k%'", {u"bread", u"dog"}},
      {1 | 0x10, u"ENG = 'APPLE'", {u"apple"}},
      {1, u"ENG = 'nothing'", {}},
  };
  for (const TCase& c : cases) {
    // The label is the mode and the first five units of the condition.
    SCOPED_TRACE(std::to_string(c.Mode) + " " + std::string(c.Condition, c.Condition + 5));
    const TVxbTableHdl table = NewTable(u"ENG");
    // The filter is switched off before it is set, so setting it only prepares it and the full
    // order still shows.
    ASSERT_EQ(VxbTableActivateFilter(table, false), 0);
    ASSERT_EQ(VxbTableSetSQLFilter(table, c.Condition, c.Mode, true), 0);
    EXPECT_EQ(Walk(table), kEngOrder) << "prepared only";
    ASSERT_EQ(VxbTableActivateFilter(table, true), 0);
    EXPECT_EQ(Walk(table), c.Visible);
    // The row count follows the filter.
    EXPECT_EQ(VxbTableGetRowCount(table), static_cast<int32_t>(c.Visible.size()));
    // A record outside the filter cannot be reached by number.
    ASSERT_EQ(VxbTableSetRecNo(table, 7), -11);
    // Switching off and on again restores the same list, so the condition outlives deactivation.
    ASSERT_EQ(VxbTableActivateFilter(table, false), 0);
    EXPECT_EQ(Walk(table), kEngOrder);
    ASSERT_EQ(VxbTableActivateFilter(table, true), 0);
    EXPECT_EQ(Walk(table), c.Visible) << "activated again";
  }
}

TEST_F(TableCallsTest, ConditionThatDoesNotCompileIsRefusedWithItsError) {
  const TVxbTableHdl table = NewTable(u"ENG");
  ASSERT_EQ(VxbTableSetSQLFilter(table, u"ENG >= 'c'", 1, false), 0);
  // The list under the accepted condition ENG >= 'c', kept to show that refused conditions leave
  // it alone.
  const std::vector<std::u16string> filtered = Walk(table);
  // A missing operand, an unknown column, an unterminated string and an unbalanced parenthesis.
  for (const char16_t* text : {u"ENG = ", u"NOSUCH = 1", u"ENG = 'open", u"((ENG = 'a')"}) {
    SCOPED_TRACE(std::string(text, text + std::u16string_view(text).size()));
    // Clearing first makes the following check prove that this very call set the error.
    FSession->Services()->ClearLastError();
    EXPECT_EQ(VxbTableSetSQLFilter(table, text, 1, false), -44);
    EXPECT_NE(FSession->Services()->LastErrorCode(), 0);
    // LocateRec3 compiles the same text and refuses it with the same -44.
    EXPECT_EQ(VxbTableLocateRec3(table, text, 5), -44);
  }
  // The filter in force stays as it was.
  EXPECT_EQ(Walk(table), filtered);
  // The empty text removes it.
  ASSERT_EQ(VxbTableSetSQLFilter(table, nullptr, 1, false), 0);
  EXPECT_EQ(Walk(table), kEngOrder);
}

TEST_F(TableCallsTest, LocateRec3StaysOnlyWithModeFive) {
  const TVxbTableHdl table = NewTable(u"ENG");
  // First returns 1 and puts the cursor on apple.
  ASSERT_EQ(VxbTableFirst(table), 1);
  // Mode 1 reports the match with 1 but leaves the cursor on apple.
  EXPECT_EQ(VxbTableLocateRec3(table, u"HUN = 'hal'", 1), 1);
  EXPECT_EQ(Text(table, kEngFieldNo), u"apple");
  // Mode 5 moves onto the record found.
  EXPECT_EQ(VxbTableLocateRec3(table, u"HUN = 'hal'", 5), 1);
  EXPECT_EQ(Text(table, kEngFieldNo), u"fish");
  // With no match the result is 0 and the cursor stays where it was.
  EXPECT_EQ(VxbTableLocateRec3(table, u"HUN = 'zebra'", 5), 0);
  EXPECT_EQ(Text(table, kEngFieldNo), u"fish");
  // Through the filter in force only.
  ASSERT_EQ(VxbTableSetSQLFilter(table, u"ENG < 'c'", 15, false), 0);
  // The filter ENG < 'c' keeps only apple and bread, so fish cannot be found through it.
  EXPECT_EQ(VxbTableLocateRec3(table, u"HUN = 'hal'", 5), 0);
}

TEST_F(TableCallsTest, ACompiledConditionTestsTheCurrentRecord) {
  const TVxbTableHdl table = NewTable(u"ENG");
  int32_t fish = 0;
  int32_t refused = 0;
  // The condition is compiled once into the handle written to fish, which the evaluation calls
  // below reuse.
  ASSERT_EQ(VxbSessTokenizeSelection(FSession->Handle(), table, u"HUN = 'hal'", &fish), 0);
  EXPECT_EQ(VxbSessTokenizeSelection(FSession->Handle(), table, u"HUN = ", &refused), -44);
  // A session handle one past the real one is no session and gives -101.
  EXPECT_EQ(VxbSessTokenizeSelection(static_cast<TVxbSessHdl>(FSession->Handle() + 1), table, u"1 = 1", &refused),
            -101);
  ASSERT_EQ(VxbTableSetRecNo(table, -1), 0);
  // With no current record, evaluation gives -11.
  EXPECT_EQ(VxbTableEvaluateSelection(table, fish), -11) << "before the first record";
  ASSERT_EQ(VxbTableFirst(table), 1);
  // Apple, whose HUN is alma, gives 1; fish, where the condition holds, gives 0 below.
  EXPECT_EQ(VxbTableEvaluateSelection(table, fish), 1);
  ASSERT_EQ(VxbTableLocateRec3(table, u"HUN = 'hal'", 5), 1);
  EXPECT_EQ(VxbTableEvaluateSelection(table, fish), 0);
  EXPECT_EQ(Text(table, kEngFieldNo), u"fish") << "evaluating does not move";
  EXPECT_EQ(VxbTableFreeSelection(table, fish), 0);
  // Once freed, the handle is refused with -10, both by evaluation and by a second free.
  EXPECT_EQ(VxbTableEvaluateSelection(table, fish), -10);
  EXPECT_EQ(VxbTableFreeSelection(table, fish), -10);
}

TEST_F(TableCallsTest, MarksAreBrowsedMovedToAndDeleted) {
  const TVxbTableHdl table = NewTable(u"ENG");
  // Only record numbers 1 to 7 can be marked.
  EXPECT_EQ(VxbTableAddMark(table, 0), -11);
  EXPECT_EQ(VxbTableAddMark(table, 8), -11);
  // Record 6 is cat in kEntries order.
  ASSERT_EQ(VxbTableAddMark(table, 6), 0);  // cat
  ASSERT_EQ(VxbTableAddMark(table, 3), 0);  // fish
  ASSERT_EQ(VxbTableAddMark(table, 7), 0);  // grape
  EXPECT_EQ(VxbTableIsMarked(table, 3), 1);
  EXPECT_EQ(VxbTableIsMarked(table, 1), 0);
  // Removing a mark makes IsMarked report 0 again.
  ASSERT_EQ(VxbTableRemoveMark(table, 7), 0);
  EXPECT_EQ(VxbTableIsMarked(table, 7), 0);

  // In ENG order from the start: cat, then fish.
  ASSERT_EQ(VxbTableGotoMark(table, 1, true), 1);
  EXPECT_EQ(Text(table, kEngFieldNo), u"cat");
  // False continues from the current record to the next mark.
  ASSERT_EQ(VxbTableGotoMark(table, 1, false), 1);
  EXPECT_EQ(Text(table, kEngFieldNo), u"fish");
  // No mark lies beyond fish, so the result is -11 and the cursor stays put.
  EXPECT_EQ(VxbTableGotoMark(table, 1, false), -11);
  EXPECT_EQ(Text(table, kEngFieldNo), u"fish");
  // -1 with true searches backwards from the end, where the last mark is fish.
  ASSERT_EQ(VxbTableGotoMark(table, -1, true), 1);
  EXPECT_EQ(Text(table, kEngFieldNo), u"fish");

  // Browsing the marks.
  ASSERT_EQ(VxbTableActivateFilter(table, true), 0);
  std::u16string name(16, u'\0');
  VxbTableGetAccess(table, name.data(), 15);
  EXPECT_EQ(std::u16string(name.c_str()), u"Markierung");
  EXPECT_EQ(Walk(table), (std::vector<std::u16string>{u"cat", u"fish"}));
  ASSERT_EQ(VxbTableActivateFilter(table, false), 0);
  EXPECT_EQ(Walk(table), kEngOrder);

  // Deleting them: cat (6) goes first and grape, the last record, moves
  // into 6; then fish (3), and grape moves on into 3. Every survivor is
  // still there, once.
  std::vector<std::pair<int32_t, int32_t>> progress;
  EXPECT_EQ(VxbTableDeleteMarkedRecs(table,
                                     [&](int32_t done, int32_t total) {
                                       progress.emplace_back(done, total);
                                       return 0;
                                     }),
            0);
  EXPECT_EQ(Walk(table), (std::vector<std::u16string>{u"apple", u"bread", u"dog", u"egg", u"grape"}));
  ASSERT_FALSE(progress.empty());
  // The first report comes before any deletion, with 0 of 2 done.
  EXPECT_EQ(progress.front(), std::make_pair(0, 2));
  EXPECT_EQ(progress.back(), std::make_pair(2, 2));
  // The relation is looked up in the catalog by the low byte of FRltnHdl; two of the seven records
  // are gone.
  EXPECT_EQ(FSession->Catalog()->GetRelation(static_cast<int16_t>(FRltnHdl & 0xFF))->GetRecordCount(), 5);
}

TEST_F(TableCallsTest, AppendEditAndDeleteWithDescriptions) {
  const TVxbTableHdl table = NewTable(u"ENG");
  // Not appending or editing.
  EXPECT_EQ(VxbTableAppendConfirm(table), -57);
  EXPECT_EQ(VxbTableEditConfirm(table), -57);
  EXPECT_EQ(VxbTableAppendCancel(table), -57);
  EXPECT_EQ(VxbTableSetBlob(table, kLeirField, u"x", 2), -57);

  ASSERT_EQ(VxbTableAppend(table), 0);
  // The pending new record has no record number yet, so GetRecNo reports 0.
  EXPECT_EQ(VxbTableGetRecNo(table), 0);
  std::vector<uint8_t> record = EmptyRecord(table);
  // The new record's buffer is read first, so the columns not written keep the values the table
  // set up.
  ASSERT_EQ(VxbTableGetRecord(table, record.data(), static_cast<int32_t>(record.size())), 0);
  types::TVxbFieldCodec::WriteWideString(record.data(), Layout(table, kEngFieldNo), true, u"banana");
  types::TVxbFieldCodec::WriteWideString(record.data(), Layout(table, kHunFieldNo), true, u"banán");
  ASSERT_EQ(VxbTableSetRecord(table, record.data(), static_cast<int32_t>(record.size())), 0);
  const std::u16string description = u"sárga, hosszú gyümölcs";
  // The size is in bytes: 3 is not a whole number of UTF-16 units.
  EXPECT_EQ(VxbTableSetBlob(table, kLeirField, description.data(), 3), -10) << "odd size of a wide memo";
  EXPECT_EQ(VxbTableSetBlob(table, kEngFieldNo, description.data(), 2), -10) << "not a content column";
  // Twice the unit count gives the size in bytes.
  ASSERT_EQ(VxbTableSetBlob(table, kLeirField, description.data(), static_cast<int32_t>(description.size() * 2)), 0);
  ASSERT_EQ(VxbTableAppendConfirm(table), 0);
  EXPECT_EQ(Text(table, kEngFieldNo), u"banana");
  EXPECT_EQ(Memo(table, kLeirField), description);
  // Eight records walk now, the seven entries plus banana.
  EXPECT_EQ(Walk(table).size(), 8U);

  // Edit the new record's description.
  bool exact = false;
  const std::vector<uint8_t> key = KeyRecord(table, kEngFieldNo, u"banana");
  // The new record is found by its ENG key, and the cursor moves onto it for the edit.
  ASSERT_GT(VxbTableLocateRec2(table, u"ENG", key.data(), 0, &exact), 0);
  ASSERT_TRUE(exact);
  ASSERT_EQ(VxbTableEdit(table), 0);
  const std::u16string changed = u"banán";
  ASSERT_EQ(VxbTableSetBlob(table, kLeirField, changed.data(), static_cast<int32_t>(changed.size() * 2)), 0);
  ASSERT_EQ(VxbTableEditConfirm(table), 0);
  EXPECT_EQ(Memo(table, kLeirField), changed);

  // An edit cancelled leaves the record as it was.
  ASSERT_EQ(VxbTableEdit(table), 0);
  // Two units, four bytes.
  ASSERT_EQ(VxbTableSetBlob(table, kLeirField, u"xx", 4), 0);
  ASSERT_EQ(VxbTableEditCancel(table), 0);
  EXPECT_EQ(Memo(table, kLeirField), changed);

  // The cursor is still on banana, so deleting it leaves the original seven.
  ASSERT_EQ(VxbTableDeleteRecord(table), 0);
  EXPECT_EQ(Walk(table), kEngOrder);
}

// The call interface writes whole record buffers: a value outside its
// column's range in one is refused by the table, as every writer's is.
TEST_F(TableCallsTest, ARecordBufferWithANegativeRecordIdIsRefusedWithError43) {
  // The id column, the first field.
  constexpr int16_t kIdFieldNo = 1;
  const TVxbTableHdl table = NewTable(u"ENG");
  ASSERT_EQ(VxbTableAppend(table), 0);
  std::vector<uint8_t> record = EmptyRecord(table);
  ASSERT_EQ(VxbTableGetRecord(table, record.data(), static_cast<int32_t>(record.size())), 0);
  types::TVxbFieldCodec::WriteInteger(record.data(), Layout(table, kIdFieldNo), true, -3);
  types::TVxbFieldCodec::WriteWideString(record.data(), Layout(table, kEngFieldNo), true, u"banana");
  types::TVxbFieldCodec::WriteWideString(record.data(), Layout(table, kHunFieldNo), true, u"banán");
  // SetRecord accepts the buffer; the range check only fails when the record is written on
  // confirm.
  ASSERT_EQ(VxbTableSetRecord(table, record.data(), static_cast<int32_t>(record.size())), 0);
  // Confirming fails with -25, while the session's last error carries code 43 and the column, the
  // value and its allowed range.
  EXPECT_EQ(VxbTableAppendConfirm(table), -25) << "cannot write";
  EXPECT_EQ(FSession->Services()->LastErrorCode(), 43);
  EXPECT_EQ(FSession->Services()->LastErrorMsg(),
            u"The value is outside the allowed range: \"Id = -3 (allowed: 0 or more)\"");
  // The failed confirm leaves the append pending, and cancelling it still succeeds.
  ASSERT_EQ(VxbTableAppendCancel(table), 0);
  EXPECT_EQ(Walk(table), kEngOrder) << "nothing was appended";
}

TEST_F(TableCallsTest, StaticFilterFollowsPostedRecords) {
  const TVxbTableHdl table = NewTable(u"ENG");
  ASSERT_EQ(VxbTableSetSQLFilter(table, u"HUN Like 'k%'", 1, false), 0);
  ASSERT_EQ(Walk(table), (std::vector<std::u16string>{u"bread", u"dog"}));
  ASSERT_EQ(VxbTableAppend(table), 0);
  std::vector<uint8_t> record = EmptyRecord(table);
  VxbTableGetRecord(table, record.data(), static_cast<int32_t>(record.size()));
  types::TVxbFieldCodec::WriteWideString(record.data(), Layout(table, kEngFieldNo), true, u"cheese");
  // kecskesajt begins with k, so the new record meets the filter.
  types::TVxbFieldCodec::WriteWideString(record.data(), Layout(table, kHunFieldNo), true, u"kecskesajt");
  ASSERT_EQ(VxbTableSetRecord(table, record.data(), static_cast<int32_t>(record.size())), 0);
  ASSERT_EQ(VxbTableAppendConfirm(table), 0);
  // Cheese joins the list in its ENG place, between bread and dog.
  EXPECT_EQ(Walk(table), (std::vector<std::u16string>{u"bread", u"cheese", u"dog"}));

  // An edit that leaves the condition drops the record from the list.
  ASSERT_EQ(VxbTableFirst(table), 1);
  ASSERT_EQ(VxbTableEdit(table), 0);
  VxbTableGetRecord(table, record.data(), static_cast<int32_t>(record.size()));
  // cipó does not begin with k, so after confirming, bread no longer meets the condition.
  types::TVxbFieldCodec::WriteWideString(record.data(), Layout(table, kHunFieldNo), true, u"cipó");
  ASSERT_EQ(VxbTableSetRecord(table, record.data(), static_cast<int32_t>(record.size())), 0);
  ASSERT_EQ(VxbTableEditConfirm(table), 0);
  EXPECT_EQ(Walk(table), (std::vector<std::u16string>{u"cheese", u"dog"}));
}

TEST_F(TableCallsTest, CompareBookmarksInEachOrder) {
  const TVxbTableHdl table = NewTable(u"ENG");
  // Record 2 is apple, 1 dog.
  EXPECT_EQ(VxbTableCompareBookmarks(table, u"", 2, 1), 0);
  // 0 means the first bookmark comes before the second, 1 that they are equal, and 2 that it comes
  // after. The empty name uses the cursor's own order, ENG here.
  EXPECT_EQ(VxbTableCompareBookmarks(table, u"", 1, 2), 2);
  EXPECT_EQ(VxbTableCompareBookmarks(table, u"", 1, 1), 1);
  // HUN: kutya (1) after alma (2).
  EXPECT_EQ(VxbTableCompareBookmarks(table, u"HUN", 1, 2), 2);
  // An unknown index gives -15 here, not the -16 of SetIndex.
  EXPECT_EQ(VxbTableCompareBookmarks(table, u"NOSUCH", 1, 2), -15);
  const TVxbTableHdl byNumber = NewTable();
  // By record number, 2 comes after 1.
  EXPECT_EQ(VxbTableCompareBookmarks(byNumber, u"", 2, 1), 2);
}

TEST_F(TableCallsTest, SortOrderChoosesTheIndexThatServesIt) {
  const TVxbTableHdl table = NewTable();
  std::u16string name(16, u'\0');
  struct TCase {
    const char16_t* SortOrder;
    int16_t Result;
    const char16_t* Access;
    bool Reversed;
  };
  // Index names match regardless of case; a DESC suffix or a leading minus reverses the order; the
  // empty order goes back to record numbers. LEIR, which has no index, and unknown names give -18
  // and leave Nummer in place.
  for (const TCase& c : {TCase{u"ENG", 0, u"ENG", false}, TCase{u"hun", 0, u"HUN", false},
                         TCase{u"ENG DESC", 0, u"ENG", true}, TCase{u"-ENG", 0, u"ENG", true},
                         TCase{u"", 0, u"Nummer", false}, TCase{u"LEIR", -18, u"Nummer", false},
                         TCase{u"NOSUCH", -18, u"Nummer", false}}) {
    SCOPED_TRACE(std::string(c.SortOrder, c.SortOrder + std::u16string_view(c.SortOrder).size()));
    EXPECT_EQ(VxbTableSetSortOrder(table, c.SortOrder), c.Result);
    VxbTableGetAccess(table, name.data(), 15);
    EXPECT_EQ(std::u16string(name.c_str()), c.Access);
    // Only the cases that select ENG are walked, against kEngOrder or its reverse.
    if (c.Result == 0 && std::u16string_view(c.Access) == u"ENG") {
      std::vector<std::u16string> order = kEngOrder;
      if (c.Reversed) std::reverse(order.begin(), order.end());
      EXPECT_EQ(Walk(table), order);
    }
  }
}

TEST_F(TableCallsTest, SequenceNumbersCountPositionsInEachOrder) {
  for (const char16_t* index : {u"", u"ENG"}) {
    SCOPED_TRACE(std::string(index[0] ? "ENG" : "record numbers"));
    const TVxbTableHdl table = NewTable(index);
    const std::vector<std::u16string> order = Walk(table);
    // From either end and from the current position, to every position.
    for (const int32_t from : {1, 7, 4}) {
      for (int32_t to = 1; to <= 7; ++to) {
        // Every jump starts afresh from the chosen starting position.
        ASSERT_EQ(VxbTableSetSequenceNo(table, from), from);
        ASSERT_EQ(VxbTableSetSequenceNo(table, to), to);
        EXPECT_EQ(Text(table, kEngFieldNo), order[static_cast<size_t>(to - 1)]) << from << " -> " << to;
        EXPECT_EQ(VxbTableGetSequenceNo(table), to);
      }
    }
  }
  // In a static filter's list.
  const TVxbTableHdl filtered = NewTable(u"ENG");
  // ENG > 'b' drops apple, so the list runs bread, cat, dog and so on, and position 3 is dog.
  ASSERT_EQ(VxbTableSetSQLFilter(filtered, u"ENG > 'b'", 1, false), 0);
  ASSERT_EQ(VxbTableSetSequenceNo(filtered, 3), 3);
  EXPECT_EQ(Text(filtered, kEngFieldNo), u"dog");
  EXPECT_EQ(VxbTableGetSequenceNo(filtered), 3);
}

TEST_F(TableCallsTest, DeletionsAreReportedWithTheRecordThatMovedIntoTheGap) {
  const TVxbTableHdl watcher = NewTable(u"ENG");
  // Both cursors share the relation; only the watcher has a change callback.
  const TVxbTableHdl deleter = NewTable();
  std::vector<std::vector<int32_t>> reports;
  ASSERT_EQ(VxbTableSetOnChangeProc(watcher,
                                    [&](TVxbSessHdl session, TVxbTableHdl table, int32_t deleted, int32_t moved) {
                                      reports.push_back({session, table, deleted, moved});
                                    }),
            0);
  // The watcher stands on grape, the last record (7), and marks it.
  ASSERT_EQ(VxbTableSetRecNo(watcher, 7), 7);
  ASSERT_EQ(VxbTableAddMark(watcher, 7), 0);
  ASSERT_EQ(VxbTableSetRecNo(deleter, 2), 2);  // apple
  // Deleting apple, record 2, moves the last record, grape (7), into number 2.
  ASSERT_EQ(VxbTableDeleteRecord(deleter), 0);
  ASSERT_EQ(reports.size(), 1U);
  // The single report went to the watcher, although the deleter made the change.
  EXPECT_EQ(reports[0], (std::vector<int32_t>{FSession->Handle(), watcher, 2, 7}));
  // Grape is record 2 now: the watcher's position and mark followed it.
  EXPECT_EQ(VxbTableGetRecNo(watcher), 2);
  EXPECT_EQ(Text(watcher, kEngFieldNo), u"grape");
  EXPECT_EQ(VxbTableIsMarked(watcher, 2), 1);
  EXPECT_EQ(VxbTableIsMarked(watcher, 7), 0);
  // The last record deleted: nothing moves.
  ASSERT_EQ(VxbTableSetRecNo(deleter, 6), 6);
  ASSERT_EQ(VxbTableDeleteRecord(deleter), 0);
  ASSERT_EQ(reports.size(), 2U);
  EXPECT_EQ(reports[1][2], 6);
  // Deleting the last record moves nothing, and the moved number is 0.
  EXPECT_EQ(reports[1][3], 0);
}

TEST_F(TableCallsTest, ColumnsAreDescribed) {
  const TVxbTableHdl table = NewTable();
  EXPECT_EQ(VxbTableGetNumFields(table), 4);
  TVxbFieldSpec spec;
  ASSERT_EQ(VxbTableGetFieldSpec(table, kEngFieldNo, &spec), 0);
  EXPECT_EQ(std::u16string(spec.Name), u"ENG");
  EXPECT_EQ(spec.FldType, 18);
  EXPECT_EQ(spec.Param, 80);
  // Field numbers outside 1 to 4 are refused with -10.
  EXPECT_EQ(VxbTableGetFieldSpec(table, 0, &spec), -10);
  EXPECT_EQ(VxbTableGetFieldSpec(table, 5, &spec), -10);
  EXPECT_EQ(VxbTableGetDataType(table, kLeirField), 19);
  // Column names match regardless of case; a qualified name and a null name both give 0.
  EXPECT_EQ(VxbTableGetFieldNo(table, u"hun"), kHunFieldNo);
  EXPECT_EQ(VxbTableGetFieldNo(table, u"Eng_hun.HUN"), 0);
  EXPECT_EQ(VxbTableGetFieldNo(table, nullptr), 0);
  EXPECT_EQ(VxbTableCanModify(table), 1);
}

TEST_F(TableCallsTest, TextResultsAreCutAndTerminated) {
  const TVxbTableHdl table = NewTable();
  std::u16string buffer(8, u'#');
  // A capacity of 3 copies three units and writes the terminator into the fourth; the units after
  // it keep their #.
  ASSERT_EQ(VxbTableGetAccess(table, buffer.data(), 3), 0);
  EXPECT_EQ(buffer, std::u16string(u"Num\0####", 8));
  // A capacity of 0 still writes the terminator into the first unit.
  ASSERT_EQ(VxbTableGetAccess(table, buffer.data(), 0), 0);
  EXPECT_EQ(buffer[0], u'\0');
}

TEST_F(TableCallsTest, ShortRecordBuffersAreNeverOverrun) {
  const TVxbTableHdl table = NewTable(u"ENG");
  ASSERT_EQ(VxbTableFirst(table), 1);
  const int32_t size = VxbTableGetRecordSize(table);
  // The whole record size is filled with a guard byte, and only the first 6 bytes are offered to
  // the call.
  std::vector<uint8_t> guarded(static_cast<size_t>(size), 0xAB);
  ASSERT_EQ(VxbTableGetRecord(table, guarded.data(), 6), 0);
  // Every byte from the sixth on must keep the guard value.
  for (size_t i = 6; i < guarded.size(); ++i) ASSERT_EQ(guarded[i], 0xAB) << i;
}

TEST_F(TableCallsTest, InvalidHandlesAreRefusedWithTheirCodes) {
  const TVxbTableHdl closed = NewTable();
  ASSERT_EQ(VxbTableDelete(closed), 0);
  FTables.clear();
  std::vector<uint8_t> record(512, 0);
  bool exact = false;
  int16_t blobType = 0;
  TVxbFieldSpec spec;
  // Each call here gets the same bad handles, and each must give -101, even those that otherwise
  // return counts or positions.
  const std::vector<std::pair<const char*, std::function<int32_t(TVxbTableHdl)>>> calls = {
      {"First", [](TVxbTableHdl h) { return VxbTableFirst(h); }},
      {"Last", [](TVxbTableHdl h) { return VxbTableLast(h); }},
      {"MoveBy", [](TVxbTableHdl h) { return VxbTableMoveBy(h, 1); }},
      {"GetRecNo", [](TVxbTableHdl h) { return VxbTableGetRecNo(h); }},
      {"SetRecNo", [](TVxbTableHdl h) { return VxbTableSetRecNo(h, 1); }},
      {"GetRowCount", [](TVxbTableHdl h) { return VxbTableGetRowCount(h); }},
      {"GetRecord", [&](TVxbTableHdl h) { return VxbTableGetRecord(h, record.data(), 512); }},
      {"SetRecord", [&](TVxbTableHdl h) { return VxbTableSetRecord(h, record.data(), 512); }},
      {"SetIndex", [](TVxbTableHdl h) { return VxbTableSetIndex(h, u"ENG", false); }},
      {"LocateRec2", [&](TVxbTableHdl h) { return VxbTableLocateRec2(h, u"ENG", record.data(), 0, &exact); }},
      {"LocateRec3", [](TVxbTableHdl h) { return VxbTableLocateRec3(h, u"ENG = 'a'", 5); }},
      {"SetSQLFilter", [](TVxbTableHdl h) { return VxbTableSetSQLFilter(h, u"ENG = 'a'", 1, false); }},
      {"ActivateFilter", [](TVxbTableHdl h) { return VxbTableActivateFilter(h, true); }},
      {"Refresh", [](TVxbTableHdl h) { return VxbTableRefresh(h, true); }},
      {"GetFieldSpec", [&](TVxbTableHdl h) { return VxbTableGetFieldSpec(h, 1, &spec); }},
      {"InitGetBlob", [&](TVxbTableHdl h) { return VxbTableInitGetBlob(h, 4, 0, &blobType); }},
      {"PerformGetBlob", [&](TVxbTableHdl h) { return VxbTablePerformGetBlob(h, record.data(), 10); }},
      {"Append", [](TVxbTableHdl h) { return VxbTableAppend(h); }},
      {"Edit", [](TVxbTableHdl h) { return VxbTableEdit(h); }},
      {"DeleteRecord", [](TVxbTableHdl h) { return VxbTableDeleteRecord(h); }},
      {"AddMark", [](TVxbTableHdl h) { return VxbTableAddMark(h, 1); }},
      {"Lock", [](TVxbTableHdl h) { return VxbTableLock(h, 1, 0); }},
      {"GetRecordSize", [](TVxbTableHdl h) { return VxbTableGetRecordSize(h); }},
      {"Delete", [](TVxbTableHdl h) { return VxbTableDelete(h); }},
  };
  // Zero, a negative handle, a deleted cursor, values around and beyond 255, and the relation's
  // own handle used as a cursor.
  const std::vector<TVxbTableHdl> handles = {0, -1, closed, 255, 256, 4000, FRltnHdl};
  for (const TVxbTableHdl handle : handles) {
    if (handle == FRltnHdl && VxbTableGetRecordSize(handle) != -101) continue;  // a cursor happens to have it
    for (const auto& [name, call] : calls) EXPECT_EQ(call(handle), -101) << name << " with handle " << handle;
  }
  // Creating a cursor on 0 or on a handle next to the relation's is refused with -17.
  EXPECT_EQ(VxbTableCreate(0, u"x"), -17);
  EXPECT_EQ(VxbTableCreate(static_cast<TVxbRltnHdl>(FRltnHdl + 1), u"x"), -17);
  EXPECT_EQ(VxbTableCreate(static_cast<TVxbRltnHdl>(FRltnHdl + 256), u"x"), -17);
}

TEST_F(TableCallsTest, EveryCursorSlotCanBeTakenAndGivenBack) {
  std::vector<TVxbTableHdl> handles;
  // Creates cursors until one fails, which must give -2.
  for (;;) {
    const TVxbTableHdl handle = VxbTableCreate(FRltnHdl, u"many");
    if (handle < 0) {
      EXPECT_EQ(handle, -2);
      break;
    }
    handles.push_back(handle);
  }
  EXPECT_EQ(handles.size(), 255U);
  // A freed slot is handed out again by the next Create.
  const TVxbTableHdl freed = handles[100];
  ASSERT_EQ(VxbTableDelete(freed), 0);
  EXPECT_EQ(VxbTableCreate(FRltnHdl, u"again"), freed);
  // Every handle taken is given back, including the slot created again under the freed handle's
  // value.
  for (const TVxbTableHdl handle : handles) EXPECT_EQ(VxbTableDelete(handle), 0);
}

TEST_F(TableCallsTest, AnExceptionInsideACallComesBackAsItsResult) {
  const TVxbTableHdl table = NewTable(u"ENG");
  // Records 1 and 2 are marked, so the deletion has two records to report on.
  ASSERT_EQ(VxbTableAddMark(table, 1), 0);
  ASSERT_EQ(VxbTableAddMark(table, 2), 0);
  FSession->Services()->ClearLastError();
  // The progress callback throws from inside the deletion, under the
  // table's write lock.
  EXPECT_EQ(VxbTableDeleteMarkedRecs(table, [](int32_t, int32_t) -> int { throw std::runtime_error("callback failed"); }),
            -100);
  // The session's last error gets code 123 and a message containing the exception's text.
  EXPECT_EQ(FSession->Services()->LastErrorCode(), 123);
  EXPECT_NE(FSession->Services()->LastErrorMsg().find(u"callback failed"), std::u16string::npos);
  // The lock was given back and the handle goes on working.
  EXPECT_EQ(VxbTableLock(table, 2, 0), 0);
  EXPECT_EQ(VxbTableUnlock(table, 2), 0);
  // The first progress report comes before any record is deleted, so the throw leaves all seven
  // records in place.
  EXPECT_EQ(Walk(table), kEngOrder);
}

}  // namespace
}  // namespace vexilo::api::testing
