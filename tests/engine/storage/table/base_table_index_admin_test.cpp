// Managing the indexes of a stored table: creating an index and the reasons
// it is refused, deleting and renaming indexes, places freed and taken
// again, the header's index names and the lock file's index count, failed
// builds and renames that leave nothing behind, rebuilding damaged indexes,
// indexes over a table stored by record id, indexes taken out of the record
// upkeep for a bulk load and built when taken back, and renaming a whole
// table.
#include <set>

#include "engine/errors/error_codes.h"
#include "tests/engine/storage/base_table_fixture.h"

namespace vexilo::storage::testing {
namespace {

// The rights for append, edit, delete and exclusive use without the index right, so creating,
// deleting or renaming a user index is refused (149 or 34 in the cases below), while temporary
// indexes are still allowed.
constexpr uint16_t kNoIndexRight = kRightAppend | kRightEdit | kRightDelete | kRightExclusive;

// The operating system's file system, made to fail writes to files and
// renames of files whose path contains a marker.
class FaultyFileSystem : public fs::TvwOSFileSystem {
 public:
  // Only files created while `FailWritesTo` is set are marked; files that are merely opened write
  // as usual. The empty check is needed because every path contains the empty string, which would
  // break every created file.
  int32_t CreateFile(std::u16string_view filePath) override {
    const int32_t handle = TvwOSFileSystem::CreateFile(filePath);
    if (handle >= 0 && !FailWritesTo.empty() && filePath.find(FailWritesTo) != std::u16string_view::npos) {
      FBroken.insert(handle);
    }
    return handle;
  }
  // A marked handle gets -1 and nothing reaches the disk, so the caller sees the write fail on its
  // first page.
  int32_t FileWrite(int32_t handle, int64_t pos, const void* data, int32_t count) override {
    if (FBroken.count(handle) > 0) return -1;
    return TvwOSFileSystem::FileWrite(handle, pos, data, count);
  }
  // The mark is dropped on close because the operating system can hand the same handle number to a
  // later, unrelated file, which would otherwise inherit the failure.
  void CloseFile(int32_t handle) override {
    FBroken.erase(handle);
    TvwOSFileSystem::CloseFile(handle);
  }
  // A refused rename returns false without touching either name. The marker is matched against the
  // old name only, so renaming onto a marked name still goes through.
  bool RenameFile(std::u16string_view oldName, std::u16string_view newName) override {
    if (!FailRenamesOf.empty() && oldName.find(FailRenamesOf) != std::u16string_view::npos) return false;
    return TvwOSFileSystem::RenameFile(oldName, newName);
  }

  std::u16string FailWritesTo;
  std::u16string FailRenamesOf;

 private:
  // Handles of files created under the `FailWritesTo` marker. Filled by CreateFile, emptied by
  // CloseFile.
  std::set<int32_t> FBroken;
};

// An accessor that holds on to one index.
class IndexUser : public RecordingListener {
 public:
  // Remembers the one index number this accessor claims to use.
  explicit IndexUser(int indexNo) : FIndexNo(indexNo) {}
  // Answers true for that index alone. The table asks this before deleting an index (refused with
  // 116) or before dropping a temporary index to make room (refused with -67).
  bool UsesIndex(int indexNo) const override { return indexNo == FIndexNo; }

 private:
  int FIndexNo;
};

class BaseTableIndexAdmin : public BaseTableFixture {
 protected:
  // Every test starts from the dictionary with four rows and the indexes ENG, HUN and sys_Id
  // (IndexCount 3). The table is closed when `table` leaves scope, so the rows are on disk before
  // the test opens it again.
  void SetUp() override {
    CreateDictionary();
    auto table = Open();
    Append(*table, u"cat", u"macska");
    Append(*table, u"apple", u"alma", u"gyümölcs");
    Append(*table, u"dog", u"kutya");
    Append(*table, u"bird", u"madár");
  }

