// vxbtool check, dump and repair on damaged tables of levels 6, 5 and 3
// (a level-6 String key lives in a B+ tree, the others in B-trees): each
// kind of damage is named by check for its object, dump fails instead of
// printing a value it cannot read whole, import refuses the table, and
// repair mends it so that check finds nothing afterwards. A value outside
// its column's range is such damage too, in the first record as well.
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/errors/services.h"
#include "engine/index/index_file.h"
#include "engine/index/pages/page_manager.h"
#include "engine/storage/table/base_table.h"
#include "engine/types/memory.h"
#include "fs/os_file_system.h"
#include "fs/text.h"
#include "tests/tools/vxbtool_fixture.h"

namespace vexilo::tools::testing {
namespace {

// Public, for the damage cases to use.
class VxbToolDamage : public VxbToolFixture {
 public:
  // The table T at `level`: an index over ENG, a WideMemo (blob file) and a
  // Memo (memo file), three records whose values span several blocks.
  void MakeTable(int level) {
    Level = level;
    Ok({"create", Table("T"), "--level", std::to_string(level), "--blob-block-size", "512", "ENG:WideString:40",
        "HUN:WideString:40", "LEIR:WideMemo", "NOTE:Memo", "--index", "ENG=ENG"});
    Write("first.tsv",
          "ENG\tHUN\tLEIR\tNOTE\nbook\tkonyv\t" + std::string(1500, 'a') + "\t" + std::string(600, 'n') + "\n");
    Ok({"import", Table("T"), Dir.File("first.tsv")});
    BlobAfterFirstRow = Read(Dir.File(FileName(".vxbb", ".blb")));
    Write("more.tsv", "ENG\tHUN\tLEIR\tNOTE\ncat\tmacska\trövid\tr\ndog\tkutya\t" + std::string(900, 'b') + "\t" +
                          std::string(300, 'm') + "\n");
    Ok({"import", Table("T"), Dir.File("more.tsv")});
    SoundDump = Lines(Ok({"dump", Table("T")}).Out);
    ASSERT_EQ(SoundDump.size(), 3u);
  }

  std::string FileName(const std::string& level6, const std::string& below6) const {
    return Dir.File("T" + (Level == 6 ? level6 : below6));
  }
  std::string IndexFile() const {
    if (Level == 6) return Dir.File("T!ENG.vxbi");
    return Dir.File(Level >= 4 ? "T!ENG.ind" : "ENG.ind");
  }

  // Writes `value` at `offset` of block `block` of the memo or blob file.
  void PatchBlock(const std::string& file, int32_t blockSize, int32_t block, int32_t offset, int32_t value) {
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(int64_t{block} * blockSize + offset);
    char bytes[4];
    types::TvwMemory::WriteInt32(bytes, 0, value);
    out.write(bytes, 4);
  }

  // The blob file as it was before the last two records came: what a crash
  // leaves when the table file reached the disk and the blob file did not.
  void PutBackEarlierBlobFile() {
    std::ofstream(FileName(".vxbb", ".blb"), std::ios::binary | std::ios::trunc) << BlobAfterFirstRow;
  }

