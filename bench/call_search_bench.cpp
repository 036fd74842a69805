// The dictionary as the program reads it through the engine call interface:
// the table `Eng_hun` made by vxbtool from Debian's FreeDict rows
// (dictionary_files.h), opened the way the program opens it — a session on
// the directory with its default network parameters, the database opened,
// the settings set, the table opened shared with all four rights and
// through its lock file, a table handle on the ENG (or HUN) index — while a
// second process holds the same table open, so that every lock goes through
// the shared lock file. The same rows in SQLite for comparison.
//
// Keystrokes: 2,000 values sampled evenly from the rows (in the rows' order,
// ENG values for the ENG runs, HUN values for the HUN runs), each typed
// character by character; every prefix is one search:
//
//   KeystrokeCalls/ENG     VxbTableLocateRec2 on ENG, nearest, with the
//                          prefix in a key record; on a record found,
//                          VxbTableGetRecord (ENG and HUN decoded) and LEIR
//                          through VxbTableInitGetBlob and
//                          VxbTablePerformGetBlob.
//   KeystrokeSqlite/ENG/autocommit
//   KeystrokeSqlite/ENG/transaction
//                          SELECT ENG, HUN, LEIR FROM Eng_hun WHERE ENG >= ?
//                          ORDER BY ENG LIMIT 1 through one prepared
//                          statement, rebound and reset for every prefix,
//                          the three columns read as text; on its own or
//                          inside one read transaction over the run.
//   KeystrokeSqlite/ENG/transaction_hungarian
//                          the transaction run on the copy whose indexes
//                          order as the engine's do (sqlite_peers.h: the
//                          collation HUNGARIAN), WHERE ENG >= ? COLLATE
//                          HUNGARIAN ORDER BY ENG COLLATE HUNGARIAN.
//   .../HUN                the same on HUN with the HUN values.
//
// Every keystroke is timed on its own; counters median_us and p99_us are
// per keystroke, and the call runs add ratio_median_to_sqlite_txn, their
// median over the median of the transaction runs on the same column (which
// run first), ratio_median_to_sqlite_txn_hungarian the same over the
// Hungarian transaction runs, same_entry_as_sqlite_hungarian the share of
// keystrokes whose entry found has the ENG (HUN) text of the one SQLite
// found with the collation HUNGARIAN, lock_file_users, the users the
// table's lock file counts, tiles_read, the tiles the page cache read from
// the files (TVxbPageManager::TilesRead), keystrokes_reading_files, the
// share of keystrokes that read at least one, and p99_us_without_file_reads,
// the p99 of the others.
//
// File reads: FileRead/8192 and FileRead/4096, 2,000 reads (pread) of that
// many bytes at random places of the dictionary's blob file, aligned to
// their size, into one buffer: what a tile the cache has to read costs
// when the operating system has the file cached (median_us, p99_us).
//
// Full walk:
//
//   WalkSqlite   SELECT ENG, HUN, LEIR FROM Eng_hun ORDER BY ENG, every
//                column's text read.
//   WalkSqlite/same_bytes
//                the same on the same bytes as the dictionary's files
//                (sqlite_peers.h), ORDER BY rtrim(ENG), read as UTF-16.
//   WalkCalls    VxbTableFirst, then VxbTableMoveBy(1) until -11 on the ENG
//                order; every record read as a keystroke reads it.
//
// Counters records, records_per_second and for WalkCalls ratio_to_sqlite and
// ratio_to_sqlite_same_bytes (over the median WalkSqlite and
// WalkSqlite/same_bytes run).
//
// Every run opens the database afresh (the engine's page cache and SQLite's
// start empty; the operating system has the files cached) and times the
// work alone. Use --benchmark_repetitions=N for a spread. The files go to
// $VEXILO_BENCH_DIR when it is set (and are kept for the next run), else to
// a temporary directory. Needs the packages dict-freedict-eng-hun and
// dict-freedict-hun-eng. Run a release build.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/dictionary_files.h"
#include "bench/call_table.h"
#include "bench/second_process.h"
#include "bench/sqlite_peers.h"
#include "bench/step_report.h"
#include "bench/timing.h"
#include "engine/index/pages/page_manager.h"

