// vxbtool import meeting a full disk: whichever write fails, the table is
// left as it was before the import, or holding a prefix of the file with
// every description and indexes built over it, and the check finds no
// damage. The disk fills through real writes: a file size limit in the
// importing process (RLIMIT_FSIZE, SIGXFSZ ignored, so writes fail with
// EFBIG), and, where the test may mount one, a small tmpfs (ENOSPC).
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/tools/vxbtool_fixture.h"

namespace vexilo::tools::testing {
namespace {

// A tmpfs of `sizeBytes` mounted at `path` while the object lives.
class TSmallFileSystem {
 public:
  TSmallFileSystem(const std::filesystem::path& path, size_t sizeBytes) : FPath(path) {
    std::filesystem::create_directories(path);
    const std::string options = "size=" + std::to_string(sizeBytes);
    FMounted = ::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~TSmallFileSystem() {
    if (FMounted) ::umount2(FPath.c_str(), MNT_DETACH);
  }
  TSmallFileSystem(const TSmallFileSystem&) = delete;
  TSmallFileSystem& operator=(const TSmallFileSystem&) = delete;

  bool Mounted() const { return FMounted; }

 private:
  std::filesystem::path FPath;
  bool FMounted = false;
};

class VxbToolFullDisk : public VxbToolFixture {
 protected:
  static constexpr int kFullDiskRows = 3000;

  void SetUp() override {
    std::mt19937 random(20261211);
    std::string text = "ENG\tHUN\tLEIR\n";
    for (int i = 0; i < kFullDiskRows; ++i) {
      std::string leir = "fn. " + std::to_string(i);
      leir.append(std::uniform_int_distribution<size_t>(0, 1400)(random), static_cast<char>('a' + i % 26));
      FEng.push_back("word" + std::to_string(i));
      FLeir.push_back(leir);
      text += FEng.back() + "\tsz\xC3\xB3" + std::to_string(i) + "\t" + leir + "\n";
    }
    Write("rows.tsv", text);
    Write("first.tsv", "ENG\tHUN\tLEIR\nold\tr\xC3\xA9gi\tfn.\n");
  }

  // A table in `directory` holding one record.
  std::string CreateTable(const std::filesystem::path& directory) {
    std::filesystem::create_directories(directory);
    const std::string table = (directory / "T").string();
    Ok({"create", table, "ENG:WideString:40", "HUN:WideString:40", "LEIR:WideMemo", "--index", "ENG=ENG", "--index",
        "HUN=HUN"});
    Ok({"import", table, Dir.File("first.tsv")});
    return table;
  }

  // Runs the import of rows.tsv into `table`, limited to files of
  // `limitBytes` when that is not 0; what it writes comes through a pipe,
  // which the limit does not touch, and is returned as Err.
  TToolRun Import(const std::string& table, size_t limitBytes) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    TToolRun run = RunProgram(VXBTOOL_PATH, {"import", table, Dir.File("rows.tsv")}, Dir.File("tool.out"),
                              Dir.File("tool.err"), {}, [&pipeFds, limitBytes] {
                                if (::dup2(pipeFds[1], 1) < 0 || ::dup2(pipeFds[1], 2) < 0) _exit(125);
                                ::close(pipeFds[0]);
                                ::close(pipeFds[1]);
                                if (limitBytes == 0) return;
                                std::signal(SIGXFSZ, SIG_IGN);
                                const struct rlimit limit = {limitBytes, limitBytes};
                                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
                              });
    ::close(pipeFds[1]);
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
      run.Err.append(buffer, static_cast<size_t>(got));
    }
    ::close(pipeFds[0]);
    return run;
  }

  // The table opens, is sound, lists both indexes and holds its first
  // record followed by a prefix of the file, each with its description;
  // the number of rows of the file it holds.
  size_t ExpectSoundPrefix(const std::string& table) {
    const TToolRun check = Run({"check", table});
    EXPECT_EQ(check.Out, "No damage found\n") << check.Err;
    EXPECT_TRUE(Contains(Ok({"info", table}).Out, "Indexes:         ENG, HUN"));
    const std::vector<TJsonValue> records = Dump(table);
    if (records.empty() || records[0].Member("ENG")->Text != "old") {
      ADD_FAILURE() << "the record of before the import is gone";
      return 0;
    }
    for (size_t i = 1; i < records.size(); ++i) {
      if (i > FEng.size() || records[i].Member("ENG")->Text != FEng[i - 1] ||
          records[i].Member("LEIR")->Text != FLeir[i - 1]) {
        ADD_FAILURE() << "record " << i + 1 << " is not row " << i << " of the file";
        break;
      }
    }
    return records.size() - 1;
  }

  std::vector<std::string> FEng;
  std::vector<std::string> FLeir;
};

TEST_F(VxbToolFullDisk, AFileSizeLimitLeavesTheTableAsItWasOrAPrefixWithItsIndexes) {
  // Limits below the first flush's files, between flushes, and above all.
  const std::vector<size_t> limits = {16u << 10, 1u << 20, 2u << 20, 4u << 20, 64u << 20};
  std::vector<size_t> kept;
  for (const size_t limit : limits) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    std::filesystem::remove_all(Dir.Path() / "t");
    const std::string table = CreateTable(Dir.Path() / "t");
    const TToolRun run = Import(table, limit);
    if (run.Status != 0) {
      EXPECT_EQ(run.Status, 1);
      EXPECT_TRUE(Contains(run.Err, "Error while writing to file")) << run.Err;
      EXPECT_FALSE(Contains(run.Err, "rows were imported")) << run.Err;
    }
    kept.push_back(ExpectSoundPrefix(table));
    EXPECT_TRUE(run.Status == 0 || kept.back() < FEng.size()) << run.Err;
    if (kept.back() == 0) {
      EXPECT_TRUE(Contains(run.Err, "the table was not changed")) << run.Err;
    }
  }
  EXPECT_EQ(kept.front(), 0u) << "the smallest limit leaves the table unchanged";
  EXPECT_EQ(kept.back(), FEng.size()) << "the largest limit lets the whole file in";
}

TEST_F(VxbToolFullDisk, ASmallFileSystemLeavesTheTableAsItWasOrAPrefixWithItsIndexes) {
  for (const size_t size : {size_t{256} << 10, size_t{2} << 20}) {
    SCOPED_TRACE("tmpfs of " + std::to_string(size) + " bytes");
    const TSmallFileSystem small(Dir.Path() / "small", size);
    if (!small.Mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here (it needs root)";
    const std::string table = CreateTable(Dir.Path() / "small");
    const TToolRun run = Import(table, 0);
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(Contains(run.Err, "Error while writing to file")) << run.Err;
    // Reading the table takes a lock file, for which the full file system
    // has no room: the files are read where there is.
    const std::filesystem::path copy = Dir.Path() / "copy";
    std::filesystem::remove_all(copy);
    std::filesystem::create_directories(copy);
    for (const char* name : {"T.vxbt", "T.vxbb", "T!ENG.vxbi", "T!HUN.vxbi"}) {
      std::filesystem::copy_file(Dir.Path() / "small" / name, copy / name);
    }
    EXPECT_LT(ExpectSoundPrefix((copy / "T").string()), FEng.size());
  }
}

}  // namespace
}  // namespace vexilo::tools::testing
