// vxbtool find and query on a small dictionary, run as real processes: the
// entry a search lands on and the ones after it in the index's order, exact
// and nearest, through a filter; the records a condition lets through in an
// index's order; refusals with the engine's message; and both working while
// another vxbtool holds an edit on the shared table.
#include <string>
#include <vector>

#include "tests/tools/vxbtool_fixture.h"

namespace vexilo::tools::testing {
namespace {

// Each test gets table D, built in SetUp from six rows, with two indexes: ENG on the ENG column
// and HUN on the HUN column. The table is created with Hungarian collation.
class VxbToolSearch : public VxbToolFormFixture {
 protected:
  void SetUp() override {
    // The file's row order fixes the record numbers: pear is record 1 and apple is record 2. The
    // doesn't and cat rows leave LEIR empty, so a LEIR condition never selects them.
    Write("rows.tsv",
          "ENG\tHUN\tLEIR\n"
          "pear\tkörte\tgyümölcs\n"
          "apple\talma\tpiros\n"
          "doesn't\tnem\t\n"
          "cherry\tcseresznye\tpiros\n"
          "cat\tmacska\t\n"
          "apricot\tkajszibarack\tsárga\n");
    // The HUN cases below depend on --collation Hungarian: it makes cseresznye sort as a "cs"
    // word, right after the other c words.
    Ok({"create", Table("D"), "--collation", "Hungarian", "ENG:WideString:80", "HUN:WideString:80", "LEIR:WideMemo",
        "--index", "ENG=ENG", "--index", "HUN=HUN"});
    Ok({"import", Table("D"), Dir.File("rows.tsv")});
  }

