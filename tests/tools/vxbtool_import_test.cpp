// vxbtool import: rows of small TSV files arrive in the table with their
// escapes, line breaks and Hungarian letters; malformed files are refused
// with the line named and nothing imported, and input that is no TSV file
// is read only to a bounded line length; a table that cannot be written is
// refused before anything is written.
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/tools/vxbtool_fixture.h"

namespace vexilo::tools::testing {
namespace {

// The user id and group id of "nobody".
constexpr uid_t kNobody = 65534;

// The import table in a database of the form `Base` gives: every test of
// rows and their errors runs over both forms (VxbToolImport), those about
// the files and the terminal over a directory (VxbToolImportFiles).
template <class Base>
class TImportTable : public Base {
 protected:
  void SetUp() override {
    this->Ok({"create", this->Table("T"), "--collation", "Hungarian", "ENG:WideString:40", "HUN:WideString:40",
              "LEIR:WideMemo", "N:Integer?", "--index", "ENG=ENG", "--index", "HUN=HUN"});
  }
  static std::string WithoutCr(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
  }
};
class VxbToolImport : public TImportTable<VxbToolFormFixture> {};
class VxbToolImportFiles : public TImportTable<VxbToolFixture> {};

// Each escape in the file becomes its character: "\\n" a line break, "\\t" a tab and "\\\\" one
// backslash, while double quotes are kept as they stand; row 3 holds four values ending in a tab,
// so its last value N is empty.
TEST_P(VxbToolImport, RowsArriveWithEscapesLineBreaksAndAccents) {
  Write("rows.tsv",
        "ENG\tHUN\tLEIR\tN\n"
        "apple\talma\tfn. gy\xC3\xBCm\xC3\xB6lcs\\nm\xC3\xA1sodik sor\t1\n"
        "tab\\there \\\\ back\t\xC5\x91 \xC5\xB1 \xC5\x90 \xC5\xB0\t\t\n"
        "quote \"x\"\tid\xC3\xA9z\xC5\x91jel\t\\t\\\\\t-7\n");
  // The output counts only data rows, so the header is not counted. LeftInTmp must come back
  // empty, so the import leaves nothing behind where the fixture looks for leftovers.
  const TToolRun run = Ok({"import", Table("T"), Dir.File("rows.tsv")});
  EXPECT_EQ(run.Out, "3 rows imported\n");
  EXPECT_EQ(LeftInTmp(), std::vector<std::string>{});

  struct Expected {
    std::string eng, hun, leir;
    const char* n;  // null when the value is null
  };
  const std::vector<Expected> expected = {
      {"apple", "alma", "fn. gy\xC3\xBCm\xC3\xB6lcs\nm\xC3\xA1sodik sor", "1"},
      {"tab\there \\ back", "\xC5\x91 \xC5\xB1 \xC5\x90 \xC5\xB0", "", nullptr},
      {"quote \"x\"", "id\xC3\xA9z\xC5\x91jel", "\t\\", "-7"},
  };
  // Records are compared in file order, and the ASSERT stops the loop before it can index past
  // either vector.
  const std::vector<TJsonValue> records = Dump(Table("T"));
  ASSERT_EQ(records.size(), expected.size());
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(expected[i].eng);
    EXPECT_EQ(records[i].Member("ENG")->Text, expected[i].eng);
    EXPECT_EQ(records[i].Member("HUN")->Text, expected[i].hun);
    // The memo's line breaks are compared without '\r', so "\r\n" and "\n" in the dump both match
    // the expected '\n'.
    EXPECT_EQ(WithoutCr(records[i].Member("LEIR")->Text), expected[i].leir);
    // An empty integer field comes back as JSON null, not as the text "" or 0.
    if (expected[i].n == nullptr) {
      EXPECT_EQ(records[i].Member("N")->Type, TJsonValue::Kind::Null);
    } else {
      EXPECT_EQ(records[i].Member("N")->Text, expected[i].n);
    }
  }
}

// Columns are matched by header name, not position: one.tsv lists HUN before ENG. The table may
// also be named with its ".vxbt" suffix.
TEST_P(VxbToolImport, ImportsAppendToWhatIsThere) {
  Write("one.tsv", "HUN\tENG\nk\xC3\xB6nyv\tbook\n");
  Write("two.tsv", "ENG\tHUN\ncat\tmacska\ndog\tkutya\n");
  EXPECT_EQ(Ok({"import", Table("T"), Dir.File("one.tsv")}).Out, "1 rows imported\n");
  EXPECT_EQ(Ok({"import", Table("T.vxbt"), Dir.File("two.tsv")}).Out, "2 rows imported\n");
  const std::vector<TJsonValue> records = Dump(Table("T"));
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].Member("HUN")->Text, "k\xC3\xB6nyv");
  EXPECT_EQ(records[0].Member("ENG")->Text, "book");
  // A second import appends: the first file's row stays first and the two new rows follow it,
  // three in all.
  EXPECT_EQ(records[2].Member("ENG")->Text, "dog");
}

