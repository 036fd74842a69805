// Counting the records a search condition selects, on the real dictionary:
// the table `Eng_hun` made by vxbtool from Debian's FreeDict rows
// (dictionary_files.h), opened as the program opens it (call_table.h: a
// session, the table shared with all four rights through its lock file, a
// table handle on the ENG index). The same rows in SQLite, with an index on
// ENG and one on HUN under SQLite's NOCASE collation (the engine's indexes
// are "Hungarian" without case), in a copy of the SQLite file of its own.
//
// Equality: 1,000 rows sampled evenly (rows whose ENG or HUN does not fit
// the table's 80 characters are passed over), each giving the pair of its
// ENG x and HUN y; per pair one count of the records with ENG equal to x
// whose HUN is not y:
//
//   CountCalls/equality     VxbTableSetSQLFilter(table, "ENG = 'x' And HUN
//                           <> 'y'", static) with the quotes in x and y
//                           doubled, then VxbTableGetRowCount.
//   CountSqlite/equality/prepared
//                           SELECT count(*) FROM Eng_hun WHERE ENG = ?1
//                           COLLATE NOCASE AND HUN <> ?2 COLLATE NOCASE,
//                           prepared once, bound and reset per pair.
//   CountSqlite/equality/text
//                           the same statement with x and y written into its
//                           text, prepared, stepped and finalized per pair:
//                           the condition compiled each time, as the engine
//                           compiles the filter's text.
//
//   CountSqlite/equality/prepared_hungarian
//                           the prepared count on the copy whose indexes
//                           order as the engine's do (sqlite_peers.h: the
//                           collation HUNGARIAN), COLLATE HUNGARIAN in place
//                           of COLLATE NOCASE: it counts the same records.
//
// Range: the records with ENG from 'a' up to 'b' (excluded), counted 20
// times per run: CountCalls/range with the filter "ENG >= 'a' And ENG <
// 'b'", CountSqlite/range/prepared with the same count(*) under NOCASE,
// CountSqlite/range/prepared_hungarian under HUNGARIAN.
//
// Each equality workload also runs warm (".../warm"): the same counts once
// untimed, then timed, in the same open database, as a program that has
// been filtering for a while counts.
//
// Every count is timed on its own; counters median_us and p99_us are per
// count, matches the records counted over the run (the two collations need
// not agree everywhere: NOCASE folds only ASCII letters), and the engine's
// runs add ratio_median_to_sqlite_prepared, ratio_median_to_sqlite_text and
// ratio_median_to_sqlite_prepared_hungarian against the medians of the
// SQLite runs (which run first). SQLite runs in
// autocommit, each count taking its read lock as the engine's does. Use
// --benchmark_repetitions=N for a spread. The files go to $VEXILO_BENCH_DIR
// when it is set (and are kept), else to a temporary directory. Needs the
// packages dict-freedict-eng-hun and dict-freedict-hun-eng. Run a release
// build.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bench/call_table.h"
#include "bench/dictionary_files.h"
#include "bench/sqlite_peers.h"
#include "bench/step_report.h"
#include "bench/timing.h"
#include "engine/api/calls/table_calls.h"
#include "fs/text.h"

