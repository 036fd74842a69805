// The shared cache: what clients see of each other's changes, page counts and
// the file's length, undo, invalidation after another process wrote the
// file, and the cache limit with its free lists.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/index/pages/page_manager_errors.h"
#include "engine/types/memory.h"
#include "fs/log.h"
#include "tests/engine/index/pages/page_test_fixture.h"

namespace vexilo::index::testing {
namespace {

using fs::u16;
using fs::u8;

using PageCacheTest = PageCacheFixture;

// Two clients of one file share one buffer per page, so a write through either site is read
// through the other. Page 3 of 4096 bytes starts at 3 × 4096 = 12288, which is kTile + 4096 with
// 8192-byte tiles, and a flush through the second client writes what the first one changed.
TEST_F(PageCacheTest, ClientsOfOneFileSeeEachOthersChangesAndEitherFlushWritesThem) {
  const std::string content = MakeFile("t.dat", 2 * kTile);
  auto first = Opened("t.dat", 4096, 1);
  auto second = Opened("t.dat", 0, 2);
  auto mine = first->ReadPage(3);
  auto theirs = second->ReadPage(3);
  mine->WriteInt32(8, 123456789);
  EXPECT_EQ(theirs->ReadInt32(8), 123456789) << "no private copies";
  theirs->WriteInt16(100, -2);
  EXPECT_EQ(mine->ReadInt16(100), -2);
  EXPECT_EQ(FileBytes("t.dat"), content) << "nothing written before a flush";

  second->Flush();
  const std::string file = FileBytes("t.dat");
  EXPECT_EQ(types::TvwMemory::ReadInt32(file.data(), kTile + 4096 + 8), 123456789);
  EXPECT_EQ(types::TvwMemory::ReadInt16(file.data(), kTile + 4096 + 100), -2);
}

// One tile of 8192 bytes holds two pages of 4096, so only pages 0 and 1 can be loaded.
TEST_F(PageCacheTest, OnlyExistingPagesLoadWhileInitPageGrowsTheFile) {
  MakeFile("t.dat", kTile);
  auto client = Opened("t.dat", 4096);
  ASSERT_EQ(client->GetPageCount(), 2);
  auto site = client->CreatePageSite();
  // A page past the end and a negative page number are each refused with the same message, and the
  // site stays unloaded.
  for (int32_t pageNo : {2, 5, -1}) {
    try {
      site->LoadPage(pageNo);
      ADD_FAILURE() << "loaded page " << pageNo;
    } catch (const EVxbPageManager& e) {
      EXPECT_EQ(u8(e.Message()),
                "Loading page " + std::to_string(pageNo) + " of storage \"t.dat\": Page no is invalid");
    }
    EXPECT_FALSE(site->IsLoaded());
  }

  // InitPage, unlike LoadPage, accepts a page past the end: it zeroes the buffer and raises the
  // count to page 5 + 1 = 6.
  site->InitPage(5);
  EXPECT_EQ(PageBytes(*site), std::string(4096, '\0'));
  EXPECT_EQ(client->GetPageCount(), 6);
  site->WriteInt8(4095, 7);
  client->Flush();
  const std::string file = FileBytes("t.dat");
  // Six pages of 4096 bytes fill three tiles, so the flush grows the file to 3 × kTile.
  ASSERT_EQ(file.size(), static_cast<size_t>(3 * kTile));
  EXPECT_EQ(file[5 * 4096 + 4095], 7);
  // Pages 2 and 3 form the second tile; no site wrote them, so they reach the file as zeros.
  EXPECT_EQ(file.substr(kTile, kTile - 1), std::string(kTile - 1, '\0'));
}

// Without a page size, a page is one tile, so three pages are 3 × kTile bytes.
TEST_F(PageCacheTest, FewerPagesCutTheFileAtTheNextFlush) {
  MakeFile("t.dat", 8 * kTile);
  auto client = Opened("t.dat");
  auto beyond = client->ReadPage(5);
  auto kept = client->ReadPage(2);
  beyond->WriteInt8(0, 1);
  client->SetPageCount(3);
  EXPECT_EQ(client->GetPageCount(), 3);
  EXPECT_EQ(client->GetSize(), 3 * kTile);
  // Shrinking drops cached pages past the new end, even page 5, which was modified; page 2 stays
  // readable. The file keeps its length until the flush.
  EXPECT_THROW(beyond->ReadInt8(0), EVxbPageManager) << "a page beyond the end is gone";
  EXPECT_NO_THROW(kept->ReadInt8(0));
  EXPECT_EQ(std::filesystem::file_size(Path("t.dat")), 8u * kTile);

  client->Flush();
  EXPECT_EQ(std::filesystem::file_size(Path("t.dat")), 3u * kTile);
}

TEST_F(PageCacheTest, UndoMakesAPinnedModifiedPageShowTheFileAgain) {
  const std::string content = MakeFile("t.dat", 2 * kTile);
  auto client = Opened("t.dat", 4096);
  auto site = client->ReadPage(1);
  auto created = client->NewPage(7);
  site->WriteInt32(0, 0x7FFFFFFF);
  created->WriteInt32(0, 1);
  ASSERT_EQ(client->GetPageCount(), 8);

  // Undo throws away changes that were never flushed. Page 1 reads the file again, and the count
  // comes back to two tiles of two pages each. Page 7 existed only in the cache, so it reads as
  // zeros.
  client->Undo();
  EXPECT_EQ(PageBytes(*site), content.substr(4096, 4096));
  EXPECT_EQ(client->GetPageCount(), 4) << "the tile count is read from the file";
  EXPECT_EQ(PageBytes(*created), std::string(4096, '\0')) << "a created page starts afresh";
  created->UnloadPage();
  // Page 7 is unloaded before the flush, so nothing of it reaches the file, which stays byte for
  // byte as made.
  client->Flush();
  EXPECT_EQ(FileBytes("t.dat"), content) << "nothing was left to write";
}

TEST_F(PageCacheTest, InvalidateReadsAgainWhatAnotherProcessWrote) {
  MakeFile("t.dat", 2 * kTile);
  auto client = Opened("t.dat", 4096);
  auto site = client->ReadPage(2);
  const int32_t before = site->ReadInt32(16);

  // The child opens the file with its own page manager, so its writes bypass the parent's cache.
  // It writes page 2, creates page 4 and flushes before it reports.
  fs::testing::TChildProcess child([&](fs::testing::TChildChannel& channel) {
    fs::TvwOSFileSystem fileSystem;
    fileSystem.SetBaseDirectory(u16(Dir.Path().string()));
    TVxbPageManager manager;
    TVxbClientStorage storage(manager, fileSystem, 1);
    storage.SetName(u"t.dat");
    storage.SetPageSize(4096);
    storage.Open(false, false);
    storage.ReadPage(2)->WriteInt32(16, before + 1000);
    storage.NewPage(4)->WriteInt32(0, 4444);
    storage.Flush();
    storage.Close();
    channel.Report('w');
    channel.WaitForRelease();
  });
  ASSERT_EQ(child.Result(), 'w');
  child.Release();

  EXPECT_EQ(site->ReadInt32(16), before) << "the cache still holds the old tile";
  // Before Invalidate the parent still reports 4 pages. Page 4 lies in the third tile, so the
  // child grew the file to three tiles, or six pages.
  EXPECT_EQ(client->GetPageCount(), 4);
  client->Invalidate();
  EXPECT_EQ(site->ReadInt32(16), before + 1000);
  EXPECT_EQ(client->GetPageCount(), 6);
  EXPECT_EQ(client->ReadPage(4)->ReadInt32(0), 4444);
}

TEST_F(PageCacheTest, StaleBufferPinnedBySeveralSitesIsReadAgainOnce) {
  MakeFile("t.dat", kTile);
  auto first = Opened("t.dat", 0, 1);
  auto second = Opened("t.dat", 0, 2);
  // The second client finds tile 0 already cached, so two sites on page 0 cost one read.
  const int64_t readBefore = Manager.TilesRead();
  auto a = first->ReadPage(0);
  auto b = second->ReadPage(0);
  EXPECT_EQ(Manager.TilesRead(), readBefore + 1) << "the second client finds the tile cached";
  std::string changed = Pattern(kTile);
  changed[0] = 'N';
  WriteAll(Path("t.dat"), changed);
  // Invalidating through one client reloads the shared buffer in place. Both sites see the new
  // byte, after exactly one more tile read.
  first->Invalidate();
  EXPECT_EQ(a->ReadInt8(0), 'N');
  EXPECT_EQ(b->ReadInt8(0), 'N');
  EXPECT_EQ(Manager.TilesRead(), readBefore + 2);
  EXPECT_EQ(a->GetMemory(), b->GetMemory()) << "still one buffer for the tile";
  EXPECT_EQ(Manager.CachedPageCount(first->GetStorageHdl()), 1u);
}

TEST_F(PageCacheTest, ChangingThePageSizeKeepsModifications) {
  const std::string content = MakeFile("t.dat", 4 * kTile);
  auto client = Opened("t.dat");
  auto site = client->ReadPage(1);
  site->WriteInt32(0, 42);
  // The modified page is written out before the buffers take the new size. The int32 42 lands as
  // the bytes 42, 0, 0, 0 at the old page 1, which starts at kTile.
  client->SetPageSize(16384);
  std::string expected = content;
  expected[kTile] = 42;
  expected[kTile + 1] = expected[kTile + 2] = expected[kTile + 3] = 0;
  EXPECT_EQ(FileBytes("t.dat"), expected) << "written before the buffers were re-shaped";
  EXPECT_EQ(site->GetPageSize(), 16384);
  EXPECT_EQ(PageBytes(*site), expected.substr(16384, 16384)) << "page 1 of the new size";
  // At 16384-byte pages the old page 1 at offset 8192 lies inside the new page 0, at offset kTile.
  EXPECT_EQ(client->ReadPage(0)->ReadInt32(kTile), 42);
}

TEST_F(PageCacheTest, MovePageCopiesTheShownPage) {
  const std::string content = MakeFile("t.dat", 2 * kTile);
  auto client = Opened("t.dat", 4096);
  auto site = client->ReadPage(1);
  // Moving a site to its own page number changes nothing. Moving it to page 6 takes the shown
  // bytes along, and the flush writes them there: eight pages, or four tiles.
  site->MovePage(1);
  EXPECT_EQ(site->GetPageNo(), 1);
  site->MovePage(6);
  EXPECT_EQ(site->GetPageNo(), 6);
  EXPECT_EQ(PageBytes(*site), content.substr(4096, 4096));
  client->Flush();
  const std::string file = FileBytes("t.dat");
  ASSERT_EQ(file.size(), static_cast<size_t>(4 * kTile));
  EXPECT_EQ(file.substr(6 * 4096, 4096), content.substr(4096, 4096));
}

TEST_F(PageCacheTest, FailedWriteRaisesAndKeepsThePageModified) {
  MakeFile("t.dat", kTile);
  auto client = Client("t.dat");
  // The handle is opened so that writes to the file fail.
  client->Open(true, false);
  auto site = client->ReadPage(0);
  site->WriteInt8(0, 'W');
  // A failed flush leaves the page modified, so the second flush tries the same write again and
  // fails the same way.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      client->Flush();
      ADD_FAILURE() << "wrote through a read-only handle";
    } catch (const EVxbPageManager& e) {
      EXPECT_EQ(u8(e.Message()), "Saving tile: Cannot write tile to storage");
    }
  }
  EXPECT_EQ(site->ReadInt8(0), 'W') << "the buffer holds plain bytes again";
}

