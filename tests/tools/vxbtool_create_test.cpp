// vxbtool create: the column syntax, what the engine's column rules refuse,
// and that an existing table is never overwritten nor a refused definition
// left behind.
#include <string>
#include <vector>

#include "tests/tools/vxbtool_fixture.h"

namespace vexilo::tools::testing {
namespace {

using VxbToolCreate = VxbToolFixture;
// The tests that run over both forms of a database.
class VxbToolCreateForms : public VxbToolFormFixture {};

TEST_P(VxbToolCreateForms, EveryColumnTypeArrivesAsWritten) {
  struct Case {
    std::string column;
    std::string infoText;  // what the column's line in `info` shows
  };
  // The type name is matched regardless of case ("boolean" shows as "Boolean"), DateTime shows as
  // "TimeStamp", and a collation can go in the fourth field with the size left empty, as in
  // "LEIR:WideMemo::Hungarian".
  const std::vector<Case> cases = {
      {"ID:RecordId:100", "RecordId"},
      {"C:Char", "Char"},
      {"NAME:String:20", "String(20)"},
      {"ENG:WideString:80:Hungarian", "WideString(80)"},
      {"S:SmallInt", "SmallInt"},
      {"F:Float:2", "Float(scale 2)"},
      {"B:Byte", "Byte"},
      {"OK:boolean", "Boolean"},
      {"D:Date", "Date"},
      {"M:Memo", "Memo"},
      {"E:Enum:red|green|blue", "Enum(red,green,blue)"},
      {"L:Link:Other", "Link(Other)"},
      {"K:Blob", "Blob"},
      {"T:Time:4", "Time(precision 4)"},
      {"N:Integer?", "Integer"},
      {"W:DateTime", "TimeStamp"},
      {"LEIR:WideMemo::Hungarian", "WideMemo"},
      {"G:BigInt", "BigInt"},
      {"U:Guid", "Guid"},
  };
  std::vector<std::string> args{"create", Table("All")};
  for (const Case& c : cases) args.push_back(c.column);
  args.push_back("--index");
  // BYNAME covers NAME and then N written with a leading minus; the index must exist in the
  // created header, and info checks it below.
  args.push_back("BYNAME=NAME,-N");
  // The table is made at the default level, so its file is All.vxbt, the level-6 name also checked
  // by info below.
  const TToolRun created = Ok(args);
  EXPECT_TRUE(Contains(created.Out, "All.vxbt")) << created.Out;

  const TToolRun info = Ok({"info", Table("All")});
  EXPECT_TRUE(Contains(info.Out, "Level:           6")) << info.Out;
  EXPECT_TRUE(Contains(info.Out, "Indexes:         BYNAME")) << info.Out;
  // The count of 19 must match the number of cases, so a new column type needs both a case and a
  // new count.
  EXPECT_TRUE(Contains(info.Out, "Columns (19):")) << info.Out;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    // The column name is the text before the first colon, e.g. "ENG" from
    // "ENG:WideString:80:Hungarian".
    const std::string name = c.column.substr(0, c.column.find(':'));
    bool found = false;
    for (const std::string& line : Lines(info.Out)) {
      // A column's line is found by two spaces, the name and a space, so looking for "  N " does
      // not stop at the line of NAME.
      if (line.find("  " + name + " ") == std::string::npos) continue;
      found = true;
      EXPECT_TRUE(Contains(line, c.infoText)) << line;
      // Only N is declared with "?", so only its line has to show nullable.
      if (name == "N") {
        EXPECT_TRUE(Contains(line, "nullable")) << line;
      }
      // ENG and LEIR are the two columns given a collation of their own, which info must show on
      // their lines.
      if (name == "ENG" || name == "LEIR") {
        EXPECT_TRUE(Contains(line, "Hungarian")) << line;
      }
    }
    EXPECT_TRUE(found) << info.Out;
  }
}

TEST_P(VxbToolCreateForms, TableOptionsReachTheHeader) {
  // Level 5 keeps the older .dat file name checked below, and --capacity must reach the header
  // unchanged.
  Ok({"create", Table("Old"), "--level", "5", "--capacity", "5000", "A:String:10"});
  Ok({"create", Table("Hu"), "--collation", "Hungarian", "A:WideString:10"});
  const TToolRun old = Ok({"info", Table("Old")});
  EXPECT_TRUE(Contains(old.Out, "Old.dat")) << old.Out;
  EXPECT_TRUE(Contains(old.Out, "Level:           5")) << old.Out;
  EXPECT_TRUE(Contains(old.Out, "Capacity:        5000")) << old.Out;
  const TToolRun hu = Ok({"info", Table("Hu")});
  EXPECT_TRUE(Contains(hu.Out, "Collation:       Hungarian")) << hu.Out;

  // The password must be given again to every later command: check without it fails with status 1,
  // while import and check with it succeed.
  Ok({"create", Table("Secret"), "--password", "titok", "A:WideString:10", "--index", "A=A"});
  const TToolRun withoutPassword = Run({"check", Table("Secret")});
  EXPECT_EQ(withoutPassword.Status, 1);
  EXPECT_TRUE(Contains(withoutPassword.Err, "The supplied user credentials are invalid")) << withoutPassword.Err;
  Write("rows.tsv", "A\nalma\n");
  EXPECT_EQ(Ok({"import", Table("Secret"), Dir.File("rows.tsv"), "--password", "titok"}).Out, "1 rows imported\n");
  EXPECT_EQ(Ok({"check", Table("Secret"), "--password", "titok"}).Out, "No damage found\n");
}

// Each wrong definition, whether caught by the tool's parser or by the engine's column rules, must
// exit with status 2 and leave the directory empty.
TEST_F(VxbToolCreate, WrongDefinitionsAreRefusedAndLeaveNoFile) {
  struct Case {
    std::vector<std::string> args;  // after "create TABLE"
    std::string message;
  };
  const std::vector<Case> cases = {
      {{}, "usage: vxbtool create"},
      {{"X:Strng:10"}, "unknown type \"Strng\""},
      {{"X:String"}, "needs its maximum length"},
      {{"X:String:ten"}, "the length must be a number"},
      {{"X:Integer:5"}, "takes no size"},
      {{"X:Integer::Hungarian"}, "takes no collation"},
      {{"X"}, "expected NAME:TYPE"},
      {{":Integer"}, "the name is missing"},
      {{"X:Relation"}, "Relation columns cannot be created"},
      {{"X:Enum"}, "needs its value names"},
      {{"X:Link"}, "needs the linked table"},
      {{"X:String:0"}, "Field size of field \"X\" is zero"},
      {{"A:Integer", "a:Integer"}, "Duplicate identifier \"a\""},
      {{"X:WideString:10:Klingon"}, "Collation \"Klingon\" does not exist"},
      {{"X:Float:16"}, "Up to 15 digits allowed"},
      {{"--level", "7", "X:Integer"}, "--level must be a number from 1 to 6"},
      {{"--capacity", "0", "X:Integer"}, "--capacity must be"},
      {{"--collation", "Klingon", "X:Integer"}, "Collation \"Klingon\" does not exist"},
      {{"X:Integer", "--index", "ENG"}, "expected NAME=SPEC"},
      {{"X:Integer", "--index", "BAD=NOPE"}, "Invalid index specification"},
      {{"X:Integer", "--index", "BAD=X", "--index", "BAD=X"}, "Index \"BAD\" already open"},
      {{"X:Integer", "--bogus"}, "usage: vxbtool create"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"create", Table("T")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(Joined(args));
    const TToolRun run = Run(args);
    EXPECT_EQ(run.Status, 2) << run.Err;
    EXPECT_TRUE(Contains(run.Err, c.message)) << run.Err;
    // Checked after every case, so a refusal that left a partial table file behind would show up
    // at once.
    EXPECT_EQ(Files(), std::vector<std::string>{}) << "files left behind";
  }
}

// Creating over an existing table exits with status 1 and names the file that is already there.
TEST_F(VxbToolCreate, AnExistingTableIsNotOverwritten) {
  Ok({"create", Table("T"), "A:Integer", "--index", "A=A"});
  Ok({"create", Table("Old"), "--level", "5", "A:Integer"});
  const std::string before = Read(Table("T.vxbt"));
  struct Case {
    std::vector<std::string> args;
    std::string exists;
  };
  const std::vector<Case> cases = {
      {{"create", Table("T"), "B:String:5"}, "T.vxbt"},
      {{"create", Table("T.vxbt"), "B:String:5"}, "T.vxbt"},
      {{"create", Table("Old"), "B:String:5"}, "Old.dat"},  // level 6 beside a level-5 table of that name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    const TToolRun run = Run(c.args);
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(Contains(run.Err, "already exists")) << run.Err;
    EXPECT_TRUE(Contains(run.Err, c.exists)) << run.Err;
  }
  // The first table's bytes must be unchanged and it must still have its single column A.
  EXPECT_EQ(Read(Table("T.vxbt")), before);
  EXPECT_TRUE(Contains(Ok({"info", Table("T")}).Out, "Columns (1):"));
}

// A password given at creation is kept at every level: the table opens
// only with it (below level 4 the header keeps it in capitals, so its case
// does not matter there).
TEST_F(VxbToolCreate, ATableCreatedWithAPasswordNeedsItAtEveryLevel) {
  // Each level gets its own table name, so the levels do not collide with each other's files.
  for (int level = 1; level <= 6; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    const std::string name = "Secret" + std::to_string(level);
    Ok({"create", Table(name), "--level", std::to_string(level), "--password", "titok", "A:String:10"});
    // Both a missing password and a wrong one must be refused, first by check and then by dump.
    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{}, std::vector<std::string>{"--password", "other"}}) {
      std::vector<std::string> args = {"check", Table(name)};
      args.insert(args.end(), wrong.begin(), wrong.end());
      const TToolRun refused = Run(args);
      EXPECT_EQ(refused.Status, 1) << Joined(args);
      EXPECT_TRUE(Contains(refused.Err, "The supplied user credentials are invalid")) << refused.Err;
      args[0] = "dump";
      EXPECT_EQ(Run(args).Status, 1) << Joined(args);
    }
    // With the right password the table opens and checks clean at every level.
    EXPECT_EQ(Ok({"check", Table(name), "--password", "titok"}).Out, "No damage found\n");
  }
}