  // The sorted names of the files in the test directory.
  std::vector<std::string> Files() const {
    // Sorted so that two listings compare equal whatever order the directory yields them in.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Dir.Path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The table opened over `fileSystem` instead of the fixture's.
  std::unique_ptr<TVxbBaseTable> OpenOver(fs::TvwOSFileSystem& fileSystem, uint16_t rights = kNewTableRights) {
    // The base directory is set first so that the relative name kTableFile resolves inside the
    // test directory. Failures to open or set up are EXPECTs, so the table is returned either way
    // and the test goes on to report more.
    fileSystem.SetBaseDirectory(fs::u16(Dir.Path().string()));
    auto table = std::make_unique<TVxbBaseTable>(Services, Manager, fileSystem, 1);
    table->SetFileName(kTableFile);
    table->SetRights(rights);
    EXPECT_EQ(table->Open(false), 0) << Error();
    EXPECT_EQ(table->Setup(false), 0) << Error();
    return table;
  }

  // The header's index names as stored.
  std::vector<std::u16string> StoredIndexNames() {
    // Reads the names from a separate, freshly opened table. Callers close their own table first
    // so that the header holds what they wrote. The record id index sys_Id is not among the names
    // the tests expect.
    auto table = Open();
    return table->DataFile()->IndexNames();
  }
};

// `result` is what NewIndex returns: the place taken, or a negative error code. `lastError` > 0 is
// the exact last error expected, -1 means any positive code, and 0 checks nothing.
struct NewIndexCase {
  const char* what;
  std::u16string name;
  std::u16string columns;
  uint16_t rights;
  bool strayFile;  // a file of the index's file name lies in the directory
  int16_t result;
  int16_t lastError;
};

TEST_F(BaseTableIndexAdmin, NewIndexIsRefusedForEachReasonInTurn) {
  // The order of checks shows in the cases. Rights are checked before the columns, so the missing
  // column NOPE still gives 149. Names compare without regard to case ("eng" collides with ENG).
  // The reserved prefixes "Sys" and "tmpIdx" give 176 even with every right. An index file the
  // table does not list is overwritten, while one belonging to an open index is left alone.
  const NewIndexCase cases[] = {
      {"user index without the index right", u"X", u"ENG", kNoIndexRight, false, -149, 149},
      {"the right is checked before the definition", u"X", u"NOPE", kNoIndexRight, false, -149, 149},
      {"temporary index without the index right", u"tmp007", u"HUN", kNoIndexRight, false, 3, 0},
      {"column that does not exist", u"X", u"NOPE", kNewTableRights, false, -errors::vxbErrInternal, -1},
      {"name already open", u"eng", u"HUN", kNewTableRights, false, -23, 23},
      {"name already open before its file exists", u"HUN", u"HUN", kNewTableRights, true, -23, 23},
      {"a file the table does not list is replaced", u"Stray", u"HUN", kNewTableRights, true, 3, 0},
      {"a name of the system's indexes", u"SysX", u"HUN", kNewTableRights, false, -176, 176},
      {"a name of the temporary indexes of the engine", u"tmpIdx1", u"HUN", kNoIndexRight, false, -176, 176},
      {"a fresh name", u"Both", u"HUN,ENG", kNewTableRights, false, 3, 0},
  };
  // All cases share one table on disk. Each successful index is deleted again, so the next case
  // again sees only ENG and HUN, with place 3 free.
  for (const NewIndexCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The same file name the table gives an index: table name, '!', index name, ".vxbi".
    const std::string strayName = "Eng_hun!" + fs::u8(c.name) + ".vxbi";
    // For HUN the real index file already exists, so nothing is written. `strayBefore` then holds
    // the live index bytes, and the check below shows a refused NewIndex leaves them unchanged.
    if (c.strayFile && !Exists(strayName)) std::ofstream(Dir.File(strayName)) << "not mine";
    const std::vector<uint8_t> strayBefore = c.strayFile ? FileBytes(strayName) : std::vector<uint8_t>{};
    {
      auto table = Open(c.rights);
      Services.ClearLastError();
      EXPECT_EQ(table->NewIndex(c.name, c.columns), c.result) << Error();
      if (c.lastError > 0) {
        EXPECT_EQ(Services.LastErrorCode(), c.lastError);
      } else if (c.lastError < 0) {
        EXPECT_GT(Services.LastErrorCode(), 0) << "the definition check records its error";
      }
      // A non-negative result is the place taken. Deleting it restores the table for the next
      // case.
      if (c.result >= 0) {
        ExpectIndexesMatchRecords(*table);
        EXPECT_EQ(table->DeleteIndex(c.result), 0) << Error();
      }
    }
    if (c.strayFile && c.result < 0) {
      EXPECT_EQ(FileBytes(strayName), strayBefore) << "a refused index leaves the file alone";
    }
    // Checked after the scope has closed the table, so the header on disk is what is compared.
    EXPECT_EQ(StoredIndexNames(), (std::vector<std::u16string>{u"ENG", u"HUN"}));
  }
}

TEST_F(BaseTableIndexAdmin, AnIndexOutOfTheUpkeepStaysListedAndIsBuiltWhenTakenBack) {
  {
    auto table = Open();
    // The third argument true makes ENGU the "unique index" case that SuspendIndexUpkeep must
    // refuse below.
    ASSERT_GE(table->NewIndex(u"ENGU", u"ENG", true), 0) << Error();
    ASSERT_EQ(table->Close(), 0);
  }
  struct Case {
    const char* what;
    uint16_t rights;
    std::u16string index;  // empty: a place without an index
    int16_t result;
  };
  const std::vector<Case> cases = {
      {"a unique index", kNewTableRights, u"ENGU", -errors::vxbErrPermission},
      {"the record id index", kNewTableRights, u"sys_Id", -errors::vxbErrPermission},
      {"a shared table", kSharedForTest, u"HUN", -errors::vxbErrPermission},
      {"without the index right", kNoIndexRight, u"HUN", -errors::vxbErrPermission},
      {"an empty place", kNewTableRights, u"", -errors::vxbErrIndexNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto table = Open(c.rights);
    // An empty name picks the first place past the last index, where no index exists, giving
    // vxbErrIndexNotFound.
    const int place = c.index.empty() ? table->LastIndexNo() + 1 : table->FindIndexNo(c.index);
    ASSERT_GE(place, 0);
    EXPECT_EQ(table->SuspendIndexUpkeep(place), c.result);
    // Every refusal must leave the index kept up, not half suspended.
    EXPECT_FALSE(table->IsUpkeepSuspended(place));
    ASSERT_EQ(table->Close(), 0);
  }

  auto table = Open();
  const int hun = table->FindIndexNo(u"HUN");
  // The entry count before the bulk load. With upkeep suspended, HUN must stay at exactly this
  // count.
  const size_t before = Walk(*table, hun).size();
  ASSERT_EQ(table->SuspendIndexUpkeep(hun), 0) << Error();
  EXPECT_TRUE(table->IsUpkeepSuspended(hun));
  for (int i = 0; i < 50; ++i) ASSERT_GT(Append(*table, u"w" + fs::u16(std::to_string(i)), u"sz"), 0) << Error();
  EXPECT_EQ(Walk(*table, hun).size(), before) << "the records went in without entries";
  EXPECT_EQ(Walk(*table, table->FindIndexNo(u"ENG")).size(), before + 50) << "the other indexes are kept up";
  // A suspended index stays in the header, in its place between ENG and the ENGU index added
  // above.
  EXPECT_EQ(table->DataFile()->IndexNames(), (std::vector<std::u16string>{u"ENG", u"HUN", u"ENGU"}));
  // Resuming builds HUN from the records, so the 50 rows that went in without entries gain them.
  // The append and match that follow show upkeep is back on.
  ASSERT_EQ(table->ResumeIndexUpkeep(), 0) << Error();
  EXPECT_FALSE(table->IsUpkeepSuspended(hun));
  ASSERT_GT(Append(*table, u"last", u"utols\u00F3"), 0) << Error();
  ExpectIndexesMatchRecords(*table);
}

// `act` returns the call's result. A refusal must both return -lastError and leave lastError as
// the service's last error code.
struct RefusalCase {
  const char* what;
  uint16_t rights;
  std::function<int16_t(TVxbBaseTable&)> act;
  int16_t lastError;
};

TEST_F(BaseTableIndexAdmin, DeletingAndRenamingIndexesIsRefusedWhereItWouldHarm) {
  // The codes: 34 for a protected index, a missing right or a temporary target name; 116 for an
  // index an accessor uses; 36 for a place with no index; 23 for a name that collides regardless
  // of case ("hun" against HUN).
  const RefusalCase cases[] = {
      {"deleting the record id index", kNewTableRights,
       [](TVxbBaseTable& t) { return t.DeleteIndex(t.FindIndexNo(u"sys_Id")); }, 34},
      {"deleting a user index without the index right", kNoIndexRight,
       [](TVxbBaseTable& t) { return t.DeleteIndex(t.FindIndexNo(u"ENG")); }, 34},
      {"deleting an index an accessor uses", kNewTableRights,
       [](TVxbBaseTable& t) {
         // The accessor lives on this lambda's stack, so it is removed before returning; the table
         // must not keep a pointer to it past the call.
         IndexUser user(t.FindIndexNo(u"HUN"));
         t.AddAccessor(&user);
         const int16_t result = t.DeleteIndex(t.FindIndexNo(u"HUN"));
         t.RemoveAccessor(&user);
         return result;
       },
       116},
      {"deleting an empty place", kNewTableRights, [](TVxbBaseTable& t) { return t.DeleteIndex(30); }, 36},
      {"renaming the record id index", kNewTableRights,
       [](TVxbBaseTable& t) { return t.RenameIndex(t.FindIndexNo(u"sys_Id"), u"Ids"); }, 34},
      {"renaming a user index into a temporary one", kNewTableRights,
       [](TVxbBaseTable& t) { return t.RenameIndex(t.FindIndexNo(u"ENG"), u"tmp001"); }, 34},
      {"renaming onto another index's name", kNewTableRights,
       [](TVxbBaseTable& t) { return t.RenameIndex(t.FindIndexNo(u"ENG"), u"hun"); }, 23},
  };
  // Taken once for all cases: every refusal must leave exactly these files, with no renamed,
  // removed or half-built index file.
  const std::vector<std::string> filesBefore = Files();
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto table = Open(c.rights);
    Services.ClearLastError();
    EXPECT_EQ(c.act(*table), -c.lastError);
    EXPECT_EQ(Services.LastErrorCode(), c.lastError);
    ExpectIndexesMatchRecords(*table);
    // Still three places (ENG, HUN, sys_Id), none emptied.
    EXPECT_EQ(table->IndexCount(), 3);
    // Closing before listing files and reading the header, so that anything a refused call had
    // written would be on disk.
    table.reset();
    EXPECT_EQ(Files(), filesBefore);
    EXPECT_EQ(StoredIndexNames(), (std::vector<std::u16string>{u"ENG", u"HUN"}));
  }
}

TEST_F(BaseTableIndexAdmin, RenamingOntoAFileOfAnotherIndexNameIsRefusedAndTheFileKept) {
  // A file under the name the rename would take, belonging to no index.
  std::ofstream(Dir.File("Eng_hun!English.vxbi")) << "someone's";
  auto table = Open();
  // Refused with -22 rather than replacing the file.
  EXPECT_EQ(table->RenameIndex(table->FindIndexNo(u"ENG"), u"English"), -22);
  // The exact text written above, byte by byte: the foreign file was not overwritten.
  EXPECT_EQ(FileBytes("Eng_hun!English.vxbi"), (std::vector<uint8_t>{'s', 'o', 'm', 'e', 'o', 'n', 'e', '\'', 's'}));
  EXPECT_TRUE(Exists("Eng_hun!ENG.vxbi"));
  ExpectIndexesMatchRecords(*table);
}

TEST_F(BaseTableIndexAdmin, ADeletedIndexLeavesItsPlaceEmptyForTheNextNewIndex) {
  auto table = Open();
  ASSERT_EQ(table->IndexCount(), 3);
  // HUN sits at place 1, between ENG and sys_Id, which the rest of the test relies on.
  const int hun = table->FindIndexNo(u"HUN");
  ASSERT_EQ(hun, 1);
  RecordingListener listener;
  table->AddAccessor(&listener);
  ASSERT_EQ(table->DeleteIndex(hun), 0) << Error();
  table->RemoveAccessor(&listener);
  // Accessors are told which place lost its index.
  EXPECT_EQ(listener.Notices, (std::vector<std::string>{"index removed 1"}));
  // The count stays 3: deleting empties the place instead of closing up the list.
  EXPECT_EQ(table->IndexCount(), 3);
  EXPECT_EQ(table->GetIndexFile(hun), nullptr);
  EXPECT_FALSE(Exists("Eng_hun!HUN.vxbi"));
  // The emptied place 1 is taken first. Only after it is filled does a new index go to the end, at
  // place 3.
  EXPECT_EQ(table->NewIndex(u"Magyar", u"HUN"), hun) << Error();
  EXPECT_EQ(table->NewIndex(u"Third", u"ENG,HUN"), 3) << Error();
  ExpectIndexesMatchRecords(*table);
}

TEST_F(BaseTableIndexAdmin, TheHeaderAndTheLockFileFollowAdditionsDeletionsAndRenames) {
  {
    // Shared rights, so that the table keeps a lock file whose index count can be read.
    auto table = Open(kSharedForTest);
    ASSERT_NE(table->LockFile(), nullptr);
    ASSERT_GE(table->NewIndex(u"Both", u"ENG,HUN"), 0) << Error();
    EXPECT_EQ(table->LockFile()->TableIndexCount(), 3);
    ASSERT_EQ(table->DeleteIndex(table->FindIndexNo(u"HUN")), 0) << Error();
    // Deletion leaves the count at 3, the value it reached after adding Both.
    EXPECT_EQ(table->LockFile()->TableIndexCount(), 3) << "the count grows with additions only";
    ASSERT_EQ(table->RenameIndex(table->FindIndexNo(u"ENG"), u"Angol"), 0) << Error();
    // Renaming moves the index's file too: its name now ends in "!Angol.vxbi" under the table's
    // directory.
    EXPECT_EQ(table->GetIndexFile(table->FindIndexNo(u"Angol"))->GetFileName(),
              table->PhysicalDirectory() + u"Eng_hun!Angol.vxbi");
    ExpectIndexesMatchRecords(*table);
  }
  // HUN is gone from the header and Angol keeps ENG's place ahead of Both.
  EXPECT_EQ(StoredIndexNames(), (std::vector<std::u16string>{u"Angol", u"Both"}));
  EXPECT_TRUE(Exists("Eng_hun!Angol.vxbi"));
  EXPECT_FALSE(Exists("Eng_hun!ENG.vxbi"));
  EXPECT_FALSE(Exists("Eng_hun!HUN.vxbi"));
  auto table = Open();
  EXPECT_GE(table->FindIndexNo(u"Angol"), 0);
  EXPECT_EQ(table->FindIndexNo(u"ENG"), -1);
  ExpectIndexesMatchRecords(*table);
}

TEST_F(BaseTableIndexAdmin, AFailedBuildLeavesNeitherPlaceNorFile) {
  FaultyFileSystem faulty;
  // Only the new index's file matches the marker, so the build fails on writing while the table's
  // other files work.
  faulty.FailWritesTo = u"!Broken";
  {
    auto table = OpenOver(faulty);
    const int count = table->IndexCount();
    Services.ClearLastError();
    EXPECT_LT(table->NewIndex(u"Broken", u"HUN"), 0);
    EXPECT_GT(Services.LastErrorCode(), 0);
    EXPECT_EQ(table->FindIndexNo(u"Broken"), -1);
    EXPECT_EQ(table->IndexCount(), count);
    EXPECT_FALSE(Exists("Eng_hun!Broken.vxbi"));
    // The place the failed build would have taken is free again: the next index gets the same
    // number `count`.
    EXPECT_EQ(table->NewIndex(u"Works", u"HUN"), count) << "the place is free again";
  }
  EXPECT_EQ(StoredIndexNames(), (std::vector<std::u16string>{u"ENG", u"HUN", u"Works"}));
}

TEST_F(BaseTableIndexAdmin, AnIndexFileThatCannotBeRenamedLeavesTheIndexAsItWas) {
  FaultyFileSystem faulty;
  // The marker matches only ENG's file, so the index's rename fails on the file system.
  faulty.FailRenamesOf = u"!ENG";
  auto table = OpenOver(faulty);
  const int eng = table->FindIndexNo(u"ENG");
  // Refused with -3, and the index keeps its name, stays open and stays listed.
  EXPECT_EQ(table->RenameIndex(eng, u"Angol"), -3);
  EXPECT_EQ(table->GetIndexFile(eng)->GetName(), u"ENG");
  EXPECT_TRUE(table->GetIndexFile(eng)->IsOpen);
  EXPECT_TRUE(Exists("Eng_hun!ENG.vxbi"));
  EXPECT_FALSE(Exists("Eng_hun!Angol.vxbi"));
  // The append still reaches ENG, which shows the index is kept up after the failed rename.
  Append(*table, u"fish", u"hal");
  ExpectIndexesMatchRecords(*table);
  table.reset();
  EXPECT_EQ(StoredIndexNames(), (std::vector<std::u16string>{u"ENG", u"HUN"}));
}

TEST_F(BaseTableIndexAdmin, RebuildingRestoresIndexesThatLostOrGainedEntries) {
  auto table = Open();
  const int eng = table->FindIndexNo(u"ENG");
  const int hun = table->FindIndexNo(u"HUN");
  index::TVxbIndexFile& engIndex = *table->GetIndexFile(eng);
  // One entry record, reused for both damages below.
  auto entry = engIndex.CreateLongIndexInfo();
  // ENG loses its first entry.
  ASSERT_EQ(engIndex.Erster_Index(*entry), 0);
  ASSERT_EQ(engIndex.Loesche_Index(*entry), 0);
  index::TVxbIndexFile& hunIndex = *table->GetIndexFile(hun);
  ASSERT_EQ(hunIndex.Erster_Index(*entry), 0);
  // HUN gains a copy of its own first entry with DateiVerweis set to 77. Added at GetIndSize, it
  // is an entry no record matches.
  entry->DateiVerweis = 77;
  ASSERT_EQ(hunIndex.Add_Index(*entry, static_cast<size_t>(hunIndex.GetIndSize())), 0);
  ASSERT_NE(Walk(*table, eng), Expected(*table, eng));

  // Without the index right RegenIndex still returns 0 but leaves the indexes as they were.
  table->SetRights(kNoIndexRight);
  EXPECT_EQ(table->RegenIndex(), 0) << "without the index right nothing happens";
  EXPECT_NE(Walk(*table, eng), Expected(*table, eng));
  table->SetRights(kNewTableRights);

  // A rebuild of one index by number repairs that index alone; HUN keeps its extra entry until the
  // full rebuild.
  EXPECT_EQ(table->RegenIndex(eng), 0) << Error();
  EXPECT_EQ(Walk(*table, eng), Expected(*table, eng));
  EXPECT_NE(Walk(*table, hun), Expected(*table, hun)) << "one index rebuilt alone";
  EXPECT_EQ(table->RegenIndex(), 0) << Error();
  ExpectIndexesMatchRecords(*table);
}

TEST_F(BaseTableIndexAdmin, RebuildingReplacesAnIndexFileWhoseTreeIsOverwritten) {
  {
    auto table = Open();
    // 300 rows make the ENG file larger than two 4096-byte pages, which the assertion below
    // requires.
    for (int i = 0; i < 300; ++i) Append(*table, u"word" + fs::u16(std::to_string(i)), u"szó");
  }
  // Everything after page 0 (headers and definition) turned to rubbish.
  std::vector<uint8_t> bytes = FileBytes("Eng_hun!ENG.vxbi");
  ASSERT_GT(bytes.size(), 8192u);
  // From byte 4096 to the end the file is filled with one constant, leaving the first page intact.
  std::fill(bytes.begin() + 4096, bytes.end(), 0xA5);
  std::ofstream(Dir.File("Eng_hun!ENG.vxbi"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  auto table = Open();
  // RegenIndex must rebuild this file in place of reading the overwritten tree.
  EXPECT_EQ(table->RegenIndex(), 0) << Error();
  ExpectIndexesMatchRecords(*table);
}

TEST_F(BaseTableIndexAdmin, ATableFullOfIndexesMakesRoomByDroppingAnUnusedTemporaryIndex) {
  auto table = Open();
  int filled = table->IndexCount();
  int temporary = -1;
  // Places are filled up to 50, every new index landing on the next place. Place 20 gets a
  // temporary index name, so it is the one that can be dropped later.
  while (filled < 50) {
    const std::u16string name =
        filled == 20 ? table->TemporaryIndexName(filled) : u"I" + fs::u16(std::to_string(filled));
    const int16_t place = table->NewIndex(name, u"ENG");
    ASSERT_EQ(place, filled) << Error();
    if (filled == 20) temporary = place;
    ++filled;
  }
  // 49 names: the header lists all 50 places except sys_Id.
  ASSERT_EQ(table->DataFile()->IndexNames().size(), 49u);
  // With the temporary index in use nothing can be freed.
  IndexUser user(temporary);
  table->AddAccessor(&user);
  // With every place taken and the only temporary index in use, NewIndex gives -67.
  EXPECT_EQ(table->NewIndex(u"More", u"HUN"), -67);
  table->RemoveAccessor(&user);
  // Once it is unused, the temporary index is dropped, its file removed, and its place reused for
  // the new index.
  EXPECT_EQ(table->NewIndex(u"More", u"HUN"), temporary) << Error();
  EXPECT_FALSE(Exists("Eng_hun!tmp020.vxbi"));
  EXPECT_EQ(table->GetIndexFile(temporary)->GetName(), u"More");
}

// The record id index sys_Id, lost (its file gone and not to be rebuilt),
// is dropped to make room for a new index; with a second place freed it is
// made anew there at once, and the record id number names it: records are
// found by id again without opening the table anew.
TEST_F(BaseTableIndexAdmin, ALostRecordIdIndexDroppedToMakeRoomIsSetUpAgainAtOnce) {
  // With its file removed and every write to a new sys_Id file failing, the rebuild at open cannot
  // succeed, so the index is marked lost. Lookups by id then find nothing.
  std::filesystem::remove(Dir.File("Eng_hun!sys_Id.vxbi"));
  FaultyFileSystem faulty;
  faulty.FailWritesTo = u"!sys_Id";
  auto table = OpenOver(faulty);
  const int lost = table->InrIndexNo();
  ASSERT_NE(lost, kNoIndex);
  ASSERT_TRUE(table->GetIndexFile(lost)->IsLost) << "the rebuild could not write its file";
  EXPECT_EQ(table->FindRecordId(2), kNoRecord);
  // Writes are allowed again, so that sys_Id can be made anew later.
  faulty.FailWritesTo.clear();

  int filled = table->IndexCount();
  int temporary = -1;
  while (filled < 50) {
    const std::u16string name =
        filled == 20 ? table->TemporaryIndexName(filled) : u"I" + fs::u16(std::to_string(filled));
    ASSERT_EQ(table->NewIndex(name, u"ENG"), filled) << Error();
    if (filled == 20) temporary = filled;
    ++filled;
  }
  // Both the lost index and the unused temporary one go; the new index
  // takes the lower place, the record id index the other.
  ASSERT_EQ(table->NewIndex(u"More", u"HUN"), std::min(lost, temporary)) << Error();
  const int made = std::max(lost, temporary);
  EXPECT_EQ(table->InrIndexNo(), made);
  ASSERT_NE(table->GetIndexFile(made), nullptr);
  EXPECT_EQ(table->GetIndexFile(made)->GetName(), u"sys_Id");
  EXPECT_TRUE(table->GetIndexFile(made)->IsOpen);
  // Record id 2 is found again on the same open table, without reopening it.
  EXPECT_EQ(table->FindRecordId(2), 2) << "apple, found through the record id index";
  EXPECT_GT(Append(*table, u"egg", u"tojás"), 0) << Error();
  ExpectIndexesMatchRecords(*table);
}

// A table stored by record id: record numbers are the ids, not 1 to n.
TEST_F(BaseTableIndexAdmin, AnIndexOverATableStoredByRecordIdHoldsTheRecordIds) {
  auto table = MakeTable(u"Ids.vxbt");
  // A table made from two column type codes, which the assertion below shows is stored with
  // deletable records.
  ASSERT_GT(table->AddColumn(Spec(u"_XXX", 9)), 0) << Error();
  ASSERT_GT(table->AddColumn(Spec(u"WORD", 18, 40)), 0) << Error();
  ASSERT_EQ(table->NewFile({}, {}, {}), 0) << Error();
  ASSERT_EQ(table->Setup(false), 0) << Error();
  ASSERT_TRUE(table->DataFile()->GetCanDelete()) << "stored in a B+ tree";
  std::vector<uint8_t> rec = Buffer(*table);
  std::vector<int32_t> recNos;
  // Six appends. The second and fourth records are then deleted, leaving four whose record numbers
  // need not run 1 to 4.
  for (const char16_t* word : {u"kilenc", u"egy", u"hat", u"négy", u"kettő", u"öt"}) {
    table->InitRecord(rec.data(), true);
    table->SetWideString(rec.data(), 2, word);
    recNos.push_back(table->AppendRecord(rec.data(), {}));
    ASSERT_GT(recNos.back(), 0) << Error();
  }
  ASSERT_EQ(table->ReadRecord(recNos[1], rec.data()), 0);
  ASSERT_EQ(table->DeleteRecord(rec.data(), recNos[1]), 0) << Error();
  ASSERT_EQ(table->ReadRecord(recNos[3], rec.data()), 0);
  ASSERT_EQ(table->DeleteRecord(rec.data(), recNos[3]), 0) << Error();

  std::vector<std::pair<int64_t, int64_t>> progress;
  // The progress callback reports (done, total). The checks below show it counts only the four
  // live records, from (0,4) to (4,4).
  const int16_t place = table->NewIndex(u"WORD", u"WORD", false, 0,
                                        [&](int64_t done, int64_t total) { progress.emplace_back(done, total); });
  ASSERT_GE(place, 0) << Error();
  EXPECT_EQ(progress.front(), std::make_pair(int64_t{0}, int64_t{4}));
  EXPECT_EQ(progress.back(), std::make_pair(int64_t{4}, int64_t{4}));
  std::vector<std::pair<std::u16string, int32_t>> expected;
  // The live records in storage order. GetNextRecordNo returns a number <= 0 after the last.
  for (int32_t n = table->GetFirstRecordNo(); n > 0; n = table->GetNextRecordNo(n)) {
    table->ReadRecord(n, rec.data());
    std::u16string word;
    table->GetWideString(rec.data(), 2, word);
    expected.emplace_back(word, n);
  }
  ASSERT_EQ(expected.size(), 4u);
  // Both lists are sorted so that only the (word, record number) pairs are compared, not the order
  // they were collected in.
  std::sort(expected.begin(), expected.end());
  std::vector<std::pair<std::u16string, int32_t>> walked;
  for (const auto& [recNo, key] : Walk(*table, place)) {
    table->ReadRecord(recNo, rec.data());
    std::u16string word;
    table->GetWideString(rec.data(), 2, word);
    walked.emplace_back(word, recNo);
  }
  std::sort(walked.begin(), walked.end());
  EXPECT_EQ(walked, expected);
  int64_t items = 0, wrong = 0;
  // The index's own check must count exactly the four entries.
  EXPECT_EQ(table->GetIndexFile(place)->Check(items, wrong), 0);
  EXPECT_EQ(items, 4);
}

// --- renaming the table ---

TEST_F(BaseTableIndexAdmin, RenamingATableRenamesEveryFileAndOpensItAgain) {
  auto table = Open();
  const std::vector<Row> rows = ReadAll(*table);
  // The rename keeps the table open and renames the table file, the blob file and all three index
  // files together.
  ASSERT_EQ(table->Rename(u"Szotar"), 0) << Error();
  EXPECT_TRUE(table->GetActive());
  EXPECT_EQ(table->GetFullName(), u"Szotar.vxbt");
  EXPECT_EQ(Files(), (std::vector<std::string>{"Szotar!ENG.vxbi", "Szotar!HUN.vxbi", "Szotar!sys_Id.vxbi",
                                               "Szotar.vxbb", "Szotar.vxbt"}));
  EXPECT_EQ(ReadAll(*table), rows);
  EXPECT_GE(table->FindIndexNo(u"ENG"), 0);
  EXPECT_GE(table->FindIndexNo(u"HUN"), 0);
  Append(*table, u"fish", u"hal", u"víz");
  ExpectIndexesMatchRecords(*table);
  table.reset();
  auto again = Open(kNewTableRights, u"Szotar.vxbt");
  // Four rows from SetUp plus "fish".
  EXPECT_EQ(again->GetRecordCount(), 5);
  ExpectIndexesMatchRecords(*again);
}

TEST_F(BaseTableIndexAdmin, RenamingATableOntoExistingFilesIsRefusedBeforeAnythingMoves) {
  // One of the five target names is already taken, so the rename must fail before any file moves.
  std::ofstream(Dir.File("Szotar!HUN.vxbi")) << "other";
  const std::vector<std::string> before = Files();
  auto table = Open();
  // -72, with no file renamed and the table still active.
  EXPECT_EQ(table->Rename(u"Szotar"), -72);
  EXPECT_EQ(Services.LastErrorCode(), 72);
  EXPECT_EQ(Files(), before);
  EXPECT_TRUE(table->GetActive());
  ExpectIndexesMatchRecords(*table);
}

TEST_F(BaseTableIndexAdmin, AFileThatCannotBeRenamedGivesEveryFileItsOldNameBack) {
  const std::vector<std::string> before = Files();
  FaultyFileSystem faulty;
  // The HUN index's file cannot be renamed. Files renamed before it must get their old names back.
  faulty.FailRenamesOf = u"!HUN";
  auto table = OpenOver(faulty);
  const std::vector<Row> rows = ReadAll(*table);
  EXPECT_EQ(table->Rename(u"Szotar"), -3);
  EXPECT_EQ(Services.LastErrorCode(), 3);
  // The error message names the file that could not be renamed.
  EXPECT_NE(Services.LastErrorMsg().find(u"Eng_hun!HUN.vxbi"), std::u16string::npos) << Error();
  EXPECT_EQ(Files(), before);
  ASSERT_TRUE(table->GetActive());
  // The table keeps its old name, and its rows and indexes still read as before.
  EXPECT_EQ(table->GetFullName(), u"Eng_hun.vxbt");
  EXPECT_EQ(ReadAll(*table), rows);
  ExpectIndexesMatchRecords(*table);
}

}  // namespace
}  // namespace vexilo::storage::testing
