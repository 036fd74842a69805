// The maintenance calls: checking tables into a report table (sound and
// damaged tables, progress and stopping, the handles refused), backing a
// database up into a directory that opens as the same database, creating
// directory databases (plain and managed) and deleting them with their
// files, and what each refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/api/calls/maintenance_calls.h"
#include "engine/api/calls/relation_calls.h"
#include "engine/api/calls/session_calls.h"
#include "engine/api/calls/table_calls.h"
#include "engine/api/local_session.h"
#include "engine/api/session_list.h"
#include "tests/engine/api/calls/call_fixture.h"

namespace vexilo::api::testing {
namespace {

namespace stdfs = std::filesystem;

// One record of a check report.
struct Finding {
  // Fields in the report's column order 1 to 5; ObjectType and Severity are read as integers.
  std::string Table;
  int64_t ObjectType = 0;
  std::string Object;
  int64_t Severity = 0;
  std::string Description;
};

// Builds dictionaries, sessions with a private directory and readers that go straight to the
// catalog tables behind relation handles.
class MaintenanceCallsTest : public CallFixture {
 protected:
  // The dictionary with three entries.
  void MakeDictionary(const std::string& fileName = "Eng_hun.vxbt") {
    // Three records, the second without a description, so LEIR is null there.
    CreateDictionary(fs::u16(fileName));
    auto table = Open(storage::kNewTableRights, fs::u16(fileName));
    ASSERT_GT(Append(*table, u"apple", u"alma", u"a fruit"), 0) << Error();
    ASSERT_GT(Append(*table, u"pear", u"k\u00f6rte"), 0) << Error();
    ASSERT_GT(Append(*table, u"plum", u"szilva", u"blue"), 0) << Error();
    ASSERT_EQ(table->Close(), 0);
  }
  // An open session whose private directory is "private" in the test's
  // directory.
  TVxbSessHdl OpenPrivateSession() {
    // The private directory is copied into the session's network parameters, and check reports are
    // created there.
    const TVxbSessHdl session = OpenSession();
    TVxbNetParams params;
    EXPECT_EQ(VxbSessGetDefaultNetParams(session, params), 0);
    const std::u16string privateDir = fs::u16(PrivateDir().string());
    std::copy(privateDir.begin(), privateDir.end(), params.PrivateDir);
    EXPECT_EQ(VxbSessSetNetParams(session, params), 0);
    return session;
  }
  stdfs::path PrivateDir() const { return Dir.Path() / "private"; }
  // Creates the managed single-file database `file` through `session`.
  static void CreateManagedSingleFile(TVxbSessHdl session, const stdfs::path& file) {
    ASSERT_EQ(
        VxbSessCreateDatabase(session, kVxbSingleFileDatabase, fs::u16(file.string()).c_str(), u"", temNone, true), 0)
        << LastError(session);
  }