  // The ENG values of the lines written.
  static std::vector<std::string> Words(const std::string& out) {
    // Takes the text between "ENG":" and the next quote. The offset 7 is the length of that
    // marker. A line without the marker is kept whole, so a stray message line makes the
    // comparison fail.
    std::vector<std::string> words;
    for (const std::string& line : Lines(out)) {
      const size_t at = line.find("\"ENG\":\"");
      words.push_back(at == std::string::npos ? line : line.substr(at + 7, line.find('"', at + 7) - at - 7));
    }
    return words;
  }
};

TEST_P(VxbToolSearch, FindLandsOnTheFirstEntryNotSmallerAndShowsTheNextOnes) {
  struct TCase {
    std::vector<std::string> Args;
    std::vector<std::string> Words;
    const char* Match;
  };
  // Without --next, at most four entries follow the one found: "ap" lands on apple and shows five
  // words, though pear also comes after. "APPLE" matching apple exactly shows that matching
  // ignores case. "pe" shows only pear because it is the last ENG entry. With --filter, apricot,
  // cat and doesn't are skipped and the match is still nearest.
  const std::vector<TCase> cases = {
      {{"ENG", "ap"}, {"apple", "apricot", "cat", "cherry", "doesn't"}, "nearest"},
      {{"ENG", "apple", "--next", "1"}, {"apple", "apricot"}, "exact"},
      {{"ENG", "APPLE", "--next", "0"}, {"apple"}, "exact"},
      {{"ENG", "c", "--next", "1"}, {"cat", "cherry"}, "nearest"},
      {{"ENG", "pe"}, {"pear"}, "nearest"},
      // HUN order: alma, cseresznye, kajszibarack, körte, macska, nem; "cs"
      // is one letter after "c" in Hungarian.
      {{"HUN", "c", "--next", "1"}, {"cherry", "apricot"}, "nearest"},
      {{"HUN", "k", "--next", "1"}, {"apricot", "pear"}, "nearest"},
      {{"ENG", "a", "--filter", "LEIR = 'piros'"}, {"apple", "cherry"}, "nearest"},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> args = {"find", Table("D")};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    SCOPED_TRACE(Joined(args));
    const TToolRun run = Ok(args);
    EXPECT_EQ(Words(run.Out), c.Words);
    // Only the first written line carries _match; the lines after it are plain records.
    EXPECT_TRUE(Contains(Lines(run.Out).at(0), std::string("\"_match\":\"") + c.Match + "\"")) << run.Out;
  }
  const TToolRun apple = Ok({"find", Table("D"), "ENG", "apple", "--next", "0"});
  // The full line for apple shows the _recno 2 from its import position, followed by the columns
  // in table order.
  EXPECT_EQ(apple.Out, "{\"_match\":\"exact\",\"_recno\":2,\"ENG\":\"apple\",\"HUN\":\"alma\",\"LEIR\":\"piros\"}\n");
}

TEST_P(VxbToolSearch, FindPastTheLastEntryWritesNothing) {
  // A key past the last entry is not a failure: nothing is written to standard output and the
  // reason goes to standard error.
  const TToolRun run = Ok({"find", Table("D"), "ENG", "zebra"});
  EXPECT_EQ(run.Out, "");
  EXPECT_TRUE(Contains(run.Err, "no entry at or after \"zebra\"")) << run.Err;
}

TEST_P(VxbToolSearch, QueryWritesWhatTheConditionLetsThroughInTheIndexOrder) {
  struct TCase {
    std::vector<std::string> Args;
    std::vector<std::string> Words;
  };
  // Each case checks order as well as selection. Under the HUN index, ENG >= 'b' gives cherry,
  // pear, cat, doesn't, following cseresznye, körte, macska, nem. A doubled quote inside a literal
  // stands for one quote. The Like/Or case lists apricot, cat, pear in ENG order. A condition
  // matching nothing writes no line.
  const std::vector<TCase> cases = {
      {{"LEIR = 'piros'"}, {"apple", "cherry"}},
      {{"ENG >= 'b'", "--index", "ENG"}, {"cat", "cherry", "doesn't", "pear"}},
      {{"ENG >= 'b'", "--index", "HUN"}, {"cherry", "pear", "cat", "doesn't"}},
      {{"ENG >= 'b'", "--index", "ENG", "--limit", "2"}, {"cat", "cherry"}},
      {{"ENG = 'doesn''t'"}, {"doesn't"}},
      {{"HUN Like 'k%' Or ENG = 'cat'", "--index", "ENG"}, {"apricot", "cat", "pear"}},
      {{"ENG = 'nothing'"}, {}},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> args = {"query", Table("D")};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    SCOPED_TRACE(Joined(args));
    EXPECT_EQ(Words(Ok(args).Out), c.Words);
  }
}

TEST_P(VxbToolSearch, RefusalsEndWithTheEnginesMessage) {
  struct TCase {
    std::vector<std::string> Args;
    int Status;
    const char* Message;
  };
  // Status 1 carries an engine or parse message and status 2 a usage line. The missing-file case
  // checks the status only, because an empty message is contained in any text.
  const std::vector<TCase> cases = {
      {{"query", Table("D"), "ENG = "}, 1, "expected"},
      {{"query", Table("D"), "NOSUCH = 1"}, 1, "NOSUCH"},
      {{"query", Table("D"), "ENG = 'a'", "--index", "NOSUCH"}, 1, "The index does not exist"},
      {{"find", Table("D"), "NOSUCH", "a"}, 1, "The index does not exist"},
      {{"find", Table("D"), "ENG", "a", "--filter", "ENG = "}, 1, "expected"},
      {{"find", Dir.File("missing"), "ENG", "a"}, 1, ""},
      {{"find", Table("D"), "ENG"}, 2, "find TABLE INDEX TEXT"},
      {{"query", Table("D"), "ENG = 'a'", "--limit", "x"}, 2, "query TABLE CONDITION"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Joined(c.Args));
    const TToolRun run = Run(c.Args);
    EXPECT_EQ(run.Status, c.Status) << run.Err;
    EXPECT_TRUE(Contains(run.Err, c.Message)) << run.Err;
    // Output stays empty in every refusal, so no partial record is written before the error.
    EXPECT_EQ(run.Out, "");
  }
}

TEST_P(VxbToolSearch, SearchesReadTheSharedTableWhileAnotherProgramEditsIt) {
  // --hold keeps record 1 (pear) under its edit lock until a line arrives on the editor's standard
  // input.
  TStartedProgram editor(VXBTOOL_PATH, {"edit", Table("D"), "1", "HUN=vajkörte", "--hold"}, Dir.File("editor.out"));
  // Waiting for this line ensures the edit lock is held before the searches below run.
  ASSERT_EQ(editor.ReadErrorLine(), "Editing record 1; post with a line on standard input");
  // While the edit is unposted, both find and query read the stored HUN value körte, not vajkörte.
  EXPECT_EQ(Words(Ok({"find", Table("D"), "ENG", "pear", "--next", "0"}).Out), (std::vector<std::string>{"pear"}));
  EXPECT_EQ(Words(Ok({"query", Table("D"), "HUN = 'körte'"}).Out), (std::vector<std::string>{"pear"}));
  // The empty line makes the editor post its change and exit.
  editor.WriteLine("");
  EXPECT_EQ(editor.Finish().Status, 0);
  // The posted change is what the next search reads.
  EXPECT_EQ(Words(Ok({"query", Table("D"), "HUN = 'vajkörte'"}).Out), (std::vector<std::string>{"pear"}));
}

// Every test runs once for each form in kBothForms, with the test name taken from FormName.
INSTANTIATE_TEST_SUITE_P(BothForms, VxbToolSearch, kBothForms, FormName);

}  // namespace
}  // namespace vexilo::tools::testing
