// Sessions: the session list, opening a database directory, the control
// file, and the locations that are refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/api/directory_control_file.h"
#include "engine/errors/error_codes.h"
#include "fs/compound/compound_file_intf.h"
#include "tests/engine/api/session_fixture.h"

namespace vexilo::api::testing {
namespace {

using SessionListTest = SessionFixture;

// Fills the session list to its limit and checks that one more is refused, with the count
// unchanged, and that a freed slot is handed out again.
TEST_F(SessionListTest, HoldsAHundredSessionsAndRefusesTheNextWithANumberedError) {
  const int32_t before = TSessionList::Instance().Count();
  // Starts from the count already held, since the list is a process-wide singleton that may hold
  // sessions from the fixture, so the loop adds exactly enough to reach kMaxSessions.
  for (int32_t i = before; i < TSessionList::kMaxSessions; ++i) NewSession();
  EXPECT_EQ(TSessionList::Instance().Count(), TSessionList::kMaxSessions);

  std::u16string message;
  // A refusal comes back as the negated error code, and the text arrives through the optional
  // message out-parameter.
  EXPECT_EQ(TSessionList::Instance().CreateSession(fs::u16(Dir.Path().string()), &message), -errors::vxbErrCapacity);
  EXPECT_EQ(fs::u8(message), "The maximimum capacity for \"100 sessions\" is reached");
  EXPECT_EQ(TSessionList::Instance().Count(), TSessionList::kMaxSessions);

  // A place set free is taken by the next session.
  const int16_t freed = FHandles[3];
  // FHandles holds the handles NewSession made; deleting the fourth must free its slot so that the
  // next CreateSession returns that same handle instead of failing at the limit.
  TSessionList::Instance().DeleteSession(freed);
  EXPECT_FALSE(TSessionList::Instance().ExistsSessionHdl(freed));
  EXPECT_EQ(TSessionList::Instance().CreateSession(fs::u16(Dir.Path().string())), freed);
}

TEST_F(SessionListTest, RefusesServerLocationsAndUnknownHandles) {
  std::u16string message;
  const int32_t before = TSessionList::Instance().Count();
  // A server-style location is refused with the negated vxbErrNotSupported, and no session is
  // added to the list.
  EXPECT_EQ(TSessionList::Instance().CreateSession(u"dict@server", &message), -errors::vxbErrNotSupported);
  EXPECT_EQ(fs::u8(message), "This feature is not supported: sessions on a database server");
  EXPECT_EQ(TSessionList::Instance().Count(), before);
  // None of these is a live handle, so each is unknown to ExistsSessionHdl and GetSession gives
  // nullptr.
  for (const int16_t handle : {int16_t{0}, int16_t{-1}, int16_t{101}, int16_t{1000}}) {
    EXPECT_FALSE(TSessionList::Instance().ExistsSessionHdl(handle)) << handle;
    EXPECT_EQ(TSessionList::Instance().GetSession(handle), nullptr) << handle;
  }
}

TEST_F(SessionListTest, ASessionIsValidOnlyWhileItsDatabaseIsOpen) {
  TVxbLocalSession& session = NewSession();
  const int16_t handle = session.Handle();
  EXPECT_TRUE(TSessionList::Instance().ExistsSessionHdl(handle));
  // ExistsSessionHdl holds from creation on, but ValidSessionHdl holds only while the session's
  // database is open.
  EXPECT_FALSE(TSessionList::Instance().ValidSessionHdl(handle));
  ASSERT_EQ(session.OpenDb(), 0) << LastError(session);
  EXPECT_TRUE(TSessionList::Instance().ValidSessionHdl(handle));
  session.CloseDb();
  EXPECT_FALSE(TSessionList::Instance().ValidSessionHdl(handle));
  // ... and can open it again.
  EXPECT_EQ(session.OpenDb(), 0) << LastError(session);
  // CloseDb leaves the session in the list, so it can be opened again.
  EXPECT_TRUE(session.GetIsOpen());
}

TEST_F(SessionListTest, EverySessionGetsAStationNumberAndItsDecimalName) {
  TVxbLocalSession& first = NewSession();
  TVxbLocalSession& second = NewSession();
  for (TVxbLocalSession* session : {&first, &second}) {
    // Station lies between 1 and 2147483646, and the two sessions get different stations.
    EXPECT_GT(session->Services()->Station(), 0u);
    EXPECT_LE(session->Services()->Station(), 2147483646u);
    // IdName is the station's decimal text, and ConnectionId is the station itself.
    EXPECT_EQ(fs::u8(session->Services()->IdName()), std::to_string(session->Services()->Station()));
    EXPECT_EQ(session->ConnectionId(), session->Services()->Station());
    EXPECT_EQ(session->Services()->LogLevel(), 0);
    // The remaining checks pin the service defaults a new session starts with.
    EXPECT_EQ(session->Services()->LockingTimeout(), 20000);
    EXPECT_EQ(session->Services()->DefBlobBlockSize(), 512);
    EXPECT_TRUE(session->Services()->AutoCreateIndexes());
    EXPECT_FALSE(session->Services()->CaseSensitive());
  }
  EXPECT_NE(first.Services()->Station(), second.Services()->Station());
}

using DatabaseOpenTest = SessionFixture;

// Reads the whole file in binary mode so the comparison sees its exact bytes.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(DatabaseOpenTest, WritesTheControlFileOnceAndOpensTheDirectoryThroughIt) {
  // The control file sits inside the directory and is named after the directory itself plus
  // ".vxbd".
  const std::filesystem::path control = Dir.Path() / (Dir.Path().filename().string() + ".vxbd");
  TVxbLocalSession& session = OpenSession();
  ASSERT_TRUE(std::filesystem::exists(control));
  EXPECT_EQ(ReadFile(control), "VexBase database control file for directory-based database");
  // The 58 bytes are exactly the text's length, so nothing follows it, not even a newline.
  EXPECT_EQ(std::filesystem::file_size(control), 58u);
  session.CloseDb();