  // The low byte of a relation handle is the catalog table number; the higher bits name the
  // session, which this helper ignores in favour of `session`.
  static TVxbCatalogTable& Table(TVxbSessHdl session, TVxbRltnHdl rltnHdl) {
    return *TSessionList::Instance().GetLocalSession(session)->Catalog()->GetTable(
        static_cast<int16_t>(rltnHdl & 0xFF));
  }
  // Reads the report's records directly, by record numbers 1 to the count, taking fields 1 to 5 in
  // Finding's order.
  static std::vector<Finding> Findings(TVxbSessHdl session, TVxbRltnHdl report) {
    TVxbCatalogTable& table = Table(session, report);
    std::vector<Finding> findings;
    std::vector<uint8_t> rec(static_cast<size_t>(table.GetRecordSize()));
    for (int32_t recNo = 1; recNo <= table.GetRecordCount(); ++recNo) {
      EXPECT_EQ(table.ReadRecord(recNo, rec.data()), 0);
      Finding finding;
      std::u16string text;
      table.GetWideString(rec.data(), 1, text);
      finding.Table = fs::u8(text);
      table.GetInteger(rec.data(), 2, finding.ObjectType);
      table.GetWideString(rec.data(), 3, text);
      finding.Object = fs::u8(text);
      table.GetInteger(rec.data(), 4, finding.Severity);
      table.GetWideString(rec.data(), 5, text);
      finding.Description = fs::u8(text);
      findings.push_back(finding);
    }
    return findings;
  }
  // The (ENG, HUN, LEIR) rows of the dictionary table open under `rltnHdl`,
  // in the order of index `indexName`, read through the table calls.
  std::vector<std::vector<std::u16string>> Rows(TVxbRltnHdl rltnHdl, const char16_t* indexName) {
    // A temporary cursor in the requested index order, deleted before returning.
    const TVxbTableHdl handle = VxbTableCreate(rltnHdl, u"rows");
    EXPECT_GT(handle, 0);
    EXPECT_EQ(VxbTableSetIndex(handle, indexName, false), 0);
    std::vector<std::vector<std::u16string>> rows;
    TVxbCatalogTable* table = nullptr;
    // The owning session is found from the handle: (rltnHdl >> 8) + 1 is its number. For example,
    // handle 263 is session 2 (263 >> 8 = 1, plus 1), table 7 (263 & 0xFF).
    for (const TVxbSessHdl session : FHandles) {
      TVxbLocalSession* local = TSessionList::Instance().GetLocalSession(session);
      if (local != nullptr && local->Handle() == ((rltnHdl >> 8) + 1)) table = &Table(session, rltnHdl);
    }
    EXPECT_NE(table, nullptr);
    std::vector<uint8_t> rec(static_cast<size_t>(VxbTableGetRecordSize(handle)));
    // The loop continues while a move returns a non-negative result; the catalog table is used
    // only to pick fields out of each fetched record.
    for (int32_t moved = VxbTableFirst(handle); moved >= 0 && table != nullptr; moved = VxbTableMoveBy(handle, 1)) {
      EXPECT_EQ(VxbTableGetRecord(handle, rec.data(), static_cast<int32_t>(rec.size())), 0);
      std::u16string eng, hun, leir;
      table->GetWideString(rec.data(), storage::testing::kEng, eng);
      table->GetWideString(rec.data(), storage::testing::kHun, hun);
      table->ReadBlobDataWide(storage::testing::kLeir, table->GetBlockIdx(rec.data(), storage::testing::kLeir), leir);
      rows.push_back({eng, hun, leir});
    }
    VxbTableDelete(handle);
    return rows;
  }
  // Sorted so that listings compare equal regardless of directory order.
  static std::vector<std::string> FileNames(const stdfs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : stdfs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// --- checking tables ---

TEST_F(MaintenanceCallsTest, CheckOfASoundTableOpensAnEmptyReportInThePrivateDirectory) {
  // A sound table gives an empty report named VxbCheck_1 in the session's private directory, open
  // in the session and findable by that name.
  MakeDictionary();
  const TVxbSessHdl session = OpenPrivateSession();
  const TVxbRltnHdl dictionary = OpenDictionary(session);
  std::vector<std::pair<int32_t, int32_t>> heard;
  const TVxbRltnHdl report = VxbSessCheckTable(session, dictionary, [&](int32_t done, int32_t total) {
    heard.emplace_back(done, total);
    return 0;
  });
  ASSERT_GT(report, 0) << LastError(session);

  TVxbTableInfo info;
  ASSERT_EQ(VxbRltnGetTableInfo(report, info), 0);
  EXPECT_EQ(stdfs::path(fs::u8(info.FileName)), PrivateDir() / "VxbCheck_1.vxbt");
  EXPECT_EQ(VxbSessFindRltnHdl(session, u"VxbCheck_1"), report);
  EXPECT_TRUE(Findings(session, report).empty());

  // The columns a reader of the report finds by name.
  const TVxbTableHdl cursor = VxbTableCreate(report, u"report");
  ASSERT_GT(cursor, 0);
  int16_t fieldNo = 1;
  for (const char16_t* column : {u"TableName", u"ObjectType", u"ObjectName", u"Severity", u"Description"}) {
    EXPECT_EQ(VxbTableGetFieldNo(cursor, column), fieldNo++) << fs::u8(column);
  }
  EXPECT_EQ(VxbTableGetNumFields(cursor), 5);
  EXPECT_EQ(VxbTableGetDataType(cursor, 4), 2);
  EXPECT_EQ(VxbTableDelete(cursor), 0);

  // One step per index place and the blob file of the description, the
  // last step done being all of them.
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back().first, heard.back().second);
  EXPECT_GE(heard.back().second, 3);

  // A second check makes a report of its own.
  const TVxbRltnHdl second = VxbSessCheckTable(session, dictionary, nullptr);
  ASSERT_GT(second, 0) << LastError(session);
  EXPECT_NE(second, report);
  EXPECT_EQ(VxbSessFindRltnHdl(session, u"VxbCheck_2"), second);
}

TEST_F(MaintenanceCallsTest, CheckReportsAnIndexThatLacksRecords) {
  // (Severity 1 or 2, as the table check rates what it meets.)
  CreateDictionary();
  {
    auto table = Open();
    ASSERT_GT(Append(*table, u"apple", u"alma"), 0) << Error();
    ASSERT_EQ(table->Close(), 0);
  }
  // An index file as it was before two more records came.
  const stdfs::path index = Dir.Path() / "Eng_hun!ENG.vxbi";
  ASSERT_TRUE(stdfs::exists(index)) << "index file name";
  // The copy is taken while the table is closed, so it is the index file as written for one
  // record.
  stdfs::copy_file(index, Dir.Path() / "old.index");
  {
    auto table = Open();
    ASSERT_GT(Append(*table, u"pear", u"korte"), 0) << Error();
    ASSERT_GT(Append(*table, u"plum", u"szilva"), 0) << Error();
    ASSERT_EQ(table->Close(), 0);
  }
  // Every finding is about the ENG index (object type 3) of Eng_hun.
  stdfs::copy_file(Dir.Path() / "old.index", index, stdfs::copy_options::overwrite_existing);

  const TVxbSessHdl session = OpenPrivateSession();
  const TVxbRltnHdl dictionary = OpenDictionary(session);
  const TVxbRltnHdl report = VxbSessCheckTable(session, dictionary, nullptr);
  ASSERT_GT(report, 0) << LastError(session);
  const std::vector<Finding> findings = Findings(session, report);
  ASSERT_FALSE(findings.empty());
  for (const Finding& finding : findings) {
    EXPECT_EQ(finding.Table, "Eng_hun");
    EXPECT_EQ(finding.ObjectType, 3);
    EXPECT_EQ(finding.Object, "ENG");
    EXPECT_GE(finding.Severity, 1) << finding.Description;
  }
}

// Table handle 0 checks every open table, with the steps of both tables counted in one sequence.
// `done` rises by one per call, and the number of calls equals the last total.
TEST_F(MaintenanceCallsTest, CheckOfEveryTableStopsWhereTheProgressSaysSo) {
  MakeDictionary();
  MakeDictionary("Second.vxbt");
  const TVxbSessHdl session = OpenPrivateSession();
  const TVxbRltnHdl first = OpenDictionary(session);
  ASSERT_GT(VxbSessOpenTable(session, u"Second", nullptr, 15, true, false), 0) << LastError(session);

  // Every table: the steps of both are counted together.
  int32_t lastTotal = 0;
  int32_t calls = 0;
  const TVxbRltnHdl all = VxbSessCheckTable(session, 0, [&](int32_t done, int32_t total) {
    ++calls;
    EXPECT_EQ(done, calls);
    lastTotal = total;
    return 0;
  });
  ASSERT_GT(all, 0) << LastError(session);
  EXPECT_EQ(calls, lastTotal);
  EXPECT_TRUE(Findings(session, all).empty());

  // Stopped at the first step: one record saying so, nothing of the second
  // table.
  const TVxbRltnHdl stopped = VxbSessCheckTable(session, 0, [](int32_t, int32_t) { return 1; });
  ASSERT_GT(stopped, 0) << LastError(session);
  const std::vector<Finding> findings = Findings(session, stopped);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].Severity, 0);
  TextBuffer name;
  // The name is read from the engine, so the comparison does not depend on how the relation names
  // itself.
  ASSERT_EQ(VxbRltnGetName(first, name.data(), 255, false), 0);
  EXPECT_EQ(findings[0].Table, name.Text());
}

// The check is refused for a missing or unopened session (-105) and for any relation handle that
// is not one of this session's open tables (-17).
TEST_F(MaintenanceCallsTest, CheckRefusesHandlesThatAreNotTheSessionsOpenTables) {
  MakeDictionary();
  const TVxbSessHdl session = OpenPrivateSession();
  const TVxbSessHdl other = OpenPrivateSession();
  const TVxbRltnHdl othersTable = OpenDictionary(other);
  const TVxbSessHdl closed = NewSession();

  EXPECT_EQ(VxbSessCheckTable(0, 0, nullptr), -105);
  EXPECT_EQ(VxbSessCheckTable(closed, 0, nullptr), -105);
  EXPECT_EQ(VxbSessCheckTable(session, othersTable, nullptr), -17);
  // A handle with this session's prefix but table slot 7, where nothing is open; for session 3
  // that is 2 * 256 + 7 = 519.
  EXPECT_EQ(VxbSessCheckTable(session, static_cast<TVxbRltnHdl>((session - 1) * 256 + 7), nullptr), -17);
  EXPECT_EQ(VxbSessCheckTable(session, -3, nullptr), -17);
  // Nothing was made for them.
  EXPECT_FALSE(stdfs::exists(PrivateDir() / "VxbCheck_1.vxbt"));
}

// --- compressing ---

TEST_F(MaintenanceCallsTest, CompressingADirectoryDatabaseDoesNothing) {
  // Compressing a directory database succeeds and leaves its files as they were, while an unopened
  // session is refused.
  MakeDictionary();
  const TVxbSessHdl session = OpenSession();
  const std::vector<std::string> before = FileNames(Dir.Path());
  EXPECT_EQ(VxbSessCompressDatabase(session), 0);
  EXPECT_EQ(FileNames(Dir.Path()), before);
  EXPECT_EQ(VxbSessCompressDatabase(NewSession()), -105);
}

// --- backing up ---

TEST_F(MaintenanceCallsTest, BackupCopiesEveryTableSoThatTheCopyOpensWithTheSameRecords) {
  // The backup must carry an unsaved change: the first ENG record is deleted through a cursor just
  // before. Second is not open, so the backup must open and close it itself.
  MakeDictionary();
  MakeDictionary("Second.vxbt");
  const TVxbSessHdl session = OpenSession();
  // One table open (and changed) in the session, one not open at all.
  const TVxbRltnHdl dictionary = OpenDictionary(session);
  {
    const TVxbTableHdl cursor = VxbTableCreate(dictionary, u"edit");
    ASSERT_GT(cursor, 0);
    ASSERT_EQ(VxbTableSetIndex(cursor, u"ENG", false), 0);
    ASSERT_EQ(VxbTableFirst(cursor), 1);
    // Two of the three records remain, as the later row count confirms.
    ASSERT_EQ(VxbTableDeleteRecord(cursor), 0) << LastError(session);
    VxbTableDelete(cursor);
  }
  const stdfs::path target = Dir.Path() / "backups" / "monday";
  std::vector<int32_t> done;
  // The target's parents "backups" and "monday" do not exist yet; the callback is called once per
  // table, with a total of 2.
  ASSERT_EQ(VxbSessBackupDatabase(session, fs::u16(target.string()).c_str(), kVxbDirectoryDatabase,
                                  [&](int32_t tablesDone, int32_t total) {
                                    EXPECT_EQ(total, 2);
                                    done.push_back(tablesDone);
                                    return 0;
                                  }),
            0)
      << LastError(session);
  EXPECT_EQ(done, (std::vector<int32_t>{1, 2}));

  // Table, index, blob files; no lock, move or redo file, no control file.
  for (const std::string& name : FileNames(target)) {
    const std::string extension = stdfs::path(name).extension().string();
    EXPECT_TRUE(extension == ".vxbt" || extension == ".vxbi" || extension == ".vxbb") << name;
  }
  // The session's table stays open, and the table it opened is closed.
  EXPECT_GT(VxbSessFindRltnHdl(session, u"Eng_hun"), 0);
  EXPECT_EQ(VxbSessFindRltnHdl(session, u"Second"), 0);

  // The copy must match the original both in HUN order and in record order.
  const std::vector<std::vector<std::u16string>> original = Rows(dictionary, u"HUN");
  ASSERT_EQ(original.size(), 2u);
  const TVxbSessHdl copy = NewSession();
  ASSERT_EQ(VxbSessOpenDb(copy, fs::u16(target.string()).c_str(), u"", u"", 0, 0), 0) << LastError(copy);
  const TVxbRltnHdl copied = VxbSessOpenTable(copy, u"Eng_hun", nullptr, 15, true, false);
  ASSERT_GT(copied, 0) << LastError(copy);
  EXPECT_EQ(Rows(copied, u"HUN"), original);
  EXPECT_EQ(Rows(copied, u""), Rows(dictionary, u""));
  EXPECT_EQ(VxbSessOpenTable(copy, u"Second", nullptr, 15, true, false) > 0, true) << LastError(copy);
}

// Each refused target returns -100, with the specific reason in the session's last error code.
TEST_F(MaintenanceCallsTest, BackupRefusesWhatItCannotMake) {
  MakeDictionary();
  const TVxbSessHdl session = OpenSession();
  // A plain file, so that a target path passing through it cannot be made.
  std::ofstream(Dir.Path() / "a-file") << "x";
  const std::u16string own = Location();
  const std::u16string elsewhere = fs::u16((Dir.Path() / "copy").string());
  const std::u16string throughFile = fs::u16((Dir.Path() / "a-file" / "copy").string());
  struct Case {
    const char* Name;
    std::u16string Target;
    int16_t Type;
    int16_t Reason;
  } cases[] = {
      {"the database's own directory", own, kVxbDirectoryDatabase, -135},
      {"the same through a longer path", own + u"/./", kVxbDirectoryDatabase, -135},
      {"an empty target", u"", kVxbDirectoryDatabase, -49},
      {"a target that cannot be made", throughFile, kVxbDirectoryDatabase, -141},
      {"a single-file database", elsewhere, kVxbSingleFileDatabase, -187},
      {"an unknown type", elsewhere, 7, -49},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VxbSessBackupDatabase(session, c.Target.c_str(), c.Type, nullptr), -100) << c.Name;
    EXPECT_EQ(LastErrorCode(session), c.Reason) << c.Name << ": " << LastError(session);
  }
  // None of the refused cases created the target directory.
  EXPECT_FALSE(stdfs::exists(Dir.Path() / "copy"));
  EXPECT_EQ(VxbSessBackupDatabase(NewSession(), elsewhere.c_str(), kVxbDirectoryDatabase, nullptr), -105);

