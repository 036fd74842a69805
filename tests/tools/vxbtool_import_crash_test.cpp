// vxbtool import ended from outside: killed with SIGKILL at moments drawn
// from a fixed seed (once while the rows are checked, the other times while
// they are written), the table it leaves opens, keeps both its indexes
// listed, holds an exact prefix of the file with every description, and a
// check finds no damage but indexes lagging behind the records, which
// reindex mends. SIGINT and SIGTERM end it cleanly instead: the rows that
// went in are named, the indexes are built and the check is clean. A
// shared import (row by row, under the write lock) killed the same way
// leaves a prefix whose indexes are complete.
//
// A flush writes the descriptions and the index pages before the records
// that refer to them. A kill between the two (rarely met: the table file's
// part of a flush is short) leaves the descriptions of rows that never
// reached the table file as blocks no record uses and, from a shared
// import, index entries of those rows: nothing is lost, the check reports
// them and repair takes them away.
//
// VXB_CRASH_ROUNDS sets the number of kills (a few by default, so that the
// suite stays quick under the sanitizers).
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/vxbtool_fixture.h"

namespace vexilo::tools::testing {
namespace {

using TClock = std::chrono::steady_clock;

// One row of the input.
struct TRow {
  std::string Eng;
  std::string Hun;
  std::string Leir;
};

// vxbtool started beside the test, its output in files; killed when the
// object goes while it still runs.
class TRunningTool {
 public:
  TRunningTool(const std::vector<std::string>& args, const std::string& outPath, const std::string& errPath) {
    std::vector<std::string> all{VXBTOOL_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    FPid = fork();
    if (FPid == 0) {
      const int outFd = ::open(outPath.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
      const int errFd = ::open(errPath.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
      if (outFd < 0 || errFd < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0) _exit(126);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~TRunningTool() {
    if (FPid > 0) {
      ::kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
    }
  }
  TRunningTool(const TRunningTool&) = delete;
  TRunningTool& operator=(const TRunningTool&) = delete;

  void Signal(int signalNo) const { ::kill(FPid, signalNo); }
  // Waits for the end: the exit status, or 128 + the signal that ended it.
  int Wait() {
    int status = 0;
    const pid_t ended = waitpid(FPid, &status, 0);
    FPid = 0;
    if (ended <= 0) return -1;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t FPid = 0;
};

// The killed imports run over both forms of a database (a table file of
// the directory "t", or a table inside "t/db.vxbd"); the signals that end
// an import cleanly over a directory.
template <class Base>
class TImportCrash : public Base {
 protected:
  // About 6 MiB: the import flushes several times on the way (after every
  // MiB read) and once at the end.
  static constexpr int kRowCount = 9000;
  // A shared import keeps its indexes up row by row: it is given fewer rows
  // (still several flushes' worth).
  static constexpr int kSharedRowCount = 3000;

  void SetUp() override {
    std::mt19937 random(20261211);
    std::string text = "ENG\tHUN\tLEIR\n";
    for (int i = 0; i < kRowCount; ++i) {
      // Descriptions from empty to several blob blocks long.
      std::string leir = "fn. " + std::to_string(i);
      leir.append(std::uniform_int_distribution<size_t>(0, 1400)(random), static_cast<char>('a' + i % 26));
      FRows.push_back({"word" + std::to_string(i), "sz\xC3\xB3" + std::to_string(kRowCount - i), leir});
      text += FRows.back().Eng + "\t" + FRows.back().Hun + "\t" + leir + "\n";
    }
    this->Write("rows.tsv", text);
    // The first rows alone, for the slower row-by-row import.
    std::string shorter = "ENG\tHUN\tLEIR\n";
    for (int i = 0; i < kSharedRowCount; ++i) shorter += FRows[i].Eng + "\t" + FRows[i].Hun + "\t" + FRows[i].Leir + "\n";
    this->Write("shared.tsv", shorter);
  }

  void CreateTable() {
    std::filesystem::remove_all(this->Dir.Path() / "t");
    std::filesystem::create_directory(this->Dir.Path() / "t");
    this->Ok({"create", TablePath(), "ENG:WideString:40", "HUN:WideString:40", "LEIR:WideMemo", "--index", "ENG=ENG",
              "--index", "HUN=HUN"});
  }
  virtual bool InDatabaseFile() const { return false; }
  std::string TablePath() const {
    return InDatabaseFile() ? (this->Dir.Path() / "t" / "db.vxbd").string() + ":T"
                            : (this->Dir.Path() / "t" / "T").string();
  }
  TRunningTool StartImport(bool shared = false, const std::string& rowsFile = "rows.tsv") const {
    std::vector<std::string> args{"import", TablePath(), this->Dir.File(rowsFile)};
    if (shared) args.push_back("--shared");
    return TRunningTool(args, this->Dir.File("import.out"), this->Dir.File("import.err"));
  }

  // The records are the first rows of the file, each with its description;
  // their number.
  size_t ExpectPrefixOfTheFile() {
    if (RecordCount() == 0) return 0;
    const std::vector<TJsonValue> records = this->Dump(TablePath());
    EXPECT_LE(records.size(), FRows.size());
    for (size_t i = 0; i < records.size() && i < FRows.size(); ++i) {
      const TJsonValue* eng = records[i].Member("ENG");
      const TJsonValue* leir = records[i].Member("LEIR");
      if (!eng || eng->Text != FRows[i].Eng || !leir || leir->Text != FRows[i].Leir) {
        ADD_FAILURE() << "record " << i + 1 << " is not row " << i + 1 << " of the file";
        break;
      }
    }
    return records.size();
  }
  // The value of line `label` of vxbtool info.
  std::string InfoLine(const std::string& label) {
    for (const std::string& line : Base::Lines(this->Ok({"info", TablePath()}).Out))
      if (line.rfind(label, 0) == 0) return line.substr(line.find_first_not_of(' ', label.size()));
    return "";
  }
  std::string IndexLine() { return InfoLine("Indexes:"); }
  long RecordCount() { return std::atol(InfoLine("Records:").c_str()); }
  // How the indexes of a killed import may differ from its records.
  enum class TIndexes {
    // Built in bulk at the end: behind the records.
    kMayLag,
    // Kept up row by row, their pages written before the records: ahead of
    // them by the entries of rows that never reached the table file.
    kMayRunAhead,
  };
  // Every finding of the check is one of an index as `indexes` allows or of
  // a block of the description file that no record uses. Whether there was
  // a finding that only repair mends.
  bool ExpectFindingsOfAKill(TIndexes indexes) {
    const TToolRun check = this->Run({"check", TablePath()});
    if (check.Out == "No damage found\n") return false;
    // The records an index lacks are named too (the first ten, then a count).
    static const std::regex kLagging(
        "T\t3\t(ENG|HUN)\t(2\tIndex has wrong number of items|1\tIndex does not include all table records|"
        "2\tRecord [0-9]+ has no index entry|2\t[0-9]+ more records have no index entry)");
    // A walk that meets more entries than records stops as if in a loop.
    static const std::regex kAhead(
        "T\t3\t(ENG|HUN)\t2\t(Index has wrong number of items|Index contains loop|"
        "Index entry refers to record [0-9]+, which the table does not hold|"
        "[0-9]+ more index entries refer to records the table does not hold)");
    static const std::string kUnusedBlock = "T\t4\tBlob\t2\tUnused block not in freelist";
    bool forRepair = false;
    for (const std::string& line : Base::Lines(check.Out)) {
      if (line == kUnusedBlock) {
        forRepair = true;
      } else if (indexes == TIndexes::kMayRunAhead) {
        forRepair = true;
        EXPECT_TRUE(std::regex_match(line, kAhead)) << line;
      } else {
        EXPECT_TRUE(std::regex_match(line, kLagging)) << line;
      }
    }
    return forRepair;
  }
  // Returns once the table file (or the database file holding it) has
  // grown, rows having reached it, or, at the latest, after a minute.
  void WaitForTheTableFileToGrow() {
    const std::string tableFile =
        InDatabaseFile() ? (this->Dir.Path() / "t" / "db.vxbd").string() : TablePath() + ".vxbt";
    struct stat before {};
    if (::stat(tableFile.c_str(), &before) != 0) return;
    const auto deadline = TClock::now() + std::chrono::minutes(1);
    for (struct stat now = before; now.st_size == before.st_size && TClock::now() < deadline;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (::stat(tableFile.c_str(), &now) != 0) return;
    }
  }
  void ExpectSound() {
    const TToolRun check = this->Run({"check", TablePath()});
    EXPECT_EQ(check.Status, 0) << check.Err;
    EXPECT_EQ(check.Out, "No damage found\n");
  }

  std::vector<TRow> FRows;
};
class VxbToolImportCrash : public TImportCrash<VxbToolFormFixture> {
 protected:
  bool InDatabaseFile() const override { return VxbToolFormFixture::InDatabaseFile(); }
};
class VxbToolImportSignals : public TImportCrash<VxbToolFixture> {};

TEST_P(VxbToolImportCrash, AKilledImportLeavesAPrefixWithEveryDescriptionAndBothIndexes) {
  // A whole import first: it measures how long one takes, and how long it
  // takes until the first rows reach the table file (the rows are all
  // checked before the first is written).
  CreateTable();
  const auto start = TClock::now();
  TRunningTool whole = StartImport();
  WaitForTheTableFileToGrow();
  const auto writing = TClock::now();
  ASSERT_EQ(whole.Wait(), 0) << Read(Dir.File("import.err"));
  const auto duration = std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - writing).count();
  std::printf("import: %lld ms until rows reach the table file, %lld ms after\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(writing - start).count()),
              static_cast<long long>(duration));
  EXPECT_EQ(ExpectPrefixOfTheFile(), FRows.size());
  ExpectSound();

  const char* roundsText = std::getenv("VXB_CRASH_ROUNDS");
  const int rounds = roundsText ? std::atoi(roundsText) : 4;
  std::mt19937 random(4711);
  // The first kill comes at once, while the rows are checked; the others
  // anywhere in the time the rows are written.
  std::uniform_int_distribution<long> moment(0, duration + duration / 10);
  size_t partial = 0;
  for (int round = 0; round < rounds; ++round) {
    const long delay = round == 0 ? 0 : moment(random);
    SCOPED_TRACE("round " + std::to_string(round) + ", killed after " + std::to_string(delay) + " ms");
    CreateTable();
    {
      TRunningTool import = StartImport();
      if (round > 0) WaitForTheTableFileToGrow();
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      import.Signal(SIGKILL);
      import.Wait();
    }
    EXPECT_EQ(IndexLine(), "ENG, HUN");
    const bool forRepair = ExpectFindingsOfAKill(TIndexes::kMayLag);
    const size_t records = ExpectPrefixOfTheFile();
    if (records > 0 && records < FRows.size()) ++partial;
    // Repair writes the description file anew and rebuilds the indexes too.
    Ok({forRepair ? "repair" : "reindex", TablePath()});
    ExpectSound();
    if (HasFailure()) break;
  }
  std::printf("%d kills, %zu left part of the file\n", rounds, partial);
}

TEST_P(VxbToolImportCrash, AKilledSharedImportLeavesAPrefixWithEveryDescriptionAndCompleteIndexes) {
  CreateTable();
  TRunningTool whole = StartImport(true, "shared.tsv");
  WaitForTheTableFileToGrow();
  const auto writing = TClock::now();
  ASSERT_EQ(whole.Wait(), 0) << Read(Dir.File("import.err"));
  const auto duration = std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - writing).count();
  EXPECT_EQ(ExpectPrefixOfTheFile(), size_t{kSharedRowCount});
  ExpectSound();

  const char* roundsText = std::getenv("VXB_CRASH_ROUNDS");
  const int rounds = roundsText ? std::atoi(roundsText) : 3;
  std::mt19937 random(815);
  std::uniform_int_distribution<long> moment(0, duration + duration / 10);
  size_t partial = 0;
  for (int round = 0; round < rounds; ++round) {
    const long delay = round == 0 ? 0 : moment(random);
    SCOPED_TRACE("round " + std::to_string(round) + ", killed after " + std::to_string(delay) + " ms");
    CreateTable();
    {
      TRunningTool import = StartImport(true, "shared.tsv");
      if (round > 0) WaitForTheTableFileToGrow();
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      import.Signal(SIGKILL);
      import.Wait();
    }
    // Rows kept up one by one leave no index behind the records.
    EXPECT_EQ(IndexLine(), "ENG, HUN");
    if (ExpectFindingsOfAKill(TIndexes::kMayRunAhead)) Ok({"repair", TablePath()});
    ExpectSound();
    const size_t records = ExpectPrefixOfTheFile();
    if (records > 0 && records < size_t{kSharedRowCount}) ++partial;
    if (HasFailure()) break;
  }
  std::printf("%d kills of a shared import, %zu left part of the file\n", rounds, partial);
}

TEST_F(VxbToolImportSignals, SigintAndSigtermEndTheImportWithTheRowsThatWentInAndItsIndexes) {
  struct Case {
    int signalNo;
    int status;
    std::string name;
  };
  const std::vector<Case> cases = {{SIGINT, 130, "SIGINT"}, {SIGTERM, 143, "SIGTERM"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CreateTable();
    const std::string tableFile = TablePath() + ".vxbt";
    struct stat before {};
    ASSERT_EQ(::stat(tableFile.c_str(), &before), 0);
    TRunningTool import = StartImport();
    // The signal comes once rows are being written: the table file grows.
    for (struct stat now = before; now.st_size == before.st_size;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ASSERT_EQ(::stat(tableFile.c_str(), &now), 0);
    }
    import.Signal(c.signalNo);
    const int status = import.Wait();
    const std::string err = Read(Dir.File("import.err"));
    const size_t records = ExpectPrefixOfTheFile();
    if (records == FRows.size() && status == 0) {
      ADD_FAILURE() << "the import ended before the signal came; it needs a longer file";
      continue;
    }
    EXPECT_EQ(status, c.status) << err;
    const std::string said = "vxbtool: import interrupted by " + c.name + ": " + std::to_string(records) +
                             " rows were imported; the rest of the file starts at line " +
                             std::to_string(records + 2) + "\n";
    EXPECT_EQ(err, said);
    EXPECT_EQ(Read(Dir.File("import.out")), "");
    EXPECT_EQ(IndexLine(), "ENG, HUN");
    ExpectSound();
  }
}

INSTANTIATE_TEST_SUITE_P(BothForms, VxbToolImportCrash, kBothForms, FormName);

}  // namespace
}  // namespace vexilo::tools::testing
