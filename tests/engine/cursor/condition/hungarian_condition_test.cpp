// Search conditions on text columns declared with the "Hungarian" collation
// and its case and accent options, on a small table of letters and words:
// equality and order follow the Hungarian alphabet (a < á < b, o < ö < ő <
// p, c < cs), case counts only under _CS and accents not under _AI, for
// =, <, >, BETWEEN, IN and LIKE; and a filter that walks an index on such a
// column finds exactly the records that evaluating every record finds.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/cursor/accessor.h"
#include "engine/cursor/condition/index_choice.h"
#include "engine/cursor/condition/sql_condition.h"
#include "engine/cursor/cursor.h"
#include "engine/cursor/cursor_host.h"
#include "engine/cursor/filter_kind.h"
#include "engine/types/column_type.h"
#include "tests/engine/cursor/condition/selected_records.h"
#include "tests/engine/storage/base_table_fixture.h"

namespace vexilo::cursor::testing {
namespace {

using storage::testing::Spec;

// Record numbers 1 to 13; the same text in the three columns.
const char16_t* const kLetters[] = {
    u"a", u"á", u"b", u"o", u"ö", u"ő", u"p", u"Ő", u"alma", u"Alma", u"cukor", u"csak", nullptr,
};

// What a cursor asks of its session, answered for the one table.
class TLettersHost : public TVxbCursorHost {
 public:
  TLettersHost(errors::TVxbServices& services, storage::TVxbRelation& relation, TVxbAccessor& accessor)
      : FServices(services), FRelation(relation), FAccessor(accessor) {}
  errors::TVxbServices& Services() override { return FServices; }
  int16_t SessionHdl() const override { return 1; }
  storage::TVxbRelation* Relation(int16_t) override { return &FRelation; }
  TVxbAccessor* DefaultAccessor(int16_t) override { return &FAccessor; }
  int32_t RltnHdl(int16_t) const override { return 1; }
  int32_t LockingTimeout() const override { return 1000; }
  bool AutoCreateIndexes() const override { return false; }

 private:
  errors::TVxbServices& FServices;
  storage::TVxbRelation& FRelation;
  TVxbAccessor& FAccessor;
};

// A table "Letters" with the columns W (Hungarian), WCS (Hungarian_CS) and
// WAI (Hungarian_AI), each WideString(20) with an index of its name.
class HungarianCondition : public storage::testing::BaseTableFixture {
 protected:
  void SetUp() override {
    auto table = MakeTable(u"Letters.vxbt");
    for (const auto& [name, collation] : {std::pair{u"W", u"Hungarian"}, std::pair{u"WCS", u"Hungarian_CS"},
                                          std::pair{u"WAI", u"Hungarian_AI"}}) {
      storage::TVxbColumnSpec spec = Spec(name, types::vxbWideString, 20, true);
      spec.CollationName = collation;
      ASSERT_GT(table->AddColumn(spec), 0) << Error();
    }
    ASSERT_EQ(table->NewFile({}, {}, {}), 0) << Error();
    ASSERT_EQ(table->Setup(false), 0) << Error();
    for (const char16_t* name : {u"W", u"WCS", u"WAI"}) ASSERT_GE(table->NewIndex(name, name), 0) << Error();
    Table = std::move(table);
    Accessor = std::make_unique<TVxbAccessor>(*Table, u"Test");
    for (const char16_t* letter : kLetters) {
      ASSERT_EQ(Accessor->Append(), 0) << Error();
      for (int fieldNo = 1; fieldNo <= 3; ++fieldNo) {
        ASSERT_EQ(Accessor->SetAsStringW(fieldNo, letter ? letter : u"", letter == nullptr), 0) << Error();
      }
      ASSERT_EQ(Accessor->Post(), 0) << Error();
    }
  }

  void TearDown() override {
    Accessor.reset();
    if (Table) Table->Close();
  }

  // The records `text` selects, evaluated on every record.
  std::set<int32_t> Selected(const std::u16string& text) { return SelectedRecords(*Table, *Accessor, text); }

