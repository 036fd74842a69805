// What a flush puts into the file: every byte the clients changed, wherever
// in a tile or a buffer of several tiles it lies, and nothing that stands
// for a byte they did not change; a tile new at the end of the file is
// written whole, zeros included; bytes changed and changed back before the
// flush are not written again. The file is read back through the standard
// library and by another process through a page cache of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "engine/types/memory.h"
#include "tests/engine/index/pages/page_test_fixture.h"

namespace vexilo::index::testing {
namespace {

using fs::u16;

// Bytes written at an offset of a page, through the site's writes or, with
// Raw, through its memory after Modify.
struct TEdit {
  int32_t PageNo;
  int32_t Offset;
  std::string Bytes;
  bool Raw = false;
};

struct TFlushCase {
  const char* Name;
  int32_t PageSize;
  int64_t FileTiles;
  std::vector<TEdit> Edits;
};

const TFlushCase kFlushCases[] = {
    {"both ends of a tile", 8192, 4, {{2, 0, "A"}, {2, 8191, "Z"}}},
    {"several places of a tile two pages share",
     4096,
     4,
     {{6, 0, "first"}, {7, 4095, "L"}, {6, 2000, "middle"}, {7, 100, "page seven"}, {6, 4090, "seam"}}},
    {"both ends and the seam of a buffer of two tiles", 16384, 6, {{1, 0, "S"}, {1, 8190, "seam"}, {1, 16383, "E"}}},
    {"the last byte of one tile and the first of the next", 8192, 4, {{1, 8191, "x"}, {2, 0, "y"}}},
    {"pages of a tile written through its memory", 4096, 3, {{2, 300, "raw", true}, {3, 4000, "span"}}},
    {"small pages at the ends of a tile", 256, 2, {{32, 0, "a"}, {63, 255, "b"}, {40, 17, "c"}}},
    {"a page new at the end of the file", 4096, 2, {{5, 10, "new"}, {1, 4093, "old"}}},
    {"a page beyond a gap at the end of the file", 8192, 2, {{4, 5, "far"}, {0, 0, "near"}}},
};

using PageFlushTest = PageCacheFixture;

// The file's bytes after `edits` on `content` made `tiles` tiles long.
std::string Expected(std::string content, int32_t pageSize, int64_t tiles, const std::vector<TEdit>& edits) {
  content.resize(static_cast<size_t>(tiles * kTile), '\0');
  for (const TEdit& edit : edits) {
    content.replace(static_cast<size_t>(edit.PageNo) * static_cast<size_t>(pageSize) + static_cast<size_t>(edit.Offset),
                    edit.Bytes.size(), edit.Bytes);
  }
  return content;
}

void Apply(TVxbClientStorage& client, const TEdit& edit) {
  auto site = client.NewPage(edit.PageNo);
  if (edit.Raw) {
    site->Modify();
    std::copy(edit.Bytes.begin(), edit.Bytes.end(), site->GetAddress(edit.Offset));
  } else {
    site->CopyFrom(edit.Bytes.data(), edit.Offset, static_cast<int32_t>(edit.Bytes.size()));
  }
}

// True when another process, opening the file with a cache of its own,
// reads `expected` from every page.
bool AnotherProcessReads(const std::string& dir, const std::string& name, int32_t pageSize,
                         const std::string& expected) {
  fs::testing::TChildProcess child([&](fs::testing::TChildChannel& channel) {
    fs::TvwOSFileSystem fileSystem;
    fileSystem.SetBaseDirectory(u16(dir));
    TVxbPageManager manager;
    TVxbClientStorage storage(manager, fileSystem, 1);
    storage.SetName(u16(name));
    storage.SetPageSize(pageSize);
    storage.Open(true, false);
    std::string read;
    for (int32_t pageNo = 0; pageNo < storage.GetPageCount(); ++pageNo) read += PageBytes(*storage.ReadPage(pageNo));
    read.resize(std::min(read.size(), static_cast<size_t>(storage.GetSize())));
    channel.Report(read == expected ? 'y' : 'n');
    channel.WaitForRelease();
  });
  const char result = child.Result();
  child.Release();
  return result == 'y';
}

TEST_F(PageFlushTest, EveryChangedByteReachesTheFileAndNoOtherChangesIt) {
  for (const TFlushCase& c : kFlushCases) {
    SCOPED_TRACE(c.Name);
    const std::string name = "t" + std::to_string(&c - kFlushCases) + ".dat";
    const std::string content = MakeFile(name, static_cast<size_t>(c.FileTiles * kTile));
    auto client = Opened(name, c.PageSize);
    for (const TEdit& edit : c.Edits) Apply(*client, edit);
    const int64_t tiles = client->GetSize() / kTile;
    client->Flush();
    std::string expected = Expected(content, c.PageSize, tiles, c.Edits);
    ASSERT_EQ(FileBytes(name), expected);

    // Flushed pages start afresh: a second round of changes in the same
    // tiles reaches the file as well.
    std::vector<TEdit> again;
    for (TEdit edit : c.Edits) {
      std::reverse(edit.Bytes.begin(), edit.Bytes.end());
      edit.Bytes.front() = '#';
      again.push_back(edit);
    }
    for (const TEdit& edit : again) Apply(*client, edit);
    client->Flush();
    expected = Expected(expected, c.PageSize, tiles, again);
    EXPECT_EQ(FileBytes(name), expected);
    EXPECT_TRUE(AnotherProcessReads(Dir.Path().string(), name, c.PageSize, expected));
  }
}

TEST_F(PageFlushTest, TileOnlyPartlyInTheFileIsWrittenWhole) {
  // The file was cut inside tile 1 behind the cache, which read it again:
  // the bytes of the tile past the end are zeros in the cache and must
  // reach the file as such, so the flush writes the tile whole.
  const std::string content = MakeFile("t.dat", 3 * kTile);
  auto client = Opened("t.dat", 8192);
  WriteAll(Path("t.dat"), content.substr(0, kTile + 100));
  client->Invalidate();
  ASSERT_EQ(client->GetPageCount(), 2);
  client->ReadPage(1)->WriteInt8(5000, 'C');
  client->Flush();
  std::string expected = content.substr(0, kTile + 100) + std::string(kTile - 100, '\0');
  expected[kTile + 5000] = 'C';
  EXPECT_EQ(FileBytes("t.dat"), expected);
}

// The operating system's file system, counting the writes.
class TWriteCountingFileSystem : public fs::TvwOSFileSystem {
 public:
  int32_t FileWrite(int32_t handle, int64_t pos, const void* data, int32_t count) override {
    ++Writes;
    return fs::TvwOSFileSystem::FileWrite(handle, pos, data, count);
  }
  int Writes = 0;
};

// Int32 values written in turn at offsets of a page; kOriginal stands for
// the value the file holds there.
struct TCounterWrite {
  int32_t Offset;
  int32_t Value;
};
constexpr int32_t kOriginal = INT32_MIN;

struct TChangedBackCase {
  const char* Name;
  std::vector<TCounterWrite> Writes;
  int FileWrites;
};

const TChangedBackCase kChangedBackCases[] = {
    {"a counter changed and changed back", {{24, 1}, {24, kOriginal}}, 0},
    {"two counters changed and changed back", {{24, 1}, {28, 1}, {24, kOriginal}, {28, kOriginal}}, 0},
    {"one of two counters changed back", {{24, 1}, {28, 5}, {24, kOriginal}}, 1},
    {"changed back, with a change past the first write's window", {{24, 1}, {100, 7}, {24, kOriginal}}, 1},
    {"changed back, with bytes before the first write changed back too",
     {{24, 1}, {20, 1}, {20, kOriginal}, {24, kOriginal}},
     1},
    {"a counter changed", {{24, 1}}, 1},
    {"a counter set to what it was", {{24, kOriginal}}, 0},
};

TEST_F(PageFlushTest, BytesChangedBackBeforeTheFlushAreNotWrittenWhileEveryOtherChangeIs) {
  TWriteCountingFileSystem counting;
  counting.SetBaseDirectory(u16(Dir.Path().string()));
  for (const TChangedBackCase& c : kChangedBackCases) {
    SCOPED_TRACE(c.Name);
    const std::string content = MakeFile("t.dat", 3 * kTile);
    TVxbClientStorage client(Manager, counting, 1);
    client.SetName(u"t.dat");
    client.Open(false, false);
    auto site = client.ReadPage(1);
    std::string expected = content;
    for (const TCounterWrite& write : c.Writes) {
      const int32_t value = write.Value == kOriginal
                                ? types::TvwMemory::ReadInt32(content.data(), static_cast<size_t>(kTile + write.Offset))
                                : write.Value;
      site->WriteInt32(write.Offset, value);
      types::TvwMemory::WriteInt32(expected.data(), static_cast<size_t>(kTile + write.Offset), value);
    }
    counting.Writes = 0;
    client.Flush();
    EXPECT_EQ(counting.Writes, c.FileWrites);
    EXPECT_EQ(FileBytes("t.dat"), expected);
    site.reset();
    client.Close();
  }
}

}  // namespace
}  // namespace vexilo::index::testing
