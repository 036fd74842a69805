// Record storage at the dictionary's shape: 200,000 records of two
// WideString columns of 80 characters and one Memo holding a 60-byte
// description, appended through the heap data file and the memo file and
// flushed, then read back with their memos. The same run writes and reads
// the same number of bytes with plain sequential pwrite/pread, so the
// engine's MB/s can be read against what the disk and the operating system
// give without it.
//
// Counters: records/s (appends or reads per second) and bytes_per_second
// (table file and memo file bytes moved). The argument is the page cache's
// limit in KiB: a session's default (40960), and room for both files whole
// (262144), which shows the storage layer's own cost apart from the cache's
// eviction. Run a release build.
//
// BM_CacheSizesSideBySide compares the two caches within one run: rounds
// alternate them (the order flips every round, so drift in the machine's
// load falls on both alike), and each cache reports its median wall and
// processor time (of this thread, the kernel's work for it included) with
// the least and the most of the rounds, and the ratios of the medians,
// roomy over default. Workloads (the first argument):
// 0  append: create, fill, flush and close both files; with the default
//    cache the modified pages outgrow its limit;
// 1  the same, flushing every 20,000 records, so that the default cache
//    evicts clean pages as it goes;
// 2  read: open, read every record with its memo, close; each round with a
//    fresh cache, whose buffers are new memory from the system (the
//    allocator gives back what it holds before each round of 0 to 2);
// 3  the same with one cache per size kept for the whole run, as a
//    process keeps its one: the closed files leave their buffers to the
//    next round, which reads every page from the file again.
// --benchmark_filter=SideBySide runs it alone.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/errors/services.h"
#include "engine/index/pages/client_storage.h"
#include "engine/index/pages/page_manager.h"
#include "engine/storage/columns/column_rules.h"
#include "engine/storage/file/heap_data_file.h"
#include "engine/storage/values/memo_file.h"
#include "engine/types/column_type.h"
#include "engine/types/field_codec.h"
#include "fs/os_file_system.h"
#include "fs/text.h"

namespace vexilo::storage {
namespace {

constexpr int32_t kRecords = 200000;
constexpr int16_t kLevel = 6;
constexpr int32_t kSessionCacheKiB = 40960;
constexpr int32_t kRoomyCacheKiB = 262144;

// A fresh directory with an operating-system file system, a page manager
// and services; removed at the end.
class BenchDir {
 public:
  explicit BenchDir(int32_t cacheKiB = kSessionCacheKiB) {
    FPath = std::filesystem::temp_directory_path() / ("vexilo-record-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(FPath);
    std::filesystem::create_directories(FPath);
    FileSystem.SetBaseDirectory(fs::u16(FPath.string()));
    Manager.RegisterClient(1, cacheKiB);
  }
  ~BenchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
  }
  std::string File(const std::string& name) const { return (FPath / name).string(); }
  std::unique_ptr<index::TVxbClientStorage> Client(const std::u16string& name) {
    auto client = std::make_unique<index::TVxbClientStorage>(Manager, FileSystem, 1);
    client->SetName(name);
    return client;
  }

  fs::TvwOSFileSystem FileSystem;
  index::TVxbPageManager Manager;
  errors::TVxbServices Services;

