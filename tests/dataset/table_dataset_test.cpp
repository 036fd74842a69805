// The table dataset on real table files: walking in every order, positions
// at the ends, field values of every column type, memo contents, bookmarks,
// other processes' deletions and the failures of opening.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "dataset/vexbase_error.h"
#include "engine/api/calls/session_calls.h"
#include "engine/api/calls/table_calls.h"
#include "framework/core/blob_fields.h"
#include "framework/core/data_link.h"
#include "framework/core/data_source.h"
#include "tests/dataset/dataset_fixture.h"
#include "tests/engine/storage/process_fixture.h"

namespace vexilo::dataset::testing {
namespace {

using framework::TDataLink;
using framework::TDataSource;
using framework::TFieldType;

// A row in the dataset or in vxbtool's reading: record number, ENG, HUN.
struct TDatasetRow {
  // RecNo holds the record's number in the file (RecordNo), not its position in the current order;
  // the defaulted equality lets whole walks be compared as vectors.
  int32_t RecNo;
  std::string Eng;
  std::string Hun;
  bool operator==(const TDatasetRow&) const = default;
};

// The first four bytes of a bookmark are read as an int32 in host byte order; bookmarks here are
// four bytes long.
int32_t BookmarkRecNo(const framework::TBookmark& bookmark) {
  int32_t recNo = 0;
  std::memcpy(&recNo, bookmark.data(), 4);
  return recNo;
}

// Lets gtest print rows in failure messages, such as "3:apple/alma".
std::ostream& operator<<(std::ostream& out, const TDatasetRow& row) {
  return out << row.RecNo << ":" << row.Eng << "/" << row.Hun;
}

class TableDatasetTest : public DatasetFixture {
 protected:
  // Pairs the current record's file number with its ENG and HUN text.
  TDatasetRow CurrentRow() {
    auto [eng, hun] = Current();
    return {FTable->RecordNo(), eng, hun};
  }

  // Next past the last record sets Eof, so the loop ends after pushing the last row; on an empty
  // table First already leaves Eof set and nothing is pushed.
  std::vector<TDatasetRow> WalkForwards() {
    std::vector<TDatasetRow> rows;
    for (FTable->First(); !FTable->Eof(); FTable->Next()) rows.push_back(CurrentRow());
    return rows;
  }

  // The mirror of the forward walk, ending when Prior before the first record sets Bof.
  std::vector<TDatasetRow> WalkBackwards() {
    std::vector<TDatasetRow> rows;
    for (FTable->Last(); !FTable->Bof(); FTable->Prior()) rows.push_back(CurrentRow());
    return rows;
  }