  // Stopped after the first table.
  EXPECT_EQ(VxbSessBackupDatabase(session, elsewhere.c_str(), kVxbDirectoryDatabase,
                                  [](int32_t, int32_t) { return 1; }),
            -100);
  EXPECT_EQ(LastErrorCode(session), -114) << LastError(session);
}

// --- creating and deleting databases ---

TEST_F(MaintenanceCallsTest, CreatesADirectoryDatabaseWithItsMissingParents) {
  // Creating a directory database makes its missing parent "data" and a control file named after
  // the last path component, Dict.vxbd. The session stays closed afterwards.
  const TVxbSessHdl session = NewSession();
  const stdfs::path plain = Dir.Path() / "data" / "Dict";
  ASSERT_EQ(VxbSessCreateDatabase(session, kVxbDirectoryDatabase, fs::u16(plain.string()).c_str(), u"", temNone,
                                  false),
            0)
      << LastError(session);
  EXPECT_TRUE(stdfs::is_regular_file(plain / "Dict.vxbd"));
  EXPECT_EQ(VxbSessIsSingleFile(session), -105) << "the session stays closed";

  // The same call with true makes a managed database.
  const stdfs::path managed = Dir.Path() / "data" / "Managed";
  ASSERT_EQ(VxbSessCreateDatabase(session, kVxbDirectoryDatabase, fs::u16(managed.string()).c_str(), u"", temNone,
                                  true),
            0)
      << LastError(session);

  struct Case {
    stdfs::path Location;
    int16_t ManagementLevel;
  } cases[] = {{plain, 0}, {managed, 1}};
  // Opened again, the plain database reports management level 0 and the managed one level 1.
  for (const Case& c : cases) {
    const TVxbSessHdl opened = NewSession();
    ASSERT_EQ(VxbSessOpenDb(opened, fs::u16(c.Location.string()).c_str(), u"", u"", 0, 0), 0) << LastError(opened);
    TVxbDatabaseInfo info;
    ASSERT_EQ(VxbSessGetDbInfo(opened, info), 0);
    EXPECT_EQ(info.ManagementLevel, c.ManagementLevel) << c.Location;
  }
  // The system tables with their columns.
  const TVxbSessHdl opened = NewSession();
  ASSERT_EQ(VxbSessOpenDb(opened, fs::u16(managed.string()).c_str(), u"", u"", 0, 0), 0);
  const TVxbRltnHdl columns = VxbSessFindRltnHdl(opened, u"sys_UserColumns");
  ASSERT_GT(columns, 0);
  const TVxbTableHdl cursor = VxbTableCreate(columns, u"columns");
  ASSERT_GT(cursor, 0);
  EXPECT_EQ(VxbTableGetNumFields(cursor), 7);
  EXPECT_EQ(VxbTableGetFieldNo(cursor, u"DataType"), 3);
  EXPECT_EQ(VxbTableGetDataType(cursor, 4), 16);
  VxbTableDelete(cursor);
}