// The header of a level-1 table lists a single index: a second one, which
// would go stale as rows are added, is refused before any file is made.
TEST_F(VxbToolCreate, ALevelOneTableKeepsOneIndex) {
  // Two indexes at level 1 are refused before anything is written: status 2 and no files.
  const TToolRun two = Run({"create", Table("One"), "--level", "1", "A:String:10", "B:String:10", "--index", "A=A",
                            "--index", "B=B"});
  EXPECT_EQ(two.Status, 2);
  EXPECT_TRUE(Contains(two.Err, "a level-1 table keeps one index")) << two.Err;
  EXPECT_EQ(Files(), std::vector<std::string>{});

  Ok({"create", Table("One"), "--level", "1", "A:String:10", "B:String:10", "--index", "A=A"});
  // Adding a second index later is refused by the engine with status 1, and the table keeps only
  // its data file and A.ind.
  const TToolRun added = Run({"index", "add", Table("One"), "B", "B"});
  EXPECT_EQ(added.Status, 1);
  EXPECT_TRUE(Contains(added.Err, "Number of indexes per table exceeds the maximum")) << added.Err;
  EXPECT_EQ(Files(), (std::vector<std::string>{"A.ind", "One.dat"}));
  Write("rows.tsv", "A\tB\nalma\tkorte\n");
  // The table with its single index still takes rows and checks clean afterwards.
  Ok({"import", Table("One"), Dir.File("rows.tsv")});
  EXPECT_EQ(Ok({"check", Table("One")}).Out, "No damage found\n");
}

// Both forms of a database are run through the same tests, named by FormName.
INSTANTIATE_TEST_SUITE_P(BothForms, VxbToolCreateForms, kBothForms, FormName);

}  // namespace
}  // namespace vexilo::tools::testing