 private:
  std::filesystem::path FPath;
};

// The dictionary table's columns: ENG, HUN (WideString of 80), LEIR (Memo).
TVxbTableDefinition DictionaryDefinition(errors::TVxbServices& services) {
  TVxbTableDefinition d;
  for (const char16_t* name : {u"ENG", u"HUN"}) {
    TVxbColumnSpec spec;
    spec.Name = name;
    spec.TypeCode = types::vxbWideString;
    spec.Length = 80;
    AddColumn(d.ColumnDefs, spec, kLevel, u"", services);
  }
  TVxbColumnSpec memo;
  memo.Name = u"LEIR";
  memo.TypeCode = types::vxbMemo;
  memo.Nullable = true;
  AddColumn(d.ColumnDefs, memo, kLevel, u"", services);
  return d;
}

std::u16string Expression(const char16_t* prefix, int32_t n) {
  std::u16string text = prefix + fs::u16(std::to_string(n));
  text.resize(80, u'x');
  return text;
}

std::string Description(int32_t n) {
  std::string text = "description of entry " + std::to_string(n) + " ";
  text.resize(60, '.');
  return text;
}

// Bytes the table moves: the record slots and one 256-byte memo block each.
constexpr int64_t TableBytes(int32_t recordSize) {
  return int64_t{kRecords} * (recordSize + TVxbMemoFile::kBlockSize);
}

// The record size of the dictionary's table as the engine lays it out.
int32_t DictionaryRecordSize() {
  errors::TVxbServices services;
  return DictionaryDefinition(services).ColumnDefs.GetRecordSize();
}

struct Dictionary {
  std::unique_ptr<TVxbHeapDataFile> Data;
  std::unique_ptr<TVxbMemoFile> Memo;
  TVxbTableDefinition Definition;
  TVxbTableCryptor Cryptor;
};

// Creates the table and its memo file, appends every record and flushes
// (also after every `flushEvery` records when above 0, memo file first);
// false when any step fails.
bool Fill(BenchDir& dir, Dictionary& dict, int32_t flushEvery = 0) {
  dict.Definition = DictionaryDefinition(dir.Services);
  if (dict.Definition.ColumnDefs.Count() != 3) return false;
  dict.Data = std::make_unique<TVxbHeapDataFile>(dir.Services, dir.Client(u"Eng_hun.vxbt"));
  if (dict.Data->NewFile(kLevel, dict.Cryptor, dict.Definition) != 0) return false;
  dict.Memo = std::make_unique<TVxbMemoFile>(dir.Services, dir.Client(u"Eng_hun.vxbm"), kLevel);
  if (dict.Memo->NewFile() != 0) return false;
  const TVxbColumnDefs& columns = dict.Definition.ColumnDefs;
  const auto eng = columns.GetColumnDef(1)->FieldLayout(kLevel);
  const auto hun = columns.GetColumnDef(2)->FieldLayout(kLevel);
  const auto leir = columns.GetColumnDef(3)->FieldLayout(kLevel);
  std::vector<uint8_t> record(dict.Data->RecordSize());
  for (int32_t n = 1; n <= kRecords; ++n) {
    types::TVxbFieldCodec::WriteWideString(record.data(), eng, true, Expression(u"english ", n));
    types::TVxbFieldCodec::WriteWideString(record.data(), hun, true, Expression(u"magyar ", n));
    const int32_t block = dict.Memo->WriteString(0, Description(n));
    if (block <= 0) return false;
    types::TVxbFieldCodec::WriteBlockRef(record.data(), leir, true, block);
    if (dict.Data->InsertRecord(record.data()) != n) return false;
    if (flushEvery > 0 && n % flushEvery == 0 && (dict.Memo->Flush() != 0 || dict.Data->Flush() != 0)) return false;
  }
  return dict.Data->Flush() == 0 && dict.Memo->Flush() == 0;
}

void BM_AppendDictionaryRecords(benchmark::State& state) {
  int64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    BenchDir dir(static_cast<int32_t>(state.range(0)));
    Dictionary dict;
    state.ResumeTiming();
    const bool filled = Fill(dir, dict);
    state.PauseTiming();
    if (!filled || dict.Data->GetRecordCount() != kRecords) {
      state.SkipWithError("appending failed");
      break;
    }
    bytes += TableBytes(dict.Data->RecordSize());
    dict.Memo.reset();
    dict.Data.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(bytes);
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(kRecords) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AppendDictionaryRecords)
    ->Arg(kSessionCacheKiB)
    ->Arg(kRoomyCacheKiB)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// The table and its memo file of `dir` opened for reading through
// `manager`, closed when it goes.
class TOpenDictionary {
 public:
  TOpenDictionary(BenchDir& dir, index::TVxbPageManager& manager)
      : FData(dir.Services, Client(dir, manager, u"Eng_hun.vxbt")),
        FMemo(dir.Services, Client(dir, manager, u"Eng_hun.vxbm"), kLevel) {
    TVxbTableCryptor cryptor;
    FData.Open(true, false, cryptor, FDefinition);
    FOpen = FMemo.Open(true, false) == 0 && FData.GetRecordCount() == kRecords;
  }
  ~TOpenDictionary() {
    FMemo.Close();
    FData.Close();
  }
  TOpenDictionary(const TOpenDictionary&) = delete;
  TOpenDictionary& operator=(const TOpenDictionary&) = delete;