// A single-file name without an extension gets ".vxbd" appended ("plain" becomes "plain.vxbd"),
// and a name with it is kept. The missing parent "sub" is made too.
TEST_F(MaintenanceCallsTest, CreatesSingleFileDatabasesThatOpenAsSuch) {
  const TVxbSessHdl session = NewSession();
  const stdfs::path plain = Dir.Path() / "sub" / "plain";
  const stdfs::path managed = Dir.Path() / "managed.vxbd";
  ASSERT_EQ(
      VxbSessCreateDatabase(session, kVxbSingleFileDatabase, fs::u16(plain.string()).c_str(), u"", temNone, false), 0)
      << LastError(session);
  ASSERT_EQ(
      VxbSessCreateDatabase(session, kVxbSingleFileDatabase, fs::u16(managed.string()).c_str(), u"", temNone, true), 0)
      << LastError(session);
  EXPECT_TRUE(stdfs::is_regular_file(plain.string() + ".vxbd"));
  struct Case {
    stdfs::path Location;
    int16_t ManagementLevel;
  } cases[] = {{plain, 0}, {managed, 1}};
  for (const Case& c : cases) {
    const TVxbSessHdl opened = NewSession();
    ASSERT_EQ(VxbSessOpenDb(opened, fs::u16(c.Location.string()).c_str(), u"", u"", 0, 0), 0) << LastError(opened);
    EXPECT_EQ(VxbSessIsSingleFile(opened), 1) << c.Location;
    TVxbDatabaseInfo info;
    ASSERT_EQ(VxbSessGetDbInfo(opened, info), 0);
    EXPECT_EQ(info.ManagementLevel, c.ManagementLevel) << c.Location;
  }
  // The system tables live inside; their lock files beside the file.
  EXPECT_FALSE(stdfs::exists(Dir.Path() / "sys_UserTables.vxbt"));
  EXPECT_TRUE(stdfs::exists(Dir.Path() / "managed.vxbd!sys_UserTables.vxbl"));
  // Nothing is made over what exists.
  EXPECT_EQ(
      VxbSessCreateDatabase(session, kVxbSingleFileDatabase, fs::u16(managed.string()).c_str(), u"", temNone, false),
      -54);
  EXPECT_EQ(LastErrorCode(session), -141);
}

