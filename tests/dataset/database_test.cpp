// The database component on real database directories: connecting and its
// name rules, automatic components, settings while connected, the table
// list, transactions, keys, the tables opened with the connection and the
// maintenance operations.
#include <gtest/gtest.h>

#include <filesystem>

#include "dataset/database_list.h"
#include "dataset/vexbase_error.h"
#include "engine/api/calls/session_calls.h"
#include "engine/api/calls/table_calls.h"
#include "tests/dataset/dataset_fixture.h"

namespace vexilo::dataset::testing {
namespace {

// Adds two helpers to the dataset fixture: one makes further database components that point at the
// fixture's directory, and one captures the text of a database error so a test can compare it with
// an exact message.
class DatabaseTest : public DatasetFixture {
 protected:
  // The fixture directory as UTF-16, the form the components take as location and under which the
  // database list finds an automatic component.
  std::u16string Location() const { return U16(FDir.Path().string()); }

  // The component comes back named and located but not connected. A non-null owner groups
  // components with datasets of the same owner, which the automatic-name test relies on.
  std::unique_ptr<TVxbDatabase> NewDatabase(const std::u16string& name, const void* owner = nullptr) {
    auto database = std::make_unique<TVxbDatabase>(owner);
    database->SetName(name);
    database->SetLocation(Location());
    return database;
  }

