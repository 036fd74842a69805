// The compound file: a container made in a fresh directory and looked at
// both through TvwCompoundFileIntf and byte by byte (the header, the FAT and
// the root directory's entries), so the layout on disk is checked as well
// as what the file system interface answers. Sharing between processes uses
// forked children, made before the parent opens anything (the container's
// background thread must not run across a fork).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fs/compound/compound_errors.h"
#include "fs/compound/compound_file_intf.h"
#include "fs/compound/compound_layout.h"
#include "fs/file_system_stream.h"
#include "fs/fs_errors.h"
#include "fs/text.h"
#include "tests/fs/fs_test_support.h"
#include "tests/support/temp_dir.h"

namespace vexilo::fs::testing {
namespace {

using namespace compound;

// Reads a 32-bit integer at a byte offset with the layout's own GetInt32, so the tests decode the
// disk format the same way the container does.
int32_t Int32At(const std::string& bytes, size_t pos) {
  return GetInt32(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int64_t>(pos));
}

// Path is built from Dir in the constructor. That works only because Dir is declared before Path
// and so is initialised first.
class CompoundFile : public ::testing::Test {
 protected:
  CompoundFile() : Path(Dir.File("db.vxbd")) {}

  // A user of the container; made and opened unless `open` is false.
  std::unique_ptr<TvwCompoundFileIntf> User(bool create = true, bool open = true) {
    // With create false, a second user opens the container an earlier user made.
    auto user = std::make_unique<TvwCompoundFileIntf>(u16(Path));
    if (create) user->NewFile();
    if (open) user->Open();
    return user;
  }
  // The container's first two tiles: header, FAT and the root's entries.
  std::string Bytes() const {
    std::ifstream in(Path, std::ios::binary);
    // Reads at most two tiles. gcount then trims the string when the file is shorter, as a new
    // container is.
    std::string bytes(2 * kTileSize, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
  }
  size_t Length() const { return static_cast<size_t>(std::filesystem::file_size(Path)); }
  // The FAT starts at kFatPos with 4 bytes per tile, so tile 3's entry lies at kFatPos + 12.
  int32_t Fat(int32_t tile) const { return Int32At(Bytes(), kFatPos + 4 * static_cast<size_t>(tile)); }
  TvwDirEntry RootEntry(int32_t index) const {
    const std::string bytes = Bytes();
    // Root entries start at tile 1, kEntrySize bytes apiece. Only entries within the first two
    // tiles can be read this way.
    return DecodeDirEntry(reinterpret_cast<const uint8_t*>(bytes.data()) + kTileSize + kEntrySize * index);
  }
  static void WriteFile(TvwFileSystem& fs, std::u16string_view name, const std::string& data) {
    // A failing ASSERT in this void helper returns only from the helper, and the test then goes
    // on.
    const int32_t h = fs.CreateFile(name);
    ASSERT_GE(h, 0) << fs.GetLastError();
    ASSERT_EQ(fs.FileWrite(h, 0, data.data(), static_cast<int32_t>(data.size())), static_cast<int32_t>(data.size()));
    fs.CloseFile(h);
  }
  static std::string ReadFile(TvwFileSystem& fs, std::u16string_view name) {
    const int32_t h = fs.OpenFile(name, kOpenRead | kShareDenyNone);
    // A missing file becomes the text "<missing>", so a comparison failure shows that text rather
    // than stopping the test.
    if (h < 0) return "<missing>";
    std::string data(static_cast<size_t>(fs.GetFileSize(h)), '\0');
    fs.FileRead(h, 0, data.data(), static_cast<int32_t>(data.size()));
    fs.CloseFile(h);
    return data;
  }
  std::vector<std::string> Names(TvwFileSystem& fs, std::u16string_view pattern = u"*.*", int32_t attr = 0) {
    std::vector<std::string> names;
    TvwFindFileRec rec;
    // Walks FindFirstFile and FindNextFile, then closes the search even when nothing was found.
    // Attribute 0 lists files only; kAttrDirectory adds directories.
    for (bool found = fs.FindFirstFile(pattern, attr, rec); found; found = fs.FindNextFile(rec)) {
      names.push_back(u8(rec.Name));
    }
    fs.FindFileClose(rec);
    return names;
  }

  vexilo::testing::TempDir Dir;
  std::string Path;
};

TEST_F(CompoundFile, ANewContainerHoldsTwoTilesAnEmptyRootAndNoFreeTiles) {
  auto user = User();
  const std::string bytes = Bytes();
  // The second tile is written only as far as the root's one entry, so the length is one full tile
  // plus kEntrySize rather than two tiles.
  ASSERT_EQ(Length(), size_t{kTileSize + kEntrySize});
  EXPECT_EQ(static_cast<uint32_t>(Int32At(bytes, 0)), kMagic);
  EXPECT_EQ(Int32At(bytes, kVersionPos), 1);
  EXPECT_EQ(Int32At(bytes, kTileCountPos), 2);
  EXPECT_EQ(Int32At(bytes, kRootSizePos), kEntrySize);
  EXPECT_EQ(Int32At(bytes, kFreeHeadPos), kFreeEnd);
  // Tiles 0 and 1 each end their own chain with -1.
  EXPECT_EQ(Fat(0), -1);
  EXPECT_EQ(Fat(1), -1);
  EXPECT_TRUE(Names(*user).empty());
  // An empty name is no file, while the root separator names a directory.
  EXPECT_TRUE(user->FileExists(u"") == false);
  EXPECT_TRUE(user->DirectoryExists(u"\\"));
}

TEST_F(CompoundFile, ContainersThatAreNotOursOrTooNewAreRefusedWithTheirReason) {
  struct Case {
    const char* Name;
    uint32_t Magic;
    int32_t Version;
    const char* Message;
  } cases[] = {
      {"foreign magic", 0x12345678, 1, "is not a valid VexBase Compound file."},
      {"version 2", kMagic, 2, "Do not support VexBase Compound file version 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Starts from a valid new container's bytes and changes only the magic and the version, so
    // each case fails for one reason alone.
    std::string bytes = NewContainerBytes();
    PutInt32(reinterpret_cast<uint8_t*>(bytes.data()), kMagicPos, static_cast<int32_t>(c.Magic));
    PutInt32(reinterpret_cast<uint8_t*>(bytes.data()), kVersionPos, c.Version);
    WriteAll(Path, bytes);
    TvwCompoundFileIntf user(u16(Path));
    try {
      user.Open();
      ADD_FAILURE() << "opened";
    } catch (const EvwInOutError& e) {
      // Only part of the message is matched, so any text around it does not matter.
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
    }
  }
}

TEST_F(CompoundFile, AMissingPathCountsAsCompoundAPlainFileDoesNot) {
  // A path with no file counts as compound, while an existing plain text file without the
  // container's header does not.
  EXPECT_TRUE(TvwCompoundFileIntf::IsCompoundFile(u16(Dir.File("none.vxbd"))));
  WriteAll(Dir.File("plain.vxbd"), "VexBase database control file for directory-based database");
  EXPECT_FALSE(TvwCompoundFileIntf::IsCompoundFile(u16(Dir.File("plain.vxbd"))));
  User();
  EXPECT_TRUE(TvwCompoundFileIntf::IsCompoundFile(u16(Path)));
}

TEST_F(CompoundFile, TenThousandBytesTakeTwoChainedTilesAndTheEntryKnowsTheirSize) {
  const std::string data = Pattern(10000);
  {
    auto user = User();
    // The writing user is destroyed at the end of this block, before the bytes are read from disk.
    WriteFile(*user, u"T.vxbt", data);
  }
  const TvwDirEntry entry = RootEntry(0);
  EXPECT_EQ(entry.Name, "T.vxbt");
  EXPECT_EQ(entry.Size, 10000);
  // The file's first tile is 2, after tile 0 (header and FAT) and tile 1 (the root). Its chain
  // runs 2 → 3 → end.
  EXPECT_EQ(entry.FirstTile, 2);
  EXPECT_EQ(Fat(2), 3);
  EXPECT_EQ(Fat(3), -1);
  // Four tiles in all: 0, 1 and the file's 2 and 3.
  EXPECT_EQ(Int32At(Bytes(), kTileCountPos), 4);
  auto reader = User(false);
  EXPECT_EQ(ReadFile(*reader, u"\\t.VXBT"), data);  // names ignore ASCII case
}

TEST_F(CompoundFile, CuttingAFileToNothingFreesItsTilesAndShortensTheContainer) {
  auto user = User();
  WriteFile(*user, u"A", Pattern(3000));
  WriteFile(*user, u"B", Pattern(10000));
  const int32_t h = user->OpenFile(u"B", kOpenReadWrite | kShareDenyNone);
  ASSERT_GE(h, 0);
  // Cutting to zero leaves the entry with size 0 and FirstTile -1.
  user->SetFileSize(h, 0);
  EXPECT_EQ(user->GetFileSize(h), 0);
  user->CloseFile(h);
  const TvwDirEntry entry = RootEntry(1);
  EXPECT_EQ(entry.Size, 0);
  EXPECT_EQ(entry.FirstTile, -1);
  // B's two tiles were the last: the container ends after A's tile.
  EXPECT_EQ(Int32At(Bytes(), kTileCountPos), 3);
  // With tiles 0, 1 and A's tile 2 left, the file is exactly three tiles long. Freed tiles at the
  // end are dropped, not put on the free list.
  EXPECT_EQ(Length(), size_t{3 * kTileSize});
  EXPECT_EQ(Int32At(Bytes(), kFreeHeadPos), kFreeEnd);
  EXPECT_EQ(ReadFile(*user, u"A"), Pattern(3000));
}

TEST_F(CompoundFile, FreedTilesInTheMiddleAreReusedFromTheFreeList) {
  auto user = User();
  WriteFile(*user, u"A", Pattern(20000));
  WriteFile(*user, u"B", Pattern(100));
  // A's tiles lie before B's, so deleting A frees tiles in the middle, and those go on the free
  // list.
  ASSERT_TRUE(user->DeleteFile(u"A"));
  EXPECT_NE(Int32At(Bytes(), kFreeHeadPos), kFreeEnd);
  const int32_t tilesBefore = Int32At(Bytes(), kTileCountPos);
  WriteFile(*user, u"C", Pattern(16000));
  // C's 16,000 bytes fit into the tiles freed from A's 20,000, so the tile count does not grow.
  EXPECT_EQ(Int32At(Bytes(), kTileCountPos), tilesBefore);
  EXPECT_EQ(ReadFile(*user, u"B"), Pattern(100));
  EXPECT_EQ(ReadFile(*user, u"C"), Pattern(16000));
}

TEST_F(CompoundFile, CompressingWritesTheContainerAnewWithoutFreeTilesAndKeepsTheOldAsBackup) {
  auto user = User();
  WriteFile(*user, u"A", Pattern(40000));
  WriteFile(*user, u"B", Pattern(100));
  ASSERT_TRUE(user->CreateDir(u"sub"));
  WriteFile(*user, u"sub\\C", Pattern(9000));
  ASSERT_TRUE(user->DeleteFile(u"A"));
  ASSERT_NE(Int32At(Bytes(), kFreeHeadPos), kFreeEnd);
  const size_t before = Length();

  // An open handle makes Compress throw and leaves the container as it was.
  const int32_t open = user->OpenFile(u"B", kOpenRead | kShareDenyNone);
  try {
    user->Compress();
    ADD_FAILURE() << "compressed with a file open";
  } catch (const EvwCompoundFileError& e) {
    EXPECT_STREQ(e.what(), "Cannot compress with open files.");
  }
  user->CloseFile(open);
  // Afterwards there are no free tiles and the file is smaller, with B and sub\C intact. The
  // backup keeps the old length and the temporary file is gone.
  user->Compress();
  EXPECT_TRUE(user->IsOpen());
  EXPECT_EQ(Int32At(Bytes(), kFreeHeadPos), kFreeEnd);
  EXPECT_LT(Length(), before);
  EXPECT_EQ(ReadFile(*user, u"B"), Pattern(100));
  EXPECT_EQ(ReadFile(*user, u"sub\\C"), Pattern(9000));
  EXPECT_EQ(ReadFile(*user, u"A"), "<missing>");
  EXPECT_EQ(std::filesystem::file_size(Dir.File("db.bak.vxbd")), before);
  EXPECT_FALSE(std::filesystem::exists(Dir.File("db.tmp.vxbd")));
}

TEST_F(CompoundFile, GrowingAndCuttingKeepsEveryByteAndZeroesWhatGrowingAdds) {
  auto user = User();
  WriteFile(*user, u"F", Pattern(30000));
  const int32_t h = user->OpenFile(u"F", kOpenReadWrite | kShareExclusive);
  // The file is cut to 12,345 bytes, then grown to 20,000. Bytes past 12,345 must read as zero,
  // not as the old pattern.
  user->SetFileSize(h, 12345);
  user->SetFileSize(h, 20000);
  std::string expected = Pattern(12345) + std::string(20000 - 12345, '\0');
  std::string back(20000, 'x');
  EXPECT_EQ(user->FileRead(h, 0, back.data(), 20000), 20000);
  EXPECT_EQ(back, expected);
  // Writing beyond the end makes no gap; writing at the end extends.
  EXPECT_EQ(user->FileWrite(h, 20001, "x", 1), 0);
  EXPECT_EQ(user->FileWrite(h, 20000, "yz", 2), 2);
  // Two bytes written at the end give a size of 20,002. A read starting at the end returns 0.
  EXPECT_EQ(user->GetFileSize(h), 20002);
  EXPECT_EQ(user->FileRead(h, 20002, back.data(), 10), 0);
  user->CloseFile(h);
}

TEST_F(CompoundFile, TheFatGrowsBeyondItsFirstTileWithTheContainer) {
  // 1792 FAT entries fit into tile 0; 16 MiB of data need more.
  const std::string chunk = Pattern(1 << 20);
  {
    auto user = User();
    const int32_t h = user->CreateFile(u"Big");
    // Sixteen writes of 1 MiB each, at offsets i·2^20; for example, i = 7 writes at 7,340,032.
    for (int i = 0; i < 16; ++i) {
      ASSERT_EQ(user->FileWrite(h, int64_t{i} << 20, chunk.data(), static_cast<int32_t>(chunk.size())), 1 << 20);
    }
    user->CloseFile(h);
  }
  // There are more tiles than tile 0's FAT entries can list, so the FAT must have spread to
  // another tile.
  EXPECT_GT(Int32At(Bytes(), kTileCountPos), kFatEntriesInTile0);
  EXPECT_NE(Fat(0), -1);  // the master file has a second tile
  auto reader = User(false);
  const int32_t h = reader->OpenFile(u"Big", kOpenRead | kShareDenyNone);
  std::string back(chunk.size(), '\0');
  // Reading back the first, a middle and the last chunk through a second user checks the chained
  // FAT.
  for (int i : {0, 7, 15}) {
    ASSERT_EQ(reader->FileRead(h, int64_t{i} << 20, back.data(), static_cast<int32_t>(back.size())), 1 << 20);
    EXPECT_EQ(back, chunk) << i;
  }
  reader->CloseFile(h);
}

TEST_F(CompoundFile, DirectoriesHoldFilesAndAreFoundByPatterns) {
  auto user = User();
  ASSERT_TRUE(user->CreateDir(u"sub"));
  // Directory names ignore case, so "SUB" clashes with "sub".
  EXPECT_FALSE(user->CreateDir(u"SUB"));
  EXPECT_EQ(user->GetLastError(), kErrorAlreadyExists);
  WriteFile(*user, u"sub\\x.vxbt", "one");
  // Both backslash and slash separate names, and a leading separator starts at the root.
  WriteFile(*user, u"/sub/y.vxbi", "two");
  WriteFile(*user, u"z.vxbm", "three");
  EXPECT_EQ(Names(*user, u"\\sub\\*.vxbt"), (std::vector<std::string>{"x.vxbt", "y.vxbi"}));
  EXPECT_EQ(Names(*user, u"*"), (std::vector<std::string>{"z.vxbm"}));
  // Plain "*" lists only files. Adding kAttrDirectory lists sub as well.
  EXPECT_EQ(Names(*user, u"*", kAttrDirectory), (std::vector<std::string>{"sub", "z.vxbm"}));
  EXPECT_TRUE(user->DirectoryExists(u"sub"));
  EXPECT_FALSE(user->FileExists(u"sub"));
  // A missing parent directory reports kErrorPathNotFound, not a missing file.
  EXPECT_EQ(user->CreateFile(u"missing\\f"), -1);
  EXPECT_EQ(user->GetLastError(), kErrorPathNotFound);
  EXPECT_FALSE(user->RemoveDir(u"sub"));
  EXPECT_EQ(user->GetLastError(), kErrorFileNotFound);
  ASSERT_TRUE(user->DeleteFile(u"sub\\x.vxbt"));
  ASSERT_TRUE(user->DeleteFile(u"sub\\y.vxbi"));
  EXPECT_TRUE(user->RemoveDir(u"sub"));
  EXPECT_FALSE(user->DirectoryExists(u"sub"));
}

TEST_F(CompoundFile, RenamingStaysInOneDirectoryAndNeverMakesTwoEntriesOfOneName) {
  auto user = User();
  ASSERT_TRUE(user->CreateDir(u"sub"));
  WriteFile(*user, u"a", "A");
  WriteFile(*user, u"b", "B");
  struct Case {
    const char16_t* From;
    const char16_t* To;
    int32_t Error;
  } refused[] = {
      {u"a", u"sub\\a", 1},               // into another directory
      {u"a", u"B", kErrorAlreadyExists},  // onto an existing name
      {u"none", u"c", kErrorFileNotFound},
  };
  // Each refused rename must leave its own error code.
  for (const Case& c : refused) {
    SCOPED_TRACE(u8(c.From) + " -> " + u8(c.To));
    EXPECT_FALSE(user->RenameFile(c.From, c.To));
    EXPECT_EQ(user->GetLastError(), c.Error);
  }
  // A rename that changes only the case is allowed, even though the two names compare equal.
  EXPECT_TRUE(user->RenameFile(u"a", u"A"));  // only the case changes
  EXPECT_TRUE(user->RenameFile(u"A", u"c"));
  EXPECT_EQ(ReadFile(*user, u"c"), "A");
  EXPECT_EQ(ReadFile(*user, u"b"), "B");
  EXPECT_EQ(ReadFile(*user, u"a"), "<missing>");
}

TEST_F(CompoundFile, OpenFilesAreSharedAsTheirModesSay) {
  auto user = User();
  WriteFile(*user, u"t", "data");
  // The exclusive open blocks a second open, a delete, a rename and creating the same name again.
  const int32_t exclusive = user->OpenFile(u"t", kOpenReadWrite | kShareExclusive);
  ASSERT_GE(exclusive, 0);
  EXPECT_EQ(user->OpenFile(u"t", kOpenRead | kShareDenyNone), -1);
  EXPECT_EQ(user->GetLastError(), kErrorSharingViolation);
  EXPECT_FALSE(user->DeleteFile(u"t"));
  EXPECT_EQ(user->GetLastError(), kErrorSharingViolation);
  EXPECT_FALSE(user->RenameFile(u"t", u"u"));
  EXPECT_EQ(user->GetLastError(), kErrorSharingViolation);
  EXPECT_EQ(user->CreateFile(u"t"), -1);
  user->CloseFile(exclusive);
  const int32_t first = user->OpenFile(u"t", kOpenRead | kShareDenyNone);
  // Two deny-none opens coexist, even when one of them writes.
  const int32_t second = user->OpenFile(u"t", kOpenReadWrite | kShareDenyNone);
  EXPECT_GE(first, 0);
  EXPECT_GE(second, 0);
  user->CloseFile(first);
  user->CloseFile(second);
  EXPECT_TRUE(user->DeleteFile(u"t"));
  // A second delete finds nothing to delete.
  EXPECT_FALSE(user->DeleteFile(u"t"));
  EXPECT_EQ(user->GetLastError(), kErrorFileNotFound);
}

TEST_F(CompoundFile, NamesLongerThanAnEntryHoldsAreRefusedNotCut) {
  auto user = User();
  // An 80-character name is refused with error 206, while 79 characters fit. The 79-character name
  // is then found again with capitals, since names ignore ASCII case.
  const std::u16string longName(80, u'n');
  EXPECT_EQ(user->CreateFile(longName), -1);
  EXPECT_EQ(user->GetLastError(), 206);
  WriteFile(*user, std::u16string(79, u'n'), "ok");
  EXPECT_EQ(ReadFile(*user, std::u16string(79, u'N')), "ok");
}

TEST_F(CompoundFile, OneUsersWriteCountHoldsOffAnotherUsersReadUntilItEnds) {
  auto first = User();
  // Two users of one container in one process. The second does not create the file anew.
  auto second = User(false);
  WriteFile(*second, u"f", "data");
  const int32_t handle = second->OpenFile(u"f", kOpenRead | kShareDenyNone);
  ASSERT_TRUE(first->BeginWrite());
  // The first user's write lock makes the second user's read lock fail.
  EXPECT_FALSE(second->BeginRead());
  // A refused read says so; a refused size is an error, never a size.
  char byte = 0;
  // While blocked, FileRead returns -1 with a sharing violation, GetFileSize throws rather than
  // returning a size, and EndOfFile answers true.
  EXPECT_EQ(second->FileRead(handle, 0, &byte, 1), -1);
  EXPECT_EQ(second->GetLastError(), kErrorSharingViolation);
  EXPECT_THROW(second->GetFileSize(handle), EvwFileSystemError);
  EXPECT_TRUE(second->EndOfFile(handle, 0));
  first->EndWrite();
  // Once the write ends, the second user sees all 4 bytes.
  EXPECT_EQ(second->GetFileSize(handle), 4);
  second->CloseFile(handle);
  ASSERT_TRUE(second->BeginRead());
  second->EndRead();
  // Ending a read or write lock that is not held throws.
  EXPECT_THROW(second->EndRead(), EvwCompoundFileError);
  EXPECT_THROW(second->EndWrite(), EvwCompoundFileError);
}

TEST_F(CompoundFile, AClosedContainerSaysSo) {
  // Makes the file but does not open it, so any call must fail.
  auto user = User(true, false);
  try {
    user->CreateFile(u"x");
    ADD_FAILURE();
  } catch (const EvwInOutError& e) {
    EXPECT_NE(std::string(e.what()).find("not open"), std::string::npos);
  }
}

TEST_F(CompoundFile, AnotherProcessesWritesDropWhatThisProcessHasCached) {
  // Makes the container and destroys the user at once, before the child is forked.
  User(true, false);
  const std::string go = Dir.File("go");
  const std::string done = Dir.File("done");
  // Polls every 5 ms, up to 2,000 times (about ten seconds), then reports whether the file
  // appeared.
  auto waitFor = [](const std::string& path) {
    for (int i = 0; i < 2000 && !std::filesystem::exists(path); ++i) ::usleep(5000);
    return std::filesystem::exists(path);
  };
  // The child is made before this process opens the container.
  TChildProcess child([&](TChildChannel& channel) {
    // The child reports 't' when "go" never appears, and 'w' once it has written and closed.
    if (!waitFor(go)) return channel.Report('t');
    auto user = User(false);
    WriteFile(*user, u"shared", Pattern(9000));
    user->Close();
    WriteAll(done, "");
    channel.Report('w');
    channel.WaitForRelease();
  });
  auto parent = User(false);
  // The parent writes and reads its own version first, so that version is cached before the child
  // writes.
  WriteFile(*parent, u"shared", "first version");
  EXPECT_EQ(ReadFile(*parent, u"shared"), "first version");
  WriteAll(go, "");
  ASSERT_EQ(child.Result(), 'w');
  ASSERT_TRUE(waitFor(done));
  // The parent's next read must show the child's 9,000 bytes, not its own cached text.
  EXPECT_EQ(ReadFile(*parent, u"shared"), Pattern(9000));
}

TEST_F(CompoundFile, TenProcessesMayReadAtOnceAndAnEleventhWaitsInVain) {
  User(true, false);
  std::vector<std::unique_ptr<TChildProcess>> readers;
  for (int i = 0; i < 10; ++i) {
    // Each child opens the container, takes a read lock and reports 'r', then holds the lock until
    // released. The parent waits for each report before forking the next, so all ten locks are
    // held at once.
    readers.push_back(std::make_unique<TChildProcess>([&](TChildChannel& channel) {
      TvwCompoundFileIntf user(u16(Path));
      user.Open();
      channel.Report(user.BeginRead() ? 'r' : 'n');
      channel.WaitForRelease();
      user.EndRead();
    }));
    ASSERT_EQ(readers.back()->Result(), 'r') << i;
  }
  TChildProcess eleventh([&](TChildChannel& channel) {
    TvwCompoundFileIntf user(u16(Path));
    try {
      user.Open();
      channel.Report('o');
    } catch (const EvwInOutError&) {
      channel.Report('x');  // opening itself needs a moment's read lock
    }
    channel.WaitForRelease();
  });
  // With ten read locks held, the eleventh child cannot even open the container.
  EXPECT_EQ(eleventh.Result(), 'x');
  // Later children hold the pipes of earlier ones: let them go newest first.
  eleventh.Release();
  // Dropping the newest reader frees its lock, so the parent's own read lock then succeeds.
  readers.pop_back();
  auto user = User(false);
  EXPECT_TRUE(user->BeginRead());
  user->EndRead();
  user.reset();
  while (!readers.empty()) readers.pop_back();
}

}  // namespace
}  // namespace vexilo::fs::testing
