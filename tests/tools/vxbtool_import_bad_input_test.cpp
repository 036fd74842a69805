// vxbtool import on bad input: every kind of value the table cannot store
// as it is written, and every malformed row, refuses the whole import with
// the file, the line and the column named, wherever in the file it stands,
// and leaves every file of the table byte for byte as it was (nothing of
// the table is written at all, so no field is exempt). --cut cuts overlong
// texts at a character boundary instead and counts them; what is not too
// long is refused with --cut as well. Input from a pipe is kept while it is
// checked and leaves nothing behind.
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/tools/vxbtool_fixture.h"

namespace vexilo::tools::testing {
namespace {

// U+1F600, a character outside the BMP: a surrogate pair in UTF-16.
const std::string kSmiley = "\xF0\x9F\x98\x80";

// `rows` good rows for the columns KIND and W, each a line.
std::string GoodRows(int rows) {
  std::string text;
  for (int i = 0; i < rows; ++i) text += "verb\t" + std::to_string(i % 1000) + "\n";
  return text;
}

class VxbToolImportBadInput : public VxbToolFixture {
 protected:
  void SetUp() override {
    Ok({"create", Table("T"), "ID:RecordId", "KIND:Enum:noun|verb|adjective", "REF:Link:Other", "S:String:5",
        "W:WideString:4", "N:Integer?", "D:Date?", "M:WideMemo", "--index", "W=W"});
    Write("first.tsv", "KIND\tREF\tS\tW\tN\tD\tM\nnoun\t3\tfa\tfa\t1\t2024-05-06\tfn.\n");
    EXPECT_EQ(Ok({"import", Table("T"), Dir.File("first.tsv")}).Out, "1 rows imported\n");
  }

  // Every file of the table T, name and content.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const std::string& name : Files()) {
      if (name.rfind("T.", 0) == 0 || name.rfind("T!", 0) == 0) files[name] = Read(Dir.File(name));
    }
    return files;
  }
};

struct TBadInputCase {
  const char* What;
  std::string Content;
  // Where the message puts the fault: "line N, column C" (or "line N" and
  // then the column in the text, for a row of the wrong width).
  std::string Where;
  std::string Says;
  // Whether --cut lets the file in.
  bool CutMends = false;
};

const std::vector<TBadInputCase>& BadInputCases() {
  static const std::vector<TBadInputCase> cases = {
      {"an Enum number outside the item names", "KIND\tW\nnoun\tok\n7\tx\n", "line 3, column KIND",
       "the value 7 is outside the column's range (0 to 3)"},
      {"a negative record id", "ID\tW\n-3\tx\n", "line 2, column ID",
       "the value -3 is outside the column's range (0 or more)"},
      {"a negative link", "REF\tW\n-1\tx\n", "line 2, column REF",
       "the value -1 is outside the column's range (0 or more)"},
      {"a String longer than its column", "S\tW\nabcdef\tx\n", "line 2, column S",
       "the value is 6 characters long, the column holds 5", true},
      {"a WideString longer than its column", "W\nabcde\n", "line 2, column W",
       "the value is 5 characters long, the column holds 4", true},
      {"a surrogate pair across the column's end", "W\nabc" + kSmiley + "\n", "line 2, column W",
       "the value is 5 characters long, the column holds 4", true},
      {"bytes that are no UTF-8", "W\nok\na\xC3(\n", "line 3, column W",
       "the value is no UTF-8: byte 0xC3 at byte 2 of the value starts no character"},
      {"a character the String column's code page lacks", "S\n\xC5\x91z\n", "line 2, column S",
       "the code page 1252 of the column lacks the character \"\xC5\x91\" (U+0151)"},
      {"an unknown escape", "W\tS\nab\\qc\tx\n", "line 2, column W", "a backslash starts no known escape"},
      {"a row short of a value", "W\tS\nab\tc\nab\n", "line 3",
       "the row has 1 values, the header names 2 columns; column S has none"},
      {"a row with a value too many", "W\tS\nab\tc\td\n", "line 2",
       "the row has 3 values, the header names 2 columns; the values after column S have no column"},
      {"a number that is none", "N\tW\n12x\tab\n", "line 2, column N",
       "\"12x\" cannot be read as a value of the column"},
      {"a date that is none", "D\tW\n2024-13-45\tab\n", "line 2, column D",
       "\"2024-13-45\" cannot be read as a value of the column"},
      {"a bad row in the middle of the file", "KIND\tW\n" + GoodRows(300) + "verb\tabcdef\n" + GoodRows(200),
       "line 302, column W", "the value is 6 characters long, the column holds 4", true},
  };
  return cases;
}

