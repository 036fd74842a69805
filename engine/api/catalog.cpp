/*
 * Keeps one session's open tables in a fixed array of slots numbered from 1 to kMaxRltnIdx,
 * opening table files that live under FLocation and closing them again. Open registers with the
 * page manager, starts the unlock thread and looks for the two system tables, first at level 6 and
 * then at level 5, to decide whether the database is managed. Each open table fills a slot in
 * FRelations, sets a bit in FLegalFiles, gets an entry in the shared relation list and gets a
 * default accessor in FAccessorSet, and FreeRelation removes all four. Changes happen under
 * FRelationListSync, which nested calls here lock again while it is already held. A successful
 * open returns the slot index, and a failure returns a negative error code.
 */
#include "engine/api/catalog.h"

#include <algorithm>
#include <mutex>

#include "engine/api/table_locator.h"
#include "engine/api/unlock_thread.h"
#include "engine/errors/error_codes.h"
#include "engine/index/table_file_names.h"
#include "engine/storage/table/relation_list.h"
#include "engine/types/column_type.h"
#include "fs/contract.h"
#include "fs/text.h"

namespace vexilo::api {

namespace {

using Sync = std::lock_guard<fs::TvwOwnedMutex>;

constexpr std::u16string_view kSystemPrefix = u"sys_";
constexpr std::u16string_view kUserTables = u"sys_UserTables";
constexpr std::u16string_view kUserColumns = u"sys_UserColumns";
constexpr uint16_t kSystemTableRights = 15;

// The prefix is matched ignoring Latin-1 case, so "SYS_Foo" counts as a system name as well.
bool IsSystemName(std::u16string_view name) { return fs::StartsWithIgnoringLatin1Case(name, kSystemPrefix); }

}  // namespace

TVxbCatalog::TVxbCatalog(TVxbSessionServices& services, index::TVxbPageManager& pageManager)
    : FServices(services), FPageManager(pageManager) {}

TVxbCatalog::~TVxbCatalog() { Close(); }

// --- life ---

int16_t TVxbCatalog::Open() {
  // Calling Open again while already open does nothing and reports success.
  if (FOpen) return 0;
  VEXILO_REQUIRE(FServices.DataFileSystem() != nullptr);
  FOpen = true;
  // The catalog stays Unmanaged unless sys_UserTables opens below with a positive slot index.
  FManagementLevel = TVxbManagementLevel::Unmanaged;
  FPageManager.RegisterClient(ClientHdl(), FCacheSize);
  // The thread calls CheckUnlock with a tick count, and Close stops it before any relation is
  // released.
  FUnlockThread = std::make_unique<TVxbUnlockThread>([this](int64_t ticks) { CheckUnlock(ticks); });

  // A database holding both system tables of one level is managed.
  fs::TvwFileSystem& fileSystem = *FServices.DataFileSystem();
  // Only the first level whose two system files both exist is used, because of the break below, so
  // level 5 is tried only when level 6 lacks one of them.
  for (const int16_t level : {int16_t{6}, int16_t{5}}) {
    const std::u16string extension(index::TableFileExtension(level));
    const std::u16string base = FLocation + u"/";
    if (!fileSystem.FileExists(base + std::u16string(kUserTables) + extension) ||
        !fileSystem.FileExists(base + std::u16string(kUserColumns) + extension)) {
      continue;
    }
    int16_t result = TryOpenTable(std::u16string(kUserTables) + extension, FKey, false, true, kSystemTableRights);
    if (result > 0) {
      FManagementLevel = TVxbManagementLevel::Managed;
      result = OpenTable(std::u16string(kUserColumns) + extension, FKey, false, false, true, kSystemTableRights);
    }
    // If either system table fails to open, the whole catalog is closed again, which undoes the
    // page manager registration and the thread start.
    if (result < 0) {
      Close();
      return result;
    }
    break;
  }
  // A database that lacks both files of both levels opens as unmanaged without error.
  return 0;
}

void TVxbCatalog::Close() {
  if (!FOpen) return;
  // The thread is stopped first so that CheckUnlock cannot run while the slots are being torn
  // down.
  if (FUnlockThread) FUnlockThread->Stop();
  FUnlockThread.reset();
  {
    const Sync sync(FRelationListSync);
    // Emptying the lock sets means InUse only counts foreign accessors, so more tables can pass
    // CloseRelations.
    for (auto& guards : FReadLockSets) guards.clear();
    for (auto& guards : FWriteLockSets) guards.clear();
    TVxbRelationSet all;
    all.set();
    // Tables still in use are skipped here, and the loop below frees them anyway.
    CloseRelations(all);
    // What is still in use goes all the same: the catalog is going.
    for (int16_t rltnIdx = 1; rltnIdx <= kMaxRltnIdx; ++rltnIdx) {
      if (FRelations[rltnIdx]) FreeRelation(rltnIdx);
    }
  }
  // The same FCacheSize is passed that Open registered with.
  FPageManager.UnregisterClient(ClientHdl(), FCacheSize);
  FOpen = false;
}

// --- opening tables ---

int16_t TVxbCatalog::OpenTable(std::u16string_view storagePath, std::u16string_view key, bool keepRights,
                               bool force, bool withRelTables, uint16_t rights) {
  if (!FOpen) return Fail(errors::vxbErrInvalidAccess, {});
  const Sync sync(FRelationListSync);
  // This snapshot lets a failed open that also opened related tables free exactly the slots that
  // were taken during this call.
  const TVxbRelationSet before = FLegalFiles;

  int16_t rltnIdx = GetFreeRltnIdx();
  if (rltnIdx == 0) {
    // When every slot is full, unneeded tables are closed to make room: any kind of table, not
    // just temporary ones, but never system tables.
    CloseUnneededTables(false, false);
    rltnIdx = GetFreeRltnIdx();
  }
  if (rltnIdx == 0) return Fail(errors::vxbErrTooManyTables, {});

  std::u16string path;
  // A non-zero result from ResolveTableName is itself the error code passed to Fail.
  if (const int16_t refused = ResolveTableName(FLocation, storagePath, path); refused != 0) {
    return Fail(refused, {std::u16string(storagePath)});
  }
  const std::u16string name = StandardTableName(path);
  // A duplicate is detected by its standard table name, so the same table reached through a
  // different path is still refused.
  if (const int16_t open = FindRltnIdx(name); open > 0) {
    return Fail(errors::vxbErrTableAlreadyOpen, {GetTable(open)->GetName()});
  }
  fs::TvwFileSystem& fileSystem = *FServices.DataFileSystem();
  const std::u16string fileName = LocateTableFile(fileSystem, path);
  if (!fileSystem.FileExists(fileName)) {
    // Tables named "sys_..." of an unmanaged database would be made up from
    // the open tables; there are none of those here.
    return Fail(errors::vxbErrFileNotFound, {name});
  }
  return OpenFoundTable(rltnIdx, fileName, key, keepRights, force, withRelTables, rights, before);
}

// Opens a file by its given name, with no resolving against FLocation, no freeing of slots and no
// related tables; keepRights leaves the session flags out, and the empty key falls back to FKey.
int16_t TVxbCatalog::OpenOwnTableFile(std::u16string_view fileName, uint16_t rights) {
  if (!FOpen) return Fail(errors::vxbErrInvalidAccess, {});
  const Sync sync(FRelationListSync);
  const TVxbRelationSet before = FLegalFiles;
  const int16_t rltnIdx = GetFreeRltnIdx();
  if (rltnIdx == 0) return Fail(errors::vxbErrTooManyTables, {});
  const std::u16string name = StandardTableName(fileName);
  if (const int16_t open = FindRltnIdx(name); open > 0) {
    return Fail(errors::vxbErrTableAlreadyOpen, {GetTable(open)->GetName()});
  }
  const std::u16string file(fileName);
  if (!FServices.DataFileSystem()->FileExists(file)) return Fail(errors::vxbErrFileNotFound, {name});
  return OpenFoundTable(rltnIdx, file, {}, true, false, false, rights, before);
}

// Builds a base table set up like the catalog's own tables but placed in no slot and entered in no
// relation list, so the caller owns and manages it.
std::unique_ptr<storage::TVxbBaseTable> TVxbCatalog::NewTableObject(std::u16string_view fileName) const {
  VEXILO_REQUIRE(FServices.DataFileSystem() != nullptr);
  auto table = std::make_unique<storage::TVxbBaseTable>(FServices, FPageManager, *FServices.DataFileSystem(),
                                                        ClientHdl());
  table->SetFileName(fileName);
  table->SetSessionName(FServices.IdName());
  if (FServices.LockFileSystem() != nullptr)
    table->SetSharingFiles(*FServices.LockFileSystem(), FServices.LockFilePrefix());
  table->SetBlobBlockSize(FServices.DefBlobBlockSize());
  // Lock attempts are the timeout divided by kLockWaitStep and never less than 1, so a timeout
  // shorter than one step still allows a single attempt.
  table->SetTableLockAttempts(std::max(1, FServices.LockingTimeout() / storage::kLockWaitStep));
  return table;
}

int16_t TVxbCatalog::OpenFoundTable(int16_t rltnIdx, const std::u16string& fileName, std::u16string_view key,
                                    bool keepRights, bool force, bool withRelTables, uint16_t rights,
                                    const TVxbRelationSet& before) {
  // Callers must already hold the lock, because the slot and the shared relation list change
  // together here.
  VEXILO_REQUIRE(FRelationListSync.IsHeldByThisThread());
  auto created =
      std::make_unique<TVxbCatalogTable>(FServices, FPageManager, *FServices.DataFileSystem(), ClientHdl());
  TVxbCatalogTable& table = *created;
  table.SetSessionName(FServices.IdName());
  if (FServices.LockFileSystem() != nullptr)
    table.SetSharingFiles(*FServices.LockFileSystem(), FServices.LockFilePrefix());
  table.SetBlobBlockSize(FServices.DefBlobBlockSize());
  table.SetTableLockAttempts(std::max(1, FServices.LockingTimeout() / storage::kLockWaitStep));
  table.SetIsolationLevel(FServices.IsolationLevel());
  table.SetRltnIdx(rltnIdx);
  // The slot is filled and registered before Open, so every failure path below can use
  // FreeRelation or CloseOpenedSince to undo it.
  FRelations[rltnIdx] = std::move(created);
  FLegalFiles.set(static_cast<size_t>(rltnIdx));
  storage::TRelationList::Instance().SetRelation(CalcRltnHdl(rltnIdx), &table);

  // Session flags work as follows: read-only clears the access bits, exclusive adds its bit, and
  // shared read-only is kept only when no access bits remain. For example, with FReadOnly and
  // FSharedReadOnly both set, the access bits go and kRightSharedReadOnly is added.
  if (!keepRights) {
    if (FReadOnly) rights &= static_cast<uint16_t>(~kAccessRights);
    if (FExclusive) rights |= storage::kRightExclusive;
    if (FSharedReadOnly && (rights & kAccessRights) == 0) {
      rights |= storage::kRightSharedReadOnly;
    } else {
      rights &= static_cast<uint16_t>(~storage::kRightSharedReadOnly);
    }
  }
  table.SetRights(rights);
  table.SetFileName(fileName);
  table.SetKey(key.empty() ? std::u16string_view(FKey) : key);
  int16_t result = table.Open(force);
  // When write access is refused but was asked for, the table is reopened read-only rather than
  // failing.
  if (result == -errors::vxbErrNoWriteAccess && (rights & kAccessRights) != 0) {
    table.Close();
    table.SetRights(static_cast<uint16_t>(rights & ~kAccessRights));
    result = table.Open(force);
  }
  if (result < 0) {
    FreeRelation(rltnIdx);
    return result;
  }
  // A failure while opening related tables is undone only without force; with force the table
  // stays open.
  if (withRelTables) {
    result = OpenRelatedTables(table, rights);
    if (result < 0 && !force) {
      CloseOpenedSince(before);
      return result;
    }
  }
  auto accessor = std::make_unique<cursor::TVxbAccessor>(table, cursor::TVxbAccessor::kSessionDefaultTag,
                                                         FServices.LockingTimeout());
  // The default accessor starts on the first record, or on -1 when the table is empty.
  accessor->SetCurrentRecordNo(table.GetRecordCount() > 0 ? table.GetFirstRecordNo() : -1);
  FAccessorSet.AddAccessor(rltnIdx, std::move(accessor));
  result = table.Setup(force);
  if (result < 0 && !force) {
    CloseOpenedSince(before);
    return result;
  }
  table.InstallConditions();
  // Success returns the slot index, which is always positive.
  return rltnIdx;
}

// Opens the linked table of each link column from the same directory, with related tables again.
// It always returns 0, so a link that cannot be opened does not fail the caller.
int16_t TVxbCatalog::OpenRelatedTables(TVxbCatalogTable& table, uint16_t rights) {
  const std::u16string directory = DirectoryOf(table.FileName());
  for (int fieldNo = 1; fieldNo <= table.ColumnCount(); ++fieldNo) {
    const auto* column = table.ColumnDefs().GetColumnDef(fieldNo);
    if (column == nullptr || column->TypeCode() != types::vxbLink) continue;
    const auto* link = static_cast<const storage::TVxbAdlColumnDef*>(column);
    // The current table already holds its slot, so a cycle of links back to it stops here instead
    // of recursing forever.
    if (FindRltnIdx(link->LinkedTable()) > 0) continue;
    // A linked table that cannot be opened leaves its links unresolved.
    OpenTable(directory + link->LinkedTable(), u"", false, false, true, rights);
  }
  return 0;
}

void TVxbCatalog::CloseOpenedSince(const TVxbRelationSet& before) {
  // These are the slots that are set now but were not set in the snapshot; they are freed from the
  // highest index down.
  TVxbRelationSet opened = FLegalFiles & ~before;
  for (int16_t rltnIdx = kMaxRltnIdx; rltnIdx >= 1; --rltnIdx) {
    if (opened.test(static_cast<size_t>(rltnIdx))) FreeRelation(rltnIdx);
  }
}

int16_t TVxbCatalog::TryOpenTable(std::u16string_view tableName, std::u16string_view key, bool mustBeWritable,
                                  bool withRelTables, uint16_t rights) {
  // A table that is already open returns its existing slot instead of an error.
  if (const int16_t open = FindRltnIdx(StandardTableName(tableName)); open > 0) return open;
  if (FDeepFlush) rights |= storage::kRightDeepFlush;
  int16_t result = OpenTable(tableName, key, false, false, withRelTables, rights);
  // When the file is not found and writing is not required, the open is retried once without the
  // access bits.
  if (result == -errors::vxbErrFileNotFound && !mustBeWritable && (rights & kAccessRights) != 0) {
    result = OpenTable(tableName, key, false, false, withRelTables, static_cast<uint16_t>(rights & ~kAccessRights));
  }
  // The password callback is asked again for as long as the key is rejected, and the loop ends
  // when the callback returns non-zero.
  while (result == -errors::vxbErrCredentials && FServices.PasswordCallback()) {
    std::u16string offered;
    if (FServices.PasswordCallback()(GetHandle(), StandardTableName(tableName), offered) != 0) break;
    // An offered key longer than kMaxKeyLength is cut down to that length before it is used.
    if (offered.size() > TVxbSessionServices::kMaxKeyLength) offered.resize(TVxbSessionServices::kMaxKeyLength);
    result = OpenTable(tableName, offered, false, false, withRelTables, rights);
  }
  return result;
}

int16_t TVxbCatalog::AddTable(std::u16string_view tableFileName, std::u16string_view key, bool force,
                              uint16_t rights) {
  // Always opens with related tables and without keeping the given rights unchanged.
  return OpenTable(tableFileName, key, false, force, true, rights);
}

// --- relations ---

int16_t TVxbCatalog::FindRltnIdx(std::u16string_view relationName) const {
  // A linear scan that returns the first slot whose file name matches, or 0 when none does.
  for (int16_t rltnIdx = 1; rltnIdx <= kMaxRltnIdx; ++rltnIdx) {
    const TVxbCatalogTable* table = FRelations[rltnIdx].get();
    if (table != nullptr && IsTableNameEqual(table->FileName(), relationName)) return rltnIdx;
  }
  return 0;
}

storage::TVxbRelation* TVxbCatalog::GetRelation(int16_t rltnIdx) const { return GetTable(rltnIdx); }

TVxbCatalogTable* TVxbCatalog::GetTable(int16_t rltnIdx) const {
  // An index outside 1..kMaxRltnIdx yields null instead of reading past the array.
  if (rltnIdx < 1 || rltnIdx > kMaxRltnIdx) return nullptr;
  return FRelations[rltnIdx].get();
}

bool TVxbCatalog::IsActiveRltnIdx(int16_t rltnIdx) const {
  const TVxbCatalogTable* table = GetTable(rltnIdx);
  return table != nullptr && table->GetActive();
}

// Counts the occupied slots through their bits in FLegalFiles.
int32_t TVxbCatalog::GetRelationCount() const { return static_cast<int32_t>(FLegalFiles.count()); }

// Returns the lowest empty slot, or 0 when all kMaxRltnIdx slots are taken.
int16_t TVxbCatalog::GetFreeRltnIdx() const {
  for (int16_t rltnIdx = 1; rltnIdx <= kMaxRltnIdx; ++rltnIdx) {
    if (!FRelations[rltnIdx]) return rltnIdx;
  }
  return 0;
}

int16_t TVxbCatalog::GetMaxRltnIdx() const {
  for (int16_t rltnIdx = kMaxRltnIdx; rltnIdx >= 1; --rltnIdx) {
    if (FRelations[rltnIdx]) return rltnIdx;
  }
  return 0;
}

// The handle combines this session's handle with the slot index, and GetRltnIdx takes the index
// back out of it.
int32_t TVxbCatalog::CalcRltnHdl(int16_t rltnIdx) const {
  return storage::TRelationList::CalcRltnHdl(GetHandle(), rltnIdx);
}

int16_t TVxbCatalog::GetRltnIdx(int32_t rltnHdl) {
  return static_cast<int16_t>(storage::TRelationList::GetRltnIdx(rltnHdl));
}

// --- closing ---

bool TVxbCatalog::InUse(int16_t rltnIdx) const {
  const TVxbCatalogTable* table = GetTable(rltnIdx);
  if (table == nullptr) return false;
  // The default accessor is the catalog's own and no use.
  const int32_t own = FAccessorSet.GetAccessor(rltnIdx) != nullptr ? 1 : 0;
  return table->AccessorCount() > own || !FReadLockSets[rltnIdx].empty() || !FWriteLockSets[rltnIdx].empty();
}

// An empty slot closes successfully with 0; a table still in use is refused before anything is
// closed.
int16_t TVxbCatalog::CloseRelation(int16_t rltnIdx, bool withRelFields, bool remove) {
  (void)withRelFields;  // relation columns (and so their relation tables) are not kept apart here
  const Sync sync(FRelationListSync);
  TVxbCatalogTable* table = GetTable(rltnIdx);
  if (table == nullptr) return 0;
  if (InUse(rltnIdx)) return Fail(errors::vxbErrTableStillAccessed, {table->GetName()});
  if (cursor::TVxbAccessor* accessor = FAccessorSet.GetAccessor(rltnIdx)) accessor->Close();
  const int16_t result = table->Close();
  // With remove set, the slot is freed even when the table's Close reported an error.
  if (remove) FreeRelation(rltnIdx);
  return result < 0 ? result : 0;
}

int16_t TVxbCatalog::TryCloseRelation(int16_t rltnIdx, bool withRelFields, bool remove) {
  if (InUse(rltnIdx)) {
    // When the table is busy, unneeded temporary tables are closed first and the check is made
    // again.
    CloseUnneededTables(true, false);
    if (InUse(rltnIdx)) return Fail(errors::vxbErrTableStillAccessed, {GetTable(rltnIdx)->GetName()});
  }
  return CloseRelation(rltnIdx, withRelFields, remove);
}

void TVxbCatalog::CloseRelations(TVxbRelationSet set) {
  const Sync sync(FRelationListSync);
  // A slot's bit is cleared only once that slot is empty, so a table that is still in use is
  // retried on each pass, up to kMaxRltnIdx passes.
  for (int pass = 0; pass < kMaxRltnIdx && set.any(); ++pass) {
    for (int16_t rltnIdx = 1; rltnIdx <= kMaxRltnIdx; ++rltnIdx) {
      if (!set.test(static_cast<size_t>(rltnIdx))) continue;
      if (FRelations[rltnIdx]) {
        TryCloseRelation(rltnIdx, false, true);
      } else {
        set.reset(static_cast<size_t>(rltnIdx));
      }
    }
  }
}

void TVxbCatalog::CloseUnneededTables(bool temporaryOnly, bool includeSystem) {
  const Sync sync(FRelationListSync);
  bool closed = true;
  // Full scans repeat until one of them closes nothing, because closing one table can leave
  // another no longer in use.
  while (closed) {
    closed = false;
    for (int16_t rltnIdx = 1; rltnIdx <= kMaxRltnIdx; ++rltnIdx) {
      const TVxbCatalogTable* table = GetTable(rltnIdx);
      if (table == nullptr || (temporaryOnly && !table->IsTemporary())) continue;
      if (!includeSystem && IsSystemName(table->GetName())) continue;
      if (InUse(rltnIdx)) continue;
      if (TryCloseRelation(rltnIdx, true, true) == 0) closed = true;
    }
  }
}

void TVxbCatalog::FreeRelation(int16_t rltnIdx) {
  const Sync sync(FRelationListSync);
  // Freeing an empty slot is a no-op.
  if (GetTable(rltnIdx) == nullptr) return;
  storage::TRelationList::Instance().RemoveRelation(CalcRltnHdl(rltnIdx));
  FReadLockSets[rltnIdx].clear();
  FWriteLockSets[rltnIdx].clear();
  // The accessor unregisters from the table, so it goes first.
  FAccessorSet.DeleteAccessor(rltnIdx);
  FLegalFiles.reset(static_cast<size_t>(rltnIdx));
  // The table object is destroyed last, after everything that refers to its slot has been removed.
  FRelations[rltnIdx].reset();
}

// --- the tables of the database ---

void TVxbCatalog::GetTableNames(std::vector<std::u16string>& list) const {
  // The list is cleared first and stays empty when there is no data file system.
  list.clear();
  fs::TvwFileSystem* fileSystem = FServices.DataFileSystem();
  if (fileSystem == nullptr) return;
  fs::TvwFindFileRec rec;
  for (bool found = fileSystem->FindFirstFile(FLocation + u"/*.*", 0, rec); found;
       found = fileSystem->FindNextFile(rec)) {
    // Directories and system tables are left out, and only files with a table or relation-table
    // extension are listed, by their standard names.
    if ((rec.Attr & fs::kAttrDirectory) != 0 || IsSystemName(rec.Name)) continue;
    if (index::HasTableFileExtension(rec.Name) ||
        fs::EndsWithIgnoringAsciiCase(rec.Name, index::kRelationTableExtension)) {
      list.push_back(StandardTableName(rec.Name));
    }
  }
  fileSystem->FindFileClose(rec);
}

bool TVxbCatalog::ExistsTable(std::u16string_view fileName) const {
  fs::TvwFileSystem* fileSystem = FServices.DataFileSystem();
  std::u16string path;
  if (fileSystem == nullptr || ResolveTableName(FLocation, fileName, path) != 0) return false;
  // A name with an explicit extension checks just that file; otherwise a file with either the
  // level 6 or the level 5 extension is enough.
  if (HasExtension(path)) return fileSystem->FileExists(path);
  return fileSystem->FileExists(path + std::u16string(index::TableFileExtension(6))) ||
         fileSystem->FileExists(path + std::u16string(index::TableFileExtension(5)));
}

}  // namespace vexilo::api
