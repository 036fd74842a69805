// Making room in the shared cache and cutting pages off a storage: what the
// cache lets go of, what it still has to write, and its size against the
// limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/index/pages/page_manager_errors.h"
#include "engine/types/memory.h"
#include "tests/engine/index/pages/page_test_fixture.h"

namespace vexilo::index::testing {
namespace {

using PageEvictionTest = PageCacheFixture;

int32_t Int32At(const std::string& bytes, int32_t offset) { return types::TvwMemory::ReadInt32(bytes.data(), offset); }

TEST_F(PageEvictionTest, AfterAFlushTheNextPageBringsTheCacheBackWithinItsLimit) {
  // Ten tiles of room; the modified pages outgrow it, so the cache cannot
  // make room until they are written.
  for (const int32_t modified : {11, 12, 13, 14, 15, 16}) {
    SCOPED_TRACE(::testing::Message() << modified << " pages modified");
    TVxbPageManager manager;
    manager.RegisterClient(1, 80);
    MakeFile("t.dat", 20 * kTile);
    TVxbClientStorage client(manager, FileSystem, 1);
    client.SetName(u"t.dat");
    client.Open(false, false);
    for (int32_t pageNo = 0; pageNo < modified; ++pageNo) client.ReadPage(pageNo)->WriteInt32(8, pageNo);
    EXPECT_EQ(manager.CacheSize(), modified * kTile) << "modified pages are never given up";
    client.Flush();
    client.ReadPage(modified);
    EXPECT_LE(manager.CacheSize(), manager.CacheLimit());
    EXPECT_EQ(Int32At(FileBytes("t.dat"), (modified - 1) * kTile + 8), modified - 1);
  }
}

TEST_F(PageEvictionTest, ModifiedPagesLeftAfterACutAreAllWritten) {
  // The pages are modified in several orders, so that the cut takes the
  // first, a middle or the last of the storage's modified pages.
  const std::vector<std::vector<int32_t>> orders = {{0, 1, 2, 3}, {3, 2, 1, 0}, {1, 3, 0, 2}, {2, 0, 3, 1}};
  for (const auto& order : orders) {
    for (int32_t kept = 1; kept <= 3; ++kept) {
      SCOPED_TRACE(::testing::Message() << "order " << order[0] << order[1] << order[2] << order[3] << ", " << kept
                                        << " pages kept");
      const std::string content = MakeFile("t.dat", 4 * kTile);
      auto client = Opened("t.dat");
      for (const int32_t pageNo : order) client->ReadPage(pageNo)->WriteInt32(4, -pageNo - 1);
      client->SetPageCount(kept);
      client->Flush();
      const std::string file = FileBytes("t.dat");
      ASSERT_EQ(file.size(), static_cast<size_t>(kept) * kTile);
      for (int32_t pageNo = 0; pageNo < kept; ++pageNo) {
        EXPECT_EQ(Int32At(file, pageNo * kTile + 4), -pageNo - 1) << "page " << pageNo;
      }
      client->Undo();
      EXPECT_EQ(FileBytes("t.dat"), file) << "nothing was left modified";
    }
  }
}

TEST_F(PageEvictionTest, PagesCutOffComeBackEmpty) {
  const struct {
    int32_t PageSize;
    int32_t FirstCut;
    int32_t Created;  // a page created after the first cut, -1 for none
    int32_t SecondCut;
  } cases[] = {
      {8192, 5, -1, 2}, {8192, 3, 6, 4},  {8192, 6, 7, 1},   {8192, 2, 4, 6},
      {4096, 7, -1, 3}, {4096, 4, 13, 5}, {16384, 3, -1, 1}, {16384, 2, 5, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "pages of " << c.PageSize << ", cut at " << c.FirstCut << ", page "
                                      << c.Created << " created, cut at " << c.SecondCut);
    const int32_t pages = 8 * kTile / c.PageSize;
    const std::string content = MakeFile("t.dat", 8 * kTile);
    auto client = Opened("t.dat", c.PageSize);
    auto site = client->CreatePageSite();
    for (int32_t pageNo = 0; pageNo < pages; ++pageNo) site->LoadPage(pageNo);  // all cached
    auto pinned = client->ReadPage(pages - 1);
    client->SetPageCount(c.FirstCut);
    EXPECT_THROW(pinned->ReadInt8(0), EVxbPageManager) << "the pinned page beyond the cut is gone";
    if (c.Created >= 0) client->NewPage(c.Created)->WriteInt8(0, 'C');
    client->SetPageCount(c.SecondCut);
    // Whole tiles: with pages smaller than a tile the count rounds up.
    const int32_t tiles = (c.SecondCut * c.PageSize + kTile - 1) / kTile;
    const int32_t count = (tiles * kTile + c.PageSize - 1) / c.PageSize;
    ASSERT_EQ(client->GetPageCount(), count);
    for (int32_t pageNo = 0; pageNo < pages; ++pageNo) {
      site->InitPage(pageNo);
      std::string expected(static_cast<size_t>(c.PageSize), '\0');
      if (pageNo == c.Created && pageNo < count) {
        expected[0] = 'C';
      } else if (pageNo < count) {
        // Inside the file again: its bytes, which no flush has cut yet.
        expected = content.substr(static_cast<size_t>(pageNo) * c.PageSize, c.PageSize);
      }
      EXPECT_EQ(PageBytes(*site), expected) << "page " << pageNo;
    }
    site->UnloadPage();
    client->Undo();
  }
}

}  // namespace
}  // namespace vexilo::index::testing
