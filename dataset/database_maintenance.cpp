// TVxbDatabase: checking, compressing, backing up, creating and deleting
// the database.
#include "dataset/action_texts.h"
#include "dataset/call_session_errors.h"
#include "dataset/database.h"
#include "dataset/error_check.h"
#include "dataset/table.h"
#include "engine/api/calls/maintenance_calls.h"
#include "engine/api/calls/relation_calls.h"
#include "engine/api/calls/session_calls.h"
#include "framework/core/database_error.h"

namespace vexilo::dataset {
namespace {


// Maps the component's database type to the engine's constant: dbtSingleFile gives
// kVxbSingleFileDatabase, and any other value gives kVxbDirectoryDatabase.
int16_t EngineDatabaseType(TVxbDatabaseType type) {
  return type == TVxbDatabaseType::dbtSingleFile ? api::kVxbSingleFileDatabase : api::kVxbDirectoryDatabase;
}

}  // namespace

// Needs a connected component. Only a single-file database is compressed; any other type returns
// without an engine call. A negative engine result raises with the compressing action text.
void TVxbDatabase::Compress() {
  CheckConnected();
  if (FDatabaseType != TVxbDatabaseType::dbtSingleFile) return;
  CheckResult(kActionCompressingDatabase, api::VxbSessCompressDatabase(FSessionHdl));
}

// Copies the view into a std::u16string so the engine gets a null-terminated string. The same copy
// fills the error text, so a failed backup names its target location. The last argument is passed
// empty.
void TVxbDatabase::Backup(std::u16string_view targetLocation, TVxbDatabaseType databaseType) {
  CheckConnected();
  const std::u16string target(targetLocation);
  CheckResult(framework::FormatErrorMessage(kActionBackingUpDatabase, {target}),
        api::VxbSessBackupDatabase(FSessionHdl, target.c_str(), EngineDatabaseType(databaseType), {}));
}

// The result table is closed first, so a failed check leaves it closed. It is reopened only at the
// end, on the report relation the engine produced.
void TVxbDatabase::Check(TVxbTable* checkTable, TVxbTable& resultTable) {
  CheckConnected();
  resultTable.Close();
  api::TVxbProgressProc progress;
  // A progress callback is set up only when there is a table with an OnProgress handler. Otherwise
  // no callback goes to the engine. Without a table, relation handle 0 is passed.
  if (checkTable != nullptr && checkTable->OnProgress) {
    progress = [checkTable](int32_t done, int32_t total) {
      // The product is computed in 64 bits so large counts cannot overflow. For example, done
      // 30000000 of total 60000000 gives 50, and a total of 0 gives 100. The handler's stop flag
      // becomes 1 for the engine.
      const int percent = total == 0 ? 100 : static_cast<int>(int64_t{done} * 100 / total);
      bool stop = false;
      checkTable->OnProgress(*checkTable, percent, stop);
      return stop ? 1 : 0;
    };
  }
  // CheckResult's return value on success is the report's relation handle. Its table info supplies
  // the file name that resultTable opens.
  const api::TVxbRltnHdl report = static_cast<api::TVxbRltnHdl>(
      CheckResult(kActionCheckingDatabase,
            api::VxbSessCheckTable(FSessionHdl, checkTable != nullptr ? checkTable->RltnHdl() : 0, progress)));
  api::TVxbTableInfo info;
  CheckResult(kActionCheckingDatabase, api::VxbRltnGetTableInfo(report, info));
  resultTable.SetTableName(info.FileName);
  resultTable.Open();
}

// Runs `call` on a session of its own (the component must be disconnected);
// a negative result raises with `action`.
template <class TCall>
void RunOnOwnSession(bool connected, std::u16string_view action, TCall&& call) {
  // A connected component raises before any session exists. If session creation fails, the error
  // is raised before `own` is built, so an invalid handle is never deleted.
  if (connected) throw framework::EDatabaseError(kNameChangeWhenConnected);
  const api::TVxbSessHdl session = api::VxbCreateSession(u"");
  TCallSessionErrors errors(session);
  if (session < 0) RaiseEngineError(errors, action, session);
  // `own` deletes the session on every exit from here on, including when `call` or
  // RaiseEngineError throws.
  struct TSession {
    api::TVxbSessHdl hdl;
    ~TSession() { api::VxbSessDelete(hdl); }
  } own{session};
  const int16_t result = call(session);
  if (result < 0) RaiseEngineError(errors, action, result);
}

// Runs on a session of its own, so the component must be disconnected. A failure names FLocation.
// The managed flag and the password go to the engine unchanged.
void TVxbDatabase::CreateDatabase(bool managed) {
  RunOnOwnSession(Connected(), framework::FormatErrorMessage(kActionCreatingDatabase, {FLocation}),
                  [&](api::TVxbSessHdl session) {
                    return api::VxbSessCreateDatabase(session, EngineDatabaseType(FDatabaseType), FLocation.c_str(),
                                                      FPassword.c_str(), api::temNone, managed);
                  });
}

// Like CreateDatabase: it needs a disconnected component, and a failure names FLocation.
void TVxbDatabase::DeleteDatabase() {
  RunOnOwnSession(Connected(), framework::FormatErrorMessage(kActionDeletingDatabase, {FLocation}),
                  [&](api::TVxbSessHdl session) {
                    return api::VxbSessDeleteDatabase(session, FLocation.c_str(), FPassword.c_str());
                  });
}

}  // namespace vexilo::dataset
