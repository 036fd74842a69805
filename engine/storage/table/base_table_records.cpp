// Record operations of a base table: reading, initialising, appending,
// replacing and deleting records with their index entries, memo and blob
// values, checks, hooks, notices and redo-log entries; emptying, flushing
// and undoing; memo and blob access.
//
// Every record appended or replaced passes here, whoever writes it (an
// accessor's post, the call interface, an import): a value outside its
// column's domain (record_domain.h) is refused with error 43 before anything
// is written. A rollback puts back what was stored and is not checked.
//
// Memo and blob values are written as new chains before the record that
// refers to them, and a record's former chains are freed only once the
// record itself has been written; an operation that fails on the way frees
// the chains it wrote and leaves the stored record and its values intact.
#include <cstring>

#include "engine/errors/error_codes.h"
#include "engine/index/index_build.h"
#include "engine/index/index_file.h"
#include "engine/index/pages/client_storage.h"
#include "engine/index/pages/page_manager.h"
#include "engine/storage/file/data_file.h"
#include "engine/storage/file/record_domain.h"
#include "engine/storage/sharing/lock_file.h"
#include "engine/storage/sharing/redo_log.h"
#include "engine/storage/sharing/table_lock_guard.h"
#include "engine/storage/table/base_table.h"
#include "engine/storage/values/blob_file.h"
#include "engine/storage/values/memo_file.h"
#include "engine/types/column_type.h"
#include "engine/types/date_time.h"