  // The message of the database error `action` raises; empty when none.
  template <class TAction>
  static std::string ErrorOf(TAction&& action) {
    // Only EDatabaseError is caught, so any other exception still fails the test. When the action
    // succeeds the result is empty, so comparing it with a message fails both when nothing is
    // raised and when a different error is raised.
    try {
      action();
    } catch (const framework::EDatabaseError& error) {
      return U8(error.Message());
    }
    return {};
  }
};

// Opening the table connects the database implicitly and registers the table as its one dataset.
// Disconnecting closes the table, resets the session handle to 0 and empties the dataset list.
TEST_F(DatabaseTest, ConnectingOpensASessionAndDisconnectingClosesItsDatasets) {
  CreateDictionary(HungarianEntries());
  MakeComponents();
  EXPECT_FALSE(FDatabase->Connected());
  FTable->Open();  // connects the database first
  ASSERT_TRUE(FDatabase->Connected());
  EXPECT_GT(FDatabase->SessionHdl(), 0);
  EXPECT_EQ(FDatabase->DataSetCount(), 1);
  FDatabase->SetConnected(false);
  EXPECT_FALSE(FTable->Active());
  EXPECT_EQ(FDatabase->SessionHdl(), 0);
  EXPECT_EQ(FDatabase->DataSetCount(), 0);
}

// A dataset finds its database by name without regard to case, so "dict" matches both "Dict" and
// "DICT". Connecting compares names with case, so those two may be connected side by side.
TEST_F(DatabaseTest, NamesMustBeUniqueWhereADatasetLooksThemUpAndWhileConnected) {
  CreateDictionary(HungarianEntries());
  auto first = NewDatabase(u"First");
  auto second = NewDatabase(u"Second");
  first->SetDatabaseName(u"Dict");
  second->SetDatabaseName(u"DICT");
  TVxbTable table;
  table.SetDatabaseName(u"dict");
  table.SetTableName(u"Eng_hun");
  // The table has no component assigned, so Open must resolve "dict" by name and finds two
  // candidates.
  EXPECT_EQ(ErrorOf([&] { table.Open(); }), "Database name \"dict\" is not unique");

  // Case-sensitive on connect: "Dict" and "DICT" may both be connected.
  first->SetConnected(true);
  // Connected and then disconnected again, because a database name cannot change while connected
  // (see the settings test).
  second->SetConnected(true);
  second->SetConnected(false);
  second->SetDatabaseName(u"Dict");
  // The duplicate error names the component ("Second"), not the clashing database name, and the
  // attempt leaves the component disconnected.
  EXPECT_EQ(ErrorOf([&] { second->SetConnected(true); }), "Duplicate database name: \"Second\"");
  EXPECT_FALSE(second->Connected());
  // Once the first component disconnects, "Dict" is free and the second connects under it.
  first->SetConnected(false);
  second->SetConnected(true);
  EXPECT_TRUE(second->Connected());
}

// A database name that ends in a path separator is taken as a directory. An automatic component is
// registered for it and lives only as long as its datasets.
TEST_F(DatabaseTest, ADatasetNamingADirectoryGetsAnAutomaticComponentThatGoesWithIt) {
  CreateDictionary(HungarianEntries());
  TVxbTable table;
  table.SetDatabaseName(Location() + u"/");
  table.SetTableName(u"Eng_hun");
  table.Open();
  // Found under the location without the trailing "/", so the separator is dropped from the
  // automatic component's name.
  TVxbDatabase* automatic = TVxbDatabaseList::Instance().FindByName(Location());
  ASSERT_NE(automatic, nullptr);
  EXPECT_TRUE(automatic->Automatic());
  EXPECT_TRUE(automatic->Connected());
  EXPECT_EQ(table.Database(), automatic);
  table.Close();
  // Closing the only dataset removed the automatic component from the list.
  EXPECT_EQ(TVxbDatabaseList::Instance().FindByName(Location()), nullptr);
}

// What is set before connecting is replaced by what the engine actually opened: the single-file
// type becomes directory. The 60-character connection name is cut to 40 in the table's user slots.
TEST_F(DatabaseTest, ConnectingTellsWhatWasOpenedAndKeepsTheStationNameShort) {
  CreateDictionary(HungarianEntries());
  MakeComponents();
  FDatabase->SetDatabaseType(TVxbDatabaseType::dbtSingleFile);
  FDatabase->SetConnectionName(std::u16string(60, u'x'));
  FTable->Open();
  EXPECT_EQ(FDatabase->DatabaseType(), TVxbDatabaseType::dbtDirectory);
  EXPECT_EQ(FDatabase->ManagementLevel(), TVxbManagementLevel::tmlUnmanaged);
  EXPECT_EQ(FDatabase->ServerTimeout(), 20000);
  api::TVxbTableUsage usage;
  // The usage is read through the engine calls, so it shows what the engine stored rather than
  // what the component holds.
  ASSERT_EQ(api::VxbTableGetUsage(FTable->TableHdl(), &usage), 0);
  ASSERT_GE(usage.UserCount, 1);
  bool found = false;
  // Other slots may be unused or belong to other stations; only an in-use slot with this
  // connection's id counts.
  for (const api::TVxbTableUserInfo& user : usage.UserInfo) {
    if (user.InUse != 0 && user.StationNo == FDatabase->ConnectionId()) {
      // 60 'x' characters go in and 40 come back.
      EXPECT_EQ(std::u16string(user.StationName), std::u16string(40, u'x'));
      found = true;
    }
  }
  EXPECT_TRUE(found);
}

// The tool packs the whole directory into one file. With the location pointing at that file the
// same table reads as before, and the type follows what was opened.
TEST_F(DatabaseTest, ASingleFileDatabaseConnectsAsOneAndItsTableReadsAsInADirectory) {
  CreateDictionary(HungarianEntries());
  Tool({"pack", FDir.Path().string(), FDir.File("packed/dict.vxbd")});
  MakeComponents();
  FDatabase->SetLocation(U16(FDir.File("packed/dict.vxbd")));
  FTable->Open();
  EXPECT_EQ(FDatabase->DatabaseType(), TVxbDatabaseType::dbtSingleFile);
  EXPECT_EQ(FTable->RecordCount(), static_cast<int32_t>(HungarianEntries().size()));
  FTable->First();
  EXPECT_FALSE(FTable->FieldByName(u"HUN").AsString().empty());
  // The table's lock file sits beside the packed file, named as file "!" table with the .vxbl
  // extension.
  EXPECT_TRUE(std::filesystem::exists(FDir.File("packed/dict.vxbd!Eng_hun.vxbl")));
  std::vector<std::u16string> names;
  // With false the list is the one packed table.
  FDatabase->GetTableNames(names, false);
  EXPECT_EQ(names, std::vector<std::u16string>{u"Eng_hun"});
  FTable->Close();
  // Disconnecting first is required, since the location cannot change while the database is open.
  FDatabase->SetConnected(false);
  // Set to a directory again, the type follows what was opened.
  FDatabase->SetLocation(Location());
  FTable->Open();
  EXPECT_EQ(FDatabase->DatabaseType(), TVxbDatabaseType::dbtDirectory);
}

// Destroying the component closes its table and clears the table's database pointer. A new
// component of the same name is then found by name when the table opens again.
TEST_F(DatabaseTest, ADatasetWhoseComponentWentAwayLooksForItAgain) {
  CreateDictionary(HungarianEntries());
  MakeComponents();
  FTable->Open();
  FDatabase.reset();  // closes the table
  EXPECT_FALSE(FTable->Active());
  EXPECT_EQ(FTable->Database(), nullptr);
  FDatabase = NewDatabase(u"VxbDatabase1");
  FTable->Open();
  EXPECT_EQ(FTable->Database(), FDatabase.get());
}

// The location, private directory and name are refused while connected, and each refusal leaves
// the connection and the location untouched.
TEST_F(DatabaseTest, SettingsThatNeedADisconnectedDatabase) {
  CreateDictionary({});
  auto database = NewDatabase(u"Db");
  database->SetConnected(true);
  EXPECT_EQ(ErrorOf([&] { database->SetLocation(u"/elsewhere"); }), "Cannot change location while database is open");
  EXPECT_EQ(ErrorOf([&] { database->SetPrivateDir(u"/tmp"); }),
            "Cannot change private directory while database is open");
  EXPECT_EQ(ErrorOf([&] { database->SetDatabaseName(u"Other"); }), "Cannot change the database name when connected");
  EXPECT_TRUE(database->Connected());
  EXPECT_EQ(database->Location(), Location());

  // These two setters differ: Exclusive keeps the connection when the value does not change, while
  // ReadOnly disconnects even when the value is the same.
  database->SetExclusive(false);  // unchanged: stays connected
  EXPECT_TRUE(database->Connected());
  database->SetReadOnly(false);  // disconnects even when unchanged
  EXPECT_FALSE(database->Connected());
}

// A missing directory is reported with its path. The attempt leaves no session, does not fall back
// to read-only and does not create the directory.
TEST_F(DatabaseTest, AMissingDatabaseIsReportedAndLeavesNoSession) {
  auto database = NewDatabase(u"Db");
  database->SetLocation(Location() + u"/missing");
  const std::string message = ErrorOf([&] { database->SetConnected(true); });
  // rfind(..., 0) == 0 tests for a prefix; the rest of the message comes from the engine.
  EXPECT_EQ(message.rfind("Opening database \"" + U8(Location()) + "/missing\": ", 0), 0u) << message;
  EXPECT_FALSE(database->Connected());
  EXPECT_EQ(database->SessionHdl(), 0);
  EXPECT_FALSE(database->ReadOnly());
  EXPECT_FALSE(std::filesystem::exists(FDir.Path() / "missing"));
}

// Listing tables on a disconnected component connects only for the call and disconnects again.
TEST_F(DatabaseTest, TheTableListConnectsForTheCallAndLeavesSystemTablesOut) {
  CreateDictionary({});
  CreateDictionary({}, "Second");
  auto database = NewDatabase(u"Db");
  std::vector<std::u16string> names;
  database->GetTableNames(names, false);
  // Sorted because the test does not rely on the order of the list.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Eng_hun", u"Second"}));
  EXPECT_FALSE(database->Connected());
  // With true the list is empty for this database.
  database->GetTableNames(names, true);
  EXPECT_TRUE(names.empty());
}

// An empty index name is passed, so the table is in record order.
TEST_F(DatabaseTest, TransactionsNeedAConnectionAndRollBack) {
  CreateDictionary(HungarianEntries());
  MakeComponents(u"");
  EXPECT_FALSE(FDatabase->InTransaction());
  // Refused before any connection, with a fixed message.
  EXPECT_EQ(ErrorOf([&] { FDatabase->StartTransaction(); }), "Cannot perform this action on a disconnected database");
  FTable->Open();
  FDatabase->StartTransaction();
  EXPECT_TRUE(FDatabase->InTransaction());
  // A second start inside a transaction fails with the engine's message behind the "Starting
  // transaction: " prefix.
  EXPECT_EQ(ErrorOf([&] { FDatabase->StartTransaction(); }).rfind("Starting transaction: ", 0), 0u);
  // The deletion happens inside the transaction. Refresh re-reads after the rollback, so the count
  // shows the restored record.
  FTable->Delete();
  FDatabase->Rollback();
  EXPECT_FALSE(FDatabase->InTransaction());
  FTable->Refresh();
  EXPECT_EQ(FTable->RecordCount(), static_cast<int32_t>(HungarianEntries().size()));
}

// The table is created with a key, so opening it asks OnPassword for one. A wrong key with retry
// set leads to a further call, and the open succeeds once the right key is given.
TEST_F(DatabaseTest, AKeyIsAskedForAndTheOpenTriedAgain) {
  Tool({"create", Table("Secret"), "--level", "6", "--password", "open sesame", "ENG:WideString:20"});
  MakeComponents(u"", u"Secret");
  std::vector<std::u16string> asked;
  // The first call supplies a wrong key and later calls the right one. Retry stays true only for
  // the first two calls, so the loop ends at the latest on the third.
  FDatabase->OnPassword = [&](TVxbDatabase&, std::u16string_view tableName, std::u16string& key, bool& retry) {
    asked.emplace_back(tableName);
    key = asked.size() == 1 ? u"wrong" : u"open sesame";
    retry = asked.size() <= 2;
  };
  FTable->Open();
  EXPECT_TRUE(FTable->Active());
  // At least two calls, because the first key was wrong.
  ASSERT_GE(asked.size(), 2u);
  EXPECT_EQ(asked.front(), u"Secret");

  FTable->Close();
  // After disconnecting and removing the handler, the next open has no key and must fail.
  FDatabase->SetConnected(false);
  FDatabase->OnPassword = nullptr;
  const std::string message = ErrorOf([&] { FTable->Open(); });
  // The dataset's prefix wraps the engine's own open error.
  EXPECT_EQ(message.rfind("Opening VexBase table Secret: Opening table \"Secret\": ", 0), 0u) << message;
  EXPECT_FALSE(FTable->Active());
}

// Table definitions are opened by the connection itself. Find matches a name without regard to
// case, and IndexOf returns -1 for an unknown name.
TEST_F(DatabaseTest, TablesOfTheDefinitionsOpenWithTheConnection) {
  CreateDictionary({});
  auto database = NewDatabase(u"Db");
  database->TableDefs().AddTableDef(u"Eng_hun").SetUseEditLocks(false);
  EXPECT_NE(database->TableDefs().Find(u"ENG_HUN"), nullptr);
  EXPECT_EQ(database->TableDefs().IndexOf(u"none"), -1);
  database->SetConnected(true);
  // The session already holds a relation handle for the defined table without any dataset opening
  // it.
  EXPECT_GT(api::VxbSessFindRltnHdl(database->SessionHdl(), u"Eng_hun"), 0);

  database->SetConnected(false);
  database->TableDefs().AddTableDef(u"Missing");
  // A definition naming a table without a file makes the connection itself fail with the engine's
  // open error.
  EXPECT_EQ(ErrorOf([&] { database->SetConnected(true); }).rfind("Opening table \"Missing\": ", 0), 0u);
}

// An automatic name is the component name plus "_" and more. Datasets of the same owner that used
// the old name follow the rename, and a second component of that owner cannot enable it.
TEST_F(DatabaseTest, AutomaticNamesAreNumberedAndGivenToTheOwnersDatasets) {
  int owner = 0;
  auto database = NewDatabase(u"Db", &owner);
  TVxbTable table(&owner);
  table.SetDatabaseName(u"Db");
  database->SetAutoDatabaseName(true);
  const std::string name = U8(database->DatabaseName());
  EXPECT_EQ(name.rfind("Db_", 0), 0u) << name;
  // The table shares the owner and used "Db", so its database name changes too.
  EXPECT_EQ(table.DatabaseName(), database->DatabaseName());
  auto sibling = NewDatabase(u"Db2", &owner);
  EXPECT_EQ(ErrorOf([&] { sibling->SetAutoDatabaseName(true); }),
            "Cannot enable AutoSessionName property with more than one session on a form or data-module");
}

// The maintenance operations run through the component on the connected dictionary.
TEST_F(DatabaseTest, CheckingBackingUpCreatingAndDeletingDatabases) {
  CreateDictionary(HungarianEntries());
  MakeComponents(u"HUN");
  FTable->Open();
  // A directory database has nothing to compress, so this returns without error.
  FDatabase->Compress();  // a directory database: nothing to do

  TVxbTable report;
  // The report table is bound to the fixture's component by that component's name.
  report.SetDatabaseName(u"VxbDatabase1");
  std::vector<int> progress;
  // Progress is reported on the dataset being checked, not on the report.
  FTable->OnProgress = [&](TVxbDataSet&, int percent, bool&) { progress.push_back(percent); };
  // Check opens its result into `report`; a sound table yields a report with a Description column
  // and no rows.
  FDatabase->Check(FTable.get(), report);
  ASSERT_TRUE(report.Active());
  EXPECT_NE(report.FindField(u"Description"), nullptr);
  EXPECT_TRUE(report.IsEmpty());  // nothing damaged
  EXPECT_FALSE(progress.empty());
  report.Close();

  const std::string backup = FDir.File("backup");
  // The backup is compared with the original by dumping both with the tool.
  FDatabase->Backup(U16(backup), TVxbDatabaseType::dbtDirectory);
  const std::string original = Tool({"dump", Table()});
  EXPECT_EQ(Tool({"dump", backup + "/Eng_hun"}), original);

  auto created = NewDatabase(u"Created");
  created->SetLocation(U16(FDir.File("made/here")));
  // Creation also makes the missing parent "made".
  created->CreateDatabase();
  EXPECT_TRUE(std::filesystem::is_directory(FDir.File("made/here")));
  created->SetConnected(true);
  // DeleteDatabase is refused while connected, with the same message as renaming.
  EXPECT_EQ(ErrorOf([&] { created->DeleteDatabase(); }), "Cannot change the database name when connected");
  created->SetConnected(false);
  created->DeleteDatabase();
  EXPECT_FALSE(std::filesystem::exists(FDir.File("made/here")));
}

}  // namespace
}  // namespace vexilo::dataset::testing