  // The index and range the filter `text` would walk, as described.
  std::string Chosen(const std::u16string& text) {
    TVxbSqlCondition condition(text);
    condition.Prepare({Accessor.get()}, 0);
    const TVxbIndexChoice choice = ChooseIndex(const_cast<TVxbSearchCondition*>(condition.Tree()), *Accessor,
                                               IndexCandidatesOf(*Table), false);
    return fs::u8(DescribeChoice(choice, *Accessor));
  }

  // The records `cursor` shows with the static filter `text`.
  std::set<int32_t> Walked(TVxbCursor& cursor, const std::u16string& text) {
    std::set<int32_t> found;
    EXPECT_EQ(cursor.SetUserSqlFilter(text, tfoStatic, false), 0) << Error();
    for (int16_t moved = cursor.First(); moved >= 0 && found.size() <= 30; moved = cursor.Next()) {
      found.insert(cursor.GetRecordNo());
    }
    return found;
  }

  std::unique_ptr<storage::TVxbBaseTable> Table;
  std::unique_ptr<TVxbAccessor> Accessor;
};

struct TCollatedSelection {
  std::u16string Text;
  std::set<int32_t> Records;
};

TEST_F(HungarianCondition, TextsCompareByTheHungarianAlphabetAndTheColumnsOptions) {
  const std::vector<TCollatedSelection> selections = {
      // Case counts only under _CS.
      {u"W = 'ALMA'", {9, 10}},
      {u"W = 'ő'", {6, 8}},
      {u"WCS = 'alma'", {9}},
      {u"WCS = 'Ő'", {8}},
      {u"WCS <> 'alma'", {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12}},
      // Accents count, except under _AI; there ö and ő are o as well.
      {u"W = 'o'", {4}},
      {u"W = 'álma'", {}},
      {u"WAI = 'o'", {4, 5, 6, 8}},
      {u"WAI = 'álma'", {9, 10}},
      // a < á < b; o < ö < ő < p; c < cs, so cukor comes before cs.
      {u"W < 'b'", {1, 2, 9, 10}},
      {u"W > 'a' AND W < 'b'", {2, 9, 10}},
      {u"W > 'o' AND W < 'p'", {5, 6, 8}},
      {u"W > 'ö'", {6, 7, 8}},
      {u"W >= 'ő' AND W <= 'ő'", {6, 8}},
      {u"W < 'cs' AND W > 'c'", {11}},
      {u"WCS > 'ő' AND WCS < 'p'", {8}},
      {u"W BETWEEN 'ö' AND 'ő'", {5, 6, 8}},
      {u"W BETWEEN 'á' AND 'b'", {2, 3, 9, 10}},
      {u"W NOT BETWEEN 'b' AND 'p'", {1, 2, 9, 10}},
      {u"W IN ('Á', 'P')", {2, 7}},
      // LIKE under the same options; a null matches nothing.
      {u"W LIKE 'a%'", {1, 9, 10}},
      {u"WCS LIKE 'a%'", {1, 9}},
      {u"WAI LIKE 'a%'", {1, 2, 9, 10}},
      {u"W LIKE '_'", {1, 2, 3, 4, 5, 6, 7, 8}},
      {u"W LIKE 'ő'", {6, 8}},
      {u"W IS NULL", {13}},
  };
  for (const TCollatedSelection& selection : selections) {
    SCOPED_TRACE(fs::u8(selection.Text));
    EXPECT_EQ(Selected(selection.Text), selection.Records);
  }
}

struct TIndexWalk {
  std::u16string Text;
  std::string Chosen;  // DescribeChoice
};

TEST_F(HungarianCondition, AFilterWalkingTheIndexRangeFindsWhatEveryRecordsTestFinds) {
  const std::vector<TIndexWalk> walks = {
      {u"W = 'ALMA'", "index W (score 400 of 400): W from 'ALMA' to 'ALMA'"},
      {u"W > 'o' AND W < 'p'", "index W (score 300 of 300): W from 'o' to 'p'"},
      {u"W >= 'ö'", "index W (score 200 of 200): W from 'ö' to the last"},
      {u"W BETWEEN 'á' AND 'b'", "index W (score 300 of 300): W from 'á' to 'b'"},
      {u"W LIKE 'a%'", "index W (score 300 of 300): W from 'a' to 'a\u2026'"},
      {u"W LIKE 'c%'", "index W (score 300 of 300): W from 'c' to 'c\u2026'"},
      {u"W LIKE 'ö%'", "index W (score 300 of 300): W from 'ö' to 'ö\u2026'"},
      {u"WCS = 'Ő'", "index WCS (score 400 of 400): WCS from 'Ő' to 'Ő'"},
      {u"WCS LIKE 'A%'", "index WCS (score 300 of 300): WCS from 'A' to 'A\u2026'"},
      {u"WAI = 'o'", "index WAI (score 400 of 400): WAI from 'o' to 'o'"},
      {u"WAI LIKE 'o%'", "index WAI (score 300 of 300): WAI from 'o' to 'o\u2026'"},
  };
  TLettersHost host(Services, *Table, *Accessor);
  TVxbCursor cursor(1, host, 1, u"Letters");
  ASSERT_EQ(cursor.Open(), 0) << Error();
  for (const TIndexWalk& walk : walks) {
    SCOPED_TRACE(fs::u8(walk.Text));
    EXPECT_EQ(Chosen(walk.Text), walk.Chosen);
    EXPECT_EQ(Walked(cursor, walk.Text), Selected(walk.Text));
  }
}

}  // namespace
}  // namespace vexilo::cursor::testing

