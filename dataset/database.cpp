// TVxbDatabase: properties, connecting and disconnecting.
#include "dataset/database.h"

#include <algorithm>
#include <array>

#include "dataset/action_texts.h"
#include "dataset/call_session_errors.h"
#include "dataset/dataset.h"
#include "dataset/error_check.h"
#include "engine/api/calls/relation_calls.h"
#include "engine/api/calls/session_calls.h"
#include "framework/core/database_error.h"
#include "framework/core/name_compare.h"

namespace vexilo::dataset {
namespace {

// The %s is filled with the component's Name(), not with the DatabaseName that was found to clash.
constexpr char16_t kDuplicateDatabaseName[] = u"Duplicate database name: \"%s\"";
constexpr char16_t kLocationChangeWhenOpen[] = u"Cannot change location while database is open";
constexpr char16_t kPrivateDirChangeWhenOpen[] = u"Cannot change private directory while database is open";
constexpr char16_t kAutoNameWithSeveralSessions[] =
    u"Cannot enable AutoSessionName property with more than one session on a form or data-module";

// Bits of the database open.
constexpr int32_t kOpenReadOnly = 0x1;
constexpr int32_t kOpenExclusive = 0x2;
constexpr int32_t kOpenDeepFlush = 0x4;
// OpenSessionDatabase ORs these bits into the open flags; its read-only fallback adds
// kOpenReadOnly and kOpenExclusive together.
constexpr int32_t kOpenSharedReadOnly = 0x8;

// OpenSessionDatabase retries once, read-only and exclusive, on this result, and only when neither
// ReadOnly nor Exclusive was asked for.
constexpr int16_t kDatabaseNotFound = -58;

// Copies `text` into a fixed text field of `N` characters and its terminator.
template <size_t N>
void CopyCut(std::u16string_view text, char16_t (&field)[N]) {
  // Stops at N - 1 so the terminator always fits: with N = 4, the text "abcdef" is stored as "abc"
  // and a terminator.
  const size_t count = std::min(text.size(), N - 1);
  std::copy_n(text.data(), count, field);
  field[count] = u'\0';
}

}  // namespace

// Every live component is in the process-wide list, so the FindIf searches below see them all,
// connected or not.
TVxbDatabase::TVxbDatabase(const void* owner) : FOwner(owner) { TVxbDatabaseList::Instance().Add(*this); }

TVxbDatabase::~TVxbDatabase() {
  try {
    // Runs before the session goes, so anything it triggers can still reach the engine through
    // FSessionHdl.
    Destroying();
  } catch (...) {
    // A component going away cannot report; the session is gone either way.
  }
  // The session is deleted directly, without DoDisconnect. Datasets forget the component before it
  // leaves the list.
  if (FSessionHdl > 0) {
    api::VxbSessDelete(FSessionHdl);
    FSessionHdl = 0;
  }
  TVxbDataSet::ForgetDatabase(*this);
  TVxbDatabaseList::Instance().Remove(*this);
}

// ---- Identity ----

void TVxbDatabase::SetName(std::u16string value) {
  // DatabaseName follows the component name only while it is empty, so a name already set survives
  // later renames of the component.
  if (FDatabaseName.empty()) FDatabaseName = value;
  TCustomConnection::SetName(std::move(value));
}

void TVxbDatabase::SetDatabaseName(std::u16string value) {
  // The check comes before the change, so a connected component keeps its old name. With
  // AutoDatabaseName, the new name gets its own "_<n>" suffix.
  if (Connected()) throw framework::EDatabaseError(kNameChangeWhenConnected);
  FDatabaseName = std::move(value);
  if (FAutoDatabaseName && !Loading()) ApplyAutoDatabaseName();
}

void TVxbDatabase::SetAutoDatabaseName(bool value) {
  // Turning the flag on while connected throws even when it is already on; turning it off is
  // always allowed.
  if (value && Connected()) throw framework::EDatabaseError(kNameChangeWhenConnected);
  if (value == FAutoDatabaseName) return;
  FAutoDatabaseName = value;
  if (value && !Loading()) ApplyAutoDatabaseName();
}

void TVxbDatabase::Loaded() {
  TCustomConnection::Loaded();
  // Naming is put off while loading and done here, once the loaded properties are all set.
  if (FAutoDatabaseName) ApplyAutoDatabaseName();
}

void TVxbDatabase::ApplyAutoDatabaseName() {
  auto& list = TVxbDatabaseList::Instance();
  // Two components of one non-null owner cannot both take automatic names. Components with no
  // owner never clash here.
  const TVxbDatabase* sibling = list.FindIf(
      [&](TVxbDatabase& other) { return &other != this && FOwner != nullptr && other.FOwner == FOwner; });
  if (sibling != nullptr) throw framework::EDatabaseError(kAutoNameWithSeveralSessions);
  int32_t highest = -1;
  // The lambda always returns false, so FindIf visits every component and only gathers the highest
  // session number.
  list.FindIf([&](TVxbDatabase& other) {
    if (&other != this) highest = std::max(highest, other.FSessionNumber);
    return false;
  });
  // For example, others numbered 0 and 2 give 3, and "Dict" becomes "Dict_3"; with no other
  // component, -1 + 1 gives "Dict_0".
  FSessionNumber = highest + 1;
  FDatabaseName = framework::FormatErrorMessage(u"%s_%d", {FDatabaseName, FSessionNumber});
  // The owner's datasets are renamed so they still find this component by its new name.
  TVxbDataSet::RenameDatabaseOfOwner(FOwner, FDatabaseName);
}

// ---- Settings ----

void TVxbDatabase::SetLocation(std::u16string value) {
  if (Connected()) throw framework::EDatabaseError(kLocationChangeWhenOpen);
  FLocation = std::move(value);
}

void TVxbDatabase::SetPrivateDir(std::u16string value) {
  if (Connected()) throw framework::EDatabaseError(kPrivateDirChangeWhenOpen);
  FPrivateDir = std::move(value);
}

void TVxbDatabase::DisconnectIfConnected() {
  if (Connected()) SetConnected(false);
}

void TVxbDatabase::SetExclusive(bool value) {
  if (value == FExclusive) return;
  DisconnectIfConnected();
  FExclusive = value;
}

void TVxbDatabase::SetReadOnly(bool value) {
  DisconnectIfConnected();
  FReadOnly = value;
}

void TVxbDatabase::SetSharedReadOnly(bool value) {
  if (value == FSharedReadOnly) return;
  DisconnectIfConnected();
  FSharedReadOnly = value;
}

void TVxbDatabase::SetDatabaseType(TVxbDatabaseType value) {
  if (value == FDatabaseType) return;
  DisconnectIfConnected();
  FDatabaseType = value;
}

void TVxbDatabase::SetIndexPageSize(int32_t value) {
  FIndexPageSize = value;
  // Both sizes always go together in one call, so each setter sends the other's stored value too.
  if (Connected()) api::VxbSessSetSystemSettings(FSessionHdl, FIndexPageSize, FBlobBlockSize);
}

void TVxbDatabase::SetBlobBlockSize(int32_t value) {
  FBlobBlockSize = value;
  if (Connected()) api::VxbSessSetSystemSettings(FSessionHdl, FIndexPageSize, FBlobBlockSize);
}

void TVxbDatabase::SendSettings() {
  if (Connected()) {
    // Sends all four values, including LockingTimeout, whose own setter only stores it until this
    // call or the next connect.
    api::VxbSessSetSettings(FSessionHdl, FCaseSensitive, FCaretSwitch, FAutoCreateIndexes, FLockingTimeout);
  }
}

void TVxbDatabase::SetCaseSensitive(bool value) {
  if (value == FCaseSensitive) return;
  FCaseSensitive = value;
  SendSettings();
}

void TVxbDatabase::SetCaretSwitch(bool value) {
  if (value == FCaretSwitch) return;
  FCaretSwitch = value;
  SendSettings();
}

void TVxbDatabase::SetAutoCreateIndexes(bool value) {
  if (value == FAutoCreateIndexes) return;
  FAutoCreateIndexes = value;
  SendSettings();
}

void TVxbDatabase::SetLogLevel(int32_t value) {
  FLogLevel = value;
  if (Connected()) api::VxbSessSetLogLevel(FSessionHdl, FLogLevel);
}

// ---- Errors ----

void TVxbDatabase::RaiseError(std::u16string_view action, int32_t result) {
  // The error details are read from this component's session handle, so the session must still
  // exist here.
  TCallSessionErrors errors(FSessionHdl);
  RaiseEngineError(errors, action, result);
}

int32_t TVxbDatabase::CheckResult(std::u16string_view action, int32_t result) {
  // Only negative results raise; zero and positive results, such as handles, are returned
  // unchanged.
  if (result < 0) RaiseError(action, result);
  return result;
}

void TVxbDatabase::CheckConnected() {
  if (!Connected()) throw framework::EDatabaseError(u"Cannot perform this action on a disconnected database");
}

TVxbDatabase* TVxbDatabase::FindBySession(api::TVxbSessHdl sessionHdl) {
  // A disconnected component holds 0, so a handle of 0 or below can never match one.
  if (sessionHdl <= 0) return nullptr;
  return TVxbDatabaseList::Instance().FindIf(
      [&](TVxbDatabase& database) { return database.FSessionHdl == sessionHdl; });
}

// ---- Datasets ----

void TVxbDatabase::RegisterClient(framework::TDataSet& dataSet, TConnectChangeEvent event) {
  TCustomConnection::RegisterClient(dataSet, std::move(event));
}

void TVxbDatabase::UnRegisterClient(framework::TDataSet& dataSet) {
  TCustomConnection::UnRegisterClient(dataSet);
  // FDisconnecting and IsDestroying keep the component from destroying itself while it closes its
  // own datasets or is already being destroyed.
  if (FAutomatic && DataSetCount() == 0 && !FDisconnecting && !IsDestroying()) {
    TVxbDatabaseList::Instance().DestroyAutomatic(*this);  // the last statement: `this` is gone
  }
}

// ---- Connecting ----

void TVxbDatabase::DoConnect() {
  TCustomConnection::DoConnect();
  const TVxbDatabase* duplicate = TVxbDatabaseList::Instance().FindIf([&](TVxbDatabase& other) {
    // Only connected components with exactly the same DatabaseName count as duplicates.
    return &other != this && other.FSessionHdl > 0 && other.FDatabaseName == FDatabaseName;
  });
  if (duplicate != nullptr) throw framework::EDatabaseError::CreateFmt(kDuplicateDatabaseName, {Name()});

  const api::TVxbSessHdl session = api::VxbCreateSession(FLocation.c_str());
  if (session < 0) {
    // A failed create has no session, so the errors are read through the negative result itself.
    TCallSessionErrors errors(session);
    RaiseEngineError(errors, framework::FormatErrorMessage(kActionConnectingToDatabase, {FLocation}), session);
  }
  FSessionHdl = session;
  try {
    ConfigureSession();
    OpenSessionDatabase();
  } catch (...) {
    // OpenSessionDatabase may already have deleted the session and set the handle to 0; the check
    // keeps it from being deleted twice.
    if (FSessionHdl > 0) api::VxbSessDelete(FSessionHdl);
    FSessionHdl = 0;
    throw;
  }
  // This runs outside the try, so a table that fails to open raises with the session still
  // connected.
  OpenTableDefs();
}

void TVxbDatabase::ConfigureSession() {
  api::TVxbNetParams params;
  api::VxbSessGetDefaultNetParams(FSessionHdl, params);
  params.NetDirs[0] = u'\0';
  CopyCut(FPrivateDir, params.PrivateDir);
  CopyCut(FConnectionName, params.StationName);
  // The station number comes from the engine's default parameters, read before the new ones are
  // sent.
  FConnectionId = params.StationNo;
  // 0 adopts the engine's default and stores it, so later connects send that value explicitly.
  if (FServerTimeout != 0) {
    params.ServerTimeout = FServerTimeout;
  } else {
    FServerTimeout = params.ServerTimeout;
  }
  api::VxbSessSetNetParams(FSessionHdl, params);
  api::VxbSessSetPasswordCallback(
      FSessionHdl, [](api::TVxbSessHdl sessionHdl, std::u16string_view tableName, std::u16string& key) -> int {
        // The callback captures nothing, so it finds its component through the session handle. It
        // returns 0 to retry with `key` and 1 otherwise.
        TVxbDatabase* database = FindBySession(sessionHdl);
        if (database == nullptr) return 1;
        return database->AskPassword(tableName, key) ? 0 : 1;
      });
  api::VxbSessSetSystemSettings(FSessionHdl, FIndexPageSize, FBlobBlockSize);
}

void TVxbDatabase::OpenSessionDatabase() {
  int32_t flags = 0;
  if (FReadOnly) flags |= kOpenReadOnly;
  if (FExclusive) flags |= kOpenExclusive;
  // Only tfmSecure asks for deep flushing.
  if (FFlushMode == TVxbFlushMode::tfmSecure) flags |= kOpenDeepFlush;
  if (FSharedReadOnly) flags |= kOpenSharedReadOnly;
  int16_t result = api::VxbSessOpenDb(FSessionHdl, FLocation.c_str(), FUserName.c_str(), FPassword.c_str(),
                                      FCacheSize, flags);
  // A database that cannot be opened for shared writing (read-only media)
  // is opened read-only for this session alone.
  if (result == kDatabaseNotFound && !FReadOnly && !FExclusive) {
    result = api::VxbSessOpenDb(FSessionHdl, FLocation.c_str(), FUserName.c_str(), FPassword.c_str(), FCacheSize,
                                flags | kOpenReadOnly | kOpenExclusive);
    // After a successful fallback, the component's ReadOnly and Exclusive properties show how the
    // database was really opened.
    if (result == 0) {
      FReadOnly = true;
      FExclusive = true;
    }
  }
  if (result != 0) {
    // The error is read before the session goes: deleting it drops its last error.
    TCallSessionErrors errors(FSessionHdl);
    const std::u16string action = framework::FormatErrorMessage(kActionOpeningDatabase, {FLocation});
    try {
      RaiseEngineError(errors, action, result);
    } catch (...) {
      api::VxbSessDelete(FSessionHdl);
      FSessionHdl = 0;
      throw;
    }
  }
  api::TVxbDatabaseInfo info;
  api::VxbSessGetDbInfo(FSessionHdl, info);
  // Only level 1 counts as managed; any other value reads as unmanaged.
  FManagementLevel = info.ManagementLevel == 1 ? TVxbManagementLevel::tmlManaged : TVxbManagementLevel::tmlUnmanaged;
  FEncryptionMethod = static_cast<api::TVxbEncryptionMethod>(info.EncryptionMethod);
  api::VxbSessSetSettings(FSessionHdl, FCaseSensitive, FCaretSwitch, FAutoCreateIndexes, FLockingTimeout);
  // A log that cannot be created leaves the level at 0; the connection stands.
  api::VxbSessSetLogLevel(FSessionHdl, FLogLevel);
  // The type set before connecting is replaced by what the engine reports was opened.
  FDatabaseType = api::VxbSessIsSingleFile(FSessionHdl) == 1 ? TVxbDatabaseType::dbtSingleFile
                                                              : TVxbDatabaseType::dbtDirectory;
}

void TVxbDatabase::OpenTableDefs() {
  // Each table is opened with all rights, not exclusive, with the default flush mode. Its handle
  // is then looked up by name to set its edit locks.
  for (int i = 0; i < FTableDefs.Count(); ++i) {
    const TVxbBaseTableDef& def = FTableDefs[i];
    const api::TVxbRltnHdl opened =
        OpenTableByName(def.Name(), u"", false, TableRightsWord(false, kAllTableRights, TVxbFlushMode::tfmDefault));
    if (opened < 0) RaiseError(framework::FormatErrorMessage(kActionOpeningTable, {def.Name()}), opened);
    const api::TVxbRltnHdl rltnHdl =
        static_cast<api::TVxbRltnHdl>(CheckResult(kActionSettingTableProperties, api::VxbSessFindRltnHdl(FSessionHdl, def.Name().c_str())));
    api::VxbRltnActivateEditLocks(rltnHdl, def.UseEditLocks());
  }
}

void TVxbDatabase::DoDisconnect() {
  // TReset clears the flag when the function returns or throws, so a failing Close cannot leave
  // the component marked as disconnecting.
  FDisconnecting = true;
  struct TReset {
    bool& flag;
    ~TReset() { flag = false; }
  } reset{FDisconnecting};
  // Closing a dataset may unregister it and shrink the count, so the loop runs backwards and
  // checks the index again.
  for (int i = DataSetCount() - 1; i >= 0; --i) {
    if (i < DataSetCount()) DataSets(i).Close();
  }
  if (FSessionHdl > 0) {
    // The database is closed before its session is deleted.
    api::VxbSessCloseDb(FSessionHdl);
    api::VxbSessDelete(FSessionHdl);
  }
  FSessionHdl = 0;
  TCustomConnection::DoDisconnect();
}

}  // namespace vexilo::dataset