// A file system whose reads fail, to see how the cache reports them.
class FailingReadFileSystem : public fs::TvwOSFileSystem {
 public:
  // Every read fails with -1, whatever the handle, offset or length.
  int32_t FileRead(int32_t, int64_t, void*, int32_t) override { return -1; }
};

TEST_F(PageCacheTest, FailedReadRaisesAndPinsNothing) {
  MakeFile("t.dat", kTile);
  FailingReadFileSystem fileSystem;
  fileSystem.SetBaseDirectory(u16(Dir.Path().string()));
  TVxbClientStorage client(Manager, fileSystem, 1);
  client.SetName(u"t.dat");
  client.Open(false, false);
  auto site = client.CreatePageSite();
  try {
    site->LoadPage(0);
    ADD_FAILURE() << "a failed read served a page";
  } catch (const EVxbPageManager& e) {
    EXPECT_EQ(u8(e.Message()), "Loading tile: Cannot read tile from storage");
  }
  // A failed load keeps no pin and caches no buffer for the storage.
  EXPECT_FALSE(site->IsLoaded());
  EXPECT_EQ(Manager.CachedPageCount(client.GetStorageHdl()), 0u);
}

TEST_F(PageCacheTest, WithoutRoomEveryNewBufferTrimsWarnsAndIsStillServed) {
  fs::TvwLog log;
  log.SetFilePath(u16(Dir.File("log/Log.txt")));
  log.SetSeverityThreshold(3);
  Manager.SetLog(&log);
  const std::string content = MakeFile("t.dat", 4 * kTile);
  auto client = Opened("t.dat");
  // With no client registered the limit is 0. Each new buffer overruns it, and a warning is logged
  // with the text checked below.
  ASSERT_EQ(Manager.CacheLimit(), 0);
  auto pinned = client->ReadPage(0);
  for (int32_t pageNo = 1; pageNo < 4; ++pageNo) {
    // Each read moves the page read just before into the free list and trims it. What stays is
    // pinned page 0 and the current page: two tiles, and no free buffers.
    EXPECT_EQ(PageBytes(*client->ReadPage(pageNo)), content.substr(pageNo * kTile, kTile));
    // The page read before was recounted into the free list and trimmed.
    EXPECT_EQ(Manager.CachedPageCount(client->GetStorageHdl()), 2u);
    EXPECT_EQ(Manager.FreeBufferCount(), 0u);
    EXPECT_EQ(Manager.CacheSize(), 2 * kTile);
  }
  EXPECT_EQ(PageBytes(*pinned), content.substr(0, kTile));
  Manager.SetLog(nullptr);

  const std::string text = ReadAll(u8(log.CurrentFileName()));
  EXPECT_NE(text.find("Cache size is over limit (8192) but cannot be reduced"), std::string::npos) << text;
  EXPECT_NE(text.find("Storage \"t.dat\" opened."), std::string::npos);
  EXPECT_NE(text.find("There are 1 open storages"), std::string::npos);
}

