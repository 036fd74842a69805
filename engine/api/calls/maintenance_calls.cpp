/*
 * Runs the database maintenance calls: table check, compress, backup, create and delete. Each call
 * runs its body through OnSession, with a session need and kEngineException as the failure result.
 * CallResult turns the engine's negated-error results into 0 or kEngineException. Refused database
 * types and unsupported options store their reason as the session's last error before the call
 * fails.
 */
#include "engine/api/calls/maintenance_calls.h"

#include "engine/api/calls/relation_lookup.h"
#include "engine/api/calls/session_lookup.h"
#include "engine/api/database_backup.h"
#include "engine/api/database_directory.h"
#include "engine/api/table_check_report.h"
#include "engine/errors/error_codes.h"

namespace vexilo::api {

namespace {

using calls::OnSession;
using calls::TextArg;
using calls::TSessionNeed;


// An engine result of 0 or a negated error as the call's result.
int16_t CallResult(int16_t result) { return result < 0 ? calls::kEngineException : int16_t{0}; }

// Stores why a database of `databaseType` is refused: -100.
int16_t RefuseDatabaseType(TVxbLocalSession& session, int16_t databaseType) {
  // Used both for an unknown type and for a single-file database where only directory databases
  // are handled.
  if (databaseType == kVxbSingleFileDatabase) {
    session.Services()->SetLastError(errors::vxbErrNotSupported, {u"single-file databases"});
  } else {
    session.Services()->SetLastError(errors::vxbErrInvalidParameter, {u"databaseType"});
  }
  return calls::kEngineException;
}

}  // namespace

TVxbRltnHdl VxbSessCheckTable(TVxbSessHdl sessionHdl, TVxbRltnHdl rltnHdl, const TVxbProgressProc& progress) {
  return OnSession(sessionHdl, TSessionNeed::Open, calls::kEngineException, [&](TVxbLocalSession& session) -> int16_t {
    int16_t rltnIdx = 0;
    // A nonzero handle must name a relation of this same session, or the call fails with an
    // invalid-handle result. rltnIdx stays 0 when no handle is given.
    if (rltnHdl != 0) {
      TVxbLocalSession* owner = nullptr;
      if (calls::FindRelation(rltnHdl, owner) == nullptr || owner != &session) {
        return errors::vxbResInvalidRelationHandle;
      }
      rltnIdx = calls::IndexOfRltnHdl(rltnHdl);
    }
    int16_t reportIdx = 0;
    const storage::TVxbCheckProgress tableProgress = [&](int64_t done, int64_t total) {
      // Progress counts are narrowed to 32 bits for the callback; with no callback, 0 is returned
      // to the check.
      return progress ? progress(static_cast<int32_t>(done), static_cast<int32_t>(total)) : 0;
    };
    if (CheckTablesIntoReport(session, rltnIdx, tableProgress, reportIdx) < 0) return calls::kEngineException;
    TVxbCatalog& catalog = *session.Catalog();
    // The report is opened as a relation, and its index becomes the handle the call returns.
    const int32_t reportHdl = catalog.CalcRltnHdl(reportIdx);
    if (reportHdl > calls::kMaxRltnHdl) {
      // No relation call would reach the report under this handle.
      catalog.CloseRelation(reportIdx, false, true);
      session.Services()->SetLastError(errors::vxbErrCapacity, {u"tables of the last session"});
      return calls::kEngineException;
    }
    return static_cast<int16_t>(reportHdl);
  });
}

int16_t VxbSessCompressDatabase(TVxbSessHdl sessionHdl) {
  // Any negative result of the compression becomes kEngineException.
  return OnSession(sessionHdl, TSessionNeed::Open, calls::kEngineException,
                   [](TVxbLocalSession& session) -> int16_t { return CallResult(CompressSingleFileDatabase(session)); });
}

int16_t VxbSessBackupDatabase(TVxbSessHdl sessionHdl, const char16_t* targetLocation, int16_t databaseType,
                              const TVxbProgressProc& progress) {
  return OnSession(sessionHdl, TSessionNeed::Open, calls::kEngineException, [&](TVxbLocalSession& session) -> int16_t {
    if (databaseType != kVxbDirectoryDatabase) return RefuseDatabaseType(session, databaseType);
    // Backups are made only of directory databases. A single-file catalog is refused with the
    // single-file reason, even when databaseType asked for a directory.
    if (session.Catalog()->GetIsSingleFile()) return RefuseDatabaseType(session, kVxbSingleFileDatabase);
    return CallResult(BackupDirectoryDatabase(session, TextArg(targetLocation), progress));
  });
}

int16_t VxbSessCreateDatabase(TVxbSessHdl sessionHdl, int16_t databaseType, const char16_t* databaseName,
                              const char16_t* key, int16_t encryptionMethod, bool managed) {
  return OnSession(
      sessionHdl, TSessionNeed::Exists, calls::kEngineException, [&](TVxbLocalSession& session) -> int16_t {
        // The session only has to exist here, not be open, and either database type may be
        // created.
        if (databaseType != kVxbDirectoryDatabase && databaseType != kVxbSingleFileDatabase) {
          return RefuseDatabaseType(session, databaseType);
        }
        // Only temNone passes; any encryption method is refused before anything is created.
        if (encryptionMethod != temNone) {
          session.Services()->SetLastError(errors::vxbErrNotSupported, {u"encrypted databases"});
          return calls::kEngineException;
        }
        const int16_t result = databaseType == kVxbSingleFileDatabase
                                   ? CreateSingleFileDatabase(session, TextArg(databaseName), TextArg(key), managed)
                                   : CreateDirectoryDatabase(session, TextArg(databaseName), TextArg(key), managed);
        // A create-permission failure gets its own result, vxbResCannotCreateFile, instead of
        // kEngineException.
        if (result == -errors::vxbErrCreatePermission) return errors::vxbResCannotCreateFile;
        return CallResult(result);
      });
}

int16_t VxbSessDeleteDatabase(TVxbSessHdl sessionHdl, const char16_t* databasePath, const char16_t* key) {
  return OnSession(sessionHdl, TSessionNeed::Exists, calls::kEngineException, [&](TVxbLocalSession& session) -> int16_t {
    // Deletes only a directory database at the given path, using the given key.
    return CallResult(DeleteDirectoryDatabase(session, TextArg(databasePath), TextArg(key)));
  });
}

}  // namespace vexilo::api
