// The cursor's life, moves, order and range.
#include "engine/cursor/cursor.h"

#include "engine/cursor/condition/sql_condition.h"
#include "engine/errors/engine_exception.h"
#include "engine/errors/error_codes.h"
#include "engine/index/index_file.h"
#include "engine/storage/sharing/table_lock_guard.h"
#include "fs/text.h"

namespace vexilo::cursor {

namespace {

// Every negative accessor result other than a missing record is reported as this one code.
constexpr int16_t kReadingFailed = -201;

// The specification text of an index's key, as the cursor names its order:
// the column names separated by commas, descending ones with a "-".
std::u16string SpecificationOf(const storage::TVxbRelation& relation, const index::TVxbSortDef& def, bool reverse) {
  // Example: key items Name ascending and Date descending give "Name,-Date", and with reverse they
  // give "-Name,Date". A column without a definition appears as its number.
  std::u16string text;
  for (const index::TVxbSortItem& item : def.Items) {
    if (!text.empty()) text += u',';
    if (item.Descending != reverse) text += u'-';
    const storage::TVxbColumnDef* column = relation.ColumnDefs().GetColumnDef(item.ColumnNo);
    text += column ? column->Name() : fs::u16(std::to_string(item.ColumnNo));
  }
  return text;
}

}  // namespace

TVxbCursor::TVxbCursor(int16_t tableHdl, TVxbCursorHost& host, int16_t rltnIdx, std::u16string name)
    : FHost(host), FRltnIdx(rltnIdx), FDFNo(host.RltnHdl(rltnIdx)), FTableHdl(tableHdl) {
  // A missing relation ends construction with an exception, before any accessor exists.
  storage::TVxbRelation* relation = host.Relation(rltnIdx);
  if (relation == nullptr) throw errors::EVxbEngine(errors::vxbErrInvalidAccess, {});
  FAccessor = std::make_unique<TVxbAccessor>(*relation, std::move(name), host.LockingTimeout());
  // The accessor's events keep the cursor in step with the table. A deletion adjusts the user
  // bookmarks, a change marks the cursor dirty so that Refresh recomputes, and emptying the
  // relation clears the user bookmarks.
  FAccessor->OnRecordDeleted = [this](TVxbAccessor&, int32_t recNo, int32_t movedFrom) {
    OnRecordDeleted(recNo, movedFrom);
  };
  FAccessor->OnRelationChanged = [this](TVxbAccessor&) { FDirtyFlag = true; };
  FAccessor->OnRelationEmptied = [this](TVxbAccessor&) { FUserBookmarks->Clear(); };
}

TVxbCursor::~TVxbCursor() {
  Close();
  // The conditions refer to the accessors: they go first.
  FAccessor->SetFilter(nullptr);
  FActiveCondition.reset();
  FUserCondition.reset();
  FSearchAccessor.reset();
}

int16_t TVxbCursor::Open() {
  // An accessor that is already open is reused, and a negative result from opening it is returned
  // unchanged.
  if (!FAccessor->IsOpen()) {
    if (const int16_t opened = FAccessor->Open(); opened < 0) return opened;
  }
  // Only the active filter kind is reset; the user filter and the sorting stay for
  // RebuildAccessPath.
  FActiveFilterKind = tfkNone;
  FOpen = true;
  return RebuildAccessPath();
}

void TVxbCursor::Close() {
  // Close keeps the search accessor and the user range.
  if (!FOpen) return;
  FAccessor->Cancel();
  FAccessor->SetFilter(nullptr);
  FActiveCondition.reset();
  FActiveFilterKind = tfkNone;
  FUserCondition.reset();
  FUserFilterKind = tfkNone;
  FOpen = false;
}

TVxbAccessor& TVxbCursor::SearchAccessor() {
  // The clone is made on first use and reused afterwards.
  if (!FSearchAccessor) FSearchAccessor = TVxbAccessor::CreateClone(*FAccessor);
  return *FSearchAccessor;
}

// --- moves ---

int16_t TVxbCursor::MoveResult(int16_t accessorResult, bool storeError) {
  if (accessorResult >= 0) return accessorResult;
  // A missing record becomes vxbResRecordMissing, and with storeError it is also recorded as the
  // last error.
  if (accessorResult == -errors::vxbErrRecordNotFound) {
    if (storeError) FHost.Services().SetLastError(errors::vxbErrRecordNotFound, {});
    return errors::vxbResRecordMissing;
  }
  return kReadingFailed;
}

int16_t TVxbCursor::First() {
  // Refresh runs first with the network check so that changes by others are seen. An accessor
  // result of 0 is returned as 1.
  Refresh(true);
  const int16_t result = FAccessor->First();
  return result == 0 ? 1 : MoveResult(result, false);
}

int16_t TVxbCursor::Last() {
  Refresh(true);
  const int16_t result = FAccessor->Last();
  return result == 0 ? 1 : MoveResult(result, true);
}

int16_t TVxbCursor::MoveBy(int32_t delta) { return MoveResult(FAccessor->MoveBy(delta), false); }

int32_t TVxbCursor::SetRecordNo(int32_t recordNo) {
  // -1 puts the cursor before the first record and reports 0; any value below -1 counts as
  // missing.
  if (recordNo == -1) {
    FAccessor->ToBoT();
    return 0;
  }
  if (recordNo < -1) return errors::vxbResRecordMissing;
  const TVxbAccessor::TPosition start = FAccessor->Push();
  if (FAccessor->GotoRecord(recordNo) < 0) return errors::vxbResRecordMissing;
  // When the record is reached but is not valid, the position saved by Push is restored.
  if (FAccessor->IsValidRecord() == 1) return recordNo;
  FAccessor->Pop(start);
  return errors::vxbResRecordMissing;
}

int32_t TVxbCursor::SetSequenceNo(int32_t sequenceNo) {
  const int32_t result = FAccessor->GotoSequenceNo(sequenceNo);
  // On success the sequence number itself is returned.
  return result < 0 ? errors::vxbResRecordMissing : sequenceNo;
}

int32_t TVxbCursor::GetRowCount() { return FAccessor->GetRecordCount(); }

// --- order and range ---

int16_t TVxbCursor::SetIndex(std::u16string_view indexName, bool reverse) {
  std::u16string candidate;
  int indexNo = storage::kNoIndex;
  // An empty name means no index: the sorting becomes an empty specification with kNoIndex.
  if (!indexName.empty()) {
    indexNo = Relation().FindIndexNo(indexName);
    index::TVxbIndexFile* index = indexNo >= 0 ? Relation().GetIndexFile(indexNo) : nullptr;
    // -16 is returned when the name is unknown or its index cannot be opened.
    if (index == nullptr || (!index->IsOpen && Relation().OpenIndex(indexNo) < 0)) return -16;
    candidate = SpecificationOf(Relation(), index->GetIndexDefinition(), reverse);
  }
  // Nothing is rebuilt when the specification text is unchanged and is either empty or served by
  // the same index. Changing only the direction changes the text, so it does rebuild.
  if (candidate == FSorting && (candidate.empty() || indexNo == FSortingIndexNo)) return 0;
  FSorting = candidate;
  FSortingIndexNo = indexNo;
  FSortingReverse = reverse;
  return RebuildAccessPath();
}

int16_t TVxbCursor::SetSortOrder(std::u16string_view sortOrder) {
  if (sortOrder.empty()) return SetIndex(u"", false);
  // The wished key: column names separated by commas or semicolons, a
  // leading "-" or a trailing " DESC" for a descending column.
  std::vector<std::pair<int16_t, bool>> wished;
  // Example: "Name; Date DESC" and "Name,-Date" both give Name ascending, then Date descending.
  // The " DESC" test is case-sensitive and needs a name before it.
  size_t start = 0;
  while (start <= sortOrder.size()) {
    size_t end = sortOrder.find_first_of(u",;", start);
    if (end == std::u16string_view::npos) end = sortOrder.size();
    std::u16string item(sortOrder.substr(start, end - start));
    while (!item.empty() && item.front() == u' ') item.erase(0, 1);
    while (!item.empty() && item.back() == u' ') item.pop_back();
    bool descending = false;
    if (!item.empty() && item.front() == u'-') {
      descending = true;
      item.erase(0, 1);
    }
    if (item.size() > 5 && fs::u8(item.substr(item.size() - 5)) == " DESC") {
      descending = true;
      item.resize(item.size() - 5);
    }
    const int fieldNo = Relation().ColumnDefs().Find(item);
    // A column number below 1 means the column is unknown, and the whole request then fails with
    // -18.
    if (fieldNo <= 0) return -18;
    wished.emplace_back(static_cast<int16_t>(fieldNo), descending);
    start = end + 1;
  }
  // An index serves when the wished columns are a prefix of its key with matching directions, read
  // forwards or backwards. The first such index by number wins, with forwards tried before
  // backwards. Example: a key of Name ascending, Date descending serves "-Name" when read
  // backwards.
  for (int indexNo = 0; indexNo <= Relation().LastIndexNo(); ++indexNo) {
    const index::TVxbIndexFile* index = Relation().GetIndexFile(indexNo);
    if (index == nullptr) continue;
    const auto& items = index->GetIndexDefinition().Items;
    if (items.size() < wished.size()) continue;
    for (const bool reverse : {false, true}) {
      bool serves = true;
      for (size_t i = 0; i < wished.size() && serves; ++i) {
        serves = items[i].ColumnNo == wished[i].first && (items[i].Descending != reverse) == wished[i].second;
      }
      if (serves) return SetIndex(index->GetName(), reverse) < 0 ? -18 : 0;
    }
  }
  return -18;
}

std::u16string TVxbCursor::GetAccessName() const {
  // Bookmark and record-number access have fixed names. Index access gives the index's name, or an
  // empty text when its file is not there.
  switch (FAccessor->CurrentAccessType()) {
    case tatBookmarks:
      return u"Markierung";
    case tatIndex:
      if (const index::TVxbIndexFile* index = Relation().GetIndexFile(FAccessor->CurrentIndexNo())) {
        return index->GetName();
      }
      return u"";
    default:
      return u"Nummer";
  }
}

int TVxbCursor::FindSortingIndex(bool& reverse) {
  reverse = FSortingReverse;
  // The remembered index is used again only while its specification, in the remembered direction,
  // still equals FSorting.
  if (FSortingIndexNo >= 0 && FSortingIndexNo != storage::kNoIndex) {
    const index::TVxbIndexFile* index = Relation().GetIndexFile(FSortingIndexNo);
    if (index != nullptr && SpecificationOf(Relation(), index->GetIndexDefinition(), reverse) == FSorting) {
      return FSortingIndexNo;
    }
  }
  // Otherwise every index is tried in both directions against the text, and a match is remembered
  // for next time. With no match, the last error names the wanted order and -1 is returned.
  for (int indexNo = 0; indexNo <= Relation().LastIndexNo(); ++indexNo) {
    const index::TVxbIndexFile* index = Relation().GetIndexFile(indexNo);
    if (index == nullptr) continue;
    for (const bool backwards : {false, true}) {
      if (SpecificationOf(Relation(), index->GetIndexDefinition(), backwards) == FSorting) {
        reverse = backwards;
        FSortingIndexNo = indexNo;
        return indexNo;
      }
    }
  }
  FHost.Services().SetLastError(errors::vxbErrNoSuitableIndex, {FSorting});
  return -1;
}

int16_t TVxbCursor::RebuildAccessPath() {
  // The current record is remembered so the cursor can stand on it again after the rebuild.
  const int32_t remembered = FAccessor->CurrentRecordNo();
  // An incremental condition is taken here, but it is attached as the accessor's filter only after
  // the access path is set.
  TVxbSqlCondition* filter = FActiveFilterKind == tfkIncremental ? FActiveCondition.get() : nullptr;
  FAccessor->Reset();
  int16_t result = 0;
  // The user's static list is computed into FUserBookmarks and the active one into the accessor's
  // bookmarks. The second runs only if the first gave 0.
  if (FUserFilterKind == tfkStatic && FUserCondition) result = ComputeList(*FUserCondition, *FUserBookmarks);
  if (result == 0 && FActiveFilterKind == tfkStatic && FActiveCondition) {
    result = ComputeList(*FActiveCondition, FAccessor->Bookmarks());
  }
  if (result < 0) return result;
  // Static and bookmark filters read through the bookmark list. Otherwise a non-empty sorting
  // picks an index, and if no index fits, the rebuild fails.
  if (FActiveFilterKind == tfkStatic || FActiveFilterKind == tfkBookmarks) {
    result = FAccessor->SetAccess(tatBookmarks, kBookmarkIndexNo, false);
  } else if (!FSorting.empty()) {
    bool reverse = false;
    const int indexNo = FindSortingIndex(reverse);
    if (indexNo < 0) return -errors::vxbErrNoSuitableIndex;
    result = FAccessor->SetAccess(tatIndex, indexNo, reverse);
  }
  if (result < 0) return result;
  FAccessor->SetFilter(filter);
  if (const int16_t ranged = ApplyUserRange(); ranged < 0) return ranged;
  // The remembered record is used only if it can be reached and is still valid. Otherwise the
  // cursor goes to the first record, or before the first if there is none.
  if (remembered > 0 && FAccessor->GotoRecord(remembered) == 0 && FAccessor->IsValidRecord() == 1) {
    // Back on the record it stood on.
  } else if (FAccessor->First() != 0) {
    FAccessor->ToBoT();
  }
  // The dirty flag is cleared only when the rebuild succeeds; each failure above returns with it
  // unchanged.
  FDirtyFlag = false;
  return 0;
}

int16_t TVxbCursor::ApplyUserRange() {
  // With no bounds there is nothing to apply. Bounds apply only under index access, and an empty
  // bound is passed as null, meaning an open end.
  if (FUserRangeLower.empty() && FUserRangeUpper.empty()) return 0;
  if (FAccessor->CurrentAccessType() != tatIndex) return 0;
  return FAccessor->SetRange(FUserRangeLower.empty() ? nullptr : FUserRangeLower.data(), FUserRangeLowerColumns,
                             FUserRangeUpper.empty() ? nullptr : FUserRangeUpper.data(), FUserRangeUpperColumns);
}

int16_t TVxbCursor::SetUserRange(const uint8_t* rangeLower, const uint8_t* rangeUpper, int fieldCountStart,
                                 int fieldCountEnd) {
  // Ranges need index access, and -15 is returned otherwise. Both buffers must hold RecordSize
  // bytes; they are copied so that RebuildAccessPath can apply the range again.
  if (FAccessor->CurrentAccessType() != tatIndex) return -15;
  const size_t size = static_cast<size_t>(FAccessor->RecordSize());
  FUserRangeLower.assign(rangeLower, rangeLower + size);
  FUserRangeUpper.assign(rangeUpper, rangeUpper + size);
  FUserRangeLowerColumns = fieldCountStart;
  FUserRangeUpperColumns = fieldCountEnd;
  if (const int16_t result = ApplyUserRange(); result < 0) return result;
  // After the range is set, the cursor stands on its first record, or before the first if the
  // range is empty.
  if (FAccessor->First() != 0) FAccessor->ToBoT();
  return 0;
}

void TVxbCursor::ClearUserRange() {
  // Clearing the buffers keeps a later rebuild from restoring the range.
  FUserRangeLower.clear();
  FUserRangeUpper.clear();
  FAccessor->ClearRange();
}

int16_t TVxbCursor::Refresh(bool checkNet) {
  if (checkNet) {
    // A change found by the check counts the same as a local change.
    if (Relation().CheckForChanges() == 1) FDirtyFlag = true;
  }
  // The record buffer is invalidated on every call, dirty or not. The result is 1 only when a
  // dirty state was handled.
  FAccessor->InvalidateRecBuf();
  if (!FDirtyFlag) return 0;
  if (FUserFilterKind == tfkStatic || FActiveFilterKind == tfkStatic) RecomputeStaticLists();
  FDirtyFlag = false;
  // The position may have gone with the changes.
  if (FAccessor->CurrentRecordNo() > Relation().GetRecordCount()) FAccessor->ToBoT();
  return 1;
}

int16_t TVxbCursor::CompareBookmarks(std::u16string_view indexName, int32_t bookmark1, int32_t bookmark2) {
  // 0 means the first comes before the second, 1 that they are equal, and 2 that it comes after;
  // any failure gives -15.
  const auto order = [](auto a, auto b) -> int16_t { return a < b ? 0 : (a > b ? 2 : 1); };
  switch (FAccessor->CurrentAccessType()) {
    case tatBookmarks: {
      const index::TVxbBookmarkList& list = FAccessor->Bookmarks();
      // Under bookmark access, the positions of the two bookmarks in the list are compared.
      return order(list.FindSequence(bookmark1), list.FindSequence(bookmark2));
    }
    case tatRecordNo:
      // Record-number order is compared only when no index name is given.
      if (!indexName.empty()) break;
      return order(bookmark1, bookmark2);
    case tatIndex: {
      const int indexNo = indexName.empty() ? FAccessor->CurrentIndexNo() : Relation().FindIndexNo(indexName);
      if (indexNo < 0 || Relation().GetIndexFile(indexNo) == nullptr) return -15;
      const int32_t count = Relation().GetRecordCount();
      // Both bookmarks must be record numbers from 1 to the record count.
      if (bookmark1 < 1 || bookmark2 < 1 || bookmark1 > count || bookmark2 > count) return -15;
      std::vector<uint8_t> record(static_cast<size_t>(FAccessor->RecordSize()));
      auto first = std::make_unique<types::TVxbLongIndexInfo>();
      auto second = std::make_unique<types::TVxbLongIndexInfo>();
      // Both records are read under a read lock when the relation has lock state.
      const storage::TVxbTableLockGuard readLock =
          Relation().LockState() ? storage::TVxbTableLockGuard::Read(*Relation().LockState())
                                 : storage::TVxbTableLockGuard();
      if (Relation().ReadRecord(bookmark1, record.data()) < 0) return -15;
      FAccessor->BuildEntry(indexNo, record.data(), bookmark1, *first);
      if (Relation().ReadRecord(bookmark2, record.data()) < 0) return -15;
      FAccessor->BuildEntry(indexNo, record.data(), bookmark2, *second);
      // The two key entries, each built from a record and its number, are compared by the index's
      // own comparison.
      const int compared = FAccessor->CompareEntries(indexNo, *first, *second, 0, true);
      return static_cast<int16_t>(compared < 0 ? 0 : (compared > 0 ? 2 : 1));
    }
    default:
      break;
  }
  return -15;
}

int32_t TVxbCursor::LocateRec2(std::u16string_view indexName, const uint8_t* recordBuffer, int indexItemCount,
                               bool& exact) {
  const int indexNo = Relation().FindIndexNo(indexName);
  if (indexNo < 0 || Relation().GetIndexFile(indexNo) == nullptr) return -16;
  // The key entry is allocated once and reused by later calls.
  if (!FKeyEntry) FKeyEntry = std::make_unique<types::TVxbLongIndexInfo>();
  types::TVxbLongIndexInfo* key = FKeyEntry.get();
  // If BuildEntry fails, 0 is returned. The lowest record number is passed to BuildEntry and then
  // set again on the entry.
  if (!FAccessor->BuildEntry(indexNo, recordBuffer, types::kLowestRecordNumber, *key)) return 0;
  key->DateiVerweis = types::kLowestRecordNumber;
  const int32_t found = FAccessor->LocateRecord2(indexNo, *key, indexItemCount, exact);
  // A negative result is mapped through MoveResult, like a failed move.
  if (found < 0) return MoveResult(static_cast<int16_t>(found), false);
  return found;
}

// --- records ---

int16_t TVxbCursor::Append() { return FAccessor->Append(); }

int16_t TVxbCursor::AppendConfirm() {
  const int16_t result = FAccessor->Post();
  if (result < 0) return result;
  // After a successful post, the lists learn of the record. true marks it as new; EditConfirm
  // passes false.
  KeepListsCurrent(FAccessor->CurrentRecordNo(), true);
  return result;
}

int16_t TVxbCursor::EditConfirm() {
  const int16_t result = FAccessor->Post();
  if (result < 0) return result;
  KeepListsCurrent(FAccessor->CurrentRecordNo(), false);
  return result;
}

int16_t TVxbCursor::DeleteRecord() { return FAccessor->DeleteRecord(); }

void TVxbCursor::OnRecordDeleted(int32_t recNo, int32_t movedFrom) {
  // Example: deleting record 3 when record 10 was moved into its place drops bookmark 3 and
  // renames bookmark 10 to 3.
  const int32_t slot = FUserBookmarks->Find(recNo);
  if (slot >= 0) FUserBookmarks->DeleteAt(slot);
  if (movedFrom > 0) {
    if (const int32_t moved = FUserBookmarks->Find(movedFrom); moved >= 0) FUserBookmarks->SetItem(moved, recNo);
  }
  FDirtyFlag = true;
  // The change callback, when set, receives the session handle, the table handle and both record
  // numbers.
  if (FOnChangeProc) FOnChangeProc(FHost.SessionHdl(), FTableHdl, recNo, movedFrom);
}

}  // namespace vexilo::cursor