TEST_F(PageCacheTest, CleanPagesStayCachedUntilTheLimitAndGoWhenClientsLeave) {
  Manager.RegisterClient(1, 64);
  Manager.RegisterClient(2, 16);
  // These two registrations give a limit of exactly ten tiles.
  ASSERT_EQ(Manager.CacheLimit(), 10 * kTile);
  MakeFile("t.dat", 20 * kTile);
  auto client = Opened("t.dat");
  const TVxbStorageHdl storageHdl = client->GetStorageHdl();
  for (int32_t pageNo = 0; pageNo < 10; ++pageNo) client->ReadPage(pageNo);
  EXPECT_EQ(Manager.CachedPageCount(storageHdl), 10u) << "unpinned, but kept while there is room";
  EXPECT_EQ(Manager.CacheSize(), 10 * kTile);

  // At the limit: the ten clean pages go to the free list, which is halved.
  auto pinned = client->ReadPage(10);
  EXPECT_EQ(Manager.CachedPageCount(storageHdl), 1u);
  EXPECT_EQ(Manager.FreeBufferCount(), 4u) << "five kept, one of them taken again";
  EXPECT_EQ(Manager.CacheSize(), 5 * kTile);

  // Page 11 takes a buffer from the free list, leaving three. After unloading it stays cached,
  // since it is modified.
  auto modified = client->ReadPage(11);
  modified->WriteInt8(0, 1);
  modified->UnloadPage();
  EXPECT_EQ(Manager.FreeBufferCount(), 3u);

  // The limit falls back to 0 and the free list is emptied. Only the pinned page 10 and the
  // modified page 11 stay cached, and the flush still writes page 11.
  Manager.UnregisterClient(1, 64);
  Manager.UnregisterClient(2, 100);  // never below 0
  EXPECT_EQ(Manager.CacheLimit(), 0);
  EXPECT_EQ(Manager.FreeBufferCount(), 0u);
  EXPECT_EQ(Manager.CachedPageCount(storageHdl), 2u) << "a pinned and a modified page stay";
  EXPECT_EQ(Manager.CacheSize(), 2 * kTile);
  client->Flush();
  EXPECT_EQ(FileBytes("t.dat")[11 * kTile], 1);
}

TEST_F(PageCacheTest, FreedBuffersAreReusedWithoutLeakingTheirBytes) {
  Manager.RegisterClient(1, 1024);
  MakeFile("a.dat", kTile);
  auto a = Opened("a.dat");
  // Closing the client moves its one page buffer into the free list.
  a->ReadPage(0);
  a->Close();
  ASSERT_EQ(Manager.FreeBufferCount(), 1u);
  const int64_t size = Manager.CacheSize();

  WriteAll(Path("b.dat"), "short");
  auto b = Opened("b.dat");
  // b.dat takes the freed buffer, so the cache does not grow. The page holds the five bytes of
  // b.dat and then zeros, none of a.dat's bytes.
  auto site = b->ReadPage(0);
  EXPECT_EQ(Manager.FreeBufferCount(), 0u);
  EXPECT_EQ(Manager.CacheSize(), size) << "no new allocation";
  EXPECT_EQ(PageBytes(*site), "short" + std::string(kTile - 5, '\0'));
}

}  // namespace
}  // namespace vexilo::index::testing
