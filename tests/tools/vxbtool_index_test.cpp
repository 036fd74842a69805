// vxbtool index add/drop/rename, reindex and check on a small dictionary
// table: the index files and the header's index names follow each command;
// dropping and renaming are refused while another program has the table
// open; a file the table does not list gives way to a new index of its
// name; check finds an index that lags behind its table, and reindex mends
// it.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/table_holder.h"
#include "tests/tools/vxbtool_fixture.h"

namespace vexilo::tools::testing {
namespace {

class VxbToolIndexes : public VxbToolFormFixture {
 protected:
  // T starts with only an ENG index and three rows; cat's LEIR is empty.
  void SetUp() override {
    Ok({"create", Table("T"), "ENG:WideString:40", "HUN:WideString:40", "LEIR:WideMemo", "--index", "ENG=ENG"});
    Write("rows.tsv", "ENG\tHUN\tLEIR\nbook\tk\xC3\xB6nyv\tfn.\ncat\tmacska\t\ndog\tkutya\tfn. \xC3\xA1llat\n");
    Ok({"import", Table("T"), Dir.File("rows.tsv")});
  }
  // Returns the "Indexes:" line of the info output, or "" when there is none.
  std::string IndexLine() {
    for (const std::string& line : Lines(Ok({"info", Table("T")}).Out))
      if (line.rfind("Indexes:", 0) == 0) return line;
    return "";
  }
  bool Exists(const std::string& name) const { return DatabaseFileExists(name); }
};

// Each index lives in a file "T!<name>.vxbi": adding creates it, renaming moves it, dropping
// removes it, and the header's list follows. The unique two-field index succeeds because the HUN
// values are distinct.
TEST_P(VxbToolIndexes, AddRenameAndDropFollowTheFilesAndTheHeader) {
  Ok({"index", "add", Table("T"), "HUN", "HUN"});
  EXPECT_EQ(IndexLine(), "Indexes:         ENG, HUN");
  EXPECT_TRUE(Exists("T!HUN.vxbi"));

  Ok({"index", "rename", Table("T"), "HUN", "MAGYAR"});
  EXPECT_EQ(IndexLine(), "Indexes:         ENG, MAGYAR");
  EXPECT_TRUE(Exists("T!MAGYAR.vxbi"));
  EXPECT_FALSE(Exists("T!HUN.vxbi"));

  Ok({"index", "drop", Table("T"), "ENG"});
  EXPECT_EQ(IndexLine(), "Indexes:         MAGYAR");
  EXPECT_FALSE(Exists("T!ENG.vxbi"));

  Ok({"index", "add", Table("T"), "BOTH", "HUN,-ENG", "--unique"});
  EXPECT_TRUE(Exists("T!BOTH.vxbi"));
  const TToolRun check = Run({"check", Table("T")});
  EXPECT_EQ(check.Status, 0) << check.Out << check.Err;
  EXPECT_EQ(check.Out, "No damage found\n");
}

// Importing cat/cica gives "cat" twice, so a unique index on ENG must fail.
TEST_P(VxbToolIndexes, WrongIndexCommandsAreRefused) {
  // Two records share the English word.
  Write("same.tsv", "ENG\tHUN\ncat\tcica\n");
  Ok({"import", Table("T"), Dir.File("same.tsv")});
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  // Names beginning "sys", "SYS_" or "tmpIdx" are refused. Status 2 marks usage errors and 1 marks
  // refusals.
  const std::vector<Case> cases = {
      {{"index", "add", Table("T"), "ENG", "ENG"}, 1, "Index \"ENG\" already open"},
      {{"index", "add", Table("T"), "X", "NOPE"}, 1, "\"NOPE\" is not a data field"},
      {{"index", "add", Table("T"), "X", "LEIR"}, 1, "Invalid index specification"},
      {{"index", "add", Table("T"), "X", "ENG", "--unique"}, 1, "Records must be unique with respect to \"ENG\""},
      {{"index", "add", Table("T"), "sysX", "HUN"}, 1, "\"sysX\" is not a valid index name"},
      {{"index", "add", Table("T"), "SYS_Primary", "HUN"}, 1, "\"SYS_Primary\" is not a valid index name"},
      {{"index", "add", Table("T"), "tmpIdxX", "HUN"}, 1, "\"tmpIdxX\" is not a valid index name"},
      {{"index", "drop", Table("T"), "NOPE"}, 1, "Index \"NOPE\" was not found"},
      {{"index", "rename", Table("T"), "NOPE", "X"}, 1, "Index \"NOPE\" was not found"},
      {{"index", "drop", Table("Nincs"), "ENG"}, 1, "File not found or access denied"},
      {{"index", "move", Table("T"), "ENG"}, 2, "usage: vxbtool index"},
      {{"index", "add", Table("T"), "X"}, 2, "usage: vxbtool index"},
      {{"index", "drop", Table("T"), "ENG", "--unique"}, 2, "usage: vxbtool index"},
      {{"index"}, 2, "usage: vxbtool index"},
      {{"reindex", Table("T"), "NOPE"}, 1, "Index \"NOPE\" was not found"},
      {{"reindex"}, 2, "usage: vxbtool reindex"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    const TToolRun run = Run(c.args);
    EXPECT_EQ(run.Status, c.status);
    EXPECT_TRUE(Contains(run.Err, c.message)) << run.Err;
  }
  // No refused command left an index in the header or a file behind.
  EXPECT_EQ(IndexLine(), "Indexes:         ENG");
  EXPECT_FALSE(Exists("T!X.vxbi"));
  EXPECT_FALSE(Exists("T!sysX.vxbi"));
  EXPECT_FALSE(Exists("T!tmpIdxX.vxbi"));
  EXPECT_EQ(Run({"check", Table("T")}).Out, "No damage found\n");
}

TEST_P(VxbToolIndexes, AFileTheTableDoesNotListIsReplacedByTheNewIndex) {
  // What a build that was killed half-way leaves: a file of the index's
  // name that the table's header does not list.
  WriteDatabaseFile("T!HUN.vxbi", std::string(5000, '\x7f'));
  // The new index overwrites the unlisted file, and check then finds it sound.
  Ok({"index", "add", Table("T"), "HUN", "HUN"});
  EXPECT_EQ(IndexLine(), "Indexes:         ENG, HUN");
  const TToolRun check = Run({"check", Table("T")});
  EXPECT_EQ(check.Status, 0) << check.Err;
  EXPECT_EQ(check.Out, "No damage found\n");
}

TEST_P(VxbToolIndexes, CommandsNeedingTheTableAloneAreRefusedWhileAnotherProgramHasItOpen) {
  const std::string indexBefore = ReadDatabaseFile("T!ENG.vxbi");
  {
    // The holder keeps T open for the rest of this block. Release ends that, and the rename after
    // the block shows the refusals came only from the holder.
    TTableHolder holder(Table("T.vxbt"), THolding{});
    ASSERT_TRUE(holder.Ready());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"index", "drop", Table("T"), "ENG"},
          std::vector<std::string>{"index", "rename", Table("T"), "ENG", "ANGOL"}}) {
      SCOPED_TRACE(Joined(args));
      const TToolRun run = Run(args);
      EXPECT_EQ(run.Status, 1);
      EXPECT_TRUE(Contains(run.Err, "is still in use by this or another application")) << run.Err;
    }
    // Importing opens the table exclusively, which the holder prevents.
    const TToolRun import = Run({"import", Table("T"), Dir.File("rows.tsv")});
    EXPECT_EQ(import.Status, 1);
    EXPECT_TRUE(Contains(import.Err, "vxbtool: ")) << import.Err;
    EXPECT_EQ(import.Out, "");
    // The refused drop left the ENG index file byte for byte as it was.
    EXPECT_EQ(ReadDatabaseFile("T!ENG.vxbi"), indexBefore);
    EXPECT_FALSE(Exists("T!ANGOL.vxbi"));
    EXPECT_EQ(holder.Release(), 0);
  }
  Ok({"index", "rename", Table("T"), "ENG", "ANGOL"});
  EXPECT_TRUE(Exists("T!ANGOL.vxbi"));
  EXPECT_EQ(Dump(Table("T")).size(), 3u) << "the refused import added nothing";
}

