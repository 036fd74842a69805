// The blob block size of the dictionary's description file, chosen by
// measurement: the table Eng_hun made by vxbtool from Debian's FreeDict rows
// (dictionary_files.h) once for each block size of 64, 128, 256 and 512
// bytes, then for each
//
//   Files/<size>       the bytes on disk: counters blob_mb (the blob file that
//                      holds the descriptions) and dictionary_mb (table,
//                      blob and index files together); Files/sqlite gives
//                      the size of the same rows in SQLite (three TEXT
//                      columns, an index on ENG and one on HUN);
//   Keystroke/<size>   the keystroke workload of the search window on ENG:
//                      2,000 sampled ENG values typed character by character,
//                      each prefix a nearest search (VxbTableLocateRec2) and
//                      the entry found read with its description
//                      (call_table.h); counters median_us and p99_us per
//                      keystroke;
//   Walk/<size>        the ordered scan: every entry in ENG order with its
//                      description (VxbTableFirst, VxbTableMoveBy(1));
//                      counter records_per_second.
//
// Every run opens its table afresh (the engine's page cache starts empty;
// the operating system has the files cached), while a second process holds
// all four tables open, as another copy of the program would. Run with
// --benchmark_repetitions=N --benchmark_enable_random_interleaving=true for
// a spread with the block sizes taking turns. The files go to
// $VEXILO_BENCH_DIR when it is set (and are kept for the next run), else to
// a temporary directory. Needs the packages dict-freedict-eng-hun and
// dict-freedict-hun-eng. Run a release build.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/call_table.h"
#include "bench/dictionary_files.h"
#include "bench/second_process.h"
#include "bench/step_report.h"
#include "bench/timing.h"

namespace vexilo {
namespace {

using bench::Die;
using bench::TCallTable;
using bench::TKeystroke;

constexpr int kBlockSizes[] = {64, 128, 256, 512};

bench::TDictionaryFiles& Files() {
  static bench::TDictionaryFiles files("vexilo-blob-block-size-bench");
  return files;
}

std::vector<TKeystroke> gKeystrokes[2];
int64_t gRowCount = 0;

double Megabytes(uintmax_t bytes) { return static_cast<double>(bytes) / 1e6; }

void FileSizes(benchmark::State& state, int blockSize) {
  for (auto _ : state) {
    uintmax_t blob = 0, all = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Files().DictionaryDir(blockSize))) {
      const std::string name = entry.path().filename().string();
      if (!name.starts_with("Eng_hun")) continue;
      all += entry.file_size();
      if (entry.path().extension() == ".vxbb") blob += entry.file_size();
    }
    state.SetIterationTime(1e-6);
    state.counters["blob_mb"] = Megabytes(blob);
    state.counters["dictionary_mb"] = Megabytes(all);
  }
}

void SqliteFileSize(benchmark::State& state) {
  for (auto _ : state) {
    state.SetIterationTime(1e-6);
    state.counters["dictionary_mb"] = Megabytes(std::filesystem::file_size(Files().SqlitePath()));
  }
}

void Keystroke(benchmark::State& state, int blockSize) {
  const std::vector<TKeystroke>& keystrokes = gKeystrokes[0];
  for (auto _ : state) {
    TCallTable table(Files().DictionaryDir(blockSize), u"ENG");
    std::vector<double> times;
    times.reserve(keystrokes.size());
    size_t characters = 0;
    for (const TKeystroke& keystroke : keystrokes) {
      const auto start = bench::TStepClock::now();
      if (table.Locate(0, u"ENG", keystroke.Wide) > 0) characters += table.ReadRecord();
      times.push_back(bench::Microseconds(start, bench::TStepClock::now()));
    }
    benchmark::DoNotOptimize(characters);
    bench::ReportStepTimes(state, times, nullptr);
  }
}

void Walk(benchmark::State& state, int blockSize) {
  for (auto _ : state) {
    TCallTable table(Files().DictionaryDir(blockSize), u"ENG");
    int64_t records = 0;
    size_t characters = 0;
    const auto start = bench::TStepClock::now();
    int32_t moved = api::VxbTableFirst(table.Handle());
    while (moved >= 0) {
      characters += table.ReadRecord();
      ++records;
      moved = api::VxbTableMoveBy(table.Handle(), 1);
    }
    const double seconds = bench::Microseconds(start, bench::TStepClock::now()) / 1e6;
    if (moved != -11) Die("the walk stopped with " + std::to_string(moved));
    if (records != gRowCount) Die("the walk missed records");
    benchmark::DoNotOptimize(characters);
    state.SetIterationTime(seconds);
    state.counters["records_per_second"] = static_cast<double>(records) / seconds;
  }
}

void Register() {
  const auto timed = [](benchmark::internal::Benchmark* b) {
    b->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
  };
  timed(benchmark::RegisterBenchmark("Files/sqlite", SqliteFileSize));
  for (const int size : kBlockSizes) {
    const std::string suffix = "/" + std::to_string(size);
    timed(benchmark::RegisterBenchmark(("Files" + suffix).c_str(),
                                       [size](benchmark::State& state) { FileSizes(state, size); }));
    timed(benchmark::RegisterBenchmark(("Keystroke" + suffix).c_str(),
                                       [size](benchmark::State& state) { Keystroke(state, size); }));
    timed(benchmark::RegisterBenchmark(("Walk" + suffix).c_str(),
                                       [size](benchmark::State& state) { Walk(state, size); }));
  }
}

}  // namespace
}  // namespace vexilo

int main(int argc, char** argv) {
  using namespace vexilo;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Every table made, and the keystrokes sampled, before the second process
  // starts.
  for (const int size : kBlockSizes) Files().DictionaryDir(size);
  Files().SqlitePath();
  gRowCount = bench::SampleKeystrokes(Files(), gKeystrokes);
  Register();
  bench::TSecondProcess holder;
  holder.Start([](const std::function<void()>& waitForRelease) {
    std::vector<std::unique_ptr<TCallTable>> tables;
    for (const int size : kBlockSizes) tables.push_back(std::make_unique<TCallTable>(Files().DictionaryDir(size), u"ENG"));
    waitForRelease();
    return 0;
  });
  benchmark::RunSpecifiedBenchmarks();
  holder.Stop();
  benchmark::Shutdown();
  return 0;
}
