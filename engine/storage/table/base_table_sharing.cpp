// What a base table does for its lock state and for other sessions: flushing
// before a lock is given back, refreshing after other sessions' changes, the
// redo log of a running transaction, ending a transaction, and undoing a
// redo log (a rollback, or the recovery of a dead session's transaction).
#include <cstring>

#include "engine/errors/error_codes.h"
#include "engine/index/index_build.h"
#include "engine/index/index_file.h"
#include "engine/index/pages/client_storage.h"
#include "engine/index/pages/page_manager.h"
#include "engine/storage/file/data_file.h"
#include "engine/storage/sharing/lock_file.h"
#include "engine/storage/sharing/redo_log.h"
#include "engine/storage/table/base_table.h"
#include "engine/storage/values/blob_file.h"
#include "engine/storage/values/memo_file.h"
#include "engine/types/column_type.h"

namespace vexilo::storage {

// --- the lock state's owner ---

void TVxbBaseTable::FlushForUnlock() {
  // This function returns nothing, so a failed flush is thrown. The exception is the session's
  // recorded error when there is one, or a write error for the table file otherwise.
  if (Flush(false) < 0) {
    if (auto error = FServices.CreateLastErrorExc()) throw *error;
    throw errors::EVxbEngine(errors::vxbErrWriteFile, {FFileName});
  }
}

void TVxbBaseTable::OnLockObtained() {
  // The check is skipped without a lock file, on an inactive table, and while UpdateTable runs,
  // since FUpdating keeps UpdateTable from re-entering itself.
  if (!FLockFile || !GetActive() || FUpdating) return;
  // A refresh happens when another session wrote since this one caught up, or when there are more
  // indexes than this table holds. For example, table count 12 against session count 10 calls
  // UpdateTable, which sets the session count to 12.
  if (FLockFile->TableChangeCount() > FLockFile->SessionChangeCount() || FLockFile->TableIndexCount() > IndexCount()) {
    // A failed refresh throws only when an error was recorded; otherwise the failure is not
    // reported.
    if (const int16_t result = UpdateTable(); result < 0) {
      if (auto error = FServices.CreateLastErrorExc()) throw *error;
    }
  }
}

void TVxbBaseTable::OnWriteLockInTransaction() {
  // Temporary tables keep no redo log. An open log is kept, so only the first write lock of a
  // transaction creates one.
  if (Temporary || (FRedoLog && FRedoLog->IsOpen())) return;
  FRedoLog = std::make_unique<TVxbRedoLog>(SharingFileSystem(), GetRecordSize(), IsRelFile, FLevel, SharingBaseName());
  FRedoLog->NewFile();
}

bool TVxbBaseTable::IsEditedByOtherAccessor(int32_t recordNo, const void* excludedAccessor) {
  return AccessorEditing(recordNo, static_cast<const IRelationListener*>(excludedAccessor));
}

// --- other sessions' changes ---

int16_t TVxbBaseTable::CheckUpdate() {
  if (!FLockFile || !GetActive()) return 0;
  try {
    // The lock state's mutex is held through both the check and the refresh.
    std::lock_guard<std::recursive_mutex> section(FLocks.CriticalSection());
    // Returns UpdateTable's result, which is 0 after a successful refresh. CheckForChanges below
    // returns 1 in that case instead.
    if (FLockFile->CheckUpdate() || FLockFile->TableIndexCount() > IndexCount()) return UpdateTable();
  } catch (const std::exception& e) {
    // An exception becomes a negated result through Record.
    return Record(e);
  }
  return 0;
}

int16_t TVxbBaseTable::CheckForChanges() {
  if (!FLockFile || !GetActive()) return 0;
  try {
    std::lock_guard<std::recursive_mutex> section(FLocks.CriticalSection());
    if (!FLockFile->CheckUpdate() && FLockFile->TableIndexCount() <= IndexCount()) return 0;
    const int16_t result = UpdateTable();
    return result < 0 ? result : 1;
  } catch (const std::exception& e) {
    return Record(e);
  }
}

int16_t TVxbBaseTable::UpdateTable() {
  // A nested call returns 0 at once. FUpdating is cleared again after the catch, so an exception
  // cannot leave it set.
  if (!GetActive() || FUpdating) return 0;
  FUpdating = true;
  int16_t result = 0;
  try {
    FDataFile->Invalidate();
    // Index names are reread only when the lock file reports more indexes than the data file has
    // names for. Each unknown name gets a place and is opened. The loop walks a copy of the name
    // list.
    if (FLockFile && FLockFile->TableIndexCount() > static_cast<int16_t>(FDataFile->IndexNames().size())) {
      FDataFile->ReadIndexNames();
      for (const std::u16string& name : std::vector<std::u16string>(FDataFile->IndexNames())) {
        if (FindIndexNo(name) >= 0) continue;
        if (const int16_t place = InitIndex(name, nullptr); place >= 0) OpenIndex(place);
      }
    }
    for (auto& index : FPlaces) {
      if (index && index->IsOpen) index->Update();
    }
    if (FMemo) FMemo->Update();
    if (FBlob) FBlob->Update();
    if (FLockFile) {
      FLockFile->SetSessionChangeCount(FLockFile->TableChangeCount());
      // Each record move read from the lock file is sent as a deletion notice for `to`, with
      // `from` as the number it moved from.
      int32_t from = 0, to = 0;
      while (FLockFile->ReadRecordMove(from, to)) NotifyRecordDeleted(to, from);
    }
    // One records-changed notice ends every refresh.
    NotifyRecordsChanged();
  } catch (const std::exception& e) {
    result = Record(e);
  }
  FUpdating = false;
  return result;
}

// --- transactions ---

int16_t TVxbBaseTable::EndTransaction(bool commit) {
  // A commit only erases the log. A rollback reopens the log and undoes it, or erases a log that
  // cannot be opened. Both paths drop the log before the lock state's transaction ends.
  int16_t result = 0;
  if (FRedoLog) {
    if (commit) {
      FRedoLog->Erase();
    } else {
      FRedoLog->Close();
      if (FRedoLog->Open() == 0) result = UndoModifications(*FRedoLog);
      else FRedoLog->Erase();
    }
    FRedoLog.reset();
  }
  FLocks.EndTransaction();
  return result;
}

int16_t TVxbBaseTable::UndoModifications(TVxbRedoLog& log) {
  // While undoing, isolation is off and FRollingBack is set. Both are restored at the end, even
  // after an error.
  FRollingBack = true;
  const TVxbIsolationLevel isolation = FIsolationLevel;
  FIsolationLevel = TVxbIsolationLevel::None;
  const size_t size = static_cast<size_t>(GetRecordSize());
  std::vector<uint8_t> current(size);
  std::vector<uint8_t> logged(size);
  int32_t result = 0;
  try {
    // The log is read backwards, most recent action first, and reading stops at the first error.
    while (result >= 0 && log.ReadPriorAction()) {
      const int32_t recNo = log.LastActionRecordNo();
      const std::vector<uint8_t>& before = log.LastActionRecBuffer();
      if (log.LastActionKind() != takInsert) {
        // Updates and deletes must carry at least a whole record; a shorter one is a read error
        // naming the log.
        if (before.size() < size) {
          result = Fail(errors::vxbErrReadFile, {log.FileName()});
          break;
        }
        std::memcpy(logged.data(), before.data(), size);
      }
      switch (log.LastActionKind()) {
        case takInsert:
          // An insert logged before the record was written may not have
          // happened at all.
          if (FDataFile->ReadRecord(recNo, current.data()) >= 0 &&
              (!FDataFile->GetCanDelete() ? recNo <= FDataFile->GetRecordCount() : true)) {
            result = DeleteRecord(current.data(), recNo);
          }
          break;
        case takUpdate:
          if ((result = FDataFile->ReadRecord(recNo, current.data())) < 0) break;
          for (int fieldNo = 1; fieldNo <= ColumnCount(); ++fieldNo) {
            // The logged image takes the current memo and blob references, so Replace works on
            // present references while the logged blob values restore the old contents.
            if (IsBlobColumn(fieldNo)) SetBlockIdx(logged.data(), fieldNo, GetBlockIdx(current.data(), fieldNo));
          }
          result = Replace(logged.data(), current.data(), log.LastActionBlobs(), recNo, true);
          break;
        case takDelete:
          for (int fieldNo = 1; fieldNo <= ColumnCount(); ++fieldNo) {
            // The logged values come back through the logged blob list, so the stale references
            // are zeroed.
            if (IsBlobColumn(fieldNo)) SetBlockIdx(logged.data(), fieldNo, 0);
          }
          if (FDataFile->GetCanDelete() || FDataFile->GetRecordCount() < recNo) {
            result = AppendRecord(logged.data(), log.LastActionBlobs());
          } else {
            // The record that moved into the deleted one's number goes back
            // to the end, keeping its memo and blob values.
            if ((result = FDataFile->ReadRecord(recNo, current.data())) < 0) break;
            if ((result = Replace(logged.data(), current.data(), log.LastActionBlobs(), recNo, false)) < 0) break;
            result = AppendRecord(current.data(), {});
          }
          break;
        default:
          break;
      }
    }
  } catch (const std::exception& e) {
    result = Record(e);
  }
  try {
    // The log is erased whatever the result.
    log.Erase();
  } catch (const std::exception&) {
    // A log that cannot be deleted is opened and found empty of work later.
  }
  // The flush result is ignored.
  Flush(false);
  FIsolationLevel = isolation;
  FRollingBack = false;
  // A positive result is reported as 0.
  return static_cast<int16_t>(result < 0 ? result : 0);
}

}  // namespace vexilo::storage