TEST_P(VxbToolIndexes, CheckFindsAnIndexThatLagsAndReindexMendsIt) {
  const TToolRun sound = Run({"check", Table("T")});
  EXPECT_EQ(sound.Status, 0) << sound.Err;
  EXPECT_EQ(sound.Out, "No damage found\n");

  // The ENG index as it was with three records, put back after two more.
  const std::string stale = ReadDatabaseFile("T!ENG.vxbi");
  Write("more.tsv", "ENG\tHUN\nant\thangya\nzoo\tállatkert\n");
  Ok({"import", Table("T"), Dir.File("more.tsv")});
  WriteDatabaseFile("T!ENG.vxbi", stale);

  const TToolRun damaged = Run({"check", Table("T")});
  // A lagging index makes check exit with 1 and report it in two lines.
  EXPECT_EQ(damaged.Status, 1) << damaged.Err;
  EXPECT_TRUE(Contains(damaged.Out, "T\t3\tENG\t2\tIndex has wrong number of items\n")) << damaged.Out;
  EXPECT_TRUE(Contains(damaged.Out, "T\t3\tENG\t1\tIndex does not include all table records\n")) << damaged.Out;
  EXPECT_EQ(LeftInTmp(), std::vector<std::string>{});

  Ok({"reindex", Table("T"), "ENG"});
  EXPECT_EQ(Run({"check", Table("T")}).Out, "No damage found\n");

  // reindex without an index name mends the stale ENG index too.
  WriteDatabaseFile("T!ENG.vxbi", stale);
  Ok({"reindex", Table("T")});
  const TToolRun mended = Run({"check", Table("T")});
  EXPECT_EQ(mended.Status, 0);
  EXPECT_EQ(mended.Out, "No damage found\n");
  EXPECT_EQ(Dump(Table("T")).size(), 5u);
}

INSTANTIATE_TEST_SUITE_P(BothForms, VxbToolIndexes, kBothForms, FormName);

}  // namespace
}  // namespace vexilo::tools::testing