TEST_F(VxbToolImportBadInput, EachKindRefusesTheWholeImportNamingLineAndColumnAndLeavesTheFilesAsTheyWere) {
  const std::map<std::string, std::string> before = Snapshot();
  for (const TBadInputCase& c : BadInputCases()) {
    for (const char* mode : {"exclusive", "--shared"}) {
      SCOPED_TRACE(std::string(c.What) + ", " + mode);
      Write("bad.tsv", c.Content);
      std::vector<std::string> args{"import", Table("T"), Dir.File("bad.tsv")};
      if (std::string(mode) == "--shared") args.push_back(mode);
      const TToolRun run = Run(args);
      EXPECT_EQ(run.Status, 1);
      EXPECT_EQ(run.Out, "");
      EXPECT_TRUE(Contains(run.Err, "vxbtool: " + Dir.File("bad.tsv") + ", " + c.Where + ": " + c.Says)) << run.Err;
      EXPECT_TRUE(Contains(run.Err, "vxbtool: nothing was imported: the table was not changed\n")) << run.Err;
      EXPECT_TRUE(Snapshot() == before) << "every file of the table is as it was";
      EXPECT_EQ(LeftInTmp(), std::vector<std::string>{});
    }
  }
  EXPECT_EQ(Dump(Table("T")).size(), 1u);
  EXPECT_EQ(Ok({"check", Table("T")}).Out, "No damage found\n");
}

TEST_F(VxbToolImportBadInput, CutCutsOverlongTextsAtACharacterBoundaryAndCountsThem) {
  Write("long.tsv",
        "W\tS\tKIND\nabc" + kSmiley + "\tabcdefg\tverb\nab" + kSmiley + "\tabc\tverb\nabcdefgh\tabcde\tnoun\n");
  const TToolRun run = Ok({"import", Table("T"), Dir.File("long.tsv"), "--cut"});
  EXPECT_EQ(run.Out, "3 rows imported\n3 values were cut to fit their columns\n");
  const std::vector<TJsonValue> records = Dump(Table("T"));
  ASSERT_EQ(records.size(), 4u);
  struct Expected {
    std::string W, S;
  };
  const std::vector<Expected> expected = {
      {"abc", "abcde"},         // the pair that would have been split is left out whole
      {"ab" + kSmiley, "abc"},  // four units: fits, nothing cut
      {"abcd", "abcde"},
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(records[i + 1].Member("W")->Text, expected[i].W);
    EXPECT_EQ(records[i + 1].Member("S")->Text, expected[i].S);
  }
  EXPECT_EQ(Ok({"check", Table("T")}).Out, "No damage found\n");

  // What is wrong but not too long stays refused.
  for (const TBadInputCase& c : BadInputCases()) {
    SCOPED_TRACE(c.What);
    Write("bad.tsv", c.Content);
    const std::map<std::string, std::string> before = Snapshot();
    const TToolRun cut = Run({"import", Table("T"), Dir.File("bad.tsv"), "--cut"});
    if (c.CutMends) {
      EXPECT_EQ(cut.Status, 0) << cut.Err;
      EXPECT_TRUE(Contains(cut.Out, "1 values were cut to fit their columns\n")) << cut.Out;
      continue;
    }
    EXPECT_EQ(cut.Status, 1);
    EXPECT_TRUE(Contains(cut.Err, c.Says)) << cut.Err;
    EXPECT_TRUE(Snapshot() == before);
  }
}

TEST_F(VxbToolImportBadInput, InputFromAPipeIsCheckedWholeBeforeAnythingIsWritten) {
  struct Case {
    const char* What;
    std::string Content;
    int Status;
    std::string Said;
  };
  const std::vector<Case> cases = {
      {"a bad row after many good ones", "KIND\tW\n" + GoodRows(2000) + "verb\tabcdef\n" + GoodRows(10), 1,
       "rows.fifo, line 2002, column W: the value is 6 characters long"},
      {"good rows", "KIND\tW\n" + GoodRows(2000), 0, ""},
  };
  const std::string fifo = Dir.File("rows.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Write("rows.tsv", c.Content);
    const std::map<std::string, std::string> before = Snapshot();
    const std::string feeder = "cat '" + Dir.File("rows.tsv") + "' > '" + fifo + "' &";
    ASSERT_EQ(std::system(feeder.c_str()), 0);
    const TToolRun run = Run({"import", Table("T"), fifo});
    EXPECT_EQ(run.Status, c.Status) << run.Err;
    EXPECT_EQ(LeftInTmp(), std::vector<std::string>{}) << "the kept input is removed";
    if (c.Status != 0) {
      EXPECT_TRUE(Contains(run.Err, c.Said)) << run.Err;
      EXPECT_TRUE(Snapshot() == before);
    } else {
      EXPECT_EQ(run.Out, "2000 rows imported\n");
    }
  }
  EXPECT_EQ(Dump(Table("T")).size(), 2001u);
  EXPECT_EQ(Ok({"check", Table("T")}).Out, "No damage found\n");
}

}  // namespace
}  // namespace vexilo::tools::testing
