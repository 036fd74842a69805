// Mending a table: its memo or blob file is written anew with every value
// that can be read whole, and the records follow the new blocks; a value
// that cannot be read is cleared from its record. The old file is replaced
// only once the new one is complete and flushed. A String or WideString
// value whose stored length no writer stores is cleared in its record, and
// so is a value outside its column's domain (a record id is given anew).
#include <algorithm>
#include <string>
#include <vector>

#include "engine/errors/error_codes.h"
#include "engine/storage/file/data_file.h"
#include "engine/storage/file/record_domain.h"
#include "engine/storage/file/record_lengths.h"
#include "engine/storage/sharing/table_lock_guard.h"
#include "engine/storage/table/base_table.h"
#include "engine/storage/values/blob_file.h"
#include "engine/storage/values/memo_file.h"
#include "engine/types/column_type.h"
#include "engine/types/field_codec.h"
#include "fs/format.h"

namespace vexilo::storage {

// Returns 0 on success or a negated error. A table without the requested file returns 0 and does
// nothing. Pending writes are flushed before the exclusive lock is taken, so the records and the
// value file read below include them.
int16_t TVxbBaseTable::RebuildValueFile(bool memo, const TVxbRepairNote& note) {
  if (!GetActive()) return Fail(errors::vxbErrFileNotFound, {FFileName});
  if (memo ? !FHasMemo : !FHasBlob) return 0;
  if (GetReadOnly()) return Fail(errors::vxbErrWriteFile, {FFileName});
  if (const int16_t flushed = Flush(false); flushed < 0) return flushed;
  // The guard holds the exclusive lock until the function returns, on every path. A guard that
  // converts to false gives its own error result.
  const TVxbTableLockGuard exclusiveLock = TVxbTableLockGuard::Exclusive(FLocks);
  if (!exclusiveLock) return exclusiveLock.Result();

  const std::u16string fileName =
      memo ? TVxbMemoFile::FileNameFor(FFileName, FLevel) : TVxbBlobFile::FileNameFor(FFileName, FLevel);
  // The new file is built next to the old one under the old name plus ".new". It replaces the old
  // file only after every record has been rewritten and flushed.
  const std::u16string freshName = fileName + u".new";
  // `old` may be null, and the check at the read below allows for it. With no old file, every
  // reference that is set is cleared.
  TVxbBlockedBinaryFile* old = memo ? static_cast<TVxbBlockedBinaryFile*>(FMemo.get()) : FBlob.get();
  std::unique_ptr<TVxbBlockedBinaryFile> fresh;
  if (memo) {
    fresh = std::make_unique<TVxbMemoFile>(FServices, NewClient(freshName), FLevel);
  } else {
    // A rebuilt blob file takes the old file's block size when there is an old file, and
    // FBlobBlockSize otherwise.
    fresh = std::make_unique<TVxbBlobFile>(FServices, NewClient(freshName), FLevel,
                                           old ? old->GetBlockSize() : FBlobBlockSize);
  }
  fresh->SetFileName(freshName);
  fresh->SetTableName(GetName());
  if (const int16_t created = fresh->NewFile(); created < 0) return created;

  std::vector<int> fields;
  for (int fieldNo = 1; fieldNo <= ColumnCount(); ++fieldNo) {
    const int16_t code = Column(fieldNo)->TypeCode();
    // A memo rebuild covers Memo columns only. A blob rebuild covers Blob and WideMemo columns,
    // because both keep their values in the blob file.
    if (memo ? code == types::vxbMemo : code == types::vxbBlob || code == types::vxbWideMemo) fields.push_back(fieldNo);
  }
  int64_t kept = 0;
  int64_t cleared = 0;
  // The buffer is at least one byte long, so data() points somewhere usable even when the record
  // size is 0.
  std::vector<uint8_t> rec(static_cast<size_t>(std::max(GetRecordSize(), 1)), 0);
  // Records are walked through the data file's first/next numbers until a number of 0 or below.
  for (int32_t recNo = FDataFile->GetFirstRecordNo(); recNo > 0; recNo = FDataFile->GetNextRecordNo(recNo)) {
    if (const int16_t read = FDataFile->ReadRecord(recNo, rec.data()); read < 0) return read;
    bool changed = false;
    for (int fieldNo : fields) {
      const int32_t blockIdx = GetBlockIdx(rec.data(), fieldNo);
      // A reference of 0 means there is no value. It is left alone and counted as neither kept nor
      // cleared.
      if (blockIdx == 0) continue;
      std::string value;
      int32_t newIdx = 0;
      // A value that reads whole is written into a new block (WriteString with 0), and the new
      // block's index becomes the record's reference.
      if (old && old->ReadString(blockIdx, value) >= 0) {
        newIdx = fresh->WriteString(0, value);
        // A negative index is an error result, narrowed to int16_t and passed back.
        if (newIdx < 0) return static_cast<int16_t>(newIdx);
        ++kept;
      } else {
        ++cleared;
        if (note) {
          note(fs::FormatMessage(u"Record %d, field %s: a value that cannot be read was cleared",
                                 {fs::FormatArg(recNo), fs::FormatArg(Column(fieldNo)->Name())}));
        }
      }
      // The record is written back only when its reference moved. For example, a value found at
      // block 7 and rewritten at block 3 sets the field to 3; a value that lands on the same index
      // leaves the record untouched.
      if (newIdx != blockIdx) {
        SetBlockIdx(rec.data(), fieldNo, newIdx);
        changed = true;
      }
    }
    if (changed) {
      if (const int16_t written = FDataFile->WriteRecord(recNo, rec.data()); written < 0) return written;
    }
  }
  // The new file is flushed and closed, and then the data file is flushed, before the old file is
  // touched. Both are on disk before the swap.
  if (const int16_t flushed = fresh->Flush(); flushed < 0) return flushed;
  fresh->Close();
  fresh.reset();
  if (const int16_t flushed = FDataFile->Flush(); flushed < 0) return flushed;

  // The table drops its object for the old file before that file is deleted and replaced.
  if (memo) {
    FMemo.reset();
  } else {
    FBlob.reset();
  }
  if (FFileSystem.FileExists(fileName) && !FFileSystem.DeleteFile(fileName)) {
    return Fail(errors::vxbErrWriteFile, {fileName});
  }
  // A failed rename reports a write error naming the value file, not the ".new" file.
  if (!FFileSystem.RenameFile(freshName, fileName)) return Fail(errors::vxbErrWriteFile, {fileName});
  if (memo) {
    // The rebuilt file is reopened with the table's own read-only and exclusive modes.
    FMemo = std::make_unique<TVxbMemoFile>(FServices, NewClient(fileName), FLevel);
    FMemo->SetFileName(fileName);
    FMemo->SetTableName(GetName());
    if (const int16_t opened = FMemo->Open(GetReadOnly(), GetExclusive()); opened < 0) return opened;
  } else {
    FBlob = std::make_unique<TVxbBlobFile>(FServices, NewClient(fileName), FLevel, FBlobBlockSize);
    FBlob->SetFileName(fileName);
    FBlob->SetTableName(GetName());
    if (const int16_t opened = FBlob->Open(GetReadOnly(), GetExclusive()); opened < 0) return opened;
  }
  if (note) {
    // The summary note reports how many values were kept and how many were cleared.
    note(fs::FormatMessage(memo ? u"Memo file written anew: %d values kept, %d cleared"
                                : u"Blob file written anew: %d values kept, %d cleared",
                           {fs::FormatArg(kept), fs::FormatArg(cleared)}));
  }
  return 0;
}

// Returns the number of records rewritten, or a negated error. A record with two overlong fields
// counts once.
int32_t TVxbBaseTable::ClearOverlongValues(const TVxbRepairNote& note) {
  if (!GetActive()) return Fail(errors::vxbErrFileNotFound, {FFileName});
  if (GetReadOnly()) return Fail(errors::vxbErrWriteFile, {FFileName});
  const TVxbTableLockGuard exclusiveLock = TVxbTableLockGuard::Exclusive(FLocks);
  if (!exclusiveLock) return exclusiveLock.Result();
  int32_t changedRecords = 0;
  std::vector<uint8_t> rec(static_cast<size_t>(std::max(GetRecordSize(), 1)), 0);
  for (int32_t recNo = FDataFile->GetFirstRecordNo(); recNo > 0; recNo = FDataFile->GetNextRecordNo(recNo)) {
    if (const int16_t read = FDataFile->ReadRecord(recNo, rec.data()); read < 0) return read;
    bool changed = false;
    // OverlongField is asked again on the same buffer after each clearing, so each call yields the
    // next offending field until it returns 0. The loop ends only because a cleared field is no
    // longer reported.
    for (int fieldNo = OverlongField(FColumnDefs, FLevel, rec.data()); fieldNo > 0;
         fieldNo = OverlongField(FColumnDefs, FLevel, rec.data())) {
      // A zero length prefix with zeros after it: the empty text.
      const types::TVxbFieldLayout f = Column(fieldNo)->FieldLayout(FLevel);
      std::fill_n(rec.data() + types::TVxbFieldCodec::ValueOffset(f), types::TVxbFieldCodec::ValueSize(f), 0);
      changed = true;
      if (note) {
        note(fs::FormatMessage(u"Record %d, field %s: a text whose stored length exceeds the column was cleared",
                               {fs::FormatArg(recNo), fs::FormatArg(Column(fieldNo)->Name())}));
      }
    }
    if (changed) {
      if (const int16_t written = FDataFile->WriteRecord(recNo, rec.data()); written < 0) return written;
      // Only records that had at least one field cleared are written and counted.
      ++changedRecords;
    }
  }
  // The data file is flushed before the count is returned.
  if (const int16_t flushed = FDataFile->Flush(); flushed < 0) return flushed;
  return changedRecords;
}

// Returns the number of records rewritten, or a negated error.
int32_t TVxbBaseTable::ClearOutOfDomainValues(const TVxbRepairNote& note) {
  if (!GetActive()) return Fail(errors::vxbErrFileNotFound, {FFileName});
  if (GetReadOnly()) return Fail(errors::vxbErrWriteFile, {FFileName});
  const TVxbTableLockGuard exclusiveLock = TVxbTableLockGuard::Exclusive(FLocks);
  if (!exclusiveLock) return exclusiveLock.Result();
  const size_t size = static_cast<size_t>(std::max(GetRecordSize(), 1));
  // The fields of a new record: what a cleared value becomes.
  std::vector<uint8_t> fresh(size, 0);
  // The record image from InitRecord is built once. Each faulty field's bytes are copied from it,
  // over the field's whole Position/Size span.
  if (const int16_t initialised = InitRecord(fresh.data(), false); initialised < 0) return initialised;
  int32_t changedRecords = 0;
  std::vector<uint8_t> rec(size, 0);
  for (int32_t recNo = FDataFile->GetFirstRecordNo(); recNo > 0; recNo = FDataFile->GetNextRecordNo(recNo)) {
    if (const int16_t read = FDataFile->ReadRecord(recNo, rec.data()); read < 0) return read;
    const std::vector<TVxbDomainFault> faults = OutOfDomainFields(FColumnDefs, FLevel, rec.data());
    // A record with no faults is neither rewritten nor counted.
    if (faults.empty()) continue;
    for (const TVxbDomainFault& fault : faults) {
      const TVxbColumnDef& column = *Column(fault.FieldNo);
      const types::TVxbFieldLayout f = column.FieldLayout(FLevel);
      std::copy_n(fresh.data() + f.Position, f.Size, rec.data() + f.Position);
      std::u16string change = u"the value was cleared";
      // A bad record id gets a fresh id from the data file rather than the initial value.
      // SetRecordId overwrites the bytes that were just copied.
      if (column.TypeCode() == types::vxbRecordId) {
        const int32_t id = FDataFile->ObtainNewRecordId();
        // A negative id is an error and is returned as is.
        if (id < 0) return id;
        SetRecordId(rec.data(), id);
        change = fs::FormatMessage(u"the record was given the new record id %d", {fs::FormatArg(id)});
      }
      if (note) {
        note(fs::FormatMessage(u"Record %d, field %s: value %s is outside the column's range (%s); %s",
                               {fs::FormatArg(recNo), fs::FormatArg(column.Name()), fs::FormatArg(fault.Value),
                                fs::FormatArg(fault.Allowed), fs::FormatArg(change)}));
      }
    }
    if (const int16_t written = FDataFile->WriteRecord(recNo, rec.data()); written < 0) return written;
    ++changedRecords;
  }
  if (const int16_t flushed = FDataFile->Flush(); flushed < 0) return flushed;
  return changedRecords;
}

}  // namespace vexilo::storage