  // Makes the stored length of record `recNo`'s ENG text (the record's
  // first bytes) 1000, beyond the 40 characters the column holds.
  void PatchEngLength(int32_t recNo) {
    int64_t recordsStart = 0;
    int64_t recordSize = 0;
    for (const std::string& line : Lines(Ok({"info", Table("T")}).Out)) {
      if (line.rfind("Records start:", 0) == 0) recordsStart = std::stoll(line.substr(14));
      if (line.rfind("Record size:", 0) == 0) recordSize = std::stoll(line.substr(12));
    }
    ASSERT_GT(recordsStart, 0);
    ASSERT_GT(recordSize, 0);
    std::fstream out(FileName(".vxbt", ".dat"), std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(recordsStart + (recNo - 1) * recordSize);
    char bytes[2];
    types::TvwMemory::WriteUInt16(bytes, 0, 1000);
    out.write(bytes, 2);
  }

  // Runs `change` on the ENG index of the table opened in this process.
  void ChangeIndex(const std::function<void(index::TVxbIndexFile&)>& change) {
    fs::TvwOSFileSystem fileSystem;
    index::TVxbPageManager manager;
    errors::TVxbServices services;
    storage::TVxbBaseTable table(services, manager, fileSystem, 1);
    table.SetFileName(fs::u16(FileName(".vxbt", ".dat")));
    table.SetRights(storage::kNewTableRights);
    ASSERT_EQ(table.Open(false), 0) << fs::u8(services.LastErrorMsg());
    ASSERT_EQ(table.Setup(false), 0) << fs::u8(services.LastErrorMsg());
    index::TVxbIndexFile* index = table.GetIndexFile(table.FindIndexNo(u"ENG"));
    ASSERT_NE(index, nullptr);
    change(*index);
    ASSERT_EQ(table.Close(), 0);
  }

  int Level = 6;
  std::string BlobAfterFirstRow;
  std::vector<std::string> SoundDump;
};

struct TDamageCase {
  const char* What;
  std::function<void(VxbToolDamage&)> Damage;
  // Lines check must print, as far as they are given.
  std::vector<std::string> Findings;
  // Whether the damage is in a value dump must read.
  bool ValueDamage;
  // Below this level the format cannot tell the damage (a blob's length
  // alone ends its value there).
  int FromLevel = 1;
};

TEST_F(VxbToolDamage, EachKindIsFoundDumpPrintsNoWrongValueAndRepairMendsIt) {
  const std::vector<TDamageCase> cases = {
      {"an index entry naming a record the table does not hold",
       [](VxbToolDamage& t) {
         t.ChangeIndex([](index::TVxbIndexFile& index) {
           auto entry = index.CreateLongIndexInfo();
           ASSERT_EQ(index.Erster_Index(*entry), 0);
           const int32_t recNo = entry->DateiVerweis;
           ASSERT_EQ(recNo, 1) << "book comes first";
           ASSERT_EQ(index.Loesche_Index(*entry), 0);
           entry->DateiVerweis = 999999;
           ASSERT_EQ(index.Add_Index(*entry, static_cast<size_t>(index.GetIndSize())), 0);
         });
       },
       {"T\t3\tENG\t2\tIndex entry refers to record 999999, which the table does not hold",
        "T\t3\tENG\t2\tRecord 1 has no index entry"},
       false},
      {"an index entry whose key is not its record's",
       [](VxbToolDamage& t) {
         t.ChangeIndex([](index::TVxbIndexFile& index) {
           auto entry = index.CreateLongIndexInfo();
           ASSERT_EQ(index.Erster_Index(*entry), 0);
           ASSERT_EQ(index.Loesche_Index(*entry), 0);
           entry->DateiVerweis = 2;
           ASSERT_EQ(index.Add_Index(*entry, static_cast<size_t>(index.GetIndSize())), 0);
           ASSERT_EQ(index.Naechster_Index(*entry), 0);
           ASSERT_EQ(entry->DateiVerweis, 2) << "cat follows book";
           ASSERT_EQ(index.Loesche_Index(*entry), 0);
         });
       },
       {"T\t3\tENG\t2\tIndex entry of record 2 does not match the record", "T\t3\tENG\t2\tRecord 1 has no index entry"},
       false},
      {"an index file lost (its definition with it: repair takes the index off)",
       [](VxbToolDamage& t) { std::filesystem::remove(t.IndexFile()); },
       {"T\t3\tENG\t1\tIndex cannot be found"},
       false},
      {"a blob length the chain cannot hold",
       [](VxbToolDamage& t) { t.PatchBlock(t.FileName(".vxbb", ".blb"), 512, 1, 4, 100000); },
       {"T\t4\tBlob\t2\tRecord 1, field LEIR - "},
       true},
      {"a blob length that ends the value before its chain",
       [](VxbToolDamage& t) { t.PatchBlock(t.FileName(".vxbb", ".blb"), 512, 1, 4, 10); },
       {"T\t4\tBlob\t2\t"},
       true,
       5},
      {"a memo chain ended at -1 before its text ends",
       [](VxbToolDamage& t) { t.PatchBlock(t.FileName(".vxbm", ".mmo"), 256, 1, 0, -1); },
       {"T\t4\tMemo\t2\tRecord 1, field NOTE - "},
       true},
      {"a text length above its column's size",
       [](VxbToolDamage& t) { t.PatchEngLength(2); },
       {"T\t2\tRecords\t2\tRecord 2, field ENG - Stored length exceeds the column's size."},
       true},
      {"a blob file cut short",
       [](VxbToolDamage& t) { std::filesystem::resize_file(t.FileName(".vxbb", ".blb"), 3000); },
       {"T\t4\tBlob\t2\tWrong block count", "T\t4\tBlob\t2\tRecord 2, field LEIR - Points to non-existing block."},
       true},
      {"records referring to blob blocks never written",
       [](VxbToolDamage& t) { t.PutBackEarlierBlobFile(); },
       {"T\t4\tBlob\t2\tRecord 3, field LEIR - Points to non-existing block."},
       true},
  };
  for (int level : {6, 5, 3}) {
    for (const TDamageCase& c : cases) {
      if (level < c.FromLevel) continue;
      SCOPED_TRACE("level " + std::to_string(level) + ": " + c.What);
      for (const auto& entry : std::filesystem::directory_iterator(Dir.Path())) {
        if (entry.path().filename() != "tmp") std::filesystem::remove(entry.path());
      }
      MakeTable(level);
      c.Damage(*this);

      const TToolRun check = Run({"check", Table("T")});
      EXPECT_EQ(check.Status, 1) << check.Out << check.Err;
      for (const std::string& finding : c.Findings) EXPECT_TRUE(Contains(check.Out, finding)) << check.Out;

      const TToolRun dump = Run({"dump", Table("T")});
      for (const std::string& line : Lines(dump.Out)) {
        EXPECT_NE(std::find(SoundDump.begin(), SoundDump.end(), line), SoundDump.end())
            << "a value dump could not read whole: " << line;
      }
      if (c.ValueDamage) {
        EXPECT_EQ(dump.Status, 1) << dump.Err;
        EXPECT_TRUE(Contains(dump.Err, "is damaged")) << dump.Err;
      } else {
        EXPECT_EQ(dump.Status, 0) << dump.Err;
      }

      const TToolRun repair = Run({"repair", Table("T")});
      EXPECT_EQ(repair.Status, 0) << repair.Out << repair.Err;
      EXPECT_NE(repair.Out, "No damage found\n") << "repair names its changes";
      for (const std::string& change : Lines(repair.Out)) EXPECT_EQ(change.rfind("T\t", 0), 0u) << change;
      const TToolRun after = Run({"check", Table("T")});
      EXPECT_EQ(after.Status, 0) << after.Out << after.Err;
      EXPECT_EQ(after.Out, "No damage found\n");
      EXPECT_EQ(Run({"dump", Table("T")}).Status, 0);
      EXPECT_EQ(LeftInTmp(), std::vector<std::string>{});
    }
  }
}

TEST_F(VxbToolDamage, ASoundTableOfEachLevelGivesNoFindingAndNeedsNoRepair) {
  for (int level : {6, 5, 3}) {
    SCOPED_TRACE("level " + std::to_string(level));
    for (const auto& entry : std::filesystem::directory_iterator(Dir.Path())) {
      if (entry.path().filename() != "tmp") std::filesystem::remove(entry.path());
    }
    MakeTable(level);
    EXPECT_EQ(Ok({"check", Table("T")}).Out, "No damage found\n");
    EXPECT_EQ(Ok({"repair", Table("T")}).Out, "No damage found\n");
    EXPECT_EQ(Lines(Ok({"dump", Table("T")}).Out), SoundDump) << "repair changed nothing";
  }
}

// The first record's lengths prove the password to every reader, as the
// table's opener checks them: a wrong one refuses the table alike.
TEST_F(VxbToolDamage, ATextLengthAboveItsColumnInTheFirstRecordRefusesTheTableToEveryReader) {
  for (int level : {6, 5, 3}) {
    SCOPED_TRACE("level " + std::to_string(level));
    for (const auto& entry : std::filesystem::directory_iterator(Dir.Path())) {
      if (entry.path().filename() != "tmp") std::filesystem::remove(entry.path());
    }
    MakeTable(level);
    PatchEngLength(1);
    for (const char* command : {"check", "info", "dump", "repair"}) {
      SCOPED_TRACE(command);
      const TToolRun run = Run({command, Table("T")});
      EXPECT_EQ(run.Status, 1);
      EXPECT_EQ(run.Out, "");
      EXPECT_TRUE(Contains(run.Err, "The supplied user credentials are invalid")) << run.Err;
    }
  }
}

TEST_F(VxbToolDamage, AnImportIntoADamagedTableIsRefusedUntilRepairHasMendedIt) {
  struct Case {
    const char* What;
    std::function<void(VxbToolDamage&)> Damage;
  };
  const std::vector<Case> cases = {
      {"descriptions whose blocks are gone", [](VxbToolDamage& t) { t.PutBackEarlierBlobFile(); }},
      {"an index lacking a record's entry",
       [](VxbToolDamage& t) {
         t.ChangeIndex([](index::TVxbIndexFile& index) {
           auto entry = index.CreateLongIndexInfo();
           ASSERT_EQ(index.Erster_Index(*entry), 0);
           ASSERT_EQ(index.Loesche_Index(*entry), 0);
         });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    for (const std::string& name : Files()) std::filesystem::remove(Dir.Path() / name);
    MakeTable(6);
    c.Damage(*this);
    Write("new.tsv", "ENG\tHUN\tLEIR\nbird\tmad\xC3\xA1r\tfn.\n");
    std::vector<std::string> before;
    for (const std::string& name : Files()) before.push_back(name + "\n" + Read(Dir.File(name)));

    const TToolRun refused = Run({"import", Table("T"), Dir.File("new.tsv")});
    EXPECT_EQ(refused.Status, 1);
    EXPECT_TRUE(Contains(refused.Err, "the table is damaged")) << refused.Err;
    EXPECT_TRUE(Contains(refused.Err, "vxbtool repair")) << refused.Err;
    std::vector<std::string> after;
    for (const std::string& name : Files()) after.push_back(name + "\n" + Read(Dir.File(name)));
    EXPECT_TRUE(after == before) << "nothing was written";

    Ok({"repair", Table("T")});
    EXPECT_EQ(Ok({"import", Table("T"), Dir.File("new.tsv")}).Out, "1 rows imported\n");
    EXPECT_EQ(Ok({"check", Table("T")}).Out, "No damage found\n");
  }
}

// A value outside its column's range is damage of its record, not a sign
// of a wrong password (the table has no cipher): the table opens also when
// the first record holds one, check names it, an import is refused, and
// repair clears it (a record id is given anew).
TEST_F(VxbToolDamage, AValueOutsideItsColumnsRangeIsNamedByCheckAndClearedByRepair) {
  struct Case {
    const char* What;
    int32_t RecNo;
    std::string Column;
    int32_t Value;
    std::string Finding;
    std::string Change;
  };
  const std::vector<Case> cases = {
      {"an Enum number that names no item, in the first record", 1, "KIND", 7,
       "K\t2\tRecords\t2\tRecord 1, field KIND - Value 7 is outside the column's range (0 to 3).",
       "K\tRecords\tRecord 1, field KIND: value 7 is outside the column's range (0 to 3); the value was cleared"},
      {"a negative record id, in the first record", 1, "ID", -3,
       "K\t2\tRecords\t2\tRecord 1, field ID - Value -3 is outside the column's range (0 or more).",
       "K\tRecords\tRecord 1, field ID: value -3 is outside the column's range (0 or more); the record was given "
       "the new record id 4"},
      {"a negative link, in another record", 2, "REF", -1,
       "K\t2\tRecords\t2\tRecord 2, field REF - Value -1 is outside the column's range (0 or more).",
       "K\tRecords\tRecord 2, field REF: value -1 is outside the column's range (0 or more); the value was cleared"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    for (const std::string& name : Files()) std::filesystem::remove(Dir.Path() / name);
    Ok({"create", Table("K"), "ID:RecordId", "KIND:Enum:noun|verb|adjective", "REF:Link:Other", "W:WideString:10",
        "--index", "KIND=KIND"});
    Write("rows.tsv", "KIND\tREF\tW\nnoun\t2\talma\nverb\t3\tfut\nadjective\t1\tpiros\n");
    Ok({"import", Table("K"), Dir.File("rows.tsv")});

    // The value goes straight into the table file, where the column lies in
    // the record.
    int64_t recordsStart = 0, recordSize = 0, position = -1;
    for (const std::string& line : Lines(Ok({"info", Table("K")}).Out)) {
      if (line.rfind("Records start:", 0) == 0) recordsStart = std::stoll(line.substr(14));
      if (line.rfind("Record size:", 0) == 0) recordSize = std::stoll(line.substr(12));
      std::istringstream words(line);
      std::string no, name, type, size, at;
      if (words >> no >> name >> type >> size >> at && name == c.Column) position = std::stoll(at);
    }
    ASSERT_GT(recordsStart, 0);
    ASSERT_GE(position, 0);
    {
      std::fstream out(Table("K.vxbt"), std::ios::binary | std::ios::in | std::ios::out);
      out.seekp(recordsStart + (c.RecNo - 1) * recordSize + position);
      char bytes[4];
      types::TvwMemory::WriteInt32(bytes, 0, c.Value);
      out.write(bytes, c.Column == "KIND" ? 1 : 4);
    }

    const TToolRun check = Run({"check", Table("K")});
    EXPECT_EQ(check.Status, 1) << check.Err;
    EXPECT_TRUE(Contains(check.Out, c.Finding + "\n")) << check.Out;
    Write("more.tsv", "W\nmadár\n");
    const TToolRun import = Run({"import", Table("K"), Dir.File("more.tsv")});
    EXPECT_EQ(import.Status, 1);
    EXPECT_TRUE(Contains(import.Err, "the table is damaged")) << import.Err;

    const TToolRun repair = Run({"repair", Table("K")});
    EXPECT_EQ(repair.Status, 0) << repair.Out << repair.Err;
    EXPECT_TRUE(Contains(repair.Out, c.Change + "\n")) << repair.Out;
    EXPECT_EQ(Ok({"check", Table("K")}).Out, "No damage found\n");
    const std::vector<TJsonValue> records = Dump(Table("K"));
    ASSERT_EQ(records.size(), 3u);
    const TJsonValue* mended = records[static_cast<size_t>(c.RecNo - 1)].Member(c.Column);
    ASSERT_NE(mended, nullptr);
    if (c.Column == "ID") {
      EXPECT_EQ(mended->Text, "4");
    } else {
      EXPECT_EQ(mended->Type, TJsonValue::Kind::Null);
    }
    EXPECT_EQ(Ok({"import", Table("K"), Dir.File("more.tsv")}).Out, "1 rows imported\n");
  }
}

TEST_F(VxbToolDamage, RepairIsListedInTheHelpAndTakesOneTable) {
  EXPECT_TRUE(Contains(Ok({"help"}).Out, "repair TABLE [--password PW]"));
  const TToolRun wrong = Run({"repair"});
  EXPECT_EQ(wrong.Status, 2);
  EXPECT_TRUE(Contains(wrong.Err, "usage: vxbtool repair")) << wrong.Err;
}

}  // namespace
}  // namespace vexilo::tools::testing