namespace vexilo::storage {

// True only for memo, blob and wide memo columns, whose record field holds a block index into the
// memo or blob file rather than the value itself; a field number with no column gives false.
bool TVxbBaseTable::IsBlobColumn(int fieldNo) const {
  const TVxbColumnDef* column = Column(fieldNo);
  if (!column) return false;
  const int16_t type = column->TypeCode();
  return type == types::vxbMemo || type == types::vxbBlob || type == types::vxbWideMemo;
}

// --- reading and initialising ---

int16_t TVxbBaseTable::ReadRecord(int32_t recNo, uint8_t* recBuffer) {
  // Holds a table read lock only for this one read; a lock that cannot be had returns its own
  // result, and nothing is read.
  if (!GetActive()) return Fail(errors::vxbErrRecordNotFound, {});
  const TVxbTableLockGuard readLock = TVxbTableLockGuard::Read(FLocks);
  if (!readLock) return readLock.Result();
  return ReadRecordUnderLock(recNo, recBuffer);
}

// Takes no lock, so the caller must already hold one, as the record-changing methods do under
// their upgrade or write guards.
int16_t TVxbBaseTable::ReadRecordUnderLock(int32_t recNo, uint8_t* recBuffer) {
  if (!GetActive()) return Fail(errors::vxbErrRecordNotFound, {});
  return FDataFile->ReadRecord(recNo, recBuffer);
}

// Nullable columns stay all-zero from the memset below, while non-nullable date and timestamp
// columns get kDefaultDate (a timestamp with time 0), so a fresh record carries a date in every
// required date field.
int16_t TVxbBaseTable::InitRecord(uint8_t* recBuffer, bool preset) {
  // The buffer must hold at least GetRecordSize bytes.
  std::memset(recBuffer, 0, static_cast<size_t>(GetRecordSize()));
  for (const auto& column : FColumnDefs) {
    if (column->IsNullable()) continue;
    const types::TVxbFieldLayout f = column->FieldLayout(FLevel);
    if (column->TypeCode() == types::vxbDate) {
      types::TVxbFieldCodec::WriteDate(recBuffer, f, true, types::kDefaultDate);
    } else if (column->TypeCode() == types::vxbTimeStamp) {
      types::TVxbFieldCodec::WriteTimeStamp(recBuffer, f, true, types::TVxbTimeStamp{types::kDefaultDate, 0});
    }
  }
  // A positive FRecordIdFieldNo means UpdateColumnInfo found a record-id column; only then, and
  // only when preset is asked for, is the next number drawn, and its result is returned.
  if (preset && FRecordIdFieldNo > 0) return SetAutoNum(recBuffer);
  return 0;
}

// FCalculationPurposes is the OR of every column's purposes, so the handler runs only when one of
// the asked-for purpose bits is wanted by some column; with no bit in common, or no handler, it
// returns 0 at once.
int16_t TVxbBaseTable::BerechneFormeln(uint8_t* recBuffer, TVxbCalculationPurposes purposes) {
  if ((FCalculationPurposes & purposes) == 0 || !OnCalculate) return 0;
  return OnCalculate(recBuffer, purposes);
}

// --- checks ---

int16_t TVxbBaseTable::CheckDomain(const uint8_t* rec) {
  // Only the first fault is reported, as the text of the out-of-range error.
  const std::vector<TVxbDomainFault> faults = OutOfDomainFields(FColumnDefs, FLevel, rec);
  if (faults.empty()) return 0;
  return Fail(errors::vxbErrOutOfRange, {DomainFaultText(FColumnDefs, faults.front())});
}

// The domain comes first, so check conditions are evaluated only on a record whose values lie
// inside their columns' domains.
int16_t TVxbBaseTable::CheckRecordValues(const uint8_t* rec) {
  if (const int16_t result = CheckDomain(rec); result < 0) return result;
  return CheckConstraints(rec);
}

// The handler answers negative for an error, passed through, zero for a false condition, which
// fails with the condition's text, and positive for a pass; the first check that does not pass
// ends the loop.
int16_t TVxbBaseTable::CheckConstraints(const uint8_t* rec) {
  if (!OnEvaluateCheck) return 0;  // no condition language: nothing to evaluate
  for (const TVxbCheckDef& check : FChecks) {
    const int16_t result = OnEvaluateCheck(rec, check);
    if (result < 0) return result;
    if (result == 0) return Fail(errors::vxbErrConstraint, {check.Condition.Text});
  }
  return 0;
}

// Each foreign key is handed to the handler by its position in FForeignKeyDefs; the first negative
// result stops the loop and is returned.
int16_t TVxbBaseTable::CheckForeignKeys(const uint8_t* rec) {
  if (!OnCheckReferentialIntegrity) return 0;
  for (size_t i = 0; i < FForeignKeyDefs.size(); ++i) {
    if (const int16_t result = OnCheckReferentialIntegrity(rec, static_cast<int>(i)); result < 0) return result;
  }
  return 0;
}

// --- memo and blob values of records ---

int16_t TVxbBaseTable::WriteBlobs(uint8_t* rec, const TVxbBlobDataList& blobs,
                                  std::vector<std::pair<int, int32_t>>& written) {
  // Each value is written as a new chain (first argument 0) and its block index put into the
  // record. Only positive blocks are listed in written, so the caller can free exactly the chains
  // this call made if a later step fails; a block of 0 goes into the record but has nothing to
  // free.
  for (const TVxbBlobData& blob : blobs) {
    if (blob.FieldNo <= 0 || !IsBlobColumn(blob.FieldNo)) continue;
    const int16_t type = Column(blob.FieldNo)->TypeCode();
    int32_t block = 0;
    if (type == types::vxbMemo) {
      // Chains already written for earlier entries stay listed in written; the callers free them
      // on this return.
      if (!FMemo) return Fail(errors::vxbErrOpenMemoFile, {TVxbMemoFile::FileNameFor(FFileName, FLevel)});
      block = FMemo->WriteString(0, blob.AnsiData);
    } else {
      if (!FBlob) return Fail(errors::vxbErrOpenBlob, {GetName()});
      block = type == types::vxbWideMemo ? FBlob->WriteWideString(0, blob.WideData)
                                         : FBlob->WriteString(0, blob.AnsiData);
    }
    // A negative block is an error code from the file, returned narrowed to int16_t.
    if (block < 0) return static_cast<int16_t>(block);
    if (block > 0) written.emplace_back(blob.FieldNo, block);
    SetBlockIdx(rec, blob.FieldNo, block);
  }
  return 0;
}

// Ignores a block of 0 or below and non-blob columns. Memo columns free in the memo file; blob and
// wide memo columns free in the blob file; a file that is not open is skipped without error.
void TVxbBaseTable::FreeValue(int fieldNo, int32_t blockIdx) {
  if (blockIdx <= 0 || !IsBlobColumn(fieldNo)) return;
  if (Column(fieldNo)->TypeCode() == types::vxbMemo) {
    if (FMemo) FMemo->FreeValue(blockIdx);
  } else if (FBlob) {
    FBlob->FreeValue(blockIdx);
  }
}

void TVxbBaseTable::FreeWritten(const std::vector<std::pair<int, int32_t>>& written) {
  for (const auto& [fieldNo, block] : written) FreeValue(fieldNo, block);
}

// An empty fieldNos stands for every blob column in order 1 to ColumnCount. Each listed blob
// column yields an entry even when its block is 0 or its file is not open, leaving that entry's
// data empty; wide memo entries are marked IsWide. Read results are not checked.
TVxbBlobDataList TVxbBaseTable::CollectBlobs(const uint8_t* rec, const std::vector<int>& fieldNos) {
  TVxbBlobDataList values;
  std::vector<int> columns = fieldNos;
  if (columns.empty()) {
    for (int fieldNo = 1; fieldNo <= ColumnCount(); ++fieldNo) {
      if (IsBlobColumn(fieldNo)) columns.push_back(fieldNo);
    }
  }
  for (int fieldNo : columns) {
    if (!IsBlobColumn(fieldNo)) continue;
    TVxbBlobData value;
    value.FieldNo = fieldNo;
    const int32_t block = GetBlockIdx(rec, fieldNo);
    const int16_t type = Column(fieldNo)->TypeCode();
    if (block > 0) {
      if (type == types::vxbMemo && FMemo) {
        FMemo->ReadString(block, value.AnsiData);
      } else if (type == types::vxbWideMemo && FBlob) {
        FBlob->ReadWideString(block, value.WideData);
        value.IsWide = true;
      } else if (FBlob) {
        FBlob->ReadString(block, value.AnsiData);
      }
    }
    values.push_back(std::move(value));
  }
  return values;
}

// --- appending ---

int32_t TVxbBaseTable::AppendRecord(uint8_t* recBuffer, const TVxbBlobDataList& blobs) {
  // An upgrade lock covers the checks and a write lock is taken only for the writing. On success
  // it returns what InsertRecord returns; every failure after chains were written frees them.
  if (!GetActive()) return Fail(errors::vxbErrRecordNotFound, {});
  const TVxbTableLockGuard upgradeLock = TVxbTableLockGuard::Upgrade(FLocks);
  if (!upgradeLock) return upgradeLock.Result();
  int32_t result = -errors::vxbErrUnknown;
  std::vector<std::pair<int, int32_t>> written;
  try {
    if (!FDataFile->CanAppend()) return Fail(errors::vxbErrCapacity, {GetFullName()});
    // A file that can delete takes the number from the record's id; otherwise records are numbered
    // densely, so with 10 records the new one is checked and keyed as 11.
    const int32_t recNo = FDataFile->GetCanDelete() ? GetRecordId(recBuffer) : FDataFile->GetRecordCount() + 1;
    // A rollback puts back stored data, so the checks are skipped while FRollingBack is set.
    if (!FRollingBack) {
      if ((result = CheckDomain(recBuffer)) < 0) return result;
      if ((result = CheckUnique(recBuffer, recNo)) < 0) return result;
      if ((result = CheckNoIndexAhead()) < 0) return result;
      if ((result = CheckConstraints(recBuffer)) < 0) return result;
      if ((result = CheckForeignKeys(recBuffer)) < 0) return result;
    }
    const TVxbTableLockGuard writeLock = TVxbTableLockGuard::Write(FLocks);
    if (!writeLock) return writeLock.Result();
    // The insert is logged before anything is written, so the log names the record even when a
    // later step fails.
    if (LoggingRedo()) FRedoLog->LogInsert(recNo);
    if ((result = WriteBlobs(recBuffer, blobs, written)) < 0) {
      FreeWritten(written);
      return result;
    }
    // Index entries go in before the record; when they fail, the record is never inserted and only
    // the chains need freeing.
    if ((result = AddKeys(recBuffer, recNo)) < 0) {
      FreeWritten(written);
      return result;
    }
    result = FDataFile->InsertRecord(recBuffer);
    if (result < 0) {
      // FPlaces.Last() + 1 covers every index place, undoing what AddKeys added.
      RemoveKeys(recBuffer, recNo, FPlaces.Last() + 1);
      FreeWritten(written);
      return result;
    }
    NotifyRecordsChanged();
    return result;
  } catch (const std::exception& e) {
    // An exception also frees the chains; Record turns it into a negative error code.
    FreeWritten(written);
    return Record(e);
  }
}

// --- replacing ---

int16_t TVxbBaseTable::ReplaceRecord(uint8_t* recBuffer, const uint8_t* origRecBuffer, const TVxbBlobDataList& blobs,
                                     int32_t recNo) {
  // ReplaceRecord always frees the chains the record no longer uses; Replace with false leaves
  // them allocated.
  return Replace(recBuffer, origRecBuffer, blobs, recNo, true);
}

int16_t TVxbBaseTable::Replace(uint8_t* recBuffer, const uint8_t* origRecBuffer, const TVxbBlobDataList& blobs,
                               int32_t recNo, bool freeOldValues) {
  if (!GetActive()) return Fail(errors::vxbErrRecordNotFound, {});
  // Replacing needs the edit bit in FRights; without it nothing is locked or read.
  if ((FRights & kRightEdit) == 0) return Fail(errors::vxbErrNoWritePermission, {GetFullName()});
  const TVxbTableLockGuard upgradeLock = TVxbTableLockGuard::Upgrade(FLocks);
  if (!upgradeLock) return upgradeLock.Result();
  int16_t result = -errors::vxbErrUnknown;
  std::vector<std::pair<int, int32_t>> written;
  try {
    // The stored record is what the indexes and the memo and blob files hold
    // now; the caller's original stands in only when it cannot be read.
    std::vector<uint8_t> stored(static_cast<size_t>(GetRecordSize()));
    if (FDataFile->ReadRecord(recNo, stored.data()) < 0) {
      if (!origRecBuffer) return Fail(errors::vxbErrRecordNotFound, {});
      std::memcpy(stored.data(), origRecBuffer, stored.size());
    }
    if (!FRollingBack) {
      if ((result = CheckDomain(recBuffer)) < 0) return result;
      if ((result = CheckUnique(recBuffer, recNo)) < 0) return result;
      if ((result = CheckConstraints(recBuffer)) < 0) return result;
      if ((result = CheckForeignKeys(recBuffer)) < 0) return result;
      if (OnExecuteUpdateIntegrityRules && (result = OnExecuteUpdateIntegrityRules(recBuffer, 1)) < 0) return result;
    }
    TVxbBlobDataList former;
    // Inside a transaction, the former values of just the columns being given new values are read
    // from the stored record, so the update log entry carries them.
    if (TransactionRunning()) {
      std::vector<int> named;
      for (const TVxbBlobData& blob : blobs) {
        if (blob.FieldNo > 0) named.push_back(blob.FieldNo);
      }
      if (!named.empty()) former = CollectBlobs(stored.data(), named);
    }
    {
      const TVxbTableLockGuard writeLock = TVxbTableLockGuard::Write(FLocks);
      if (!writeLock) return writeLock.Result();
      // The entry holds the stored record and former values, taken before any write.
      if (LoggingRedo()) FRedoLog->LogUpdate(recNo, stored.data(), former);
      if ((result = WriteBlobs(recBuffer, blobs, written)) < 0) {
        FreeWritten(written);
        return result;
      }
      if ((result = FDataFile->WriteRecord(recNo, recBuffer)) < 0) {
        FreeWritten(written);
        return result;
      }
      // From here the new chains belong to the written record; clearing the list keeps the catch
      // block from freeing them if a later step throws.
      written.clear();
      // A chain is freed only when its block changed: a memo field going from block 7 to 12 frees
      // 7, while one still at 7 keeps it.
      if (freeOldValues) {
        for (int fieldNo = 1; fieldNo <= ColumnCount(); ++fieldNo) {
          if (!IsBlobColumn(fieldNo)) continue;
          const int32_t old = GetBlockIdx(stored.data(), fieldNo);
          if (old != GetBlockIdx(recBuffer, fieldNo)) FreeValue(fieldNo, old);
        }
      }
      // Keys are replaced after the record is written, from the stored record's old entries; its
      // result is not checked.
      ReplaceKeys(recBuffer, stored.data(), recNo);
      NotifyRecordUpdated(recNo);
      // The update integrity handler is called with 1 before the write and with 0 after it.
      if (!FRollingBack && OnExecuteUpdateIntegrityRules) {
        if ((result = OnExecuteUpdateIntegrityRules(recBuffer, 0)) < 0) return result;
      }
    }
    return 0;
  } catch (const std::exception& e) {
    FreeWritten(written);
    return Record(e);
  }
}

// --- deleting ---

int16_t TVxbBaseTable::DeleteRecord(const uint8_t* recBuffer, int32_t recNo) {
  (void)recBuffer;  // the stored record is read again: it is what the files hold
  if (!GetActive()) return Fail(errors::vxbErrRecordNotFound, {});
  const TVxbTableLockGuard upgradeLock = TVxbTableLockGuard::Upgrade(FLocks);
  if (!upgradeLock) return upgradeLock.Result();
  int16_t result = -errors::vxbErrUnknown;
  try {
    const int32_t count = FDataFile->GetRecordCount();
    // A file that cannot delete keeps records 1 to count without gaps, so the number must lie in
    // that range and a middle record is replaced by the last one: with 10 records, deleting 4
    // writes record 10 at 4, moves its keys from 10 to 4, and reports 10 as moved.
    const bool heap = !FDataFile->GetCanDelete();
    if (heap && (recNo < 1 || recNo > count)) return Fail(errors::vxbErrRecordNotFound, {});
    std::vector<uint8_t> stored(static_cast<size_t>(GetRecordSize()));
    if (FDataFile->ReadRecord(recNo, stored.data()) < 0) return Fail(errors::vxbErrRecordNotFound, {});
    // A negative CheckEdit result stops the delete before anything changes; after it, this table's
    // edit lock on the record is ended.
    if ((result = FLocks.CheckEdit(recNo, nullptr)) < 0) return result;
    FLocks.EndEdit(recNo);
    if (!FRollingBack && OnExecuteDeleteIntegrityRules) {
      if ((result = OnExecuteDeleteIntegrityRules(stored.data(), 1)) < 0) return result;
    }
    TVxbBlobDataList former;
    // Inside a transaction every blob column's value is collected so the delete log entry can
    // restore them.
    if (TransactionRunning()) former = CollectBlobs(stored.data(), {});
    const TVxbTableLockGuard writeLock = TVxbTableLockGuard::Write(FLocks);
    if (!writeLock) return writeLock.Result();
    if (LoggingRedo()) FRedoLog->LogDelete(recNo, stored.data(), former);
    // Every column can be passed, as FreeValue ignores non-blob columns and blocks of 0 or below;
    // the chains are freed before the keys and the record go.
    for (int fieldNo = 1; fieldNo <= ColumnCount(); ++fieldNo) FreeValue(fieldNo, GetBlockIdx(stored.data(), fieldNo));
    RemoveKeys(stored.data(), recNo, FPlaces.Last() + 1);
    int32_t moved = 0;
    if (heap && recNo < count) {
      std::vector<uint8_t> last(stored.size());
      if ((result = FDataFile->ReadRecord(count, last.data())) < 0) return result;
      MoveKeys(last.data(), count, recNo);
      if ((result = FDataFile->WriteRecord(recNo, last.data())) < 0) return result;
      moved = count;
    }
    if ((result = FDataFile->DeleteRecord(recNo)) < 0) return result;
    if (!FRollingBack && OnExecuteDeleteIntegrityRules) {
      if ((result = OnExecuteDeleteIntegrityRules(stored.data(), 0)) < 0) return result;
    }
    NotifyRecordDeleted(recNo, moved);
    // The edit lock follows the moved record from its old number to its new one, and the move is
    // recorded in the lock file; both happen only when a lock file is in use.
    if (moved > 0 && FLockFile) {
      FLocks.SwitchEdit(moved, recNo);
      FLockFile->AddRecordMove(moved, recNo);
    }
    return 0;
  } catch (const std::exception& e) {
    return Record(e);
  }
}

// --- the whole table ---

int32_t TVxbBaseTable::ClearDat() {
  // Returns the number of records there were before emptying, or a negative error; the whole
  // emptying runs under one write lock.
  if (!GetActive()) return Fail(errors::vxbErrRecordNotFound, {});
  const TVxbTableLockGuard writeLock = TVxbTableLockGuard::Write(FLocks);
  if (!writeLock) return writeLock.Result();
  try {
    const int32_t count = FDataFile->GetRecordCount();
    if (const int16_t result = FDataFile->Clear(); result < 0) return result;
    // With a record-id column the next id starts again at 1.
    if (FRecordIdFieldNo > 0) {
      if (const int16_t result = FDataFile->WriteNextRecordId(1); result < 0) return result;
    }
    if (FMemo) FMemo->Empty();
    if (FBlob) FBlob->Empty();
    // Data, memo and blob files are flushed before the indexes are cleared, and everything is
    // flushed once more afterwards.
    Flush(false);
    for (auto& index : FPlaces) {
      if (index && index->IsOpen) index->Clear_Index();
    }
    Flush(true);
    NotifyStructureChanged();
    return count;
  } catch (const std::exception& e) {
    return Record(e);
  }
}

// The critical section is a recursive mutex, so a thread already holding it (as OpenFiles does)
// may flush. With no data file or a read-only table it does nothing and returns 0.
int16_t TVxbBaseTable::Flush(bool newFileSize) {
  (void)newFileSize;  // the data file fits its length to the records at every change
  std::lock_guard<std::recursive_mutex> section(FLocks.CriticalSection());
  if (!FDataFile) return 0;
  if (GetReadOnly()) return 0;
  // The memo and blob values and the index entries are written before the
  // records and the record count that refer to them: a process that dies
  // half-way leaves unreferenced blocks and entries at worst, never a
  // counted record whose values were not written. When any of them fails,
  // the table file is not written at all.
  int16_t result = 0;
  // Every file is flushed even after an earlier one failed; result keeps the write error and stops
  // the data file flush below.
  if (FBlob && FBlob->Flush() < 0) result = -errors::vxbErrWriteFile;
  if (FMemo && FMemo->Flush() < 0) result = -errors::vxbErrWriteFile;
  for (auto& index : FPlaces) {
    if (index && index->IsOpen && index->Flush() < 0) result = -errors::vxbErrWriteFile;
  }
  if (result < 0) return result;
  if (FDataFile->Flush() < 0) return -errors::vxbErrWriteFile;
  // With kRightDeepFlush every flush also updates each file's directory entry; otherwise that
  // happens on every kDeepFlushInterval-th call, counted in FFlushCounter, which is reset each
  // time.
  if ((FRights & kRightDeepFlush) != 0 || ++FFlushCounter >= kDeepFlushInterval) {
    FFlushCounter = 0;
    FDataFile->UpdateDir();
    if (FBlob) FBlob->UpdateDir();
    if (FMemo) FMemo->UpdateDir();
    for (auto& index : FPlaces) {
      if (index && index->IsOpen) index->UpdateDir();
    }
  }
  return result;
}

// Undoes pending changes in the data file, the memo and blob files and each open index; without a
// data file nothing happens. It always returns 0.
int16_t TVxbBaseTable::Undo() {
  if (!FDataFile) return 0;
  FDataFile->Undo();
  if (FBlob) FBlob->Undo();
  if (FMemo) FMemo->Undo();
  for (auto& index : FPlaces) {
    if (index && index->IsOpen) index->Undo();
  }
  return 0;
}

// --- memo and blob access ---

int32_t TVxbBaseTable::GetMemoLength(int fieldNo, int32_t blockIdx) {
  (void)fieldNo;
  // A block of 0 or below means no value: length 0, with no lock or memo file needed.
  if (blockIdx <= 0) return 0;
  if (!FMemo) return Fail(errors::vxbErrOpenMemoFile, {TVxbMemoFile::FileNameFor(FFileName, FLevel)});
  const TVxbTableLockGuard readLock = TVxbTableLockGuard::Read(FLocks);
  if (!readLock) return readLock.Result();
  return FMemo->CalcMemoLength(blockIdx);
}

// The string is cleared first, so no value or a failure before the read leaves it empty.
int16_t TVxbBaseTable::ReadMemoString(int fieldNo, int32_t blockIdx, std::string& s) {
  (void)fieldNo;
  s.clear();
  if (blockIdx <= 0) return 0;
  if (!FMemo) return Fail(errors::vxbErrOpenMemoFile, {TVxbMemoFile::FileNameFor(FFileName, FLevel)});
  const TVxbTableLockGuard readLock = TVxbTableLockGuard::Read(FLocks);
  if (!readLock) return readLock.Result();
  return FMemo->ReadString(blockIdx, s);
}

int32_t TVxbBaseTable::GetBlobLength(int fieldNo, int32_t blockIdx) {
  (void)fieldNo;
  if (blockIdx <= 0) return 0;
  if (!FBlob) return Fail(errors::vxbErrOpenBlob, {GetName()});
  const TVxbTableLockGuard readLock = TVxbTableLockGuard::Read(FLocks);
  if (!readLock) return readLock.Result();
  return FBlob->CalcBlobLength(blockIdx);
}

// A block of 0 or below gives type 0 without reading.
int32_t TVxbBaseTable::GetBlobType(int fieldNo, int32_t blockIdx) {
  (void)fieldNo;
  if (blockIdx <= 0) return 0;
  if (!FBlob) return Fail(errors::vxbErrOpenBlob, {GetName()});
  const TVxbTableLockGuard readLock = TVxbTableLockGuard::Read(FLocks);
  if (!readLock) return readLock.Result();
  return FBlob->ReadBlobType(blockIdx);
}

int16_t TVxbBaseTable::ReadBlobData(int fieldNo, int32_t blockIdx, std::string& data) {
  (void)fieldNo;
  data.clear();
  if (blockIdx <= 0) return 0;
  if (!FBlob) return Fail(errors::vxbErrOpenBlob, {GetName()});
  const TVxbTableLockGuard readLock = TVxbTableLockGuard::Read(FLocks);
  if (!readLock) return readLock.Result();
  return FBlob->ReadString(blockIdx, data);
}

int16_t TVxbBaseTable::ReadBlobDataWide(int fieldNo, int32_t blockIdx, std::u16string& data) {
  (void)fieldNo;
  data.clear();
  if (blockIdx <= 0) return 0;
  if (!FBlob) return Fail(errors::vxbErrOpenBlob, {GetName()});
  const TVxbTableLockGuard readLock = TVxbTableLockGuard::Read(FLocks);
  if (!readLock) return readLock.Result();
  return FBlob->ReadWideString(blockIdx, data);
}

// A value written into a record buffer here becomes the record's when the
// record is written; the value it replaces is freed then (ReplaceRecord), so
// an edit that is given up leaves the stored record's value intact.
int16_t TVxbBaseTable::WriteMemoString(uint8_t* recBuffer, int fieldNo, std::string_view memo) {
  TVxbBlobDataList blobs(1);
  blobs[0].FieldNo = fieldNo;
  blobs[0].AnsiData = std::string(memo);
  // The write lock is held only while the new chain is written and its index put into the buffer.
  const TVxbTableLockGuard writeLock = TVxbTableLockGuard::Write(FLocks);
  if (!writeLock) return writeLock.Result();
  std::vector<std::pair<int, int32_t>> written;
  return WriteBlobs(recBuffer, blobs, written);
}

// WriteBlobs picks the memo or blob file by the column's type, so this one path serves memo and
// blob columns alike.
int16_t TVxbBaseTable::WriteBlobData(uint8_t* recBuffer, int fieldNo, std::string_view data) {
  return WriteMemoString(recBuffer, fieldNo, data);
}

int16_t TVxbBaseTable::WriteBlobDataWide(uint8_t* recBuffer, int fieldNo, std::u16string_view data) {
  // WriteBlobs writes WideData only for a wide memo column; for any other column type it writes
  // AnsiData, which is empty here.
  TVxbBlobDataList blobs(1);
  blobs[0].FieldNo = fieldNo;
  blobs[0].WideData = std::u16string(data);
  blobs[0].IsWide = true;
  const TVxbTableLockGuard writeLock = TVxbTableLockGuard::Write(FLocks);
  if (!writeLock) return writeLock.Result();
  std::vector<std::pair<int, int32_t>> written;
  return WriteBlobs(recBuffer, blobs, written);
}

// True only while a transaction runs and its redo log is open; every log call in this file is
// guarded by it.
bool TVxbBaseTable::LoggingRedo() const { return TransactionRunning() && FRedoLog && FRedoLog->IsOpen(); }

// Active means a data file object exists and reports itself open; every record method checks this
// before touching the file.
bool TVxbBaseTable::GetActive() const { return FDataFile && FDataFile->IsOpen(); }

// Both return 0 when no data file exists.
int32_t TVxbBaseTable::GetRecordCount() { return FDataFile ? FDataFile->GetRecordCount() : 0; }

int64_t TVxbBaseTable::StorageSize() const { return FDataFile ? FDataFile->GetStorageSize() : 0; }

// These four dereference FDataFile directly, so they need an open table.
int32_t TVxbBaseTable::GetFirstRecordNo() { return FDataFile->GetFirstRecordNo(); }

int32_t TVxbBaseTable::GetNextRecordNo(int32_t recNo) { return FDataFile->GetNextRecordNo(recNo); }

int32_t TVxbBaseTable::GetPrevRecordNo(int32_t recNo) { return FDataFile->GetPrevRecordNo(recNo); }

int32_t TVxbBaseTable::GetLastRecordNo() { return FDataFile->GetLastRecordNo(); }

}  // namespace vexilo::storage