// Compressing a single-file database is refused with -175 while any cursor holds one of its
// tables, and leaves no backup. Once the cursor is gone, the compress succeeds and the database is
// still open as before.
TEST_F(MaintenanceCallsTest, CompressingASingleFileDatabaseWaitsForItsTablesToBeFree) {
  const TVxbSessHdl session = NewSession();
  const stdfs::path file = Dir.Path() / "packed.vxbd";
  ASSERT_NO_FATAL_FAILURE(CreateManagedSingleFile(session, file));
  const TVxbSessHdl opened = NewSession();
  ASSERT_EQ(VxbSessOpenDb(opened, fs::u16(file.string()).c_str(), u"", u"", 0, 0), 0) << LastError(opened);
  // A cursor on a system table keeps it in use.
  const TVxbTableHdl cursor = VxbTableCreate(VxbSessFindRltnHdl(opened, u"sys_UserTables"), u"in use");
  ASSERT_GT(cursor, 0);
  EXPECT_EQ(VxbSessCompressDatabase(opened), -100);
  EXPECT_EQ(LastErrorCode(opened), -175) << LastError(opened);
  EXPECT_FALSE(stdfs::exists(Dir.Path() / "packed.bak.vxbd"));
  VxbTableDelete(cursor);
  // The old file is kept as packed.bak.vxbd: ".bak" goes between the stem and the extension.
  EXPECT_EQ(VxbSessCompressDatabase(opened), 0) << LastError(opened);
  EXPECT_TRUE(stdfs::exists(Dir.Path() / "packed.bak.vxbd"));
  // Still the managed single-file database, its system tables open again.
  EXPECT_EQ(VxbSessIsSingleFile(opened), 1);
  TVxbDatabaseInfo info;
  ASSERT_EQ(VxbSessGetDbInfo(opened, info), 0);
  EXPECT_EQ(info.ManagementLevel, 1);
  EXPECT_GT(VxbSessFindRltnHdl(opened, u"sys_UserColumns"), 0);
}

