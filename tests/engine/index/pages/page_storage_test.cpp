// Opening, creating, sharing and closing storages; file system registration;
// direct transfers past the cache.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/index/pages/page_manager_errors.h"
#include "tests/engine/index/pages/page_test_fixture.h"

namespace vexilo::index::testing {
namespace {

using fs::u16;
using fs::u8;

using PageStorageTest = PageCacheFixture;

// A cipher that flips bits with its key; two of them agree when their keys do.
class XorEncryption : public TVxbEncryption {
 public:
  explicit XorEncryption(uint8_t key) : FKey(key) {}
  // EncryptBlock and DecryptBlock both call Apply, because XOR with the same key twice gives back
  // the byte it started from: 's' becomes 's' ^ 0xFF in the file and 's' again when read.
  void EncryptBlock(uint8_t* block, size_t size) override { Apply(block, size); }
  void DecryptBlock(uint8_t* block, size_t size) override { Apply(block, size); }
  uint8_t Key() const { return FKey; }

 private:
  // Each byte is XORed with FKey, so a zero byte comes out as the key itself; the ciphered-file
  // test relies on this to see that the last byte of a tile was enciphered.
  void Apply(uint8_t* block, size_t size) {
    for (size_t i = 0; i < size; ++i) block[i] ^= FKey;
  }
  uint8_t FKey;
};

// Hands out an XorEncryption with its own key and accepts another encryption only if it is an
// XorEncryption with an equal key.
class XorCryptor : public TvwCryptor {
 public:
  explicit XorCryptor(uint8_t key) : FKey(key) {}
  std::unique_ptr<TVxbEncryption> CreateEncryption() const override { return std::make_unique<XorEncryption>(FKey); }
  bool IsCorrectEncryption(const TVxbEncryption& encryption) const override {
    // dynamic_cast gives null for any other encryption type, and the && then returns false instead
    // of comparing keys.
    auto* xored = dynamic_cast<const XorEncryption*>(&encryption);
    return xored && xored->Key() == FKey;
  }

