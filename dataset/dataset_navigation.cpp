// TVxbDataSet: reading records into buffers, moves, positions, sequence
// numbers, each one cursor call.
#include <algorithm>
#include <cstring>

#include "dataset/action_texts.h"
#include "dataset/dataset.h"
#include "engine/api/calls/table_calls.h"
#include "framework/core/blob_fields.h"
#include "framework/core/database_error.h"
#include "engine/errors/error_codes.h"

namespace vexilo::dataset {
namespace {

using framework::TBookmarkFlag;
using framework::TDataSetState;
using framework::TGetMode;
using framework::TGetResult;
using framework::TRecordBuffer;

constexpr char16_t kRecordNotFound[] = u"Record %d not found";


}  // namespace

// ---- Reading records ----

TGetResult TVxbDataSet::GetRecord(TRecordBuffer buffer, TGetMode getMode, bool doCheck) {
  // The loop only repeats for records the filter rejects. Each pass moves one more step in the
  // same direction, so a gmNext that lands on a hidden record tries the next one. A gmCurrent on a
  // rejected record gives up with grError instead of moving.
  for (;;) {
    int32_t result = 0;
    switch (getMode) {
      case TGetMode::gmCurrent:
        result = api::VxbTableMoveBy(FTableHdl, 0);
        break;
      case TGetMode::gmNext:
        // From before the first record (ootBOT) a next move goes to the first record, since there
        // is no record to step from. Likewise a prior move from past the end goes to the last
        // record.
        result = FOutOfTableState == TOutOfTableState::ootBOT ? api::VxbTableFirst(FTableHdl)
                                                              : api::VxbTableMoveBy(FTableHdl, 1);
        break;
      case TGetMode::gmPrior:
        result = FOutOfTableState == TOutOfTableState::ootEOT ? api::VxbTableLast(FTableHdl)
                                                              : api::VxbTableMoveBy(FTableHdl, -1);
        break;
    }
    TGetResult outcome = TGetResult::grOK;
    // A missing record is a normal end, not an error. gmCurrent reports whichever end the cursor
    // was last off: BOF at ootBOT, otherwise EOF.
    if (result == errors::vxbResRecordMissing) {
      switch (getMode) {
        case TGetMode::gmCurrent:
          outcome = FOutOfTableState == TOutOfTableState::ootBOT ? TGetResult::grBOF : TGetResult::grEOF;
          break;
        case TGetMode::gmNext:
          outcome = TGetResult::grEOF;
          break;
        case TGetMode::gmPrior:
          outcome = TGetResult::grBOF;
          break;
      }
    } else if (result < 0) {
      // With doCheck false nothing is raised and only grError is returned.
      if (doCheck) RaiseError(kActionFetchingRecord, result);
      outcome = TGetResult::grError;
    } else {
      // A successful move puts the cursor back on a record.
      FOutOfTableState = TOutOfTableState::ootNone;
    }

    // Any outcome other than grOK leaves an empty buffer and records which end the cursor fell
    // off, so the next gmNext or gmPrior starts from First or Last.
    if (outcome != TGetResult::grOK) {
      ClearRecordBuffer(buffer);
      if (outcome == TGetResult::grEOF) FOutOfTableState = TOutOfTableState::ootEOT;
      if (outcome == TGetResult::grBOF) FOutOfTableState = TOutOfTableState::ootBOT;
      return outcome;
    }

    // The buffer is refilled in place, so blob data cached for its previous record is dropped
    // first.
    DropBlobCache(buffer);
    std::memcpy(buffer + FRelationsOfs, "\xff\xff\xff\xff", 4);
    Check(kActionFetchingRecords, api::VxbTableGetRecord(FTableHdl, RecordBytes(buffer), FRecordSize));
    const int32_t recNo = api::VxbTableGetRecNo(FTableHdl);
    SetBufferRecNo(buffer, recNo);
    // Sequence 0 marks the buffer as not yet numbered; NumberBuffers fills it in when a position
    // is asked for.
    SetSequenceNo(buffer, 0);
    // A record number of 0 is flagged bfInserted; it is the number InternalLast sets while
    // inserting.
    SetBookmarkFlag(buffer, recNo != 0 ? TBookmarkFlag::bfCurrent : TBookmarkFlag::bfInserted);
    SetBufferDeleted(buffer, false);
    GetCalcFields(buffer);
    if (FilterRecordAccepted(buffer)) return TGetResult::grOK;
    if (getMode == TGetMode::gmCurrent) return TGetResult::grError;
  }
}

// ---- Moves ----

void TVxbDataSet::InternalFirst() {
  const int32_t result = api::VxbTableFirst(FTableHdl);
  if (result < 0 && result != errors::vxbResRecordMissing) RaiseError(kActionFetchingRecord, result);
  // Set even when the table is empty, so the following gmNext fetch calls VxbTableFirst.
  FOutOfTableState = TOutOfTableState::ootBOT;
}

void TVxbDataSet::InternalLast() {
  int32_t result = 0;
  // While inserting, the cursor goes to record number 0 instead of the last stored record.
  if (State() == TDataSetState::dsInsert) {
    result = api::VxbTableSetRecNo(FTableHdl, 0);
  } else {
    result = api::VxbTableLast(FTableHdl);
  }
  if (result < 0 && result != errors::vxbResRecordMissing) RaiseError(kActionFetchingRecord, result);
  FOutOfTableState = TOutOfTableState::ootEOT;
}

void TVxbDataSet::InternalGotoBookmark(std::span<const std::byte> bookmark) {
  int32_t recNo = 0;
  // At most 4 bytes are read; a shorter bookmark leaves the rest of recNo zero, and an empty one
  // gives record 0.
  std::memcpy(&recNo, bookmark.data(), std::min<size_t>(bookmark.size(), 4));
  Check(kActionGoingToBookmark, api::VxbTableSetRecNo(FTableHdl, recNo));
  FOutOfTableState = TOutOfTableState::ootNone;
}

void TVxbDataSet::InternalSetToRecord(TRecordBuffer buffer) {
  const int32_t wanted = BufferRecNo(buffer);
  // Nothing to do when the cursor already stands on the buffer's record and is on the table.
  if (api::VxbTableGetRecNo(FTableHdl) == wanted && FOutOfTableState == TOutOfTableState::ootNone) return;
  if (wanted == 0) {
    api::VxbTableSetRecNo(FTableHdl, 0);
    return;
  }
  // A buffer near the cursor's is reached by a short relative move; any
  // other by its record number.
  int from = -1;
  int to = -1;
  const int32_t cursorRecNo = api::VxbTableGetRecNo(FTableHdl);
  for (int i = 0; i < BufferRecordCount(); ++i) {
    if (Buffer(i) == buffer) to = i;
    if (BufferRecNo(Buffer(i)) == cursorRecNo && FOutOfTableState == TOutOfTableState::ootNone) from = i;
  }
  bool there = false;
  // Example: with buffers 0 to 4, the cursor on buffer 1's record and buffer 3 wanted, this is one
  // MoveBy(2). The move counts only if it lands on the wanted record number; otherwise, or when
  // either buffer was not found, SetRecNo is used.
  if (from >= 0 && to >= 0 && api::VxbTableMoveBy(FTableHdl, to - from) >= 0) {
    there = api::VxbTableGetRecNo(FTableHdl) == wanted;
  }
  if (!there) api::VxbTableSetRecNo(FTableHdl, wanted);
  // A record that could not be reached leaves the cursor marked past the end.
  FOutOfTableState = api::VxbTableGetRecNo(FTableHdl) == wanted ? TOutOfTableState::ootNone
                                                                : TOutOfTableState::ootEOT;
}

void TVxbDataSet::InternalRefresh() { api::VxbTableRefresh(FTableHdl, true); }

void TVxbDataSet::ResyncWithCursor() {
  if (!Active()) return;
  // The off-table mark is cleared before Resync, so the refetch reads from the cursor's record
  // rather than from First or Last.
  FOutOfTableState = TOutOfTableState::ootNone;
  Resync({});
}

// ---- Positions ----

bool TVxbDataSet::IsSequenced() {
  // Without an open table handle, positions are treated as sequenced.
  if (FTableHdl <= 0) return true;
  FSequenced = api::VxbTableIsSequenced(FTableHdl) == 1;
  return FSequenced;
}

void TVxbDataSet::NumberBuffers() {
  bool missing = false;
  // Renumbers only when some buffer still has sequence 0, the mark GetRecord leaves on each
  // freshly read buffer.
  for (int i = 0; i < BufferRecordCount(); ++i) missing = missing || SequenceNo(Buffer(i)) == 0;
  if (!missing) return;
  if (!IsSequenced()) {
    // An unsequenced table has no sequence numbers, so each buffer takes its record number as its
    // sequence number.
    for (int i = 0; i < BufferRecordCount(); ++i) SetSequenceNo(Buffer(i), BufferRecNo(Buffer(i)));
    return;
  }
  UpdateCursorPos();
  const int32_t current = api::VxbTableGetSequenceNo(FTableHdl);
  // Buffers are taken to be consecutive around the active one. With the active buffer at index 2
  // and sequence 40, buffer 0 gets 38 and buffer 4 gets 42.
  for (int i = 0; i < BufferRecordCount(); ++i) SetSequenceNo(Buffer(i), current + (i - ActiveRecord()));
}

int32_t TVxbDataSet::GetRecNo() {
  // Returns -1 when there is no current position, including while inserting.
  if (!Active() || IsEmpty() || State() == TDataSetState::dsInsert) return -1;
  NumberBuffers();
  return SequenceNo(ActiveBuffer());
}

int32_t TVxbDataSet::RecordNo() {
  // While inserting the record number is 0, the number of the insert position.
  if (State() == TDataSetState::dsInsert) return 0;
  if (!Active() || IsEmpty()) return -1;
  return BufferRecNo(ActiveBuffer());
}

void TVxbDataSet::MoveToNumber(int32_t target, bool sequence) {
  CheckBrowseMode();
  DoBeforeScroll();
  const int32_t reached = sequence ? api::VxbTableSetSequenceNo(FTableHdl, target)
                                   : api::VxbTableSetRecNo(FTableHdl, target);
  // For a record number, a missing record is not raised here; it falls through to the not-found
  // check below. For a sequence number, any negative result is raised.
  if (reached < 0 && (sequence || reached != errors::vxbResRecordMissing)) {
    RaiseError(framework::FormatErrorMessage(kActionSettingToRecordNumber, {target}), reached);
  }
  // Any result other than the target itself, including the missing-record code, is reported as
  // record not found.
  if (reached != target) throw framework::EDatabaseError::CreateFmt(kRecordNotFound, {target});
  FOutOfTableState = TOutOfTableState::ootNone;
  // An inexact, centered resync rebuilds the buffers around the new cursor record.
  Resync({.Exact = false, .Center = true});
  DoAfterScroll();
}

void TVxbDataSet::SetRecNo(int32_t value) {
  CheckActive();
  // On an unsequenced table the value is taken as a record number.
  if (!IsSequenced()) {
    SetRecordNo(value);
    return;
  }
  MoveToNumber(value, true);
}

void TVxbDataSet::SetRecordNo(int32_t value) {
  CheckActive();
  MoveToNumber(value, false);
}

}  // namespace vexilo::dataset
