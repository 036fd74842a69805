// Making room in the shared cache and giving buffers back: which pages a full
// cache lets go of and which it keeps, its size against the limit while it
// is filled, a closed storage's buffers, and cutting pages off a storage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/index/pages/page_manager_errors.h"
#include "engine/types/memory.h"
#include "tests/engine/index/pages/page_test_fixture.h"

namespace vexilo::index::testing {
namespace {

using PageEvictionTest = PageCacheFixture;

// `content` reversed: what another program writes over a file, so that a
// page read from the file afterwards differs from one still cached.
std::string Overwritten(const std::string& content) { return std::string(content.rbegin(), content.rend()); }

int32_t Int32At(const std::string& bytes, int32_t offset) { return types::TvwMemory::ReadInt32(bytes.data(), offset); }

TEST_F(PageEvictionTest, FullCacheLetsGoOfCleanUnpinnedPagesOnlyAndKeepsTheOthersBytes) {
  Manager.RegisterClient(1, 64);  // room for eight tiles
  const std::string contentA = MakeFile("a.dat", 12 * kTile);
  const std::string contentB = MakeFile("b.dat", 4 * kTile);
  auto a = Opened("a.dat");
  auto b = Opened("b.dat");

  enum class State { PinnedClean, PinnedModified, Modified, Clean, Flushed };
  const struct {
    const char* Name;
    TVxbClientStorage* Client;
    int32_t PageNo;
    State Before;
    bool Kept;
  } cases[] = {
      {"pinned clean", a.get(), 0, State::PinnedClean, true},
      {"pinned and modified", a.get(), 1, State::PinnedModified, true},
      {"modified", a.get(), 2, State::Modified, true},
      {"clean", a.get(), 3, State::Clean, false},
      {"modified, then flushed", b.get(), 0, State::Flushed, false},
      {"modified, other storage", b.get(), 1, State::Modified, true},
      {"clean, other storage", b.get(), 2, State::Clean, false},
  };
  std::vector<std::unique_ptr<TVxbStoragePageSite>> pinned;
  for (const auto& c : cases) {
    auto site = c.Client->ReadPage(c.PageNo);
    if (c.Before == State::PinnedModified || c.Before == State::Modified || c.Before == State::Flushed) {
      site->WriteInt32(0, 1000 + c.PageNo);
    }
    if (c.Before == State::Flushed) c.Client->Flush();
    if (c.Before == State::PinnedClean || c.Before == State::PinnedModified) pinned.push_back(std::move(site));
  }
  ASSERT_EQ(Manager.CacheSize(), 7 * kTile);

  // The eighth tile fills the cache, the ninth makes room. Then another
  // program overwrites both files: a page the cache let go of is read anew.
  a->ReadPage(4);
  a->ReadPage(5);
  EXPECT_LE(Manager.CacheSize(), Manager.CacheLimit());
  const std::string newA = Overwritten(contentA);
  const std::string newB = Overwritten(contentB);
  WriteAll(Path("a.dat"), newA);
  WriteAll(Path("b.dat"), newB);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const bool inA = c.Client == a.get();
    const int32_t offset = c.PageNo * kTile;
    int32_t expected = Int32At(inA ? newA : newB, offset);
    if (c.Kept) {
      const bool clean = c.Before == State::Clean || c.Before == State::PinnedClean;
      expected = clean ? Int32At(inA ? contentA : contentB, offset) : 1000 + c.PageNo;
    }
    EXPECT_EQ(c.Client->ReadPage(c.PageNo)->ReadInt32(0), expected);
  }

  a->Flush();
  b->Flush();
  EXPECT_EQ(Int32At(FileBytes("a.dat"), 1 * kTile), 1001);
  EXPECT_EQ(Int32At(FileBytes("a.dat"), 2 * kTile), 1002);
  EXPECT_EQ(Int32At(FileBytes("b.dat"), 1 * kTile), 1001);
}

TEST_F(PageEvictionTest, ReadingMoreThanTheCacheHoldsStaysWithinItsLimit) {
  const struct {
    int32_t LimitKiB;
    int32_t PageSize;
    int32_t Pages;
  } cases[] = {{64, 8192, 40}, {64, 4096, 80}, {128, 16384, 24}, {200, 8192, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.LimitKiB << " KiB, pages of " << c.PageSize);
    TVxbPageManager manager;
    manager.RegisterClient(1, c.LimitKiB);
    const std::string content = MakeFile("t.dat", static_cast<size_t>(c.Pages) * c.PageSize);
    TVxbClientStorage client(manager, FileSystem, 1);
    client.SetName(u"t.dat");
    client.SetPageSize(c.PageSize);
    client.Open(false, false);
    auto site = client.CreatePageSite();
    // Twice through the file: the second pass reads into recycled buffers.
    for (int pass = 0; pass < 2; ++pass) {
      for (int32_t pageNo = 0; pageNo < c.Pages; ++pageNo) {
        site->LoadPage(pageNo);
        ASSERT_EQ(PageBytes(*site), content.substr(static_cast<size_t>(pageNo) * c.PageSize, c.PageSize))
            << "page " << pageNo << " in pass " << pass;
        ASSERT_LE(manager.CacheSize(), manager.CacheLimit()) << "page " << pageNo << " in pass " << pass;
      }
    }
  }
}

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

TEST_F(PageEvictionTest, ClosedStorageGivesItsBuffersBackAndIsReadAfreshWhenOpenedAgain) {
  Manager.RegisterClient(1, 1024);
  const struct {
    const char* Name;
    bool OtherClientOpen;
    bool Destroyed;  // closed by destroying the client storage
  } cases[] = {
      {"closed", false, false},
      {"destroyed", false, true},
      {"closed while another client keeps it open", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string before = MakeFile("t.dat", 4 * kTile);
    auto other = Opened("t.dat", 0, 2);
    if (!c.OtherClientOpen) other.reset();
    auto client = Opened("t.dat");
    const TVxbStorageHdl storageHdl = client->GetStorageHdl();
    for (int32_t pageNo = 0; pageNo < 4; ++pageNo) client->ReadPage(pageNo);
    const size_t freeBefore = Manager.FreeBufferCount();
    const int64_t sizeBefore = Manager.CacheSize();
    if (c.Destroyed) {
      client.reset();
    } else {
      client->Close();
    }
    EXPECT_EQ(Manager.CachedPageCount(storageHdl), c.OtherClientOpen ? 4u : 0u);
    EXPECT_EQ(Manager.FreeBufferCount(), freeBefore + (c.OtherClientOpen ? 0 : 4));
    EXPECT_EQ(Manager.CacheSize(), sizeBefore) << "kept for recycling, not freed";

    // Another program changes the file; a storage opened again reads it.
    const std::string after = Overwritten(before);
    WriteAll(Path("t.dat"), after);
    auto again = Opened("t.dat");
    for (int32_t pageNo = 0; pageNo < 4; ++pageNo) {
      const std::string& expected = c.OtherClientOpen ? before : after;
      EXPECT_EQ(PageBytes(*again->ReadPage(pageNo)), expected.substr(static_cast<size_t>(pageNo) * kTile, kTile))
          << "page " << pageNo;
    }
    EXPECT_EQ(Manager.CacheSize(), sizeBefore) << "the freed buffers served again";
    again.reset();
    other.reset();
    ASSERT_EQ(Manager.StorageReferences(storageHdl), 0);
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