TEST_P(VxbToolImport, MalformedFilesNameTheLine) {
  struct Case {
    std::string what;
    std::string content;
    std::string line;  // the line the message names
  };
  const std::vector<Case> cases = {
      {"unknown column", "ENG\tNOPE\napple\talma\n", "1"},
      {"short row", "ENG\tHUN\napple\talma\npear\n", "3"},
      {"long row", "ENG\tHUN\napple\talma\tx\n", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("bad.tsv", c.content);
    const TToolRun run = Run({"import", Table("T"), Dir.File("bad.tsv")});
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(Contains(run.Err, "bad.tsv")) << run.Err;
    EXPECT_TRUE(Contains(run.Err, "line " + c.line) || Contains(run.Err, ":" + c.line + ":")) << run.Err;
  }
}

TEST_P(VxbToolImport, ABadRowAfterGoodOnesImportsNothingAndNamesItsLineAndColumn) {
  Write("bad.tsv", "ENG\tHUN\napple\talma\n\npear\tk\xC3\xB6rte\nplum\n\tszilva\n");
  const TToolRun run = Run({"import", Table("T"), Dir.File("bad.tsv")});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Out, "");
  EXPECT_TRUE(
      Contains(run.Err, "bad.tsv, line 5: the row has 1 values, the header names 2 columns; column HUN has none"))
      << run.Err;
  EXPECT_TRUE(Contains(run.Err, "vxbtool: nothing was imported: the table was not changed\n")) << run.Err;
  EXPECT_EQ(Dump(Table("T")).size(), 0u);
  // check must also find the table sound after the refused import.
  EXPECT_EQ(Run({"check", Table("T")}).Out, "No damage found\n");
}

// /dev/zero never yields a line break, so only a length limit ends the read: 65536 bytes for the
// header line, 16777216 for a row.
TEST_F(VxbToolImportFiles, InputThatIsNoTsvFileIsReadOnlyToABoundedLine) {
  const TToolRun endlessHeader = Run({"import", Table("T"), "/dev/zero"});
  EXPECT_EQ(endlessHeader.Status, 1);
  EXPECT_TRUE(Contains(endlessHeader.Err, "/dev/zero, line 1: the line is longer than 65536 bytes"))
      << endlessHeader.Err;

  // A pipe with a header and then a row without end.
  const std::string fifo = Dir.File("rows.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The shell puts the writer in the background and returns at once, so system gives 0. The
  // writer's open then waits until the import opens the fifo for reading. "2>/dev/null" hides the
  // writer's complaint when the import stops reading.
  const std::string feeder = "{ printf 'ENG\\tHUN\\n'; cat /dev/zero; } > '" + fifo + "' 2>/dev/null &";
  ASSERT_EQ(std::system(feeder.c_str()), 0);
  const TToolRun endlessRow = Run({"import", Table("T"), fifo});
  EXPECT_EQ(endlessRow.Status, 1);
  EXPECT_TRUE(Contains(endlessRow.Err, "rows.fifo, line 2: the line is longer than 16777216 bytes"))
      << endlessRow.Err;
  EXPECT_EQ(Dump(Table("T")).size(), 0u);
  EXPECT_EQ(Run({"check", Table("T")}).Out, "No damage found\n");
}

// Runs vxbtool with `args` as a user who may not write what only the
// owner may (the user "nobody" when the test runs as root, which may write
// anything); its exit status and what it wrote.
TToolRun RunAsUnprivileged(const std::vector<std::string>& args, const std::string& outPath,
                           const std::string& errPath) {
  // The hook runs in the child before the tool starts. The group is dropped before the user,
  // because after setuid the process could no longer change its group; if either call fails the
  // child exits with 125.
  return RunProgram(VXBTOOL_PATH, args, outPath, errPath, {}, [] {
    if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) _exit(125);
  });
}