namespace vexilo::cursor::testing {
namespace {

// A double letter spelled short ("ddz" for "dz" twice, "ssz" for "sz" twice)
// sorts among the texts of its letter: "ddzsungel" after "dzeta", far from
// "dd". A LIKE prefix that ends inside such a spelling must not confine the
// walk to the texts beginning with it in the order, or it misses them.
TEST_F(HungarianCondition, ALikePrefixEndingInsideADoubleLetterStillFindsItsTexts) {
  for (const char16_t* word : {u"ddzsungel", u"dd", u"dda", u"dzeta", u"hosszú", u"hossz", u"kassza", u"kas"}) {
    ASSERT_EQ(Accessor->Append(), 0) << Error();
    for (int fieldNo = 1; fieldNo <= 3; ++fieldNo) ASSERT_EQ(Accessor->SetAsStringW(fieldNo, word, false), 0);
    ASSERT_EQ(Accessor->Post(), 0) << Error();
  }
  const std::vector<TIndexWalk> walks = {
      // The range starts before the double letter's beginning.
      {u"W LIKE 'dd%'", "no index: every record"},
      {u"W LIKE 'ddz%'", "no index: every record"},
      {u"W LIKE 'hoss%'", "index W (score 300 of 300): W from 'ho' to 'ho\u2026'"},
      {u"WCS LIKE 'kass%'", "index WCS (score 300 of 300): WCS from 'ka' to 'ka\u2026'"},
      // A prefix ending after a whole letter keeps its range.
      {u"W LIKE 'hossz%'", "index W (score 300 of 300): W from 'hossz' to 'hossz\u2026'"},
      {u"W LIKE 'dda%'", "index W (score 300 of 300): W from 'dda' to 'dda\u2026'"},
      {u"W LIKE 'd%'", "index W (score 300 of 300): W from 'd' to 'd\u2026'"},
  };
  const std::vector<std::set<int32_t>> expected = {
      {14, 15, 16}, {14}, {18, 19}, {20}, {18, 19}, {16}, {14, 15, 16, 17},
  };
  TLettersHost host(Services, *Table, *Accessor);
  TVxbCursor cursor(1, host, 1, u"Letters");
  ASSERT_EQ(cursor.Open(), 0) << Error();
  for (size_t i = 0; i < walks.size(); ++i) {
    const TIndexWalk& walk = walks[i];
    SCOPED_TRACE(fs::u8(walk.Text));
    EXPECT_EQ(Selected(walk.Text), expected[i]);
    EXPECT_EQ(Chosen(walk.Text), walk.Chosen);
    EXPECT_EQ(Walked(cursor, walk.Text), expected[i]);
  }
}

}  // namespace
}  // namespace vexilo::cursor::testing
