// vxbtool import: appends the rows of a TSV file to a table. The table is
// opened exclusively, so the import builds its indexes in bulk once the rows
// are in; with --shared it is opened shared instead, and the rows go in one
// by one with their index entries under the table's write lock while other
// programs have the table open. It is closed (and so written) before the
// count is reported.
//
// Every row is checked before the first one is written (tsv_import.h): a
// bad row anywhere ends the import with the file, the line and the column
// named, and the table is left as it was. With --cut a text longer than its
// column is cut to fit instead, and the number of values cut is reported
// after the rows.
//
// SIGINT and SIGTERM end the import after the row being appended: the
// indexes are built over the rows that went in, the table is written and
// closed, and the exit status is 128 + the signal's number, with a message
// telling how many rows went in and the line the rest of the file starts
// at. A second signal ends the process at once (the table keeps its
// indexes, behind the records, for the table check to report and a
// rebuild to mend; when it falls between the writes of the descriptions
// and of the records that refer to them, the descriptions of rows that
// never reached the table file are left as blocks no record uses, which
// the check reports and repair gives back). A failed import names the
// rows kept the same way. A table whose directory or files cannot be
// written is refused before anything is written, and a table the check
// finds damaged is refused until vxbtool repair has mended it. When a
// write fails half-way (a full disk), the indexes are not built over
// rows that never reached the disk; the table is read back and the
// message tells what it holds: the records of before, or also the rows
// that reached it in an earlier flush, over which the indexes are then
// built anew.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/errors/engine_exception.h"
#include "engine/storage/table/relation.h"
#include "fs/text.h"
#include "tools/check_report.h"
#include "tools/command_line.h"
#include "tools/progress_bar.h"
#include "tools/table_commands.h"
#include "tools/tool_session.h"
#include "tools/tool_table.h"
#include "tools/tsv_import.h"

namespace vexilo::tools {

namespace {

constexpr const char* kImportUsage = "import TABLE FILE.tsv [--shared] [--cut] [--password PW]\n";
constexpr uint16_t kImportRights = storage::kRightAppend | storage::kRightIndex | storage::kRightExclusive;
// With --shared: the table stays open to other programs, which read it
// meanwhile; the rows go in one by one with their index entries, under the
// table's write lock.
constexpr uint16_t kSharedImportRights = storage::kRightAppend | storage::kRightIndex;

// The signal that asked the import to stop; 0 while none came.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void RequestStop(int signalNo) { stopSignal = signalNo; }

// SIGINT and SIGTERM ask the import to stop while the object lives; each
// takes its former handling back once it came.
class TStopSignals {
 public:
  TStopSignals() {
    stopSignal = 0;
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, &FFormerInt);
    sigaction(SIGTERM, &action, &FFormerTerm);
  }
  ~TStopSignals() {
    sigaction(SIGINT, &FFormerInt, nullptr);
    sigaction(SIGTERM, &FFormerTerm, nullptr);
  }
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;

  static bool Requested() { return stopSignal != 0; }
  static int Signal() { return stopSignal; }

