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

#include "bench/dictionary_files.h"
#include "bench/timing.h"
#include "engine/api/calls/call_types.h"
#include "engine/api/calls/session_calls.h"
#include "engine/api/calls/table_calls.h"
#include "engine/types/field_codec.h"
#include "fs/text.h"

namespace vexilo {
namespace {

using Clock = std::chrono::steady_clock;
using bench::Die;
using bench::Microseconds;
using bench::Percentile;

constexpr int kSampledValues = 2000;
constexpr size_t kColumnWidth = 80;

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
    Run(tool + " create " + Quoted(table) +
        " --level 6 --collation Hungarian --blob-block-size 512"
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

std::string LastError(api::TVxbSessHdl session) {
  int16_t code = 0;
  char16_t message[512] = {};
  api::VxbSessGetLastError(session, code, message, 511);
  return std::to_string(code) + " " + fs::u8(message);
}

// A session on the dictionary in `form` with Eng_hun open shared, a table
// handle on the ENG order; closed when it goes.
class TDictionaryTable {
 public:
  explicit TDictionaryTable(TForm form) {
    const std::u16string location = fs::u16(Location(form));
    FSession = api::VxbCreateSession(location.c_str());
    if (FSession <= 0) Die("VxbCreateSession");
    api::TVxbNetParams params;
    Require(api::VxbSessGetDefaultNetParams(FSession, params), "VxbSessGetDefaultNetParams");
    Require(api::VxbSessSetNetParams(FSession, params), "VxbSessSetNetParams");
    Require(api::VxbSessOpenDb(FSession, location.c_str(), u"", u"", 0, 0), "VxbSessOpenDb");
    if ((api::VxbSessIsSingleFile(FSession) == 1) != (form == kSingleFile)) Die("the wrong kind of database opened");
    Require(api::VxbSessSetSettings(FSession, false, false, false, 20000), "VxbSessSetSettings");
    const api::TVxbRltnHdl relation = api::VxbSessOpenTable(FSession, u"Eng_hun", u"", 15, true, false);
    Require(relation, "VxbSessOpenTable");
    FTable = api::VxbTableCreate(relation, u"Bench");
    Require(FTable, "VxbTableCreate");
    Require(api::VxbTableSetIndex(FTable, u"ENG", false), "VxbTableSetIndex");
    FRecord.assign(static_cast<size_t>(api::VxbTableGetRecordSize(FTable)), 0);
    FKey = FRecord;
    FEng = Layout(u"ENG");
    FHun = Layout(u"HUN");
    FLeirNo = api::VxbTableGetFieldNo(FTable, u"LEIR");
  }
  ~TDictionaryTable() {
    if (FTable > 0) api::VxbTableDelete(FTable);
    if (FSession > 0) api::VxbSessDelete(FSession);
  }
  TDictionaryTable(const TDictionaryTable&) = delete;
  TDictionaryTable& operator=(const TDictionaryTable&) = delete;

  int32_t Locate(std::u16string_view prefix) {
    types::TVxbFieldCodec::WriteWideString(FKey.data(), FEng, true, prefix);
    bool exact = false;
    const int32_t found = api::VxbTableLocateRec2(FTable, u"ENG", FKey.data(), 0, &exact);
    if (found < 0) Die("VxbTableLocateRec2: " + LastError(FSession));
    return found;
  }
  size_t ReadRecord() {
    if (api::VxbTableGetRecord(FTable, FRecord.data(), static_cast<int32_t>(FRecord.size())) != 0) {
      Die("VxbTableGetRecord: " + LastError(FSession));
    }
    types::TVxbFieldCodec::ReadWideString(FRecord.data(), FEng, FEngText);
    types::TVxbFieldCodec::ReadWideString(FRecord.data(), FHun, FHunText);
    int16_t blobType = 0;
    const int32_t size = api::VxbTableInitGetBlob(FTable, FLeirNo, 0, &blobType);
    if (size < 0) Die("VxbTableInitGetBlob: " + LastError(FSession));
    FLeirText.resize(static_cast<size_t>(size / 2));
    if (api::VxbTablePerformGetBlob(FTable, FLeirText.data(), size) != size) Die("VxbTablePerformGetBlob");
    return FEngText.size() + FHunText.size() + FLeirText.size();
  }
  api::TVxbTableHdl Handle() const { return FTable; }

 private:
  void Require(int32_t result, const char* call) const {
    if (result < 0) Die(std::string(call) + ": " + LastError(FSession));
  }
  types::TVxbFieldLayout Layout(const char16_t* name) const {
    const int16_t fieldNo = api::VxbTableGetFieldNo(FTable, name);
    api::TVxbFieldSpec spec;
    Require(api::VxbTableGetFieldSpec(FTable, fieldNo, &spec), "VxbTableGetFieldSpec");
    return types::TVxbFieldLayout{static_cast<size_t>(spec.InternalPosition), static_cast<size_t>(spec.InternalSize),
                                  api::VxbTableGetRltnVersion(FTable), (spec.Options & 0x08) != 0};
  }

  api::TVxbSessHdl FSession = 0;
  api::TVxbTableHdl FTable = 0;
  std::vector<uint8_t> FRecord;
  std::vector<uint8_t> FKey;
  types::TVxbFieldLayout FEng{};
  types::TVxbFieldLayout FHun{};
  int16_t FLeirNo = 0;
  std::u16string FEngText;
  std::u16string FHunText;
  std::u16string FLeirText;
};

const std::vector<std::u16string>& Keystrokes() {
  static const std::vector<std::u16string> keystrokes = [] {
    std::vector<std::string> values;
    Files().ForEachRow([&](const std::string(&row)[3]) { values.push_back(row[0]); });
    if (values.size() < kSampledValues) Die("too few rows");
    std::vector<std::u16string> prefixes;
    for (int i = 0; i < kSampledValues; ++i) {
      std::u16string value = fs::u16(values[values.size() * static_cast<size_t>(i) / kSampledValues]);
      if (value.size() > kColumnWidth) value.resize(kColumnWidth);
      for (size_t length = 1; length <= value.size(); ++length) {
        if (length < value.size() && value[length] >= 0xDC00 && value[length] <= 0xDFFF) continue;
        prefixes.push_back(value.substr(0, length));
      }
    }
    return prefixes;
  }();
  return keystrokes;
}

void Keystroke(benchmark::State& state, TForm form) {
  const std::vector<std::u16string>& keystrokes = Keystrokes();
  for (auto _ : state) {
    TDictionaryTable table(form);
    std::vector<double> times;
    times.reserve(keystrokes.size());
    size_t characters = 0;
    for (const std::u16string& prefix : keystrokes) {
      const auto start = Clock::now();
      if (table.Locate(prefix) > 0) characters += table.ReadRecord();
      times.push_back(Microseconds(start, Clock::now()));
    }
    benchmark::DoNotOptimize(characters);
    double total = 0;
    for (const double t : times) total += t;
    state.SetIterationTime(total / 1e6);
    const double median = Percentile(times, 0.5);
    state.counters["keystrokes"] = static_cast<double>(times.size());
    state.counters["median_us"] = median;
    state.counters["p99_us"] = Percentile(times, 0.99);
    Compare(state, 1, form, median);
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
