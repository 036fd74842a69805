// The page cache's hot paths: a site showing the page it already shows,
// reading numbers from a pinned page, and pinning a page that is cached but
// not shown (the hash lookup), as an index search does at every level.
//
// And what should not grow with the cache: undoing an unflushed change of
// many pages (per page), and cutting the last page off a storage that has
// many pages cached (as deleting the last record does), by the number of
// cached pages (the argument). Neither touches the disk: the pages lie
// beyond the end of an empty file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/index/pages/client_storage.h"
#include "engine/index/pages/page_manager.h"
#include "engine/index/pages/page_site.h"
#include "fs/os_file_system.h"
#include "fs/text.h"

namespace vexilo::index {
namespace {

constexpr int32_t kPages = 256;
constexpr int32_t kPageSize = 4096;

// A file in a fresh directory, open through a manager of its own with room
// for all of it: kPages pages of data, or (empty) none, with room for every
// page the benchmarks create.
class BenchFile {
 public:
  enum class TContents { kFull, kEmpty };

  explicit BenchFile(TContents contents = TContents::kFull) {
    const bool full = contents == TContents::kFull;
    FDir = std::filesystem::temp_directory_path() /
           ((full ? "vexilo-page-bench-" : "vexilo-page-bench-empty-") + std::to_string(::getpid()));
    std::filesystem::create_directories(FDir);
    if (full) std::ofstream(FDir / "bench.dat", std::ios::binary) << std::string(size_t{kPages} * kPageSize, '\x5A');
    FFileSystem.SetBaseDirectory(fs::u16(FDir.string()));
    FManager.RegisterClient(1, full ? 64 * 1024 : 1024 * 1024);
    FStorage = std::make_unique<TVxbClientStorage>(FManager, FFileSystem, 1);
    if (full) {
      FStorage->SetName(u"bench.dat");
      FStorage->SetPageSize(kPageSize);
      FStorage->Open(false, false);
    } else {
      FStorage->SetName(u"empty.dat");
      FStorage->NewStorage();
    }
  }
  ~BenchFile() {
    FStorage.reset();
    std::error_code ignored;
    std::filesystem::remove_all(FDir, ignored);
  }
  BenchFile(const BenchFile&) = delete;
  BenchFile& operator=(const BenchFile&) = delete;
  TVxbClientStorage& Storage() { return *FStorage; }

 private:
  std::filesystem::path FDir;
  fs::TvwOSFileSystem FFileSystem;
  TVxbPageManager FManager;
  std::unique_ptr<TVxbClientStorage> FStorage;
};

void BM_LoadPageAlreadyShown(benchmark::State& state) {
  BenchFile file;
  auto site = file.Storage().ReadPage(7);
  for (auto _ : state) {
    site->LoadPage(7);
    benchmark::DoNotOptimize(site->ReadInt32(100));
  }
}
BENCHMARK(BM_LoadPageAlreadyShown);

void BM_ReadInt32FromPinnedPage(benchmark::State& state) {
  BenchFile file;
  auto site = file.Storage().ReadPage(3);
  int32_t offset = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(site->ReadInt32(offset));
    offset = (offset + 4) & (kPageSize - 4);
  }
}
BENCHMARK(BM_ReadInt32FromPinnedPage);

void BM_LoadCachedPageNotShown(benchmark::State& state) {
  BenchFile file;
  auto site = file.Storage().CreatePageSite();
  for (int32_t pageNo = 0; pageNo < kPages; ++pageNo) site->LoadPage(pageNo);  // warm the cache
  int32_t pageNo = 0;
  for (auto _ : state) {
    site->LoadPage(pageNo);
    pageNo = (pageNo + 37) % kPages;  // a different tile each time
  }
}
BENCHMARK(BM_LoadCachedPageNotShown);

void BM_UndoModifiedPages(benchmark::State& state) {
  const auto pages = static_cast<int32_t>(state.range(0));
  BenchFile file(BenchFile::TContents::kEmpty);
  auto site = file.Storage().CreatePageSite();
  for (auto _ : state) {
    state.PauseTiming();
    for (int32_t pageNo = 0; pageNo < pages; ++pageNo) {
      site->InitPage(pageNo);
      site->WriteInt32(0, pageNo);
    }
    site->UnloadPage();
    state.ResumeTiming();
    file.Storage().Undo();
  }
  state.counters["per_page"] = benchmark::Counter(static_cast<double>(pages) * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UndoModifiedPages)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMicrosecond);

void BM_CutLastPage(benchmark::State& state) {
  const auto pages = static_cast<int32_t>(state.range(0));
  BenchFile file(BenchFile::TContents::kEmpty);
  TVxbClientStorage& storage = file.Storage();
  for (int32_t pageNo = 0; pageNo < pages; ++pageNo) storage.NewPage(pageNo);
  auto site = storage.CreatePageSite();
  for (auto _ : state) {
    storage.SetPageCount(pages - 1);
    site->InitPage(pages - 1);  // and back: the page is cached again
    site->UnloadPage();
  }
}
BENCHMARK(BM_CutLastPage)->Arg(1000)->Arg(4000)->Arg(16000);

}  // namespace
}  // namespace vexilo::index
