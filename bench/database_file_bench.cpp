// The dictionary inside a single-file database against the same dictionary
// in a directory, in one run: the table `Eng_hun` that vxbtool makes from
// Debian's FreeDict rows (dictionary_files.h), and the same database packed
// into one file ("vxbtool pack").
//
//   Load/directory, Load/single_file
//                 vxbtool import of the 254,734 rows into a new, empty
//                 Eng_hun (level 6, ENG and HUN indexes under "Hungarian",
//                 LEIR WideMemo), as tools/make-dictionary loads it: the
//                 wall time of the import process.
//   Keystroke/directory, Keystroke/single_file
//                 2,000 ENG values sampled evenly from the rows, typed
//                 character by character; every prefix is one
//                 VxbTableLocateRec2 (nearest) on the ENG index and the
//                 record found read (ENG, HUN, and LEIR through the blob
//                 calls), each keystroke timed on its own (median_us,
//                 p99_us).
//   Scan/directory, Scan/single_file
//                 VxbTableFirst, then VxbTableMoveBy(1) to the end in ENG
//                 order, every record read as a keystroke reads it.
//
// The table is opened as the program opens it: a session through the
// engine calls, the database opened (the directory, or the database file),
// the table opened shared with all four rights. Each run opens afresh (the
// engine's page cache empty, the files in the operating system's cache).
// The single-file runs add ratio_to_directory: their median (keystrokes) or
// time (load, scan) over the median of the directory runs of the same
// workload, which run first. Use --benchmark_repetitions=N for a spread;
// needs dict-freedict-eng-hun and dict-freedict-hun-eng; run a release
// build. The files go to $VEXILO_BENCH_DIR when it is set.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/call_table.h"
#include "bench/dictionary_files.h"
#include "bench/step_report.h"
#include "bench/timing.h"

namespace vexilo {
namespace {

using Clock = std::chrono::steady_clock;
using bench::Die;
using bench::Microseconds;
using bench::Percentile;

enum TForm { kDirectory = 0, kSingleFile = 1 };
const char* const kFormNames[2] = {"directory", "single_file"};

bench::TDictionaryFiles& Files() {
  static bench::TDictionaryFiles files("vexilo-database-file-bench");
  return files;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) Die("failed: " + command);
}

// The dictionary packed into one file beside its directory.
const std::string& PackedDictionary() {
  static const std::string packed = [] {
    const std::string file = (std::filesystem::path(Files().Dir()) / "dict.vxbd").string();
    if (!std::getenv("VEXILO_BENCH_DIR") || !std::filesystem::exists(file)) {
      std::filesystem::remove(file);
      Run(Quoted(VEXILO_VXBTOOL) + " pack " + Quoted(Files().DictionaryDir()) + " " + Quoted(file) + " >/dev/null");
    }
    return file;
  }();
  return packed;
}

// The location a session opens and the table name in it.
std::string Location(TForm form) { return form == kDirectory ? Files().DictionaryDir() : PackedDictionary(); }

// The medians of the directory runs, per workload.
std::vector<double> gDirectoryFigures[3];

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void Compare(benchmark::State& state, int workload, TForm form, double figure) {
  if (form == kDirectory) {
    gDirectoryFigures[workload].push_back(figure);
  } else if (!gDirectoryFigures[workload].empty()) {
    state.counters["ratio_to_directory"] = figure / Median(gDirectoryFigures[workload]);
  }
}

// --- the load ---

void Load(benchmark::State& state, TForm form) {
  const std::filesystem::path dir = std::filesystem::path(Files().Dir()) / "load";
  const std::string tool = Quoted(VEXILO_VXBTOOL);
  for (auto _ : state) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string table =
        form == kDirectory ? (dir / "Eng_hun").string() : (dir / "dict.vxbd").string() + ":Eng_hun";
    Run(tool + " create " + Quoted(table) + " --level 6 --collation Hungarian --blob-block-size " +
        std::to_string(bench::kDictionaryBlobBlockSize) +
        " ENG:WideString:80 HUN:WideString:80 LEIR:WideMemo? --index ENG=ENG --index HUN=HUN >/dev/null");
    const auto start = Clock::now();
    Run(tool + " import " + Quoted(table) + " " + Quoted(Files().TsvPath()) + " >/dev/null 2>&1");
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    Compare(state, 0, form, seconds);
  }
  std::filesystem::remove_all(dir);
}

// --- reading through the engine calls ---

// The table on the ENG order in the database of `form`, opened as the
// program opens it.
class TDictionaryTable : public bench::TCallTable {
 public:
  explicit TDictionaryTable(TForm form) : TCallTable(Location(form), u"ENG") {
    if ((api::VxbSessIsSingleFile(Session()) == 1) != (form == kSingleFile)) Die("the wrong kind of database opened");
  }
  int32_t Locate(std::u16string_view prefix) { return TCallTable::Locate(0, u"ENG", prefix); }
};

// The ENG keystrokes of the sampled values.
const std::vector<bench::TKeystroke>& Keystrokes() {
  static const std::vector<bench::TKeystroke> keystrokes = [] {
    std::vector<bench::TKeystroke> sampled[2];
    bench::SampleKeystrokes(Files(), sampled);
    return std::move(sampled[0]);
  }();
  return keystrokes;
}

void Keystroke(benchmark::State& state, TForm form) {
  const std::vector<bench::TKeystroke>& keystrokes = Keystrokes();
  for (auto _ : state) {
    TDictionaryTable table(form);
    std::vector<double> times;
    times.reserve(keystrokes.size());
    size_t characters = 0;
    for (const bench::TKeystroke& keystroke : keystrokes) {
      const auto start = Clock::now();
      if (table.Locate(keystroke.Wide) > 0) characters += table.ReadRecord();
      times.push_back(Microseconds(start, Clock::now()));
    }
    benchmark::DoNotOptimize(characters);
    bench::ReportStepTimes(state, times, "keystrokes");
    Compare(state, 1, form, state.counters["median_us"]);
  }
}

void Scan(benchmark::State& state, TForm form) {
  for (auto _ : state) {
    TDictionaryTable table(form);
    const auto start = Clock::now();
    int64_t records = 0;
    size_t characters = 0;
    for (int32_t rc = api::VxbTableFirst(table.Handle()); rc >= 0; rc = api::VxbTableMoveBy(table.Handle(), 1)) {
      characters += table.ReadRecord();
      ++records;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::DoNotOptimize(characters);
    state.SetIterationTime(seconds);
    state.counters["records"] = static_cast<double>(records);
    Compare(state, 2, form, seconds);
  }
}

void RegisterAll() {
  for (const TForm form : {kDirectory, kSingleFile}) {
    benchmark::RegisterBenchmark((std::string("Load/") + kFormNames[form]).c_str(), Load, form)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  for (const TForm form : {kDirectory, kSingleFile}) {
    benchmark::RegisterBenchmark((std::string("Keystroke/") + kFormNames[form]).c_str(), Keystroke, form)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  for (const TForm form : {kDirectory, kSingleFile}) {
    benchmark::RegisterBenchmark((std::string("Scan/") + kFormNames[form]).c_str(), Scan, form)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
}

}  // namespace
}  // namespace vexilo

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  vexilo::Files().DictionaryDir();
  vexilo::PackedDictionary();
  vexilo::RegisterAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