  // Whether both files opened with every record.
  bool IsOpen() const { return FOpen; }
  int32_t RecordSize() const { return FData.RecordSize(); }

  // Reads every record with its memo; the memo bytes read, -1 when a
  // record or memo cannot be read.
  int64_t ReadAll() {
    const auto leir = FDefinition.ColumnDefs.GetColumnDef(3)->FieldLayout(kLevel);
    std::vector<uint8_t> record(FData.RecordSize());
    std::string description;
    int64_t memoBytes = 0;
    for (int32_t n = 1; n <= FData.GetRecordCount(); ++n) {
      int32_t block = 0;
      if (FData.ReadRecord(n, record.data()) != 0 || !types::TVxbFieldCodec::ReadBlockRef(record.data(), leir, block) ||
          FMemo.ReadString(block, description) != 0)
        return -1;
      memoBytes += static_cast<int64_t>(description.size());
    }
    return memoBytes;
  }

 private:
  static std::unique_ptr<index::TVxbClientStorage> Client(BenchDir& dir, index::TVxbPageManager& manager,
                                                          const std::u16string& name) {
    auto client = std::make_unique<index::TVxbClientStorage>(manager, dir.FileSystem, 1);
    client->SetName(name);
    return client;
  }

  TVxbHeapDataFile FData;
  TVxbMemoFile FMemo;
  TVxbTableDefinition FDefinition;
  bool FOpen = false;
};

void BM_ReadDictionaryRecordsWithMemos(benchmark::State& state) {
  BenchDir dir(kRoomyCacheKiB);
  Dictionary dict;
  if (!Fill(dir, dict)) {
    state.SkipWithError("filling failed");
    return;
  }
  dict.Memo->Close();
  dict.Data->Close();
  int64_t bytes = 0;
  for (auto _ : state) {
    // A fresh cache each round: every page comes from the file.
    state.PauseTiming();
    index::TVxbPageManager manager;
    manager.RegisterClient(1, static_cast<int32_t>(state.range(0)));
    TOpenDictionary dictionary(dir, manager);
    if (!dictionary.IsOpen()) {
      state.SkipWithError("opening failed");
      break;
    }
    state.ResumeTiming();
    const int64_t memoBytes = dictionary.ReadAll();
    benchmark::DoNotOptimize(memoBytes);
    bytes += TableBytes(dictionary.RecordSize());
    state.PauseTiming();
    if (memoBytes != int64_t{kRecords} * 60) {
      state.SkipWithError("records or memos missing");
      break;
    }
    state.ResumeTiming();
  }
  state.SetBytesProcessed(bytes);
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(kRecords) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadDictionaryRecordsWithMemos)
    ->Arg(kSessionCacheKiB)
    ->Arg(kRoomyCacheKiB)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// --- the two caches side by side ---

// One timed round: wall and processor time of the calling thread, in ms.
struct RoundTime {
  double WallMs = 0;
  double CpuMs = 0;
};

double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

template <class F>
RoundTime TimeRound(const F& round) {
  const auto wallStart = std::chrono::steady_clock::now();
  const double cpuStart = ThreadCpuMs();
  round();
  RoundTime time;
  time.CpuMs = ThreadCpuMs() - cpuStart;
  time.WallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
  return time;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Counters <prefix>_ms, _min_ms, _max_ms (wall) and <prefix>_cpu_ms,
// _cpu_min_ms, _cpu_max_ms of `rounds`; returns the medians.
RoundTime ReportRounds(benchmark::State& state, const std::string& prefix, const std::vector<RoundTime>& rounds) {
  std::vector<double> wall, cpu;
  for (const RoundTime& r : rounds) {
    wall.push_back(r.WallMs);
    cpu.push_back(r.CpuMs);
  }
  const auto [wallMin, wallMax] = std::minmax_element(wall.begin(), wall.end());
  const auto [cpuMin, cpuMax] = std::minmax_element(cpu.begin(), cpu.end());
  state.counters[prefix + "_ms"] = Median(wall);
  state.counters[prefix + "_min_ms"] = *wallMin;
  state.counters[prefix + "_max_ms"] = *wallMax;
  state.counters[prefix + "_cpu_ms"] = Median(cpu);
  state.counters[prefix + "_cpu_min_ms"] = *cpuMin;
  state.counters[prefix + "_cpu_max_ms"] = *cpuMax;
  return {Median(wall), Median(cpu)};
}

// Opens the table and its memo file through `manager`, reads every record
// with its memo and closes both; false when anything is missing.
bool ReadBack(BenchDir& dir, index::TVxbPageManager& manager) {
  TOpenDictionary dictionary(dir, manager);
  return dictionary.IsOpen() && dictionary.ReadAll() == int64_t{kRecords} * 60;
}

// The workloads of BM_CacheSizesSideBySide.
enum class SideBySide : int64_t {
  Append = 0,            // fill, flush and close both files
  AppendFlushing = 1,    // the same, flushing after every kFlushEvery records
  ReadFreshCache = 2,    // open, read everything, close; a new cache each round
  ReadProcessCache = 3,  // the same through one cache per size for the whole run
};
constexpr int32_t kFlushEvery = 20000;

const char* SideBySideLabel(SideBySide workload) {
  switch (workload) {
    case SideBySide::Append:
      return "append and flush";
    case SideBySide::AppendFlushing:
      return "append, flushing every 20,000 records";
    case SideBySide::ReadFreshCache:
      return "read with memos, a fresh cache each round";
    case SideBySide::ReadProcessCache:
      return "read with memos, one cache kept for the run";
  }
  return "";
}

void BM_CacheSizesSideBySide(benchmark::State& state) {
  const auto workload = static_cast<SideBySide>(state.range(0));
  const int rounds = static_cast<int>(state.range(1));
  const bool reading = workload == SideBySide::ReadFreshCache || workload == SideBySide::ReadProcessCache;
  std::vector<RoundTime> defaultRounds, roomyRounds;
  // Reading: the files are made once, with room for them.
  std::unique_ptr<BenchDir> filled;
  if (reading) {
    filled = std::make_unique<BenchDir>(kRoomyCacheKiB);
    Dictionary dict;
    if (!Fill(*filled, dict)) {
      state.SkipWithError("filling failed");
      return;
    }
  }
  // The caches a run keeps, as the process keeps its one: a closed file's
  // buffers stay with it for the next round's pages.
  index::TVxbPageManager keptDefault, keptRoomy;
  keptDefault.RegisterClient(1, kSessionCacheKiB);
  keptRoomy.RegisterClient(1, kRoomyCacheKiB);
  bool failed = false;
  const auto round = [&](int32_t cacheKiB) {
#ifdef __GLIBC__
    // Memory the last round freed goes back to the system first, so that a
    // new cache's buffers are new memory in every round, as in a new process
    // (whether the allocator kept it would otherwise decide the round).
    if (workload != SideBySide::ReadProcessCache) malloc_trim(0);
#endif
    if (workload == SideBySide::ReadProcessCache) {
      index::TVxbPageManager& manager = cacheKiB == kSessionCacheKiB ? keptDefault : keptRoomy;
      return TimeRound([&] { failed |= !ReadBack(*filled, manager); });
    }
    if (workload == SideBySide::ReadFreshCache) {
      index::TVxbPageManager manager;
      manager.RegisterClient(1, cacheKiB);
      return TimeRound([&] { failed |= !ReadBack(*filled, manager); });
    }
    BenchDir dir(cacheKiB);
    return TimeRound([&] {
      Dictionary dict;
      failed |= !Fill(dir, dict, workload == SideBySide::AppendFlushing ? kFlushEvery : 0);
      dict.Memo.reset();
      dict.Data.reset();
    });
  };
  for (auto _ : state) {
    for (int r = 0; r < rounds && !failed; ++r) {
      if (r % 2 == 0) {
        defaultRounds.push_back(round(kSessionCacheKiB));
        roomyRounds.push_back(round(kRoomyCacheKiB));
      } else {
        roomyRounds.push_back(round(kRoomyCacheKiB));
        defaultRounds.push_back(round(kSessionCacheKiB));
      }
    }
  }
  if (failed) {
    state.SkipWithError(reading ? "reading failed" : "appending failed");
    return;
  }
  const RoundTime defaultMedian = ReportRounds(state, "default", defaultRounds);
  const RoundTime roomyMedian = ReportRounds(state, "roomy", roomyRounds);
  state.counters["ratio_roomy_to_default"] = roomyMedian.WallMs / defaultMedian.WallMs;
  state.counters["ratio_cpu_roomy_to_default"] = roomyMedian.CpuMs / defaultMedian.CpuMs;
  state.SetLabel(std::string(SideBySideLabel(workload)) + ", 40 MiB vs 256 MiB cache");
}
BENCHMARK(BM_CacheSizesSideBySide)
    ->ArgNames({"workload", "rounds"})
    ->Args({static_cast<int64_t>(SideBySide::Append), 7})
    ->Args({static_cast<int64_t>(SideBySide::AppendFlushing), 7})
    ->Args({static_cast<int64_t>(SideBySide::ReadFreshCache), 7})
    ->Args({static_cast<int64_t>(SideBySide::ReadProcessCache), 7})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// The baseline: the same bytes in 8192-byte pieces, sequentially.
int64_t PlainBytes() {
  static const int64_t bytes = TableBytes(DictionaryRecordSize());
  return bytes;
}
constexpr size_t kPiece = 8192;

void BM_PlainSequentialPwrite(benchmark::State& state) {
  BenchDir dir;
  const int64_t plainBytes = PlainBytes();
  const std::vector<char> piece(kPiece, 'v');
  for (auto _ : state) {
    const int fd = ::open(dir.File("plain.bin").c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    for (int64_t at = 0; at < plainBytes; at += kPiece) {
      if (::pwrite(fd, piece.data(), kPiece, at) != static_cast<ssize_t>(kPiece)) state.SkipWithError("pwrite");
    }
    ::close(fd);
  }
  state.SetBytesProcessed(plainBytes * state.iterations());
}
BENCHMARK(BM_PlainSequentialPwrite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PlainSequentialPread(benchmark::State& state) {
  BenchDir dir;
  const int64_t plainBytes = PlainBytes();
  {
    const std::vector<char> piece(kPiece, 'v');
    const int fd = ::open(dir.File("plain.bin").c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    for (int64_t at = 0; at < plainBytes; at += kPiece) benchmark::DoNotOptimize(::pwrite(fd, piece.data(), kPiece, at));
    ::close(fd);
  }
  std::vector<char> piece(kPiece);
  for (auto _ : state) {
    const int fd = ::open(dir.File("plain.bin").c_str(), O_RDONLY);
    int64_t sum = 0;
    for (int64_t at = 0; at < plainBytes; at += kPiece) sum += ::pread(fd, piece.data(), kPiece, at);
    benchmark::DoNotOptimize(sum);
    ::close(fd);
  }
  state.SetBytesProcessed(plainBytes * state.iterations());
}
BENCHMARK(BM_PlainSequentialPread)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace vexilo::storage