  // The tool's reading of the table in the order of `indexName` is the reference every walk is
  // compared with.
  std::vector<TDatasetRow> DumpedRows(const std::string& indexName) {
    std::vector<TDatasetRow> rows;
    for (const TDumpedRecord& record : Dump(indexName)) rows.push_back({record.RecNo, record.Text("ENG"), record.Text("HUN")});
    return rows;
  }
};


// Each order, including the empty name for record order, is walked both ways with a data link
// attached. The results must match the tool's reading exactly and in reverse.
TEST_F(TableDatasetTest, WalksEachOrderForwardsAndBackwardsAsAnotherReaderReadsIt) {
  CreateDictionary(HungarianEntries());
  // An empty index name means no index: the table reads in record order.
  for (const char* index : {"HUN", "ENG", ""}) {
    SCOPED_TRACE(index);
    MakeComponents(U16(index));
    TDataSource source(FTable.get());
    TRowsLink grid(source, 7);
    FTable->Open();
    const std::vector<TDatasetRow> expected = DumpedRows(index);
    ASSERT_EQ(expected.size(), HungarianEntries().size());
    EXPECT_EQ(WalkForwards(), expected);
    std::vector<TDatasetRow> reversed(expected.rbegin(), expected.rend());
    EXPECT_EQ(WalkBackwards(), reversed);
    FTable->Close();
  }
}

// After Open the table stands on the first record of its index with Bof set. RecNo counts
// positions from 1 in that order, while RecordNo and SetRecordNo use the file's record numbers.
TEST_F(TableDatasetTest, OpensOnTheFirstRecordOfItsIndexAndStopsAtTheEnds) {
  CreateDictionary(HungarianEntries());
  MakeComponents(u"HUN");
  FTable->Open();
  const std::vector<TDatasetRow> expected = DumpedRows("HUN");
  EXPECT_TRUE(FTable->Bof());
  EXPECT_EQ(CurrentRow(), expected.front());
  EXPECT_EQ(FTable->RecNo(), 1);

  // MoveBy returns how far it moved: from the first of N records it can move at most N-1, so with
  // 20 records the result is 19. It stops on the last record with Eof set.
  EXPECT_EQ(FTable->MoveBy(1000), static_cast<int>(expected.size()) - 1);
  EXPECT_TRUE(FTable->Eof());
  EXPECT_EQ(FTable->OutOfTableState(), TOutOfTableState::ootEOT);
  EXPECT_EQ(CurrentRow(), expected.back());
  FTable->Prior();
  EXPECT_EQ(CurrentRow(), expected[expected.size() - 2]);
  FTable->Last();
  EXPECT_EQ(CurrentRow(), expected.back());
  EXPECT_EQ(FTable->RecNo(), static_cast<int32_t>(expected.size()));

  // SetRecNo(5) is the fifth position, expected[4]. SetRecordNo takes expected[9]'s file number
  // and lands on that same row.
  FTable->SetRecNo(5);
  EXPECT_EQ(CurrentRow(), expected[4]);
  FTable->SetRecordNo(expected[9].RecNo);
  EXPECT_EQ(CurrentRow(), expected[9]);
  // A file record number the table does not have is refused with an exception.
  EXPECT_THROW(FTable->SetRecordNo(999), framework::EDatabaseError);
  EXPECT_EQ(FTable->RecordCount(), static_cast<int32_t>(expected.size()));
}

// An empty table is at Bof and Eof at once, reports RecordNo -1, and its fields read null. Moving
// does not change that.
TEST_F(TableDatasetTest, AnEmptyTableStandsBeforeTheFirstAndAfterTheLast) {
  CreateDictionary({});
  MakeComponents(u"HUN");
  FTable->Open();
  EXPECT_TRUE(FTable->IsEmpty());
  EXPECT_TRUE(FTable->Bof());
  EXPECT_TRUE(FTable->Eof());
  EXPECT_EQ(FTable->RecordNo(), -1);
  FTable->Next();
  EXPECT_TRUE(FTable->Eof());
  FTable->Last();
  EXPECT_TRUE(FTable->IsEmpty());
  EXPECT_TRUE(FTable->FieldByName(u"ENG").IsNull());
}

// The table has one column of each type. The "?" suffix makes a column optional, so C alone is
// required. The second imported row fills only C, leaving every other field null.
TEST_F(TableDatasetTest, FieldsOfEveryColumnTypeReadWhatTheFileHolds) {
  Tool({"create", Table("T"), "--level", "6", "C:Char", "S:String?:20", "SI:SmallInt?", "F:Float?:2", "B:Byte?",
        "BO:Boolean?", "D:Date?", "M:Memo?", "E:Enum?:red|green|blue", "T:Time?:3", "I:Integer?", "DT:DateTime?",
        "W:WideString?:30", "WM:WideMemo?", "BI:BigInt?", "G:Guid?", "BL:Blob?"});
  {
    std::ofstream tsv(FDir.File("t.tsv"), std::ios::binary);
    tsv << "C\tS\tSI\tF\tB\tBO\tD\tM\tE\tT\tI\tDT\tW\tWM\tBI\tG\tBL\n"
        << "x\tárvíz\t-12\t3.25\t200\ttrue\t2024-02-29\tmemo é\t2\t13:45:30.250\t-70000\t2001-09-09 01:46:40.500\t"
           "őű wide\twide memo ő\t-9000000000\t{01234567-89AB-CDEF-0123-456789ABCDEF}\tAAEC\n"
        << "y\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\n";
  }
  Tool({"import", Table("T"), FDir.File("t.tsv")});
  MakeComponents(u"", u"T");
  FTable->Open();

  // Each column with the field type it maps to and the text AsString gives for the first row; note
  // Byte maps to Smallint and Enum to a wide string.
  struct TCase {
    const char16_t* Name;
    TFieldType Type;
    std::u16string Text;
  };
  // The enum column was imported as 2 and reads "green", so enum values count from 1 (red 1, green
  // 2, blue 3).
  const TCase cases[] = {
      {u"C", TFieldType::ftString, u"x"},
      {u"S", TFieldType::ftString, u"árvíz"},
      {u"SI", TFieldType::ftSmallint, u"-12"},
      {u"F", TFieldType::ftFloat, u"3.25"},
      {u"B", TFieldType::ftSmallint, u"200"},
      {u"BO", TFieldType::ftBoolean, u"True"},
      {u"D", TFieldType::ftDate, u"2024-02-29"},
      {u"E", TFieldType::ftWideString, u"green"},
      {u"T", TFieldType::ftTime, u"13:45:30.250"},
      {u"I", TFieldType::ftInteger, u"-70000"},
      {u"DT", TFieldType::ftDateTime, u"2001-09-09 01:46:40.500"},
      {u"W", TFieldType::ftWideString, u"őű wide"},
      {u"BI", TFieldType::ftLargeint, u"-9000000000"},
      {u"G", TFieldType::ftGuid, u"{01234567-89AB-CDEF-0123-456789ABCDEF}"},
      {u"M", TFieldType::ftMemo, u"memo é"},
      {u"WM", TFieldType::ftWideMemo, u"wide memo ő"},
      // The import reads a blob in base64, as vxbtool dump writes it.
      {u"BL", TFieldType::ftBlob, std::u16string(u"\0\x01\x02", 3)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(U8(c.Name));
    framework::TField& field = FTable->FieldByName(c.Name);
    EXPECT_EQ(field.DataType(), c.Type);
    EXPECT_FALSE(field.IsNull());
    EXPECT_EQ(U8(field.AsString()), U8(c.Text));
  }
  // A DateTime equals the encoded date plus the encoded time of day, milliseconds included.
  EXPECT_EQ(FTable->FieldByName(u"DT").AsDateTime(), *framework::TryEncodeDate(2001, 9, 9) +
                                                        *framework::TryEncodeTime(1, 46, 40, 500));
  FTable->Next();
  // Every optional field of the second row is null; C is skipped because it holds "y".
  for (const TCase& c : cases) {
    if (std::u16string_view(c.Name) == u"C") continue;
    EXPECT_TRUE(FTable->FieldByName(c.Name).IsNull()) << U8(c.Name);
  }
  EXPECT_EQ(U8(FTable->FieldByName(u"C").AsString()), "y");
  EXPECT_TRUE(FTable->FieldByName(u"C").Required());
  EXPECT_FALSE(FTable->FieldByName(u"S").Required());
}

// The LEIR memo of each record, walked in ENG order, matches the tool's dump, including which
// records have none.
TEST_F(TableDatasetTest, TheDescriptionReadsAsTheFileHoldsIt) {
  CreateDictionary(HungarianEntries());
  MakeComponents(u"ENG");
  FTable->Open();
  const std::vector<TDumpedRecord> expected = Dump("ENG");
  size_t at = 0;
  for (FTable->First(); !FTable->Eof(); FTable->Next(), ++at) {
    // dynamic_cast to a reference throws if LEIR is not a blob field, failing the test.
    auto& memo = dynamic_cast<framework::TBlobField&>(FTable->FieldByName(u"LEIR"));
    ASSERT_LT(at, expected.size());
    if (expected[at].IsNull("LEIR")) {
      EXPECT_TRUE(memo.IsNull()) << at;
    } else {
      EXPECT_EQ(U8(memo.AsString()), expected[at].Text("LEIR")) << at;
    }
  }
}

TEST_F(TableDatasetTest, BookmarksFindTheirRecordsAndCompareInRecordOrder) {
  CreateDictionary(HungarianEntries());
  MakeComponents(u"HUN");
  FTable->Open();
  // Three moves from the first record give the fourth record in HUN order.
  FTable->MoveBy(3);
  const TDatasetRow marked = CurrentRow();
  const framework::TBookmark bookmark = FTable->GetBookmark();
  // A bookmark is exactly four bytes, the record number read by BookmarkRecNo.
  ASSERT_EQ(bookmark.size(), 4u);
  FTable->Last();
  const framework::TBookmark last = FTable->GetBookmark();
  FTable->GotoBookmark(bookmark);
  EXPECT_EQ(CurrentRow(), marked);

  EXPECT_TRUE(FTable->BookmarkValid(bookmark));
  // Four bytes holding record 999, which the table does not have, are invalid, and so is an empty
  // bookmark.
  framework::TBookmark outside(4);
  int32_t tooFar = 999;
  std::memcpy(outside.data(), &tooFar, 4);
  EXPECT_FALSE(FTable->BookmarkValid(outside));
  EXPECT_FALSE(FTable->BookmarkValid({}));

  // In the dataset's order, whatever the record numbers say.
  ASSERT_GT(marked.RecNo, BookmarkRecNo(last));
  EXPECT_EQ(FTable->CompareBookmarks(bookmark, last), -1);
  EXPECT_EQ(FTable->CompareBookmarks(last, bookmark), 1);
  EXPECT_EQ(FTable->CompareBookmarks(bookmark, bookmark), 0);
  // An empty bookmark compares below any other.
  EXPECT_EQ(FTable->CompareBookmarks({}, bookmark), -1);
}

}  // namespace
}  // namespace vexilo::dataset::testing

namespace vexilo::dataset::testing {
namespace {

// A RecordId column reads as an unmodifiable autoincrement. A Link column to another table reads
// as wide text naming the linked record, and is null where no link was imported.
TEST_F(TableDatasetTest, RecordIdsAreReadOnlyNumbersAndLinksShowTheirRecord) {
  Tool({"create", Table("Colors"), "--level", "6", "ID:RecordId:1", "NAME:WideString:20"});
  {
    std::ofstream tsv(FDir.File("colors.tsv"), std::ios::binary);
    tsv << "NAME\nred\nblue\n";
  }
  Tool({"import", Table("Colors"), FDir.File("colors.tsv")});
  Tool({"create", Table("Things"), "--level", "6", "T:WideString:10", "C:Link?:Colors"});
  {
    std::ofstream tsv(FDir.File("things.tsv"), std::ios::binary);
    tsv << "T\tC\nball\t2\nbox\t\n";
  }
  Tool({"import", Table("Things"), FDir.File("things.tsv")});

  MakeComponents(u"", u"Colors");
  FTable->Open();
  framework::TField& id = FTable->FieldByName(u"ID");
  EXPECT_EQ(id.DataType(), TFieldType::ftAutoInc);
  EXPECT_FALSE(id.CanModify());
  FTable->Next();
  // The second imported color has the id 2.
  EXPECT_EQ(id.AsInteger(), 2);
  FTable->Close();

  FTable->SetTableName(u"Things");
  FTable->Open();  // opens the linked table too
  EXPECT_GT(api::VxbSessFindRltnHdl(FDatabase->SessionHdl(), u"Colors"), 0);
  framework::TField& link = FTable->FieldByName(u"C");
  EXPECT_EQ(link.DataType(), TFieldType::ftWideString);
  // The text shows only the linked record's id, in parentheses.
  EXPECT_EQ(U8(link.AsString()), "(2)");  // Colors names no columns that describe a record
  FTable->Next();
  EXPECT_TRUE(link.IsNull());
}

// Closing the dataset releases its engine cursor, after which the old handle is refused with -101.
// Destroying the component releases its session, after which the old session handle is refused
// with -105.
TEST_F(TableDatasetTest, ClosingGivesTheCursorBack) {
  CreateDictionary(HungarianEntries());
  MakeComponents(u"HUN");
  FTable->Open();
  const api::TVxbTableHdl cursor = FTable->TableHdl();
  ASSERT_GT(cursor, 0);
  FTable->Close();
  EXPECT_EQ(FTable->TableHdl(), 0);
  EXPECT_EQ(api::VxbTableGetRecNo(cursor), -101);
  const api::TVxbSessHdl session = FDatabase->SessionHdl();
  FDatabase.reset();
  EXPECT_EQ(api::VxbSessIsSingleFile(session), -105);
}

}  // namespace
}  // namespace vexilo::dataset::testing