  // Opening again leaves the file as it is, whatever it holds.
  { std::ofstream(control, std::ios::binary) << "changed"; }
  // Reopening succeeds and keeps "changed", so the file is written only when it is absent and its
  // content is not checked on open.
  ASSERT_EQ(session.OpenDb(), 0);
  EXPECT_EQ(ReadFile(control), "changed");
  session.CloseDb();

  // A session named by the control file's own path opens the directory that holds it.
  TVxbLocalSession& byFile = NewSession(control.string());
  ASSERT_EQ(byFile.OpenDb(), 0) << LastError(byFile);
  EXPECT_EQ(fs::u8(byFile.Catalog()->Location()), Dir.Path().string());
  EXPECT_EQ(byFile.Services()->DatabaseType(), TVxbDatabaseType::DbDirectory);
}

TEST_F(DatabaseOpenTest, LocationsThatAreNoDirectoryDatabaseAreNumberedErrorsAndLeaveNothingOpen) {
  { std::ofstream(Dir.File("notes.txt")) << "text"; }
  { std::ofstream(Dir.File("Other.vxbd")) << "a compound file"; }
  // Each case gives a location, the positive error code that LastErrorCode reports, and the
  // message, which quotes the location.
  struct Case {
    std::string location;
    int16_t error;
    std::string message;
  };
  const std::string missing = Dir.File("missing");
  const Case cases[] = {
      {Dir.File("missing.db"), errors::vxbErrFileNotFound,
       "File not found or access denied: \"" + Dir.File("missing.db") + "\""},
      {Dir.File("notes.txt") + "/inside", errors::vxbErrFileNotFound,
       "File not found or access denied: \"" + Dir.File("notes.txt") + "/inside\""},
      // Without an extension: the single-file database "missing.vxbd".
      {missing, errors::vxbErrFileNotFound, "File not found or access denied: \"" + missing + "\""},
  };
  // The shared file system count must stay at this value after each failed open, so a failure
  // keeps nothing it acquired.
  const size_t held = TVxbSharedFileSystems::Instance().Count();
  for (const Case& c : cases) {
    TVxbLocalSession& session = NewSession(c.location);
    EXPECT_EQ(session.OpenDb(), -c.error) << c.location;
    EXPECT_EQ(session.Services()->LastErrorCode(), c.error) << c.location;
    EXPECT_EQ(LastError(session), c.message);
    EXPECT_FALSE(session.GetIsOpen());
    EXPECT_FALSE(session.Catalog()->IsOpen());
    EXPECT_EQ(TVxbSharedFileSystems::Instance().Count(), held) << c.location;
  }
  // The failed open of an extensionless name does not create the single-file database it would
  // have used.
  EXPECT_FALSE(std::filesystem::exists(missing + ".vxbd"));
  // A ".vxbd" file that is no compound file opens the directory holding it.
  TVxbLocalSession& other = NewSession(Dir.File("Other.vxbd"));
  ASSERT_EQ(other.OpenDb(), 0) << LastError(other);
  EXPECT_EQ(other.Services()->DatabaseType(), TVxbDatabaseType::DbDirectory);
}

TEST_F(DatabaseOpenTest, SessionsOfOneDirectoryShareItsFileSystemUntilTheLastCloses) {
  // Counted first, because file systems held elsewhere are not this test's.
  const size_t held = TVxbSharedFileSystems::Instance().Count();
  TVxbLocalSession& first = OpenSession();
  TVxbLocalSession& second = OpenSession();
  EXPECT_EQ(first.Services()->DataFileSystem(), second.Services()->DataFileSystem());
  EXPECT_EQ(TVxbSharedFileSystems::Instance().Count(), held + 1);
  first.CloseDb();
  // The file system survives the first close because the second session still shares it, and it is
  // released only with the last close.
  EXPECT_EQ(TVxbSharedFileSystems::Instance().Count(), held + 1);
  second.CloseDb();
  EXPECT_EQ(TVxbSharedFileSystems::Instance().Count(), held);
}

TEST_F(DatabaseOpenTest, ASingleFileDatabaseKeepsItsTablesInsideAndItsLockFilesBeside) {
  const std::string file = Dir.File("dict.vxbd");
  // Creates an empty compound file to serve as the single-file database.
  fs::TvwCompoundFileIntf(fs::u16(file)).NewFile();
  const size_t held = TVxbSharedFileSystems::Instance().Count();
  // Named with or without its extension.
  TVxbLocalSession& first = NewSession(file);
  ASSERT_EQ(first.OpenDb(), 0) << LastError(first);
  // The name without ".vxbd" resolves to the same container, so both sessions share one data file
  // system.
  TVxbLocalSession& second = NewSession(Dir.File("dict"));
  ASSERT_EQ(second.OpenDb(), 0) << LastError(second);
  EXPECT_EQ(first.Services()->DatabaseType(), TVxbDatabaseType::SingleFile);
  EXPECT_TRUE(first.Catalog()->GetIsSingleFile());
  EXPECT_EQ(first.Services()->DataFileSystem(), second.Services()->DataFileSystem());
  // The container, and the directory beside it for the lock files.
  EXPECT_EQ(TVxbSharedFileSystems::Instance().Count(), held + 2);
  // No directory control file is written next to a single-file database.
  EXPECT_FALSE(std::filesystem::exists(Dir.File(Dir.Path().filename().string() + ".vxbd")));

  // A table made in the container opens in both sessions, through a lock
  // file in the real directory.
  {
    // The table's path is inside the container, so no table file appears in the real directory.
    auto table = first.Catalog()->NewTableObject(u"/T.vxbt");
    ASSERT_GT(table->AddColumn(storage::testing::Spec(u"A", 16)), 0);
    ASSERT_EQ(table->NewFile({}, {}, {}), 0) << LastError(first);
    ASSERT_EQ(table->Setup(false), 0);
    ASSERT_EQ(table->Close(), 0);
  }
  const int16_t inFirst = first.Catalog()->OpenTable(u"T", u"", false, false, false, storage::kRightAppend);
  ASSERT_GT(inFirst, 0) << LastError(first);
  const int16_t inSecond = second.Catalog()->OpenTable(u"T", u"", false, false, false, storage::kRightAppend);
  ASSERT_GT(inSecond, 0) << LastError(second);
  // The lock file is named after the container, then "!", then the table's lock file name.
  EXPECT_TRUE(std::filesystem::exists(Dir.File("dict.vxbd!T.vxbl")));
  EXPECT_FALSE(std::filesystem::exists(Dir.File("T.vxbt")));
  EXPECT_FALSE(std::filesystem::exists(Dir.File("T.vxbl")));

  // While it is open, nobody in this process gets it for themselves.
  TVxbLocalSession& exclusive = NewSession(file);
  exclusive.Catalog()->SetExclusive(true);
  // With the sessions of this process holding the container, an exclusive open fails with the
  // negated vxbErrFileInUse.
  EXPECT_EQ(exclusive.OpenDb(), -errors::vxbErrFileInUse);
  first.CloseDb();
  second.CloseDb();
  // Closing the last session removes the lock file and releases both file systems, after which the
  // exclusive open succeeds.
  EXPECT_FALSE(std::filesystem::exists(Dir.File("dict.vxbd!T.vxbl")));
  EXPECT_EQ(TVxbSharedFileSystems::Instance().Count(), held);
  ASSERT_EQ(exclusive.OpenDb(), 0) << LastError(exclusive);
  EXPECT_EQ(exclusive.Services()->DatabaseType(), TVxbDatabaseType::SingleFile);
}

}  // namespace
}  // namespace vexilo::api::testing