 private:
  uint8_t FKey;
};

TEST_F(PageStorageTest, SameFileOpenedTwiceSharesOneStorage) {
  MakeFile("t.dat", kTile);
  auto first = Opened("t.dat", 0, 1);
  // The same file reached by another spelling of its path; the test expects the same storage
  // handle, two references and a single slot.
  auto second = Client("./t.dat", 2);
  second->Open(false, false);
  EXPECT_EQ(second->GetStorageHdl(), first->GetStorageHdl());
  EXPECT_EQ(Manager.StorageReferences(first->GetStorageHdl()), 2);
  EXPECT_EQ(Manager.StorageSlotCount(), 1);

  // Closing one sharer only drops the reference count from 2 to 1; the storage stays open for the
  // first client.
  second->Close();
  EXPECT_EQ(Manager.StorageReferences(first->GetStorageHdl()), 1);
  EXPECT_TRUE(first->IsOpen());
  EXPECT_FALSE(second->IsOpen());
}

TEST_F(PageStorageTest, ExclusiveUseRefusesASecondOpener) {
  MakeFile("t.dat", kTile);
  const struct {
    bool FirstExclusive;
    bool SecondExclusive;
  } cases[] = {{false, true}, {true, false}, {true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.FirstExclusive << "/" << c.SecondExclusive);
    auto first = Client("t.dat", 1);
    first->Open(false, c.FirstExclusive);
    auto second = Client("t.dat", 2);
    // If the second Open returns, ADD_FAILURE records it. After a refused open, the second client
    // stays closed and the first keeps its single reference.
    try {
      second->Open(false, c.SecondExclusive);
      ADD_FAILURE() << "second open succeeded";
    } catch (const EVxbPMStorageAccessDenied& e) {
      EXPECT_EQ(u8(e.Message()), "Cannot open storage \"t.dat\": May not be opened twice if one is exclusive");
    }
    EXPECT_FALSE(second->IsOpen());
    EXPECT_EQ(Manager.StorageReferences(first->GetStorageHdl()), 1);
  }
}

TEST_F(PageStorageTest, MissingFileIsNotFound) {
  // A failed open leaves the client closed, and its page count reads as zero, not as a stale
  // value.
  auto client = Client("none.dat");
  try {
    client->Open(false, false);
    ADD_FAILURE() << "opened a missing file";
  } catch (const EVxbPMStorageNotFound& e) {
    EXPECT_EQ(u8(e.Message()), "Storage \"none.dat\" not found");
  }
  EXPECT_FALSE(client->IsOpen());
  EXPECT_EQ(client->GetPageCount(), 0);
}

TEST_F(PageStorageTest, FileTheFileSystemRefusesIsAccessDenied) {
  MakeFile("t.dat", kTile);
  // The fixture's file system holds the file exclusively, outside the page manager, so the refusal
  // comes from the file system. Only Action is compared exactly, because Reason carries the
  // operating system's text.
  const int32_t held = FileSystem.OpenFile(u"t.dat", fs::kOpenReadWrite | fs::kShareExclusive);
  ASSERT_TRUE(fs::IsValidHandle(held));
  auto client = Client("t.dat");
  try {
    client->Open(false, false);
    ADD_FAILURE() << "opened a file held exclusively";
  } catch (const EVxbPMStorageAccessDenied& e) {
    EXPECT_EQ(u8(e.Action()), "Cannot open storage \"t.dat\"");
    EXPECT_FALSE(e.Reason().empty());
  }
  // This handle was opened directly on the file system, so the test closes it itself.
  FileSystem.CloseFile(held);
}

TEST_F(PageStorageTest, SharersMustBringTheSameCipher) {
  MakeFile("t.dat", kTile);
  // keyA and keyA2 are different objects with one key. Only the pairs without any cipher and with
  // equal keys are accepted; a cipher on one side only, or different keys, is refused.
  const XorCryptor keyA(0x5A), keyA2(0x5A), keyB(0x33);
  const struct {
    const TvwCryptor* First;
    const TvwCryptor* Second;
    bool Accepted;
  } cases[] = {{&keyA, nullptr, false}, {nullptr, &keyA, false}, {&keyA, &keyB, false}, {&keyA, &keyA2, true},
               {nullptr, nullptr, true}};
  for (const auto& c : cases) {
    auto first = Client("t.dat", 1, c.First);
    first->Open(false, false);
    auto second = Client("t.dat", 2, c.Second);
    if (c.Accepted) {
      EXPECT_NO_THROW(second->Open(false, false));
    } else {
      try {
        second->Open(false, false);
        ADD_FAILURE() << "a different cipher was accepted";
      } catch (const EVxbPMStorageAccessDenied& e) {
        EXPECT_EQ(u8(e.Message()), "Wrong encryption");
      }
    }
  }
}

TEST_F(PageStorageTest, CipheredFileHoldsEncryptedTilesAndTheCachePlainOnes) {
  const XorCryptor key(0xFF);
  auto client = Client("t.dat", 1, &key);
  client->NewStorage();
  // The new storage has pages of one tile, so writing page 0 and flushing leaves a file of exactly
  // one tile. The test expects the length 6 in byte 0 and 's' in byte 2, both enciphered.
  client->NewPage(0)->WriteWPAnsiString(0, "secret");
  client->Flush();
  const std::string file = FileBytes("t.dat");
  ASSERT_EQ(file.size(), static_cast<size_t>(kTile));
  EXPECT_EQ(static_cast<uint8_t>(file[0]), 6 ^ 0xFF);
  EXPECT_EQ(static_cast<uint8_t>(file[2]), 's' ^ 0xFF);
  EXPECT_EQ(static_cast<uint8_t>(file[kTile - 1]), 0xFF) << "every byte of the tile is enciphered";
  client->Close();

  // Page size is set while closed, so the reopened page spans two tiles. The second tile lies past
  // the one-tile file and must read as zeros; deciphering them would give 0xFF bytes.
  client->SetPageSize(2 * kTile);
  client->Open(false, false);
  auto site = client->ReadPage(0);
  EXPECT_EQ(site->ReadWPAnsiString(0), "secret");
  EXPECT_EQ(PageBytes(*site).substr(kTile), std::string(kTile, '\0')) << "beyond the file: zeros, not deciphered";
}

TEST_F(PageStorageTest, CipheredTileChangedInsideTheFileIsEncipheredWhole) {
  // Tiles of a file are enciphered as wholes, so a flush writes the whole
  // tile even for one changed byte of a tile inside the file.
  const XorCryptor key(0x5A);
  // The file holds the pattern XORed with 0x5A, so a client with the same key reads the plain
  // pattern in its cache.
  std::string plain = Pattern(2 * kTile);
  std::string file = plain;
  for (char& byte : file) byte = static_cast<char>(byte ^ 0x5A);
  WriteAll(Path("t.dat"), file);
  auto client = Client("t.dat", 1, &key);
  client->Open(false, false);
  client->ReadPage(1)->WriteInt8(4000, 'P');
  client->Flush();
  // Expected is the whole plain file with the one changed byte, enciphered again. Comparing every
  // byte of both tiles shows the changed tile was written out in full.
  plain[kTile + 4000] = 'P';
  std::string expected = plain;
  for (char& byte : expected) byte = static_cast<char>(byte ^ 0x5A);
  EXPECT_EQ(FileBytes("t.dat"), expected);
}

TEST_F(PageStorageTest, StorageHandlesReuseTheLastEmptySlot) {
  std::unique_ptr<TVxbClientStorage> clients[6];
  const char* names[] = {"a", "b", "c", "d", "e", "f"};
  for (int i = 0; i < 6; ++i) {
    // Empty files, so that each of the six clients can open an existing file.
    MakeFile(names[i], 0);
    clients[i] = Client(names[i]);
  }
  for (int i = 0; i < 3; ++i) clients[i]->Open(false, false);
  EXPECT_EQ(clients[0]->GetStorageHdl(), 1);
  EXPECT_EQ(clients[2]->GetStorageHdl(), 3);
  clients[0]->Close();
  clients[1]->Close();
  // Handles 1 and 2 are now empty. The test expects d to take 2, then e to take 1, and f, with no
  // empty slot left, to add slot 4.
  clients[3]->Open(false, false);
  clients[4]->Open(false, false);
  clients[5]->Open(false, false);
  EXPECT_EQ(clients[3]->GetStorageHdl(), 2);
  EXPECT_EQ(clients[4]->GetStorageHdl(), 1);
  EXPECT_EQ(clients[5]->GetStorageHdl(), 4);
  EXPECT_EQ(Manager.StorageSlotCount(), 4);
}

TEST_F(PageStorageTest, ClosingTheLastClientDropsTheStorageAndUnflushedChanges) {
  const std::string content = MakeFile("t.dat", 2 * kTile);
  auto first = Opened("t.dat", 0, 1);
  auto second = Opened("t.dat", 0, 2);
  const TVxbStorageHdl storageHdl = first->GetStorageHdl();
  // Only page 1 is read, and its change is never flushed.
  first->ReadPage(1)->WriteInt32(0, -1);
  first->Close();
  EXPECT_EQ(second->ReadPage(1)->ReadInt32(0), -1) << "the storage lives on with its second client";

  // Closing the last client drops the storage and its unflushed change: the file keeps its old
  // bytes. Page 1's single buffer goes to the free list instead of being released.
  second->Close();
  EXPECT_EQ(Manager.StorageReferences(storageHdl), 0);
  EXPECT_EQ(Manager.CachedPageCount(storageHdl), 0u);
  EXPECT_EQ(Manager.FreeBufferCount(), 1u) << "the buffer went to the free list";
  EXPECT_EQ(FileBytes("t.dat"), content);

  // Opening again reads page 1 from the file, so the -1 written before is gone.
  first->Open(false, false);
  EXPECT_EQ(PageBytes(*first->ReadPage(1)), content.substr(kTile));
}

TEST_F(PageStorageTest, ClosingUnloadsTheClientsSites) {
  MakeFile("t.dat", kTile);
  auto client = Opened("t.dat");
  auto site = client->ReadPage(0);
  // Close unloads the client's own sites, so reading from this site or loading into it throws.
  client->Close();
  EXPECT_FALSE(site->IsLoaded());
  EXPECT_THROW(site->ReadInt8(0), EVxbPageManager);
  EXPECT_THROW(site->LoadPage(0), EVxbPageManager);
}

TEST_F(PageStorageTest, SiteOutlivingItsClientStorageIsDetached) {
  MakeFile("t.dat", kTile);
  auto client = Opened("t.dat");
  auto site = client->ReadPage(0);
  // Destroying the client detaches the site. Destroying the site afterwards must not reach back to
  // it, and the storage slot remains with no references.
  client.reset();
  EXPECT_EQ(site->GetClientStorage(), nullptr);
  EXPECT_THROW(site->LoadPage(0), EVxbPageManager);
  site.reset();  // must not touch the gone client storage
  EXPECT_EQ(Manager.StorageSlotCount(), 1);
  EXPECT_EQ(Manager.StorageReferences(1), 0);
}

TEST_F(PageStorageTest, NewStorageCreatesAnEmptyFileWithItsPageSize) {
  const struct {
    int32_t Asked;
    int32_t Expected;
  } cases[] = {{0, kTile}, {4096, 4096}, {16384, 16384}};
  for (const auto& c : cases) {
    auto client = Client("new.dat");
    // Asked 0 skips SetPageSize, and the default of one tile is expected. Each pass creates
    // new.dat again and expects it empty.
    if (c.Asked) client->SetPageSize(c.Asked);
    client->NewStorage();
    EXPECT_TRUE(client->IsOpen());
    EXPECT_EQ(client->GetPageSize(), c.Expected);
    EXPECT_EQ(client->GetPageCount(), 0);
    EXPECT_TRUE(std::filesystem::exists(Path("new.dat")));
    EXPECT_EQ(std::filesystem::file_size(Path("new.dat")), 0u);
  }
}

TEST_F(PageStorageTest, NewStorageFailureNamesTheOperatingSystemError) {
  auto client = Client("missing/dir.dat");
  try {
    client->NewStorage();
    ADD_FAILURE() << "created a file in a missing directory";
  } catch (const EVxbPageManager& e) {
    EXPECT_EQ(u8(e.Action()), "Cannot create storage missing/dir.dat");
    // Unlike the open errors, this Action does not quote the name, and Reason gives the operating
    // system's error number.
    EXPECT_EQ(u8(e.Reason()), "Error 2") << "the directory does not exist";
  }
  EXPECT_FALSE(client->IsOpen());
}

TEST_F(PageStorageTest, LaterOpenerAdoptsTheStoragesPageSize) {
  MakeFile("t.dat", 4 * kTile);
  auto first = Opened("t.dat", 4096, 1);
  auto second = Client("t.dat", 2);
  // A page size set before opening an already open storage is ignored: four tiles of 8192 bytes
  // hold 8 pages of 4096 bytes.
  second->SetPageSize(16384);
  second->Open(false, false);
  EXPECT_EQ(second->GetPageSize(), 4096);
  EXPECT_EQ(second->GetPageCount(), 8);

  // A page size set while open is the storage's, for every client.
  second->SetPageSize(kTile);
  EXPECT_EQ(first->GetPageSize(), kTile);
  EXPECT_EQ(first->GetPageCount(), 4);
}

TEST_F(PageStorageTest, PageSizeThatFitsNoBufferIsRefused) {
  MakeFile("t.dat", kTile);
  auto client = Opened("t.dat", 4096);
  // Both sizes are refused by the page geometry; the failed calls leave the page size at 4096.
  EXPECT_THROW(client->SetPageSize(0), EVxbPageManager);
  EXPECT_THROW(client->SetPageSize(65767), EVxbPageManager);
  EXPECT_EQ(client->GetPageSize(), 4096);
}

TEST_F(PageStorageTest, ReadOnlyAndExclusiveAreTheStoragesModes) {
  MakeFile("t.dat", kTile);
  auto client = Client("t.dat");
  client->Open(true, true);
  EXPECT_TRUE(client->GetReadOnly());
  EXPECT_TRUE(client->GetExclusive());
  client->Close();
  // Both modes come from each Open call; reopening with false, false clears them.
  client->Open(false, false);
  EXPECT_FALSE(client->GetReadOnly());
  EXPECT_FALSE(client->GetExclusive());
}

TEST_F(PageStorageTest, DirectTransfersBypassTheCacheAndSurviveAFlush) {
  MakeFile("t.dat", 100);
  auto client = Opened("t.dat");
  const char header[] = "HEADER";
  const int64_t far = 3 * kTile + 10;
  // 6 bytes written at 3 * kTile + 10 into a 100-byte file. GetSize then counts four whole tiles,
  // yet after the flush the file ends right after the written bytes.
  EXPECT_EQ(client->WriteDirect(far, header, 6), 6);
  EXPECT_EQ(client->GetSize(), 4 * kTile) << "the tile count covers what was written";
  client->Flush();
  const std::string file = FileBytes("t.dat");
  ASSERT_EQ(file.size(), static_cast<size_t>(far + 6));
  EXPECT_EQ(file.substr(far), "HEADER");

  char back[6] = {};
  EXPECT_EQ(client->ReadDirect(far, back, 6), 6);
  EXPECT_EQ(std::string(back, 6), "HEADER");
  // Reading 6 bytes from far + 4 finds only far + 4 and far + 5 before the end, so 2 is returned.
  EXPECT_EQ(client->ReadDirect(far + 4, back, 6), 2) << "short at the end of the file";
  client->Close();
  EXPECT_THROW(client->ReadDirect(0, back, 1), EVxbPageManager);
}

TEST_F(PageStorageTest, UpdateDirKeepsTheStorageUsable) {
  const std::string content = MakeFile("t.dat", 2 * kTile);
  auto client = Opened("t.dat");
  // UpdateDir between opening and reading must leave reads and flushes working, as the rest of the
  // test checks.
  client->UpdateDir();
  auto site = client->ReadPage(1);
  EXPECT_EQ(PageBytes(*site), content.substr(kTile));
  site->WriteInt8(0, 'U');
  client->Flush();
  EXPECT_EQ(FileBytes("t.dat")[kTile], 'U');
}

// A file system whose Close the test can see.
class CountingFileSystem : public fs::TvwOSFileSystem {
 public:
  // Counts calls without calling the base Close, so the test sees exactly when the manager closes
  // a file system.
  void Close() override { ++Closes; }
  int Closes = 0;
};

TEST_F(PageStorageTest, FileSystemsAreRegisteredByNameAndCounted) {
  CountingFileSystem data;
  data.SetBaseDirectory(u"/base/data");
  CountingFileSystem other;
  EXPECT_TRUE(Manager.AddFileSystem(u"Data", data));
  // Names are compared without regard to case: "DATA" collides with "Data", and lookups under
  // either spelling find the same file system.
  EXPECT_FALSE(Manager.AddFileSystem(u"DATA", other)) << "the name is taken, whatever its case";

  EXPECT_EQ(Manager.GetFileSystem(u"data"), &data);
  EXPECT_EQ(Manager.GetFileSystem(u"Data"), &data);
  EXPECT_EQ(Manager.GetFileSystem(u"none"), nullptr);
  // The test expects the first release to keep the file system and the second to close it and
  // forget its name.
  Manager.ReleaseFileSystem(data);
  EXPECT_EQ(data.Closes, 0) << "one reference left";
  Manager.ReleaseFileSystem(data);
  EXPECT_EQ(data.Closes, 1);
  EXPECT_EQ(Manager.GetFileSystem(u"Data"), nullptr) << "forgotten at the last release";

  try {
    // Releasing an unregistered file system throws, and its message names the base directory, not
    // the registered name.
    Manager.ReleaseFileSystem(data);
    ADD_FAILURE() << "released an unregistered file system";
  } catch (const EVxbPageManager& e) {
    EXPECT_EQ(u8(e.Message()), "Releasing file system: File system \"/base/data\" not fond");
  }
  // Once forgotten, the name can be registered again, here in lower case for another file system.
  EXPECT_TRUE(Manager.AddFileSystem(u"data", other)) << "the name is free again";
}

}  // namespace
}  // namespace vexilo::index::testing
