/*
 * Answers calls made with a session handle: creating and deleting sessions, network and engine
 * settings, opening and closing the database, opening and finding tables, transactions, and the
 * session's last error. Each call runs through OnSession with a TSessionNeed. Calls that only
 * configure the session ask for Exists, while calls that touch tables or the catalog ask for Open.
 * OnSession also gets a result to use when the call fails. Opening a database goes through
 * OpenDatabase: catalog settings are set, then OpenDb is called. Before the database closes or the
 * session is deleted, the session's cursors are removed from the cursor table.
 */
#include "engine/api/calls/session_calls.h"

#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "engine/api/calls/call_guard.h"
#include "engine/api/calls/cursor_table.h"
#include "engine/api/calls/fixed_text.h"
#include "engine/api/calls/relation_lookup.h"
#include "engine/api/calls/session_lookup.h"
#include "engine/api/session_list.h"
#include "engine/api/table_locator.h"
#include "engine/errors/caller_buffer.h"
#include "engine/errors/engine_exception.h"
#include "engine/errors/error_codes.h"
#include "fs/text.h"

namespace vexilo::api {

namespace {

using calls::OnSession;
using calls::TextArg;
using calls::TSessionNeed;

// The rights that VxbSessAddTable opens tables with.
constexpr uint16_t kAllAccessRights = 15;
constexpr uint32_t kMaxStation = 2147483646;
constexpr int32_t kDefaultServerTimeout = 20000;

// A station number from 1 to kMaxStation. Station 0 would stand for "no
// station" in the tables' lock files, which refuse it, so it is never
// handed out.
uint32_t DrawStation() {
  // The generator is shared by every session and seeded once. The mutex serialises draws, because
  // std::mt19937 keeps internal state that concurrent calls would corrupt.
  static std::mutex mutex;
  static std::mt19937 generator{std::random_device{}()};
  const std::lock_guard<std::mutex> guard(mutex);
  // The distribution is inclusive at both ends, so each draw lies in 1..kMaxStation.
  std::uniform_int_distribution<uint32_t> station(1, kMaxStation);
  return station(generator);
}

// Runs `body` for a call that opens tables: an engine exception gives -100,
// any other -102, each stored as the session's last error first.
template <typename Body>
int16_t GuardedTableOpen(errors::TVxbServices* services, Body&& body) noexcept {
  try {
    // The lambda wrapped here gives the call's result: a relation handle or a negative code.
    return body();
  } catch (const errors::EVxbEngine&) {
    calls::StoreCurrentException(services);
    return errors::vxbResEngineException;
  } catch (...) {
    calls::StoreCurrentException(services);
    return errors::vxbResEngineFailure;
  }
}

// The catalog's result of opening a table as the call's result.
int16_t OpenTableResult(TVxbLocalSession& session, int16_t result) {
  // A positive result is the catalog's relation index, and CalcRltnHdl turns it into a handle.
  // Zero and negative results are failures, mapped to result codes below.
  TVxbCatalog& catalog = *session.Catalog();
  if (result > 0) {
    const int32_t rltnHdl = catalog.CalcRltnHdl(result);
    if (rltnHdl <= calls::kMaxRltnHdl) return static_cast<int16_t>(rltnHdl);
    // The last session's highest indexes have handles no relation call
    // accepts: a table opened under one could never be used or closed.
    catalog.CloseRelation(result, true, true);
    session.Services()->SetLastError(errors::vxbErrCapacity, {u"tables of the last session"});
    return errors::vxbResOutOfMemory;
  }
  // The catalog reports failures as negated error numbers. Too many tables maps to
  // vxbResOutOfMemory, bad credentials to vxbResWrongPassword, and anything else, including 0, to
  // vxbResCannotOpenTable.
  if (result == -errors::vxbErrTooManyTables) return errors::vxbResOutOfMemory;
  if (result == -errors::vxbErrCredentials) return errors::vxbResWrongPassword;
  return errors::vxbResCannotOpenTable;
}

int16_t OpenTable(TVxbSessHdl sessionHdl, const char16_t* tableName, const char16_t* key, uint16_t rights,
                  bool withRelTables, bool force) {
  return OnSession(
      sessionHdl, TSessionNeed::Open, int16_t{errors::vxbResEngineFailure}, [&](TVxbLocalSession& session) {
        return GuardedTableOpen(session.Services(), [&]() -> int16_t {
          const std::u16string name(TextArg(tableName));
          TVxbCatalog& catalog = *session.Catalog();
          fs::TvwFileSystem* fileSystem = session.Services()->DataFileSystem();
          // The exclusive right is refused only when three things hold: the catalog is not already
          // exclusive, a data file system is present, and that file system cannot make files
          // exclusive. In every other case the request goes on to the catalog.
          if ((rights & storage::kRightExclusive) != 0 && !catalog.Exclusive() && fileSystem != nullptr &&
              !fileSystem->SupportsExclusiveFiles()) {
            // The feature's name as the engine has always spelt it in this message.
            session.Services()->SetLastError(errors::vxbErrLevelFeature, {name, u"Exlusive"});
            return calls::kEngineException;
          }
          // withRelTables opens through AddTable, which takes the force flag and the rights.
          // Otherwise OpenTable is called with its other flags fixed to false.
          const int16_t result = withRelTables ? catalog.AddTable(name, TextArg(key), force, rights)
                                               : catalog.OpenTable(name, TextArg(key), false, force, false, rights);
          return OpenTableResult(session, result);
        });
      });
}

// Ends the session's cursors (statements are not built, so there are none
// of those) before its database closes under them.
void RemoveCursors(TVxbSessHdl sessionHdl) { calls::TCursorTable::Instance().RemoveSessionCursors(sessionHdl); }

int16_t OpenDatabase(TVxbLocalSession& session, std::u16string_view location, std::u16string_view password,
                     int32_t cacheSizeKiB, int32_t attributes) {
  // The open database goes first, before the catalog's settings change
  // under it (its share of the page cache is given back with the size it
  // was taken with).
  if (session.GetIsOpen()) {
    RemoveCursors(session.Handle());
    session.CloseDb();
  }
  TVxbCatalog& catalog = *session.Catalog();
  // These settings are in place before OpenDb runs. The read-only, exclusive, deep-flush and
  // shared-read-only flags are each taken from one bit of `attributes`.
  catalog.SetLocation(location);
  catalog.SetKey(password);
  catalog.SetReadOnly((attributes & kVxbOpenReadOnly) != 0);
  catalog.SetExclusive((attributes & kVxbOpenExclusive) != 0);
  catalog.SetDeepFlush((attributes & kVxbOpenDeepFlush) != 0);
  catalog.SetSharedReadOnly((attributes & kVxbOpenSharedReadOnly) != 0);
  // A size of zero or less selects the catalog's default cache size.
  catalog.SetCacheSize(cacheSizeKiB > 0 ? cacheSizeKiB : TVxbCatalog::kDefaultCacheSizeKiB);
  const int16_t result = session.OpenDb();
  // A missing file and bad credentials both report vxbResDatabaseNotFound. Other negative results
  // report vxbResCannotCreateSession, and zero or positive results report vxbResOk.
  if (result == -errors::vxbErrFileNotFound || result == -errors::vxbErrCredentials) {
    return errors::vxbResDatabaseNotFound;
  }
  return result < 0 ? errors::vxbResCannotCreateSession : errors::vxbResOk;
}

}  // namespace

// --- the session ---

TVxbSessHdl VxbCreateSession(const char16_t* location) {
  try {
    // A non-positive handle from the session list, or any exception, gives
    // vxbResCannotCreateSession, so a valid session handle is always positive.
    const int16_t sessionHdl = TSessionList::Instance().CreateSession(TextArg(location));
    return sessionHdl > 0 ? sessionHdl : static_cast<TVxbSessHdl>(errors::vxbResCannotCreateSession);
  } catch (...) {
    return errors::vxbResCannotCreateSession;
  }
}

int16_t VxbSessGetDefaultNetParams(TVxbSessHdl sessionHdl, TVxbNetParams& netParams) {
  // Each call fills the record with fixed defaults and a newly drawn station number, so two calls
  // usually return different stations.
  return OnSession(sessionHdl, TSessionNeed::Exists, calls::kEngineException, [&](TVxbLocalSession&) -> int16_t {
    netParams = TVxbNetParams{};
    calls::SetFixedText(netParams.NetDirs, u"AUTO");
    calls::SetFixedText(netParams.StationName, u"Undefined");
    netParams.StationNo = DrawStation();
    netParams.ServerTimeout = kDefaultServerTimeout;
    return 0;
  });
}

int16_t VxbSessSetNetParams(TVxbSessHdl sessionHdl, const TVxbNetParams& netParams) {
  return OnSession(sessionHdl, TSessionNeed::Exists, calls::kEngineException, [&](TVxbLocalSession& session) -> int16_t {
    TVxbSessionServices& services = *session.Services();
    // A station of 0 leaves the session's station and connection id as they are. Every other field
    // is always overwritten, even when the text is empty.
    if (netParams.StationNo != 0) {
      services.SetStation(netParams.StationNo);
      session.SetConnectionId(netParams.StationNo);
    }
    services.SetIdName(calls::FixedText(netParams.StationName));
    services.SetReadOnlyDirs(calls::FixedText(netParams.ReadOnlyDirs));
    services.SetNetworkDirs(calls::FixedText(netParams.NetDirs));
    services.SetPrivateDir(calls::FixedText(netParams.PrivateDir));
    // A private directory that cannot be made shows when the log is opened.
    std::error_code ignored;
    // The error_code overload of create_directories reports failure through `ignored` and does not
    // throw, so a bad private directory never fails this call.
    std::filesystem::create_directories(std::filesystem::path(fs::u8(services.PrivateDir())), ignored);
    return 0;
  });
}

int16_t VxbSessSetPasswordCallback(TVxbSessHdl sessionHdl, TVxbPasswordProc callback) {
  return OnSession(sessionHdl, TSessionNeed::Exists, calls::kEngineException, [&](TVxbLocalSession& session) -> int16_t {
    session.Services()->SetPasswordCallback(std::move(callback));
    return 0;
  });
}

int16_t VxbSessSetSystemSettings(TVxbSessHdl sessionHdl, int32_t indPageSize, int32_t blobBlockSize) {
  return OnSession(sessionHdl, TSessionNeed::Exists, calls::kEngineException, [&](TVxbLocalSession& session) -> int16_t {
    session.Services()->SetDefIndPageSize(indPageSize);
    session.Services()->SetDefBlobBlockSize(blobBlockSize);
    return 0;
  });
}

int16_t VxbSessOpenDb(TVxbSessHdl sessionHdl, const char16_t* location, const char16_t* userName,
                      const char16_t* password, int32_t cacheSizeKiB, int32_t attributes) {
  (void)userName;
  // Asks only that the session exist, since opening the database is this call's job. A database
  // that is already open is closed first, inside OpenDatabase.
  return OnSession(sessionHdl, TSessionNeed::Exists, int16_t{errors::vxbResCannotCreateSession},
                   [&](TVxbLocalSession& session) {
                     return OpenDatabase(session, TextArg(location), TextArg(password), cacheSizeKiB, attributes);
                   });
}

int16_t VxbSessGetDbInfo(TVxbSessHdl sessionHdl, TVxbDatabaseInfo& dbInfo) {
  return OnSession(sessionHdl, TSessionNeed::Open, calls::kEngineException, [&](TVxbLocalSession& session) -> int16_t {
    dbInfo = TVxbDatabaseInfo{};
    dbInfo.ManagementLevel = static_cast<int16_t>(session.Catalog()->ManagementLevel());
    // Databases of this engine are not enciphered as a whole; tables are.
    dbInfo.EncryptionMethod = temNone;
    return 0;
  });
}

int16_t VxbSessSetSettings(TVxbSessHdl sessionHdl, bool caseSensitive, bool caretSwitch, bool autoCreateIndexes,
                           int32_t lockingTimeout) {
  (void)caretSwitch;
  return OnSession(sessionHdl, TSessionNeed::Exists, calls::kEngineException, [&](TVxbLocalSession& session) -> int16_t {
    session.SetSettings(caseSensitive, autoCreateIndexes, lockingTimeout);
    return 0;
  });
}

int16_t VxbSessSetLogLevel(TVxbSessHdl sessionHdl, int32_t level) {
  return OnSession(sessionHdl, TSessionNeed::Exists, calls::kEngineException, [&](TVxbLocalSession& session) -> int16_t {
    return session.Services()->SetLogLevel(level) < 0 ? calls::kEngineException : int16_t{0};
  });
}

int16_t VxbSessIsSingleFile(TVxbSessHdl sessionHdl) {
  return OnSession(sessionHdl, TSessionNeed::Open, calls::kEngineException,
                   [&](TVxbLocalSession& session) -> int16_t { return session.Catalog()->GetIsSingleFile() ? 1 : 0; });
}

int16_t VxbSessGetIsolationLevel(TVxbSessHdl sessionHdl) {
  return OnSession(sessionHdl, TSessionNeed::Exists, calls::kEngineException, [&](TVxbLocalSession& session) -> int16_t {
    return static_cast<int16_t>(session.Services()->IsolationLevel());
  });
}

// --- tables ---

TVxbRltnHdl VxbSessOpenTable(TVxbSessHdl sessionHdl, const char16_t* tableName, const char16_t* key, uint16_t rights,
                             bool withRelTables, bool force) {
  return OpenTable(sessionHdl, tableName, key, rights, withRelTables, force);
}

TVxbRltnHdl VxbSessAddTable(TVxbSessHdl sessionHdl, const char16_t* tablePath) {
  return OpenTable(sessionHdl, tablePath, nullptr, kAllAccessRights, true, false);
}

TVxbRltnHdl VxbSessFindRltnHdl(TVxbSessHdl sessionHdl, const char16_t* name) {
  return OnSession(sessionHdl, TSessionNeed::Open, calls::kEngineException, [&](TVxbLocalSession& session) -> int16_t {
    const int16_t rltnIdx = session.Catalog()->FindRltnIdx(TextArg(name));
    // A name with no open relation gives 0 rather than an error code, so callers test for a
    // positive handle.
    return rltnIdx > 0 ? static_cast<int16_t>(session.Catalog()->CalcRltnHdl(rltnIdx)) : int16_t{0};
  });
}

int16_t VxbSessRemoveTable(TVxbSessHdl sessionHdl, const char16_t* tableName) {
  return OnSession(sessionHdl, TSessionNeed::Open, calls::kEngineException, [&](TVxbLocalSession& session) -> int16_t {
    TVxbCatalog& catalog = *session.Catalog();
    const std::u16string name(TextArg(tableName));
    const int16_t rltnIdx = catalog.FindRltnIdx(name);
    // An unknown table is reported with its standard name in the error, and the call returns
    // kEngineException.
    if (rltnIdx <= 0) {
      session.Services()->SetLastError(errors::vxbErrTableNotFound, {StandardTableName(name)});
      return calls::kEngineException;
    }
    return catalog.TryCloseRelation(rltnIdx, true, true) < 0 ? calls::kEngineException : int16_t{0};
  });
}

int16_t VxbSessCloseUnneededTables(TVxbSessHdl sessionHdl) {
  return OnSession(sessionHdl, TSessionNeed::Open, calls::kEngineException, [&](TVxbLocalSession& session) -> int16_t {
    session.Catalog()->CloseUnneededTables(false, false);
    return 0;
  });
}

int16_t VxbSessRegisterModifications(TVxbSessHdl sessionHdl) {
  return OnSession(sessionHdl, TSessionNeed::Open, calls::kEngineException, [&](TVxbLocalSession& session) -> int16_t {
    TVxbCatalog& catalog = *session.Catalog();
    bool changed = false;
    // Every relation index from 1 to kMaxRltnIdx is visited, and the loop never stops early. Every
    // active relation gets its CheckForChanges call, even after a change is found.
    for (int16_t rltnIdx = 1; rltnIdx <= TVxbCatalog::kMaxRltnIdx; ++rltnIdx) {
      // A table that cannot look (its error is stored) counts as unchanged;
      // the others are still asked.
      if (catalog.IsActiveRltnIdx(rltnIdx) && catalog.GetRelation(rltnIdx)->CheckForChanges() > 0) changed = true;
    }
    return changed ? 1 : 0;
  });
}

int32_t VxbSessGetTableNames(TVxbSessHdl sessionHdl, char16_t* tableNames, int32_t maxLen) {
  return OnSession(sessionHdl, TSessionNeed::Open, int32_t{calls::kEngineException},
                   [&](TVxbLocalSession& session) -> int32_t {
                     std::vector<std::u16string> names;
                     session.Catalog()->GetTableNames(names);
                     std::u16string list;
                     // Names are joined with ';', for example "a" and "bc" give "a;bc".
                     for (const std::u16string& name : names) {
                       if (!list.empty()) list += u';';
                       list += name;
                     }
                     errors::CopyToCallerBuffer(list, tableNames, maxLen);
                     // Returns the length of the whole list in UTF-16 units (4 for "a;bc")
                     // whatever maxLen is. A caller can compare it with its buffer size.
                     return static_cast<int32_t>(list.size());
                   });
}

// --- transactions ---

int16_t VxbSessBeginTransaction(TVxbSessHdl sessionHdl) {
  // Both a failed begin and a failed OnSession report vxbResTransaction, so a caller cannot tell
  // them apart by the result.
  return OnSession(sessionHdl, TSessionNeed::Open, int16_t{errors::vxbResTransaction},
                   [&](TVxbLocalSession& session) -> int16_t {
                     return session.Catalog()->BeginTransaction() < 0 ? int16_t{errors::vxbResTransaction} : int16_t{0};
                   });
}

int16_t VxbSessEndTransaction(TVxbSessHdl sessionHdl) {
  return OnSession(
      sessionHdl, TSessionNeed::Open, int16_t{errors::vxbResTransaction}, [&](TVxbLocalSession& session) -> int16_t {
        // EndTransaction is passed true. The same failure mapping applies to ending and to
        // cancelling a transaction.
        return session.Catalog()->EndTransaction(true) < 0 ? int16_t{errors::vxbResTransaction} : int16_t{0};
      });
}

int16_t VxbSessCancelTransaction(TVxbSessHdl sessionHdl) {
  return OnSession(
      sessionHdl, TSessionNeed::Open, int16_t{errors::vxbResTransaction}, [&](TVxbLocalSession& session) -> int16_t {
        return session.Catalog()->CancelTransaction() < 0 ? int16_t{errors::vxbResTransaction} : int16_t{0};
      });
}

// --- the end ---

int16_t VxbSessCloseDb(TVxbSessHdl sessionHdl) {
  return OnSession(sessionHdl, TSessionNeed::Exists, calls::kEngineException, [&](TVxbLocalSession& session) -> int16_t {
    // Cursors are removed first, because they hold relations of the database that CloseDb shuts.
    // CloseDb's own result is returned unchanged.
    RemoveCursors(sessionHdl);
    return session.CloseDb();
  });
}

int16_t VxbSessDelete(TVxbSessHdl sessionHdl) {
  return OnSession(sessionHdl, TSessionNeed::Exists, calls::kEngineException, [&](TVxbLocalSession&) -> int16_t {
    RemoveCursors(sessionHdl);
    // The session's cursors are removed before the session list drops the session, so no cursor is
    // left pointing at a deleted session.
    TSessionList::Instance().DeleteSession(sessionHdl);
    return 0;
  });
}

// --- errors and version ---

int16_t VxbSessGetLastError(TVxbSessHdl sessionHdl, int16_t& errCode, char16_t* errMsg, int32_t maxLen) {
  return OnSession(sessionHdl, TSessionNeed::Exists, calls::kEngineException, [&](TVxbLocalSession& session) -> int16_t {
    // Forwards the buffer and its length to the session services, which fill in errCode and the
    // message and give the call's result.
    return session.Services()->GetLastError(errCode, errMsg, maxLen);
  });
}

int32_t VxbSessGetLastErrorPos(TVxbSessHdl sessionHdl, char16_t* errMsg, int32_t maxLen) {
  return OnSession(
      sessionHdl, TSessionNeed::Exists, int32_t{calls::kEngineException},
      [&](TVxbLocalSession& session) -> int32_t { return session.Services()->GetLastErrorPos(errMsg, maxLen); });
}

// Needs no session: it returns the engine version constant directly.
int16_t VxbGetVersion() { return kVxbEngineVersion; }

}  // namespace vexilo::api