// Each case is refused without creating "fresh". A session with its database open, an unknown
// type, an enciphered database and an empty name return -100; a file in the way returns -54.
TEST_F(MaintenanceCallsTest, CreateRefusesOpenSessionsCiphersAndPathsThroughFiles) {
  std::ofstream(Dir.Path() / "a-file") << "x";
  const std::u16string fresh = fs::u16((Dir.Path() / "fresh").string());
  const std::u16string onFile = fs::u16((Dir.Path() / "a-file").string());
  const TVxbSessHdl open = OpenSession();
  const TVxbSessHdl closed = NewSession();
  struct Case {
    const char* Name;
    TVxbSessHdl Session;
    int16_t Type;
    std::u16string Name16;
    int16_t Method;
    int16_t Result;
    int16_t Reason;
  } cases[] = {
      {"a session with its database open", open, kVxbDirectoryDatabase, fresh, temNone, -100, -135},
      {"an unknown kind of database", closed, 7, fresh, temNone, -100, -49},
      {"an enciphered database", closed, kVxbDirectoryDatabase, fresh, temBlowfish, -100, -187},
      {"an empty name", closed, kVxbDirectoryDatabase, u"", temNone, -100, -49},
      {"a file in the way", closed, kVxbDirectoryDatabase, onFile, temNone, -54, -141},
  };
  for (const Case& c : cases) {
    // Every case asks for an unmanaged database.
    EXPECT_EQ(VxbSessCreateDatabase(c.Session, c.Type, c.Name16.c_str(), u"", c.Method, false), c.Result) << c.Name;
    EXPECT_EQ(LastErrorCode(c.Session), c.Reason) << c.Name << ": " << LastError(c.Session);
  }
  EXPECT_FALSE(stdfs::exists(Dir.Path() / "fresh"));
  TextBuffer message;
  int16_t code = 0;
  // Only the first case used `open`, so its last error is still that case's message.
  VxbSessGetLastError(open, code, message.data(), 255);
  EXPECT_EQ(message.Text(), "Session must not be open to create a new database.");
  // Session handle 0 is refused with -105.
  EXPECT_EQ(VxbSessCreateDatabase(0, kVxbDirectoryDatabase, fresh.c_str(), u"", temNone, false), -105);
}