 private:
  struct sigaction FFormerInt {};
  struct sigaction FFormerTerm {};
};

// Raises an error naming the table's directory or one of its files when
// the import could not write it: checked before anything is written, so a
// table in a read-only place is left as it was. A table that does not
// exist is left to the opening to report.
void RequireWritable(const std::string& tablePath) {
  namespace stdfs = std::filesystem;
  stdfs::path table = tablePath;
  std::error_code ignored;
  if (!stdfs::is_regular_file(table, ignored)) table += ".vxbt";
  if (!stdfs::is_regular_file(table, ignored)) return;
  const stdfs::path directory = table.has_parent_path() ? table.parent_path() : stdfs::path(".");
  if (::access(directory.c_str(), W_OK) != 0) {
    throw std::runtime_error(directory.string() + ": the directory is not writable, the table cannot be imported into");
  }
  // The table file and the files beside it: memo, blob and index files.
  const std::string stem = table.stem().string();
  for (const auto& entry : stdfs::directory_iterator(directory, ignored)) {
    const std::string name = entry.path().filename().string();
    const bool ours = name.rfind(stem + ".", 0) == 0 || name.rfind(stem + "!", 0) == 0;
    if (ours && entry.is_regular_file(ignored) && ::access(entry.path().c_str(), W_OK) != 0) {
      throw std::runtime_error(entry.path().string() + ": the file is not writable, the table cannot be imported into");
    }
  }
}

// Raises an error naming vxbtool repair when the table check finds damage
// in `table`: rows written into a damaged table (records whose memos are
// lost, indexes out of step) would only add to what a repair must undo.
void RequireUndamaged(TToolSession& session, storage::TVxbBaseTable& table, const std::string& tablePath) {
  size_t damage = 0;
  for (const TCheckFinding& finding : CheckTable(session, table, "Checking")) {
    if (finding.Severity == 1 || finding.Severity == 2) ++damage;
  }
  if (damage == 0) return;
  throw std::runtime_error(tablePath + ": the table is damaged (" + std::to_string(damage) +
                           " findings, which vxbtool check lists); nothing was imported: mend it with vxbtool repair "
                           "first");
}

// What an import kept, for the message of one that ended early.
std::string KeptText(const TImportReach& reach) {
  if (reach.Rows == 0) return "no rows were imported";
  return std::to_string(reach.Rows) + " rows were imported; the rest of the file starts at line " +
         std::to_string(reach.NextLine);
}

// The indexes built anew over the records that reached the table file
// before a write failed (the import's rows went in without them): the end
// of the message telling so, or that they still lack them.
std::string RebuildAfterWriteFailure(const std::string& tablePath, const std::string& password) {
  try {
    TToolSession session;
    storage::TVxbBaseTable& table = session.OpenTable(tablePath, kImportRights, fs::u16(password));
    session.Check(table.RegenIndex());
    session.CloseTable(table);
    return "; its indexes were built anew over them";
  } catch (const std::exception& e) {
    return std::string("; its indexes lack them (") + e.what() + "): run vxbtool reindex once the files can be written";
  }
}

// What the table holds after a write failed, read from its files: the
// records of before the import, or also rows of it that did reach them.
std::string HeldAfterWriteFailure(const std::string& tablePath, const std::string& password, int64_t before) {
  try {
    int64_t held = 0;
    {
      TToolTable table(tablePath, fs::u16(password));
      held = table.DataFile().GetRecordCount();
    }
    if (held == before) return "the table was not changed: it holds the " + std::to_string(held) + " records it had";
    const std::string kept = "the table holds " + std::to_string(held) + " records, " + std::to_string(held - before) +
                             " of them from this import";
    return kept + RebuildAfterWriteFailure(tablePath, password);
  } catch (const std::exception& e) {
    return std::string("the table cannot be read back: ") + e.what();
  }
}

}  // namespace

int TableImportCommand(const std::vector<std::string>& args) {
  const auto line = ParseCommandLine(args, {"--password"}, {"--shared", "--cut"});
  if (!line || line->Positional.size() != 2) return WrongArguments(kImportUsage);
  TImportReach reach;
  bool started = false;
  int64_t before = 0;
  try {
    RequireWritable(line->Positional[0]);
    TToolSession session;
    storage::TVxbBaseTable& table =
        session.OpenTable(line->Positional[0], line->Has("--shared") ? kSharedImportRights : kImportRights,
                          fs::u16(line->Value("--password")));
    RequireUndamaged(session, table, line->Positional[0]);
    int64_t rows = 0;
    before = table.GetRecordCount();
    {
      const TStopSignals signals;
      {
        TProgressBar bar("Importing");
        started = true;
        TImportOptions options;
        options.CutOverlong = line->Has("--cut");
        rows = ImportTsv(
            table, line->Positional[1], [&](int64_t done, int64_t total) { bar.Update(done, total); },
            [] { return TStopSignals::Requested(); }, &reach, options);
      }
      session.CloseTable(table);
      if (TStopSignals::Requested()) {
        const int signalNo = TStopSignals::Signal();
        std::fprintf(stderr, "vxbtool: import interrupted by %s: %s\n", signalNo == SIGINT ? "SIGINT" : "SIGTERM",
                     KeptText(reach).c_str());
        return 128 + signalNo;
      }
    }
    std::printf("%lld rows imported\n", static_cast<long long>(rows));
    if (line->Has("--cut")) {
      std::printf("%lld values were cut to fit their columns\n", static_cast<long long>(reach.CutValues));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vxbtool: %s\n", e.what());
    if (reach.WriteFailed) {
      const std::string held = HeldAfterWriteFailure(line->Positional[0], line->Value("--password"), before);
      std::fprintf(stderr, "vxbtool: %s\n", held.c_str());
    } else if (started && !reach.Checked) {
      std::fprintf(stderr, "vxbtool: nothing was imported: the table was not changed\n");
    } else if (started && reach.Rows > 0) {
      std::fprintf(stderr, "vxbtool: %s\n", KeptText(reach).c_str());
    }
    return 1;
  }
  return 0;
}

}  // namespace vexilo::tools