namespace vexilo {
namespace {

using Clock = std::chrono::steady_clock;
using bench::Die;
using bench::Microseconds;
using bench::Percentile;
using bench::SqliteCheck;

constexpr int kSampledPairs = 1000;
constexpr int kRangeCounts = 20;
constexpr size_t kColumnWidth = 80;  // the WideString(80) columns ENG and HUN

bench::TDictionaryFiles& Files() {
  static bench::TDictionaryFiles files("vexilo-condition-count-bench");
  return files;
}

struct TPair {
  std::string Eng, Hun;  // UTF-8
};

std::vector<TPair> gPairs;

void SamplePairs() {
  std::vector<TPair> rows;
  Files().ForEachRow([&](const std::string (&row)[3]) { rows.push_back({row[0], row[1]}); });
  if (rows.size() < static_cast<size_t>(kSampledPairs)) Die("too few rows");
  const auto fits = [](const std::string& text) { return fs::u16(text).size() <= kColumnWidth; };
  for (int i = 0; i < kSampledPairs; ++i) {
    size_t at = rows.size() * static_cast<size_t>(i) / kSampledPairs;
    while (at < rows.size() && !(fits(rows[at].Eng) && fits(rows[at].Hun))) ++at;
    if (at == rows.size()) Die("no row fits the columns");
    gPairs.push_back(rows[at]);
  }
}

// `text` as a string literal of both condition languages: in quotes, its
// quotes doubled.
std::string Literal(const std::string& text) {
  std::string literal = "'";
  for (const char c : text) literal += c == '\'' ? std::string("''") : std::string(1, c);
  return literal + "'";
}

std::string EqualityCondition(const TPair& pair, const char* collate) {
  return "ENG = " + Literal(pair.Eng) + collate + " AND HUN <> " + Literal(pair.Hun) + collate;
}

constexpr const char* kRangeCondition = "ENG >= 'a' And ENG < 'b'";

// The medians of the SQLite runs, by workload ("equality/prepared", ...).
std::map<std::string, std::vector<double>> gSqliteMedians;

void Report(benchmark::State& state, const std::vector<double>& times, int64_t matches) {
  bench::ReportStepTimes(state, times, "counts");
  state.counters["matches"] = static_cast<double>(matches);
}

// --- SQLite ---

// The SQLite file with the NOCASE indexes, made from the benchmarks' common
// SQLite file on first use.
const std::string& NocaseSqlitePath() {
  static const std::string path = bench::IndexedSqliteCopy(Files(), "Eng_hun-nocase.sqlite",
                                                           "CREATE INDEX ENG_NOCASE ON Eng_hun (ENG COLLATE NOCASE);"
                                                           "CREATE INDEX HUN_NOCASE ON Eng_hun (HUN COLLATE NOCASE);");
  return path;
}

// The SQLite collation a run compares with: NOCASE on the NOCASE file, or
// HUNGARIAN (as the engine's indexes order) on the Hungarian peer.
struct TSqliteCollation {
  bool Hungarian;
  const char* Collate() const { return Hungarian ? " COLLATE HUNGARIAN" : " COLLATE NOCASE"; }
  const char* EngIndex() const { return Hungarian ? "ENG_HU" : "ENG_NOCASE"; }
  const char* Suffix() const { return Hungarian ? "_hungarian" : ""; }
};
constexpr TSqliteCollation kNocase{false}, kHungarian{true};

// Dies unless SQLite's plan for `query` searches the collation's ENG index.
void RequireIndexPlan(sqlite3* db, const std::string& query, TSqliteCollation collation) {
  const std::string details = bench::SqlitePlan(db, query);
  if (details.find("SEARCH") == std::string::npos || details.find(collation.EngIndex()) == std::string::npos) {
    Die(std::string("SQLite does not search the index ") + collation.EngIndex() + " for " + query + ": " + details);
  }
}

sqlite3* OpenSqlite(TSqliteCollation collation) {
  if (collation.Hungarian) return bench::OpenHungarianSqlite(Files());
  sqlite3* db = nullptr;
  SqliteCheck(sqlite3_open_v2(NocaseSqlitePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db, "open");
  return db;
}

int64_t StepCount(sqlite3* db, sqlite3_stmt* count) {
  SqliteCheck(sqlite3_step(count), db, "count");
  return sqlite3_column_int64(count, 0);
}

void EqualitySqlite(benchmark::State& state, bool prepareEachTime, bool warm, TSqliteCollation collation) {
  const std::string query = std::string("SELECT count(*) FROM Eng_hun WHERE ENG = ?1") + collation.Collate() +
                            " AND HUN <> ?2" + collation.Collate();
  for (auto _ : state) {
    sqlite3* db = OpenSqlite(collation);
    RequireIndexPlan(db, query, collation);
    sqlite3_stmt* count = nullptr;
    if (!prepareEachTime) SqliteCheck(sqlite3_prepare_v2(db, query.c_str(), -1, &count, nullptr), db, "prepare");
    std::vector<double> times;
    int64_t matches = 0;
    for (int pass = warm ? 0 : 1; pass < 2; ++pass) {
      times.clear();
      matches = 0;
      for (const TPair& pair : gPairs) {
        const std::string text =
            prepareEachTime ? "SELECT count(*) FROM Eng_hun WHERE " + EqualityCondition(pair, collation.Collate())
                            : std::string();
        const auto start = Clock::now();
        if (prepareEachTime) {
          SqliteCheck(sqlite3_prepare_v2(db, text.c_str(), static_cast<int>(text.size()), &count, nullptr), db,
                      "prepare");
        } else {
          sqlite3_bind_text(count, 1, pair.Eng.data(), static_cast<int>(pair.Eng.size()), SQLITE_STATIC);
          sqlite3_bind_text(count, 2, pair.Hun.data(), static_cast<int>(pair.Hun.size()), SQLITE_STATIC);
        }
        matches += StepCount(db, count);
        if (prepareEachTime) {
          sqlite3_finalize(count);
          count = nullptr;
        } else {
          sqlite3_reset(count);
        }
        times.push_back(Microseconds(start, Clock::now()));
      }
    }
    sqlite3_finalize(count);
    sqlite3_close(db);
    Report(state, times, matches);
    gSqliteMedians[std::string(prepareEachTime ? "equality/text" : "equality/prepared") + collation.Suffix() +
                   (warm ? "/warm" : "")]
        .push_back(state.counters["median_us"]);
  }
}

void RangeSqlite(benchmark::State& state, TSqliteCollation collation) {
  const std::string query = std::string("SELECT count(*) FROM Eng_hun WHERE ENG >= 'a'") + collation.Collate() +
                            " AND ENG < 'b'" + collation.Collate();
  for (auto _ : state) {
    sqlite3* db = OpenSqlite(collation);
    RequireIndexPlan(db, query, collation);
    sqlite3_stmt* count = nullptr;
    SqliteCheck(sqlite3_prepare_v2(db, query.c_str(), -1, &count, nullptr), db, "prepare");
    std::vector<double> times;
    int64_t matches = 0;
    for (int i = 0; i < kRangeCounts; ++i) {
      const auto start = Clock::now();
      matches = StepCount(db, count);
      sqlite3_reset(count);
      times.push_back(Microseconds(start, Clock::now()));
    }
    sqlite3_finalize(count);
    sqlite3_close(db);
    Report(state, times, matches);
    gSqliteMedians[std::string("range/prepared") + collation.Suffix()].push_back(state.counters["median_us"]);
  }
}

// --- the engine through the calls ---

// The number of records the static filter `condition` lets through.
int32_t CountCalls(bench::TCallTable& table, const std::u16string& condition) {
  const int16_t set = api::VxbTableSetSQLFilter(table.Handle(), condition.c_str(), 1, false);
  if (set != 0) Die("VxbTableSetSQLFilter: " + std::to_string(set) + ", " + bench::LastError(table.Session()));
  const int32_t count = api::VxbTableGetRowCount(table.Handle());
  if (count < 0) Die("VxbTableGetRowCount: " + std::to_string(count) + ", " + bench::LastError(table.Session()));
  return count;
}

void AddRatios(benchmark::State& state, const std::string& workload, const char* suffix = "") {
  for (const char* kind : {"prepared", "text", "prepared_hungarian"}) {
    const std::vector<double>& medians = gSqliteMedians[workload + "/" + kind + suffix];
    if (!medians.empty()) {
      state.counters[std::string("ratio_median_to_sqlite_") + kind] =
          state.counters["median_us"] / Percentile(medians, 0.5);
    }
  }
}

void EqualityCalls(benchmark::State& state, bool warm) {
  std::vector<std::u16string> conditions;
  for (const TPair& pair : gPairs) conditions.push_back(fs::u16(EqualityCondition(pair, "")));
  for (auto _ : state) {
    bench::TCallTable table(Files().DictionaryDir(), u"ENG");
    std::vector<double> times;
    int64_t matches = 0;
    for (int pass = warm ? 0 : 1; pass < 2; ++pass) {
      times.clear();
      matches = 0;
      for (const std::u16string& condition : conditions) {
        const auto start = Clock::now();
        matches += CountCalls(table, condition);
        times.push_back(Microseconds(start, Clock::now()));
      }
    }
    Report(state, times, matches);
    AddRatios(state, "equality", warm ? "/warm" : "");
  }
}

void RangeCalls(benchmark::State& state) {
  const std::u16string condition = fs::u16(kRangeCondition);
  for (auto _ : state) {
    bench::TCallTable table(Files().DictionaryDir(), u"ENG");
    std::vector<double> times;
    int64_t matches = 0;
    for (int i = 0; i < kRangeCounts; ++i) {
      const auto start = Clock::now();
      matches = CountCalls(table, condition);
      times.push_back(Microseconds(start, Clock::now()));
    }
    Report(state, times, matches);
    AddRatios(state, "range");
  }
}

void Register() {
  const auto timed = [](benchmark::internal::Benchmark* b) {
    b->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
  };
  for (const bool warm : {false, true}) {
    const std::string suffix = warm ? "/warm" : "";
    timed(benchmark::RegisterBenchmark(("CountSqlite/equality/prepared" + suffix).c_str(),
                                       [warm](benchmark::State& state) { EqualitySqlite(state, false, warm, kNocase); }));
    timed(benchmark::RegisterBenchmark(("CountSqlite/equality/text" + suffix).c_str(),
                                       [warm](benchmark::State& state) { EqualitySqlite(state, true, warm, kNocase); }));
    timed(benchmark::RegisterBenchmark(
        ("CountSqlite/equality/prepared_hungarian" + suffix).c_str(),
        [warm](benchmark::State& state) { EqualitySqlite(state, false, warm, kHungarian); }));
    timed(benchmark::RegisterBenchmark(("CountCalls/equality" + suffix).c_str(),
                                       [warm](benchmark::State& state) { EqualityCalls(state, warm); }));
  }
  timed(benchmark::RegisterBenchmark("CountSqlite/range/prepared",
                                     [](benchmark::State& state) { RangeSqlite(state, kNocase); }));
  timed(benchmark::RegisterBenchmark("CountSqlite/range/prepared_hungarian",
                                     [](benchmark::State& state) { RangeSqlite(state, kHungarian); }));
  timed(benchmark::RegisterBenchmark("CountCalls/range", RangeCalls));
}

}  // namespace
}  // namespace vexilo

int main(int argc, char** argv) {
  using namespace vexilo;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Every file made, and the pairs sampled, before the first run.
  Files().DictionaryDir();
  NocaseSqlitePath();
  bench::HungarianSqlitePath(Files());
  SamplePairs();
  Register();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