// Deleting a directory database removes every table, its files and the directory itself. The
// session that had a table open is deleted first, so nothing is in use.
TEST_F(MaintenanceCallsTest, DeletesADatabaseWithEveryTableAndItsFiles) {
  MakeDictionary();
  MakeDictionary("Second.vxbt");
  {
    const TVxbSessHdl user = OpenSession();
    OpenDictionary(user);
    VxbSessDelete(user);
  }
  const TVxbSessHdl session = NewSession();
  ASSERT_EQ(VxbSessDeleteDatabase(session, Location().c_str(), u""), 0) << LastError(session);
  EXPECT_FALSE(stdfs::exists(Dir.Path()));
  // The directory is made again for the fixture's own clean-up.
  stdfs::create_directories(Dir.Path());  // for the fixture's own clean-up

  // A managed database goes with its system tables, named by its control
  // file.
  const stdfs::path managed = Dir.Path() / "Managed";
  ASSERT_EQ(VxbSessCreateDatabase(session, kVxbDirectoryDatabase, fs::u16(managed.string()).c_str(), u"", temNone,
                                  true),
            0);
  // The managed database is deleted by naming its control file rather than its directory.
  ASSERT_EQ(VxbSessDeleteDatabase(session, fs::u16((managed / "Managed.vxbd").string()).c_str(), u""), 0)
      << LastError(session);
  EXPECT_FALSE(stdfs::exists(managed));
}