namespace vexilo {
namespace {

using Clock = std::chrono::steady_clock;
using bench::Microseconds;
using bench::Percentile;
using bench::Die;
using bench::SqliteCheck;

bench::TDictionaryFiles& Files() {
  static bench::TDictionaryFiles files("vexilo-call-search-bench");
  return files;
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }
// --- the sampled keystrokes ---

using bench::TKeystroke;

// Column 0 ENG, 1 HUN.
std::vector<TKeystroke> gKeystrokes[2];
int64_t gRowCount = 0;

void SampleKeystrokes() { gRowCount = bench::SampleKeystrokes(Files(), gKeystrokes); }

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The median keystroke of each SQLite run in one read transaction, by column;
// [column][0] on the plain file, [column][1] with the collation HUNGARIAN.
std::vector<double> gSqliteTxnMedians[2][2];
// The ENG (HUN) text of the entry each keystroke found with the collation
// HUNGARIAN (empty where none was found), by column.
std::vector<std::string> gHungarianEntries[2];
// [0] the plain file, [1] the same bytes.
std::vector<double> gSqliteWalkSeconds[2];

void ReportKeystrokes(benchmark::State& state, std::vector<double>& times) {
  bench::ReportStepTimes(state, times, "keystrokes");
}

// --- SQLite ---

const char* const kColumnNames[2] = {"ENG", "HUN"};

// Dies unless SQLite's plan for `query` goes through the index `indexName`
// without a sort of its own.
void RequireIndexPlan(sqlite3* db, const std::string& query, const std::string& indexName) {
  const std::string details = bench::SqlitePlan(db, query);
  if (details.find("USING INDEX " + indexName) == std::string::npos ||
      details.find("TEMP B-TREE") != std::string::npos) {
    Die("SQLite does not use the index " + indexName + " for " + query + ": " + details);
  }
}

sqlite3* OpenSqlite() {
  sqlite3* db = nullptr;
  SqliteCheck(sqlite3_open_v2(Files().SqlitePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db, "open");
  return db;
}

// `hungarian`: in one read transaction on the Hungarian peer.
void KeystrokeSqlite(benchmark::State& state, int column, bool inTransaction, bool hungarian = false) {
  const std::string name = kColumnNames[column];
  const std::string collate = hungarian ? " COLLATE HUNGARIAN" : "";
  const std::string query = "SELECT ENG, HUN, LEIR FROM Eng_hun WHERE " + name + " >= ?" + collate + " ORDER BY " +
                            name + collate + " LIMIT 1";
  const std::vector<TKeystroke>& keystrokes = gKeystrokes[column];
  for (auto _ : state) {
    sqlite3* db = hungarian ? bench::OpenHungarianSqlite(Files()) : OpenSqlite();
    RequireIndexPlan(db, query, hungarian ? name + "_HU" : name);
    if (hungarian) gHungarianEntries[column].assign(keystrokes.size(), std::string());
    sqlite3_stmt* search = nullptr;
    SqliteCheck(sqlite3_prepare_v2(db, query.c_str(), -1, &search, nullptr), db, "prepare");
    if (inTransaction) SqliteCheck(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    std::vector<double> times;
    times.reserve(keystrokes.size());
    int64_t bytes = 0, found = 0;
    for (const TKeystroke& keystroke : keystrokes) {
      const auto start = Clock::now();
      sqlite3_bind_text(search, 1, keystroke.Utf8.data(), static_cast<int>(keystroke.Utf8.size()), SQLITE_STATIC);
      const int rc = sqlite3_step(search);
      if (rc == SQLITE_ROW) {
        for (int i = 0; i < 3; ++i) {
          benchmark::DoNotOptimize(sqlite3_column_text(search, i));
          bytes += sqlite3_column_bytes(search, i);
        }
        ++found;
      } else {
        SqliteCheck(rc, db, "search");
      }
      const auto end = Clock::now();
      if (hungarian && rc == SQLITE_ROW) {
        gHungarianEntries[column][times.size()] = reinterpret_cast<const char*>(sqlite3_column_text(search, column));
      }
      sqlite3_reset(search);
      times.push_back(Microseconds(start, end));
    }
    if (inTransaction) SqliteCheck(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_finalize(search);
    sqlite3_close(db);
    benchmark::DoNotOptimize(bytes);
    ReportKeystrokes(state, times);
    state.counters["found"] = static_cast<double>(found);
    if (inTransaction) gSqliteTxnMedians[column][hungarian ? 1 : 0].push_back(state.counters["median_us"]);
  }
}

// `sameBytes`: on the peer with the dictionary's bytes, read as UTF-16.
void WalkSqlite(benchmark::State& state, bool sameBytes) {
  const std::string query = sameBytes ? "SELECT ENG, HUN, LEIR FROM Eng_hun ORDER BY rtrim(ENG)"
                                      : "SELECT ENG, HUN, LEIR FROM Eng_hun ORDER BY ENG";
  for (auto _ : state) {
    sqlite3* db = nullptr;
    SqliteCheck(sqlite3_open_v2((sameBytes ? bench::SameBytesSqlitePath(Files()) : Files().SqlitePath()).c_str(), &db,
                                SQLITE_OPEN_READONLY, nullptr),
                db, "open");
    RequireIndexPlan(db, query, sameBytes ? "ENG_TRIM" : "ENG");
    const auto start = Clock::now();
    sqlite3_stmt* scan = nullptr;
    SqliteCheck(sqlite3_prepare_v2(db, query.c_str(), -1, &scan, nullptr), db, "prepare");
    int64_t records = 0, bytes = 0;
    int rc;
    while ((rc = sqlite3_step(scan)) == SQLITE_ROW) {
      bytes += bench::ReadRowTexts(scan, 3, sameBytes);
      ++records;
    }
    SqliteCheck(rc, db, "scan");
    sqlite3_finalize(scan);
    const double seconds = Seconds(start);
    sqlite3_close(db);
    benchmark::DoNotOptimize(bytes);
    if (records != gRowCount) Die("the SQLite scan missed rows");
    gSqliteWalkSeconds[sameBytes ? 1 : 0].push_back(seconds);
    state.SetIterationTime(seconds);
    state.counters["records"] = static_cast<double>(records);
    state.counters["records_per_second"] = static_cast<double>(records) / seconds;
  }
}

// --- the engine through the calls ---

using bench::TCallTable;

const char16_t* const kIndexNames[2] = {u"ENG", u"HUN"};

void KeystrokeCalls(benchmark::State& state, int column) {
  const std::vector<TKeystroke>& keystrokes = gKeystrokes[column];
  for (auto _ : state) {
    TCallTable table(Files().DictionaryDir(), kIndexNames[column]);
    std::vector<double> times;
    times.reserve(keystrokes.size());
    size_t characters = 0;
    int64_t found = 0, sameEntries = 0, tilesRead = 0, readingFiles = 0;
    std::vector<double> withoutFileReads;
    const std::vector<std::string>& hungarianEntries = gHungarianEntries[column];
    const index::TVxbPageManager& pageManager = index::TVxbPageManager::Instance();
    for (const TKeystroke& keystroke : keystrokes) {
      const int64_t tilesBefore = pageManager.TilesRead();
      const auto start = Clock::now();
      const bool located = table.Locate(column, kIndexNames[column], keystroke.Wide) > 0;
      if (located) {
        characters += table.ReadRecord();
        ++found;
      }
      const auto end = Clock::now();
      if (times.size() < hungarianEntries.size()) {
        const std::string text = located ? fs::u8(table.ReadText(column)) : std::string();
        if (text == hungarianEntries[times.size()]) ++sameEntries;
      }
      times.push_back(Microseconds(start, end));
      if (const int64_t tiles = pageManager.TilesRead() - tilesBefore; tiles > 0) {
        tilesRead += tiles;
        ++readingFiles;
      } else {
        withoutFileReads.push_back(times.back());
      }
    }
    benchmark::DoNotOptimize(characters);
    ReportKeystrokes(state, times);
    state.counters["tiles_read"] = static_cast<double>(tilesRead);
    state.counters["keystrokes_reading_files"] =
        static_cast<double>(readingFiles) / static_cast<double>(keystrokes.size());
    state.counters["p99_us_without_file_reads"] = Percentile(withoutFileReads, 0.99);
    state.counters["found"] = static_cast<double>(found);
    state.counters["lock_file_users"] = table.LockFileUsers();
    if (const double sqlite = Median(gSqliteTxnMedians[column][0]); sqlite > 0) {
      state.counters["ratio_median_to_sqlite_txn"] = state.counters["median_us"] / sqlite;
    }
    if (const double sqlite = Median(gSqliteTxnMedians[column][1]); sqlite > 0) {
      state.counters["ratio_median_to_sqlite_txn_hungarian"] = state.counters["median_us"] / sqlite;
      state.counters["same_entry_as_sqlite_hungarian"] =
          static_cast<double>(sameEntries) / static_cast<double>(keystrokes.size());
    }
  }
}

// `size` bytes read at random places of the dictionary's blob file.
void FileRead(benchmark::State& state, size_t size) {
  constexpr int kReads = 2000;
  const std::string path = Files().DictionaryDir() + "/Eng_hun.vxbb";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Die("cannot open " + path);
  const off_t blocks = ::lseek(fd, 0, SEEK_END) / static_cast<off_t>(size);
  std::vector<uint8_t> buffer(size);
  std::mt19937 random(1);
  for (auto _ : state) {
    std::vector<double> times;
    times.reserve(kReads);
    for (int i = 0; i < kReads; ++i) {
      const off_t at = static_cast<off_t>(random() % static_cast<uint64_t>(blocks)) * static_cast<off_t>(size);
      const auto start = Clock::now();
      if (::pread(fd, buffer.data(), size, at) != static_cast<ssize_t>(size)) Die("short read of " + path);
      times.push_back(Microseconds(start, Clock::now()));
    }
    bench::ReportStepTimes(state, times, "reads");
  }
  ::close(fd);
}

void WalkCalls(benchmark::State& state) {
  for (auto _ : state) {
    TCallTable table(Files().DictionaryDir(), u"ENG");
    int64_t records = 0;
    size_t characters = 0;
    const auto start = Clock::now();
    int32_t moved = api::VxbTableFirst(table.Handle());
    while (moved >= 0) {
      characters += table.ReadRecord();
      ++records;
      moved = api::VxbTableMoveBy(table.Handle(), 1);
    }
    const double seconds = Seconds(start);
    if (moved != -11) Die("the walk stopped with " + std::to_string(moved));
    if (records != gRowCount) Die("the walk missed records");
    benchmark::DoNotOptimize(characters);
    state.SetIterationTime(seconds);
    state.counters["records"] = static_cast<double>(records);
    state.counters["records_per_second"] = static_cast<double>(records) / seconds;
    state.counters["lock_file_users"] = table.LockFileUsers();
    if (const double sqlite = Median(gSqliteWalkSeconds[0]); sqlite > 0) state.counters["ratio_to_sqlite"] = seconds / sqlite;
    if (const double sqlite = Median(gSqliteWalkSeconds[1]); sqlite > 0) {
      state.counters["ratio_to_sqlite_same_bytes"] = seconds / sqlite;
    }
  }
}

void Register() {
  const auto timed = [](benchmark::internal::Benchmark* b) {
    b->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
  };
  for (int column = 0; column < 2; ++column) {
    const std::string name = kColumnNames[column];
    timed(benchmark::RegisterBenchmark(("KeystrokeSqlite/" + name + "/autocommit").c_str(),
                                       [column](benchmark::State& state) { KeystrokeSqlite(state, column, false); }));
    timed(benchmark::RegisterBenchmark(("KeystrokeSqlite/" + name + "/transaction").c_str(),
                                       [column](benchmark::State& state) { KeystrokeSqlite(state, column, true); }));
    timed(benchmark::RegisterBenchmark(
        ("KeystrokeSqlite/" + name + "/transaction_hungarian").c_str(),
        [column](benchmark::State& state) { KeystrokeSqlite(state, column, true, true); }));
    timed(benchmark::RegisterBenchmark(("KeystrokeCalls/" + name).c_str(),
                                       [column](benchmark::State& state) { KeystrokeCalls(state, column); }));
  }
  timed(benchmark::RegisterBenchmark("WalkSqlite", [](benchmark::State& state) { WalkSqlite(state, false); }));
  timed(benchmark::RegisterBenchmark("WalkSqlite/same_bytes",
                                     [](benchmark::State& state) { WalkSqlite(state, true); }));
  timed(benchmark::RegisterBenchmark("WalkCalls", WalkCalls));
  for (const size_t size : {size_t{8192}, size_t{4096}}) {
    timed(benchmark::RegisterBenchmark(("FileRead/" + std::to_string(size)).c_str(),
                                       [size](benchmark::State& state) { FileRead(state, size); }));
  }
}

// A database kept from a run that made it without the HUN index gets it.
void RequireHunIndex() {
  sqlite3* db = nullptr;
  SqliteCheck(sqlite3_open(Files().SqlitePath().c_str(), &db), db, "open");
  SqliteCheck(sqlite3_exec(db, "CREATE INDEX IF NOT EXISTS HUN ON Eng_hun (HUN)", nullptr, nullptr, nullptr), db,
              "index HUN");
  sqlite3_close(db);
}

// A second process holding the table open in a session of its own, from
// Start until Stop.
void StartTableHolder(bench::TSecondProcess& holder, const std::string& dir) {
  holder.Start([&](const std::function<void()>& waitForRelease) {
    TCallTable table(dir, u"ENG");
    waitForRelease();
    return 0;
  });
}

}  // namespace
}  // namespace vexilo

int main(int argc, char** argv) {
  using namespace vexilo;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Every file made, and the keystrokes sampled, before the second process
  // starts.
  const std::string& dir = Files().DictionaryDir();
  RequireHunIndex();
  bench::HungarianSqlitePath(Files());
  bench::SameBytesSqlitePath(Files());
  SampleKeystrokes();
  Register();
  bench::TSecondProcess holder;
  StartTableHolder(holder, dir);
  benchmark::RunSpecifiedBenchmarks();
  holder.Stop();
  benchmark::Shutdown();
  return 0;
}