// In the directory case the directory is 0755 and every file belongs to the importing user with
// mode 0666. In the index case the directory is 0777 but T!HUN.vxbi (the index SetUp made) belongs
// to root with mode 0644. Without root only the owner bits count, hence 0555 or 0444.
TEST_F(VxbToolImportFiles, ATableThatCannotBeWrittenIsRefusedBeforeAnythingIsWritten) {
  Write("rows.tsv", "ENG\tHUN\tLEIR\napple\talma\tfn.\n");
  const bool root = ::geteuid() == 0;
  const std::filesystem::path dir = Dir.Path();
  const std::filesystem::path index = dir / "T!HUN.vxbi";
  struct Case {
    std::string what;
    std::string message;
  };
  const std::vector<Case> cases = {{"directory", "the directory is not writable"},
                                   {"index file", "T!HUN.vxbi: the file is not writable"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool directory = c.what == "directory";
    // Who may write what: the directory or the one file is closed to the
    // importing user, everything else open.
    std::filesystem::permissions(dir, std::filesystem::perms(directory ? 0755 : 0777));
    for (const std::string& name : Files()) {
      if (root) ::chown((dir / name).c_str(), kNobody, kNobody);
      std::filesystem::permissions(dir / name, std::filesystem::perms(0666));
    }
    if (!directory) {
      if (root) ::chown(index.c_str(), 0, 0);
      std::filesystem::permissions(index, std::filesystem::perms(0644));
    }
    if (!root) {
      std::filesystem::permissions(directory ? dir : index, std::filesystem::perms(directory ? 0555 : 0444));
    }
    // Each snapshot pairs a file's name with its content, so a created, removed or changed file
    // all make before and after differ.
    std::vector<std::string> before;
    for (const std::string& name : Files()) before.push_back(name + "\n" + Read((dir / name).string()));

    const TToolRun run = RunAsUnprivileged({"import", Table("T"), Dir.File("rows.tsv")}, Dir.File("tool.out"),
                                           Dir.File("tool.err"));
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(Contains(run.Err, c.message)) << run.Err;
    std::vector<std::string> after;
    for (const std::string& name : Files()) after.push_back(name + "\n" + Read((dir / name).string()));
    EXPECT_TRUE(after == before) << "nothing was written";
    // Rights are opened again after each case so the next case and the final import can write.
    std::filesystem::permissions(dir, std::filesystem::perms(0700));
    std::filesystem::permissions(index, std::filesystem::perms(0644));
  }
  // Run as the test's own user with normal rights, the same import succeeds. The refusals above
  // therefore came from the rights alone.
  EXPECT_EQ(Ok({"import", Table("T"), Dir.File("rows.tsv")}).Out, "1 rows imported\n");
}

TEST_F(VxbToolImportFiles, MissingFilesAndWrongArgumentsAreRefused) {
  Write("rows.tsv", "ENG\tHUN\napple\talma\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  // A missing table or missing TSV file gives status 1; a wrong count of arguments gives 2, the
  // usage error.
  const std::vector<Case> cases = {
      {{"import", Table("Nincs"), Dir.File("rows.tsv")}, 1, "File not found or access denied"},
      {{"import", Table("T"), Dir.File("nincs.tsv")}, 1, "nincs.tsv"},
      {{"import", Table("T")}, 2, "usage: vxbtool import"},
      {{"import", Table("T"), Dir.File("rows.tsv"), "extra"}, 2, "usage: vxbtool import"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    const TToolRun run = Run(c.args);
    EXPECT_EQ(run.Status, c.status);
    EXPECT_TRUE(Contains(run.Err, c.message)) << run.Err;
  }
  EXPECT_EQ(Dump(Table("T")).size(), 0u);
}

TEST_F(VxbToolImportFiles, OnATerminalAProgressBarIsDrawnSparinglyAndWipedAtTheEnd) {
  std::string rows = "ENG\tHUN\tLEIR\n";
  // 20000 rows give the import time to draw the bar more than once.
  for (int i = 0; i < 20000; ++i) rows += "word" + std::to_string(i) + "\tsz\u00F3" + std::to_string(i) + "\tfn.\n";
  Write("rows.tsv", rows);
  const TToolRun quiet = Ok({"import", Table("T"), Dir.File("rows.tsv")});
  EXPECT_EQ(quiet.Err, "") << "no bar when standard error is no terminal";

  // The same import with standard error on a pseudo-terminal.
  int master = -1, slave = -1;
  // Only stderr is the terminal, so the bar appears while stdout carries just the count.
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  std::string table = Table("T"), file = Dir.File("rows.tsv"), out = Dir.File("tool.out");
  std::string program = VXBTOOL_PATH, command = "import";
  // execv needs non-const char pointers, which std::string::data() gives.
  char* argv[] = {program.data(), command.data(), table.data(), file.data(), nullptr};
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int outFd = ::open(out.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    // Exit 126 means the redirections failed and 127 means exec failed, which tells both apart
    // from the tool's own status.
    if (outFd < 0 || dup2(outFd, 1) < 0 || dup2(slave, 2) < 0) _exit(126);
    ::close(master);
    execv(argv[0], argv);
    _exit(127);
  }
  ::close(slave);
  std::string terminal;
  char buffer[4096];
  // After the slave is closed here, reading the master ends (0 or an error) once the child exits
  // and its stderr closes.
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) terminal.append(buffer, static_cast<size_t>(n));
  ::close(master);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << terminal;
  EXPECT_EQ(Read(out), "20000 rows imported\n");

  size_t draws = 0;
  for (size_t at = terminal.find("\rImporting ["); at != std::string::npos; at = terminal.find("\rImporting [", at + 1))
    ++draws;
  EXPECT_GE(draws, 1u) << terminal;
  // The bar is drawn at most once per 100 ms, plus two. For example, 450 ms allows 450/100+2 = 6
  // draws.
  EXPECT_LE(draws, static_cast<size_t>(elapsed / 100 + 2)) << terminal;
  const std::string wipe = "\r\033[K";
  ASSERT_GE(terminal.size(), wipe.size());
  // The output ends with a carriage return and "erase to end of line", which clears the bar.
  EXPECT_EQ(terminal.substr(terminal.size() - wipe.size()), wipe) << "the bar is wiped at the end";
}

// Every VxbToolImport test runs once per form in kBothForms, named by FormName.
INSTANTIATE_TEST_SUITE_P(BothForms, VxbToolImport, kBothForms, FormName);

}  // namespace
}  // namespace vexilo::tools::testing