// While another session has the single-file database open, deleting it fails and keeps the file.
// Afterwards it goes along with the lock files beside it, leaving the directory empty.
TEST_F(MaintenanceCallsTest, DeletesASingleFileDatabaseOnlyWhenItIsItsAlone) {
  const TVxbSessHdl session = NewSession();
  const stdfs::path file = Dir.Path() / "gone.vxbd";
  ASSERT_NO_FATAL_FAILURE(CreateManagedSingleFile(session, file));
  const TVxbSessHdl user = NewSession();
  ASSERT_EQ(VxbSessOpenDb(user, fs::u16(file.string()).c_str(), u"", u"", 0, 0), 0) << LastError(user);
  EXPECT_EQ(VxbSessDeleteDatabase(session, fs::u16(file.string()).c_str(), u""), -100);
  EXPECT_TRUE(stdfs::exists(file));
  VxbSessDelete(user);
  ASSERT_EQ(VxbSessDeleteDatabase(session, fs::u16(file.string()).c_str(), u""), 0) << LastError(session);
  EXPECT_EQ(FileNames(Dir.Path()), std::vector<std::string>{});
}

// Deletion is refused for an open session, a directory without a control file, a path that names
// nothing and a database whose table another session holds. The refusals keep all files.
TEST_F(MaintenanceCallsTest, DeleteRefusesWhatIsNoDatabaseOrNotItsAlone) {
  MakeDictionary();
  const TVxbSessHdl user = OpenSession();
  OpenDictionary(user);
  const TVxbSessHdl session = NewSession();
  const stdfs::path plainDir = Dir.Path() / "plain";
  stdfs::create_directories(plainDir);
  std::ofstream(plainDir / "notes.txt") << "keep";
  struct Case {
    const char* Name;
    TVxbSessHdl Session;
    std::u16string Path;
    int16_t Reason;
  } cases[] = {
      {"a session with its database open", user, Location(), -135},
      {"a directory without control file", session, fs::u16(plainDir.string()), -135},
      {"a path that names nothing", session, fs::u16((Dir.Path() / "none").string()), -37},
      {"a table another session has open", session, Location(), 0},
  };
  // A Reason of 0 means only the -100 result is checked, not the last error code.
  for (const Case& c : cases) {
    EXPECT_EQ(VxbSessDeleteDatabase(c.Session, c.Path.c_str(), u""), -100) << c.Name;
    if (c.Reason != 0) {
      EXPECT_EQ(LastErrorCode(c.Session), c.Reason) << c.Name << ": " << LastError(c.Session);
    }
  }
  EXPECT_TRUE(stdfs::exists(plainDir / "notes.txt"));
  EXPECT_TRUE(stdfs::exists(Dir.Path() / "Eng_hun.vxbt"));
  EXPECT_TRUE(stdfs::exists(Dir.Path() / "Eng_hun!ENG.vxbi"));
  EXPECT_EQ(VxbSessDeleteDatabase(0, Location().c_str(), u""), -105);

  // Once nobody uses it, the database goes, but a foreign file keeps its
  // directory.
  VxbSessDelete(user);
  std::ofstream(Dir.Path() / "notes.txt") << "keep";
  EXPECT_EQ(VxbSessDeleteDatabase(session, Location().c_str(), u""), -100);
  EXPECT_EQ(LastErrorCode(session), -155) << LastError(session);
  EXPECT_FALSE(stdfs::exists(Dir.Path() / "Eng_hun.vxbt"));
  EXPECT_FALSE(stdfs::exists(Dir.Path() / "Eng_hun!ENG.vxbi"));
  EXPECT_TRUE(stdfs::exists(Dir.Path() / "notes.txt"));
}

}  // namespace
}  // namespace vexilo::api::testing
