// The accessor's walk through an order: raw steps in record-number, bookmark
// and index order within the range, the visibility test with the
// incremental filter, the moves built on them, sequence numbers, counts and
// the key search.
//
// Raw steps know only the order and its range; they run forwards in the
// order's own direction (StepFirst / StepNext with `fromEnd` / `backwards`),
// and a reversed order swaps first with last and next with prior. A raw
// step that fails leaves the position (and in index order the current key)
// as it was.
#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/cursor/accessor.h"
#include "engine/cursor/condition/sql_condition.h"
#include "engine/errors/engine_exception.h"
#include "engine/errors/error_codes.h"
#include "engine/index/index_file.h"
#include "fs/text.h"

namespace vexilo::cursor {

namespace {

// Negative error code for "no record there". SettleFromEnd and the moves tell it apart from other
// negative results: it sends the accessor before the first record, while other failures bring it
// back to where it started.
constexpr int16_t kNotFound = -errors::vxbErrRecordNotFound;
// Walking to count records stops being cheap here.
constexpr int32_t kWalkCountLimit = 10000;

// Copies the record number and at most keyBytes of the key, capped at the size of the
// destination's key array, so a large key layout cannot overrun an entry.
void CopyEntry(const types::TVxbLongIndexInfo& from, types::TVxbLongIndexInfo& to, size_t keyBytes) {
  to.DateiVerweis = from.DateiVerweis;
  std::memcpy(to.Key, from.Key, std::min(keyBytes, sizeof(to.Key)));
}

// Number of key bytes to copy or compare: the index's largest key, capped at the key array of an
// entry.
size_t KeyBytes(const index::TVxbIndexFile& index) {
  return std::min(index.GetKeyLayout().MaxKeySize(), types::TVxbLongIndexInfo::kMaxKeySize);
}

}  // namespace

// Created on first use. IndexFirst also uses it as a probe buffer while walking, so a failed first
// step rebuilds it afterwards.
types::TVxbLongIndexInfo& TVxbAccessor::CurrentIndexInfo() {
  if (!FCurrentIndexInfo) FCurrentIndexInfo = std::make_unique<types::TVxbLongIndexInfo>();
  return *FCurrentIndexInfo;
}

// Created on first use. It is the working entry of the raw index steps and of
// FollowDeletionInOrder, and its contents count only until the next step.
types::TVxbLongIndexInfo& TVxbAccessor::ScratchEntry() {
  if (!FScratchEntry) FScratchEntry = std::make_unique<types::TVxbLongIndexInfo>();
  return *FScratchEntry;
}

// Returns the index, opening it first if needed. If the index is missing, it sets
// vxbErrIndexCorrupt with the index number; if opening fails, it sets the same error with the
// index name. In both cases it returns nullptr.
index::TVxbIndexFile* TVxbAccessor::UsableIndex(int indexNo) {
  index::TVxbIndexFile* index = FRelation.GetIndexFile(indexNo);
  if (index == nullptr) {
    FRelation.Services().SetLastError(errors::vxbErrIndexCorrupt, {fs::u16(std::to_string(indexNo))});
    return nullptr;
  }
  if (!index->IsOpen && FRelation.OpenIndex(indexNo) < 0) {
    FRelation.Services().SetLastError(errors::vxbErrIndexCorrupt, {index->GetName()});
    return nullptr;
  }
  return index;
}

// True only when the relation built an entry (positive result) from the record bytes and record
// number.
bool TVxbAccessor::BuildEntry(int indexNo, const uint8_t* rec, int32_t recNo, types::TVxbLongIndexInfo& entry) const {
  return FRelation.BuildIndexEntry(indexNo, rec, recNo, entry) > 0;
}

// With keyColumns from 1 up to one less than the layout's item count, only the leading items are
// compared, through a copy of the layout cut to that many items. The record number breaks ties
// only when withRecordNo is set. Any other keyColumns compares the whole key. A missing index
// compares everything as equal. Example: keyColumns 2 on a three-item key orders (A, B, x) and (A,
// B, y) as equal.
int TVxbAccessor::CompareEntries(int indexNo, const types::TVxbLongIndexInfo& a, const types::TVxbLongIndexInfo& b,
                                 int keyColumns, bool withRecordNo) const {
  const index::TVxbIndexFile* index = FRelation.GetIndexFile(indexNo);
  if (index == nullptr) return 0;
  const types::TVxbKeyLayout& layout = index->GetKeyLayout();
  const size_t bytes = KeyBytes(*index);
  if (keyColumns > 0 && static_cast<size_t>(keyColumns) < layout.Items.size()) {
    types::TVxbKeyLayout leading = layout;
    leading.Items.resize(static_cast<size_t>(keyColumns));
    const int order = types::CompareIndexKeys(leading, a.Key, bytes, b.Key, bytes);
    if (order != 0 || !withRecordNo) return order;
    return a.DateiVerweis < b.DateiVerweis ? -1 : (a.DateiVerweis > b.DateiVerweis ? 1 : 0);
  }
  // The whole key: the index's own comparison of entries by their layout,
  // which for text keys compares the texts straight from the key bytes.
  bool keysEqual = false;
  // keysEqual reports that the key bytes match. With withRecordNo false such entries count as
  // equal (0) whatever order the record numbers would give.
  const int order = index->CompareByLayout(a.DateiVerweis, a.Key, b.DateiVerweis, b.Key, bytes, &keysEqual);
  return keysEqual && !withRecordNo ? 0 : order;
}

// --- the order and its range ---

int16_t TVxbAccessor::SetAccess(TVxbAccessType accessType, int indexNo, bool reverse) {
  // A range belongs to the order it was set for, so it is dropped first. It stays dropped even
  // when the new index turns out to be unusable.
  ClearRange();
  // The bookmark list has its own index number; asking for it as an index selects bookmark order.
  if (accessType == tatIndex && indexNo == kBookmarkIndexNo) accessType = tatBookmarks;
  switch (accessType) {
    case tatIndex: {
      // An unusable index leaves the order, index number and direction as they were and returns
      // the error.
      if (UsableIndex(indexNo) == nullptr) {
        const index::TVxbIndexFile* index = FRelation.GetIndexFile(indexNo);
        return FRelation.Services().SetLastError(
            errors::vxbErrIndexCorrupt, {index ? index->GetName() : fs::u16(std::to_string(indexNo))});
      }
      FCurrentAccessType = tatIndex;
      FCurrentIndexNo = indexNo;
      FReverse = reverse;
      FCurrentSequenceNo = -1;
      // The current record keeps its place, so its key in the new index is built now for the next
      // step to start from.
      if (FCurrentRecordNo > 0) return ComputeCurrentIndexInfo();
      return 0;
    }
    case tatBookmarks: {
      FCurrentAccessType = tatBookmarks;
      FCurrentIndexNo = kBookmarkIndexNo;
      FReverse = reverse;
      // If the current record is in the list it stays current. FindSequence counts from 0, so its
      // sequence number is that plus 1.
      const int32_t slot = FCurrentRecordNo > 0 ? FBookmarks->Find(FCurrentRecordNo) : -1;
      if (slot >= 0) {
        FBookmarkSlot = slot;
        FCurrentSequenceNo = FBookmarks->FindSequence(FCurrentRecordNo) + 1;
        return 0;
      }
      // Otherwise the accessor moves to the first bookmark, or before the first record when the
      // list is empty.
      const int32_t first = FBookmarks->FindFirst();
      if (first < 0) {
        ToBoT();
        return 0;
      }
      FBookmarkSlot = first;
      SetCurrentRecordNo(FBookmarks->GetItem(first));
      FCurrentSequenceNo = 1;
      return 0;
    }
    default:
      FCurrentAccessType = tatRecordNo;
      FCurrentIndexNo = storage::kNoIndex;
      FReverse = reverse;
      FCurrentSequenceNo = FCurrentRecordNo;
      return 0;
  }
}

// Only index order takes a key range; bounds are built from whole records. The lower bound gets
// the lowest record number and the upper bound the highest. A whole-key bound compared with record
// numbers therefore still takes in every record whose key equals the bound.
int16_t TVxbAccessor::SetRange(const uint8_t* lowerRec, int lowerColumns, const uint8_t* upperRec, int upperColumns) {
  if (FCurrentAccessType != tatIndex) return -errors::vxbErrInvalidAccess;
  ClearRange();
  const index::TVxbIndexFile* index = FRelation.GetIndexFile(FCurrentIndexNo);
  if (index == nullptr) return -errors::vxbErrInvalidAccess;
  const int keyCount = static_cast<int>(index->GetKeyLayout().Items.size());
  const auto setBound = [&](TVxbRangeBound& bound, const uint8_t* rec, int columns, int32_t recNo) {
    if (rec == nullptr) return;
    if (!bound.Entry) bound.Entry = std::make_unique<types::TVxbLongIndexInfo>();
    // Works on a copy of RecordSize bytes, so nulling the uncounted columns leaves the caller's
    // record untouched.
    std::vector<uint8_t> copy(rec, rec + RecordSize());
    // Columns after the counted ones become null: the smallest value an
    // ascending key item takes, so a search for the bound lands on the
    // first entry of its leading columns.
    if (columns > 0 && columns < keyCount) {
      for (size_t item = static_cast<size_t>(columns); item < index->GetIndexDefinition().Items.size(); ++item) {
        FRelation.SetNull(copy.data(), index->GetIndexDefinition().Items[item].ColumnNo);
      }
    }
    // When no entry can be built, the bound keeps record number 0 and its column count is not set.
    if (!BuildEntry(FCurrentIndexNo, copy.data(), recNo, *bound.Entry)) {
      bound.Entry->DateiVerweis = 0;
      return;
    }
    bound.Entry->DateiVerweis = recNo;
    // KeyColumns 0 means compare the whole key plus record number. A count of 0 or of all key
    // items gives that.
    bound.KeyColumns = columns > 0 && columns < keyCount ? columns : 0;
  };
  setBound(FRangeLowerBound, lowerRec, lowerColumns, types::kLowestRecordNumber);
  setBound(FRangeUpperBound, upperRec, upperColumns, types::kHighestRecordNumber);
  // Sequence numbers counted without the range no longer hold, so they are marked unknown.
  FCurrentSequenceNo = -1;
  return 0;
}

// Record-number order keeps its bounds as plain record numbers in the bound entries. A first or
// last of 0 or less leaves that side open. Example: SetRecordNoRange(10, 0) shows records from 10
// up to the last.
void TVxbAccessor::SetRecordNoRange(int32_t first, int32_t last) {
  ClearRange();
  if (first > 0) {
    if (!FRangeLowerBound.Entry) FRangeLowerBound.Entry = std::make_unique<types::TVxbLongIndexInfo>();
    FRangeLowerBound.Entry->DateiVerweis = first;
  }
  if (last > 0) {
    if (!FRangeUpperBound.Entry) FRangeUpperBound.Entry = std::make_unique<types::TVxbLongIndexInfo>();
    FRangeUpperBound.Entry->DateiVerweis = last;
  }
}

// The range-checked mark is cleared too, so IsValidRecord cannot skip a check against a range that
// no longer exists.
void TVxbAccessor::ClearRange() {
  FRangeCheckedRecordNo = 0;
  FRangeLowerBound.Clear();
  FRangeUpperBound.Clear();
}

// Returns the filter that was in use, which may be null, and installs the given one.
TVxbSqlCondition* TVxbAccessor::ExchangeFilter(TVxbSqlCondition* filter) {
  std::swap(filter, FFilter);
  return filter;
}

// A null argument first gets an empty list, so the accessor always holds one. The caller receives
// the old list. The cached slot is dropped, and in bookmark order the sequence number must be
// counted again.
void TVxbAccessor::ExchangeBookmarks(std::unique_ptr<index::TVxbBookmarkList>& bookmarks) {
  if (!bookmarks) bookmarks = std::make_unique<index::TVxbBookmarkList>();
  std::swap(bookmarks, FBookmarks);
  FBookmarkSlot = -1;
  if (FCurrentAccessType == tatBookmarks) FCurrentSequenceNo = -1;
}

// False without a lower bound. A bound on leading columns compares only those columns, without
// record numbers, so every entry sharing them lies inside. A whole-key bound also compares record
// numbers.
bool TVxbAccessor::BelowLower(const types::TVxbLongIndexInfo& entry) const {
  if (!FRangeLowerBound.IsSet()) return false;
  return CompareEntries(FCurrentIndexNo, entry, *FRangeLowerBound.Entry, FRangeLowerBound.KeyColumns,
                        FRangeLowerBound.KeyColumns == 0) < 0;
}

// Mirror of BelowLower for the upper bound: false without one, leading columns only when the bound
// has a column count.
bool TVxbAccessor::BeyondUpper(const types::TVxbLongIndexInfo& entry) const {
  if (!FRangeUpperBound.IsSet()) return false;
  return CompareEntries(FCurrentIndexNo, entry, *FRangeUpperBound.Entry, FRangeUpperBound.KeyColumns,
                        FRangeUpperBound.KeyColumns == 0) > 0;
}

bool TVxbAccessor::WithinRange(const types::TVxbLongIndexInfo& entry) const {
  return !BelowLower(entry) && !BeyondUpper(entry);
}

// Builds the current key from the current record, only in index order with a record number above
// 0. If the record buffer is still not up to date after GetRecordPtr, it returns kNotFound. If no
// entry can be built, the key gets record number 0, which matches no record.
int16_t TVxbAccessor::ComputeCurrentIndexInfo() {
  FRangeCheckedRecordNo = 0;
  if (FCurrentAccessType != tatIndex || FCurrentRecordNo <= 0) return 0;
  const uint8_t* rec = GetRecordPtr();
  if (!FCurrentRecBufUpdated) return kNotFound;
  types::TVxbLongIndexInfo& key = CurrentIndexInfo();
  if (!BuildEntry(FCurrentIndexNo, rec, FCurrentRecordNo, key)) key.DateiVerweis = 0;
  return 0;
}

// The current record follows the key's record number. The buffer is marked stale only when the
// number changes, so staying on the same record keeps the loaded buffer.
void TVxbAccessor::TakeIndexEntry() {
  const int32_t recNo = FCurrentIndexInfo->DateiVerweis;
  if (recNo != FCurrentRecordNo) {
    FCurrentRecordNo = recNo;
    FCurrentRecBufUpdated = false;
  }
}

// --- raw steps ---

int16_t TVxbAccessor::RecordNoStep(bool backwards) {
  // A bound of 0 or less means that side is open.
  const int32_t lower = FRangeLowerBound.RecordNo();
  const int32_t upper = FRangeUpperBound.RecordNo();
  int32_t next = 0;
  if (backwards) {
    // From the new record (number 0), a backward step starts at the last record number, taken as
    // the record count.
    next = FCurrentRecordNo == 0 ? FRelation.GetRecordCount() : FRelation.GetPrevRecordNo(FCurrentRecordNo);
    if (next < 1 || (lower > 0 && next < lower)) return kNotFound;
    // A backward step from beyond the upper bound lands on the bound. Example: upper 20, current
    // 25: the prior record 24 becomes 20.
    if (upper > 0 && next > upper) next = upper;
  } else {
    // No lower check forwards: a record below the lower bound is rejected later by IsValidRecord.
    next = FRelation.GetNextRecordNo(FCurrentRecordNo);
    if (next < 1 || (upper > 0 && next > upper)) return kNotFound;
  }
  FCurrentRecordNo = next;
  FCurrentRecBufUpdated = false;
  return 0;
}

int16_t TVxbAccessor::BookmarkStep(bool backwards) {
  int32_t slot = -1;
  if (FCurrentRecordNo == 0 && backwards) {
    // Backwards from the new record starts at the last bookmark.
    slot = FBookmarks->FindLast();
  } else {
    int32_t here = FBookmarkSlot;
    // The cached slot is reused only while it still holds the current record; otherwise the record
    // is searched for.
    if (here < 0 || FBookmarks->GetItem(here) != FCurrentRecordNo) here = FBookmarks->Find(FCurrentRecordNo);
    if (here < 0) {
      // A current record that is not in the list starts at the first bookmark, in either
      // direction.
      slot = FBookmarks->FindFirst();
    } else {
      slot = backwards ? FBookmarks->FindPrev(here) : FBookmarks->FindNext(here);
    }
  }
  if (slot < 0) return kNotFound;
  FBookmarkSlot = slot;
  FCurrentRecordNo = FBookmarks->GetItem(slot);
  FCurrentRecBufUpdated = false;
  return 0;
}

int16_t TVxbAccessor::IndexFirst(bool fromEnd) {
  FRangeCheckedRecordNo = 0;
  index::TVxbIndexFile* index = UsableIndex(FCurrentIndexNo);
  if (index == nullptr) return -errors::vxbErrIndexCorrupt;
  const size_t bytes = KeyBytes(*index);
  types::TVxbLongIndexInfo& entry = ScratchEntry();
  int16_t found = 0;
  // From the start: with a lower bound, search for it; otherwise take the first entry.
  if (!fromEnd) {
    if (FRangeLowerBound.IsSet()) {
      CopyEntry(*FRangeLowerBound.Entry, entry, bytes);
      found = index->Suche_Index(entry);
      // A bound on leading columns was searched with null after them; an
      // entry before the one found may still have the same leading columns.
      if (found == 0 && FRangeLowerBound.KeyColumns > 0) {
        types::TVxbLongIndexInfo& probe = CurrentIndexInfo();
        for (;;) {
          CopyEntry(entry, probe, bytes);
          if (index->Vorheriger_Index(probe) != 0 || BelowLower(probe)) break;
          CopyEntry(probe, entry, bytes);
        }
      }
    } else {
      found = index->Erster_Index(entry);
    }
  } else if (FRangeUpperBound.IsSet()) {
    CopyEntry(*FRangeUpperBound.Entry, entry, bytes);
    found = index->Suche_Index(entry);
    if (found != 0) {
      found = index->Letzter_Index(entry);
    } else if (!BeyondUpper(entry)) {
      // Leading columns only: the entries after the bound's search key may
      // still belong to the range.
      types::TVxbLongIndexInfo& probe = CurrentIndexInfo();
      for (;;) {
        CopyEntry(entry, probe, bytes);
        if (index->Naechster_Index(probe) != 0 || BeyondUpper(probe)) break;
        CopyEntry(probe, entry, bytes);
      }
    }
    // The entry found may lie past the upper bound; the entry before it is then the last one
    // inside.
    if (found == 0 && BeyondUpper(entry)) found = index->Vorheriger_Index(entry);
  } else {
    found = index->Letzter_Index(entry);
  }
  // Index calls give 0 for found and -1 for no entry; any other negative value is an error and is
  // passed up.
  if (found < 0 && found != -1) return found;
  if (found != 0 || !WithinRange(entry)) {
    // The current key may have been used as a probe: compute it again.
    ComputeCurrentIndexInfo();
    return kNotFound;
  }
  CopyEntry(entry, CurrentIndexInfo(), bytes);
  TakeIndexEntry();
  // Marks this record as already checked against the range, so the visibility test that follows
  // can skip the comparison once.
  FRangeCheckedRecordNo = entry.DateiVerweis;
  return 0;
}

int16_t TVxbAccessor::IndexStep(bool backwards) {
  FRangeCheckedRecordNo = 0;
  index::TVxbIndexFile* index = UsableIndex(FCurrentIndexNo);
  if (index == nullptr) return -errors::vxbErrIndexCorrupt;
  const size_t bytes = KeyBytes(*index);
  // Backwards from the new record means the last entry of the range.
  if (FCurrentRecordNo == 0 && backwards) return IndexFirst(true);
  types::TVxbLongIndexInfo& entry = ScratchEntry();
  CopyEntry(CurrentIndexInfo(), entry, bytes);
  int16_t step = backwards ? index->Vorheriger_Index(entry) : index->Naechster_Index(entry);
  // -1 means the current key is no longer in the index.
  if (step == -1) {
    // The current entry is gone (the record changed or went): its
    // neighbour in key order is the next entry not smaller than it.
    CopyEntry(CurrentIndexInfo(), entry, bytes);
    step = index->Suche_Index(entry);
    // Backwards: the entry before the one the search found. If the search found nothing, every
    // entry is smaller, so the last entry is the neighbour.
    if (backwards) step = step == 0 ? index->Vorheriger_Index(entry) : index->Letzter_Index(entry);
  }
  if (step < 0 && step != -1) return step;
  // Only the bound in the direction of travel ends the walk; stepping past it means nothing
  // further in this order is in range.
  if (step != 0 || (backwards ? BelowLower(entry) : BeyondUpper(entry))) return kNotFound;
  // The bound behind the step is checked too (the entry stepped from may
  // have lain outside the range), so that the visibility check need not.
  const bool behind = backwards ? BeyondUpper(entry) : BelowLower(entry);
  CopyEntry(entry, CurrentIndexInfo(), bytes);
  TakeIndexEntry();
  // If the step came from outside the range, the bound behind is not yet known to hold, so no
  // range-checked mark is left.
  if (!behind) FRangeCheckedRecordNo = entry.DateiVerweis;
  return 0;
}

int16_t TVxbAccessor::StepFirst(bool fromEnd) {
  // An empty relation has no first record in any order.
  if (FRelation.GetRecordCount() <= 0) return kNotFound;
  switch (FCurrentAccessType) {
    case tatIndex:
      return IndexFirst(fromEnd);
    case tatBookmarks: {
      const int32_t slot = fromEnd ? FBookmarks->FindLast() : FBookmarks->FindFirst();
      if (slot < 0) return kNotFound;
      FBookmarkSlot = slot;
      SetCurrentRecordNo(FBookmarks->GetItem(slot));
      return 0;
    }
    default: {
      const int32_t lower = FRangeLowerBound.RecordNo();
      const int32_t upper = FRangeUpperBound.RecordNo();
      int32_t recNo = 0;
      if (fromEnd) {
        recNo = FRelation.GetLastRecordNo();
        if (upper > 0 && upper < recNo) recNo = upper;
        // From the end the start is the last record number, clamped to the upper bound; it fails
        // below 1 or below the lower bound.
        if (recNo < 1 || (lower > 0 && recNo < lower)) return kNotFound;
      } else {
        recNo = lower > 0 ? lower : FRelation.GetFirstRecordNo();
        // From the start: the lower bound or the first record. Example: lower bound 10 with 8
        // records gives kNotFound.
        if (recNo < 1 || recNo > FRelation.GetRecordCount() || (upper > 0 && recNo > upper)) return kNotFound;
      }
      SetCurrentRecordNo(recNo);
      return 0;
    }
  }
}

int16_t TVxbAccessor::StepNext(bool backwards) {
  // From before the first record (negative number), a step in either direction starts at the
  // matching end.
  if (FCurrentRecordNo < 0) return StepFirst(backwards);
  int16_t result = 0;
  switch (FCurrentAccessType) {
    case tatIndex:
      result = IndexStep(backwards);
      break;
    case tatBookmarks:
      result = BookmarkStep(backwards);
      break;
    default:
      result = RecordNoStep(backwards);
      break;
  }
  // A step away from a new record that finds nothing comes back to it.
  if (result < 0 && FCurrentEditState == esAppend && FWorkRecordNo == 0) {
    FCurrentRecordNo = 0;
  }
  return result;
}

// With FReverse set, First starts from the order's end and Next steps backwards; Last and Prior
// mirror them.
int16_t TVxbAccessor::RawFirst() { return StepFirst(FReverse); }
int16_t TVxbAccessor::RawLast() { return StepFirst(!FReverse); }
int16_t TVxbAccessor::RawNext() { return StepNext(FReverse); }
int16_t TVxbAccessor::RawPrior() { return StepNext(!FReverse); }

// --- visibility and moves ---

int16_t TVxbAccessor::IsValidRecord() {
  // Returns 1 when visible, 0 when not, and a negative error. Record number 0, the new record,
  // passes the range checks and meets only the filter.
  if (FCurrentRecordNo < 0 || FCurrentRecordNo > FRelation.GetRecordCount()) return 0;
  if (FCurrentAccessType == tatBookmarks && FCurrentRecordNo > 0) {
    // In bookmark order a record not in the list is invisible. The slot is found again when the
    // cached one no longer holds the record.
    if (FBookmarkSlot < 0 || FBookmarks->GetItem(FBookmarkSlot) != FCurrentRecordNo) {
      FBookmarkSlot = FBookmarks->Find(FCurrentRecordNo);
    }
    if (FBookmarkSlot < 0) return 0;
  }
  // The range-checked mark covers exactly one check, so it is taken and cleared here whichever
  // branch runs.
  const int32_t rangeChecked = std::exchange(FRangeCheckedRecordNo, 0);
  if (FCurrentAccessType == tatIndex && FCurrentRecordNo > 0 && HasRange()) {
    // The mark counts only while the current key still belongs to the current record.
    const bool checked = rangeChecked == FCurrentRecordNo && FCurrentIndexInfo &&
                         FCurrentIndexInfo->DateiVerweis == FCurrentRecordNo;
    if (!checked) {
      if (!FCurrentIndexInfo || FCurrentIndexInfo->DateiVerweis != FCurrentRecordNo) {
        // A missing key, or one for another record, is rebuilt. A record that cannot be read
        // counts as invisible.
        if (const int16_t computed = ComputeCurrentIndexInfo(); computed < 0) return 0;
      }
      if (!WithinRange(*FCurrentIndexInfo)) return 0;
    }
  } else if (FCurrentAccessType == tatRecordNo && FCurrentRecordNo > 0) {
    const int32_t lower = FRangeLowerBound.RecordNo();
    const int32_t upper = FRangeUpperBound.RecordNo();
    // Record-number order compares the number itself with its bounds.
    if ((lower > 0 && FCurrentRecordNo < lower) || (upper > 0 && FCurrentRecordNo > upper)) return 0;
  }
  if (FFilter == nullptr) return 1;
  try {
    // Errors thrown while evaluating become the negative result of SetLastError or RecordException
    // instead of leaving the accessor.
    return FFilter->Evaluate() ? 1 : 0;
  } catch (const errors::EVxbEngine& e) {
    return FRelation.Services().SetLastError(e);
  } catch (const std::exception& e) {
    return RecordException(e);
  }
}

// Skips invisible records from a first raw step, moving away from the end it started at. Forwards
// the sequence number rises by 1 per step. From the end it falls, but only while above 0, so an
// unknown -1 stays unknown. Example: 100 records, the last two invisible: Last settles on sequence
// number 98.
int16_t TVxbAccessor::SettleFromEnd(int16_t result, bool fromEnd, int32_t sequenceNo, const TPosition& start) {
  while (result == 0) {
    const int16_t visible = IsValidRecord();
    if (visible < 0) {
      result = visible;
      break;
    }
    if (visible == 1) {
      FCurrentSequenceNo = sequenceNo;
      FRecordDeleted = false;
      return 0;
    }
    if (fromEnd) {
      result = RawPrior();
      if (sequenceNo > 0) --sequenceNo;
    } else {
      result = RawNext();
      ++sequenceNo;
    }
  }
  // Running out of records leaves the accessor before the first record; any other failure restores
  // the position it started from.
  if (result == kNotFound) {
    ToBoT();
  } else {
    Pop(start);
  }
  return result;
}

int16_t TVxbAccessor::First() {
  const storage::TVxbTableLockGuard readLock = ReadLock();
  // A guard that fails with a negative result ends the move before any step.
  if (!readLock && readLock.Result() < 0) return readLock.Result();
  const TPosition start = Push();
  return SettleFromEnd(RawFirst(), false, 1, start);
}

// The sequence number of the last record is known only from a count kept without a range: the
// bookmark count, the index's item count or the relation's record count. Otherwise it stays -1 and
// GetSequenceNo works it out later.
int16_t TVxbAccessor::Last() {
  const storage::TVxbTableLockGuard readLock = ReadLock();
  if (!readLock && readLock.Result() < 0) return readLock.Result();
  const TPosition start = Push();
  const int16_t result = RawLast();
  int32_t sequenceNo = -1;
  switch (FCurrentAccessType) {
    case tatBookmarks:
      sequenceNo = FBookmarks->Count();
      break;
    case tatIndex:
      if (!HasRange()) {
        if (index::TVxbIndexFile* index = FRelation.GetIndexFile(FCurrentIndexNo)) sequenceNo = index->GetItemCount();
      }
      break;
    default:
      if (!HasRange()) sequenceNo = FRelation.GetRecordCount();
      break;
  }
  return SettleFromEnd(result, true, sequenceNo, start);
}

int16_t TVxbAccessor::Next() {
  if (FCurrentRecordNo < 0) return First();
  // Cleared before the read lock, so only a deletion notice brought by this lock can set it.
  FFollowedDeletion = false;
  const storage::TVxbTableLockGuard readLock = ReadLock();
  if (!readLock && readLock.Result() < 0) return readLock.Result();
  // The read lock brought the deletion of the current record: the accessor
  // already stands on the record that followed it, which is the step.
  if (FFollowedDeletion) {
    FFollowedDeletion = false;
    // The record that followed must still be visible; if it is not, the ordinary steps below go on
    // from it.
    const int16_t visible = IsValidRecord();
    if (visible < 0) return visible;
    if (visible == 1) {
      FRecordDeleted = false;
      return 0;
    }
  }
  const TPosition start = Push();
  // An unknown sequence number (0 or less) stays unknown while stepping.
  int32_t sequenceNo = FCurrentSequenceNo;
  for (;;) {
    const int16_t step = RawNext();
    if (step < 0) {
      // A failed step or check brings the accessor back to the record it started on.
      Pop(start);
      return step;
    }
    if (sequenceNo > 0) ++sequenceNo;
    const int16_t visible = IsValidRecord();
    if (visible < 0) {
      Pop(start);
      return visible;
    }
    if (visible == 1) break;
  }
  FCurrentSequenceNo = sequenceNo;
  FRecordDeleted = false;
  return 0;
}

int16_t TVxbAccessor::Prior() {
  // Before the first record there is nothing prior; Prior does not wrap to the last record.
  if (FCurrentRecordNo < 0) return kNotFound;
  const storage::TVxbTableLockGuard readLock = ReadLock();
  if (!readLock && readLock.Result() < 0) return readLock.Result();
  const TPosition start = Push();
  // From the new record the sequence number is unknown.
  int32_t sequenceNo = FCurrentRecordNo == 0 ? -1 : FCurrentSequenceNo;
  for (;;) {
    const int16_t step = RawPrior();
    if (step < 0) {
      Pop(start);
      return step;
    }
    if (sequenceNo > 1) --sequenceNo;
    const int16_t visible = IsValidRecord();
    if (visible < 0) {
      Pop(start);
      return visible;
    }
    if (visible == 1) break;
  }
  FCurrentSequenceNo = sequenceNo;
  FRecordDeleted = false;
  return 0;
}

int16_t TVxbAccessor::MoveBy(int32_t delta) {
  // Delta 0 re-checks the current record. Past the record count it goes before the first record;
  // otherwise it returns an error or 0 for a visible record. An invisible record moves on to the
  // next visible one, or to the last visible one when none follows.
  if (delta == 0) {
    if (FCurrentRecordNo > FRelation.GetRecordCount()) {
      ToBoT();
      return 0;
    }
    if (FCurrentRecordNo < 0) return kNotFound;
    const int16_t visible = IsValidRecord();
    if (visible < 0) return visible;
    if (visible == 1) return 0;
    if (Next() == 0) return 0;
    return Last();
  }
  // The magnitude is taken in 64 bits, so a delta of INT32_MIN still gives a positive count. Each
  // Next or Prior that fails restores its own start. Example: delta -3 with only two visible
  // records before: the third Prior fails and the accessor stays on the second record moved to.
  for (int32_t step = 0; step < (delta > 0 ? delta : -static_cast<int64_t>(delta)); ++step) {
    const int16_t result = delta > 0 ? Next() : Prior();
    if (result < 0) return result;
  }
  return 0;
}

int16_t TVxbAccessor::GotoRecord(int32_t recordNo) {
  // -1 means before the first record. 0 is allowed only while a new record is being appended.
  // Visibility is not checked here.
  if (recordNo < -1 || recordNo > FRelation.GetRecordCount()) return kNotFound;
  if (recordNo == -1) {
    ToBoT();
    return 0;
  }
  if (recordNo == FCurrentRecordNo) return 0;
  if (recordNo == 0 && !(FCurrentEditState == esAppend && FWorkRecordNo == 0)) return kNotFound;
  SetCurrentRecordNo(recordNo);
  // Only forward record-number order knows the sequence number from the record number alone.
  FCurrentSequenceNo = FCurrentAccessType == tatRecordNo && !FReverse ? recordNo : -1;
  FBookmarkSlot = -1;
  if (FCurrentAccessType == tatIndex && recordNo > 0) {
    const storage::TVxbTableLockGuard readLock = ReadLock();
    // Index order rebuilds the current key under the read lock.
    return ComputeCurrentIndexInfo();
  }
  return 0;
}

void TVxbAccessor::ToBoT() {
  // Record number -1 stands for before the first record.
  SetCurrentRecordNo(-1);
  FCurrentSequenceNo = -1;
  FBookmarkSlot = -1;
}

void TVxbAccessor::Pop(const TPosition& position) {
  FRangeCheckedRecordNo = 0;
  // The cached slot and current key are dropped only when the record changes, but the
  // range-checked mark is always dropped.
  const bool moved = position.RecordNo != FCurrentRecordNo;
  SetCurrentRecordNo(position.RecordNo);
  FCurrentSequenceNo = position.SequenceNo;
  FRecordDeleted = position.RecordDeleted;
  if (moved) {
    FBookmarkSlot = -1;
    if (FCurrentAccessType == tatIndex && FCurrentRecordNo > 0) ComputeCurrentIndexInfo();
  }
}

// Back to forward record-number order with no range, no bookmarks and before the first record. The
// filter is dropped without being returned, unlike ExchangeFilter.
void TVxbAccessor::Reset() {
  ClearRange();
  FCurrentAccessType = tatRecordNo;
  FCurrentIndexNo = storage::kNoIndex;
  FReverse = false;
  FFilter = nullptr;
  FBookmarks->Clear();
  ToBoT();
}

// --- sequence numbers and counts ---

int32_t TVxbAccessor::GetSequenceNo() {
  // The new record and before-first have no sequence number.
  if (FCurrentRecordNo <= 0) return -1;
  if (FCurrentSequenceNo > 0) return FCurrentSequenceNo;
  // -2 is kept when the rank cannot be found. Like any value below 1 it makes the next call try
  // again.
  int32_t sequenceNo = -2;
  switch (FCurrentAccessType) {
    case tatBookmarks: {
      const int32_t position = FBookmarks->FindSequence(FCurrentRecordNo);
      // FindSequence counts from 0. Example: 5 bookmarks, position 0: forwards 1, reversed 5.
      if (position >= 0) sequenceNo = FReverse ? FBookmarks->Count() - position : position + 1;
      break;
    }
    case tatIndex: {
      index::TVxbIndexFile* index = UsableIndex(FCurrentIndexNo);
      if (index == nullptr) break;
      const storage::TVxbTableLockGuard readLock = ReadLock();
      if (!FCurrentIndexInfo || FCurrentIndexInfo->DateiVerweis != FCurrentRecordNo) ComputeCurrentIndexInfo();
      const int32_t rank = index->CalcItemSequenceNo(CurrentIndexInfo());
      // The rank counts from 1. Example: 10 entries, rank 3, reversed: 8.
      if (rank > 0) sequenceNo = FReverse ? index->GetItemCount() + 1 - rank : rank;
      break;
    }
    default:
      // Example: 5 records, record 2, reversed: 4. The range is not taken into account here.
      sequenceNo = FReverse ? FRelation.GetRecordCount() + 1 - FCurrentRecordNo : FCurrentRecordNo;
      break;
  }
  FCurrentSequenceNo = sequenceNo;
  return sequenceNo;
}

// Returns the record number reached or a negative error. Example in reversed record-number order
// with 10 records: sequence 3 is record 8. Numbers past the count are refused by GotoRecord.
int32_t TVxbAccessor::GotoSequenceNo(int32_t sequenceNo) {
  switch (FCurrentAccessType) {
    case tatRecordNo: {
      const int32_t count = FRelation.GetRecordCount();
      const int32_t recNo = FReverse ? count + 1 - sequenceNo : sequenceNo;
      if (recNo < 1) return kNotFound;
      const int16_t result = GotoRecord(recNo);
      if (result < 0) return result;
      FCurrentSequenceNo = sequenceNo;
      return FCurrentRecordNo;
    }
    case tatBookmarks: {
      if (sequenceNo < 1 || sequenceNo > FBookmarks->Count()) return kNotFound;
      const int32_t wanted = FReverse ? FBookmarks->Count() - sequenceNo + 1 : sequenceNo;
      int32_t slot = FBookmarks->FindFirst();
      // The list is walked from its first slot, wanted - 1 steps along.
      for (int32_t n = 1; n < wanted && slot >= 0; ++n) slot = FBookmarks->FindNext(slot);
      if (slot < 0) return kNotFound;
      SetCurrentRecordNo(FBookmarks->GetItem(slot));
      FBookmarkSlot = slot;
      FCurrentSequenceNo = sequenceNo;
      return FCurrentRecordNo;
    }
    default:
      break;
  }
  // Index order walks with First, Last and MoveBy, which step over invisible records.
  const storage::TVxbTableLockGuard readLock = ReadLock();
  int32_t count = -1;
  if (index::TVxbIndexFile* index = FRelation.GetIndexFile(FCurrentIndexNo)) count = index->GetItemCount();
  int16_t result = 0;
  if (sequenceNo <= 1) {
    result = First();
  } else if (count > 0 && sequenceNo >= count) {
    result = Last();
  } else {
    // The shortest of three walks: from the first record, from the last,
    // or from here when the current position is known.
    const int64_t fromFirst = sequenceNo - 1;
    // An unknown count makes the walk from the end never the shortest.
    const int64_t fromLast = count > 0 ? count - sequenceNo : INT32_MAX;
    const int32_t here = FCurrentRecordNo > 0 ? GetSequenceNo() : -1;
    const int64_t fromHere = here > 0 ? std::abs(static_cast<int64_t>(sequenceNo) - here) : INT32_MAX;
    // Example: 1000 entries, target 600, current 590: fromHere 10, fromFirst 599, fromLast 400, so
    // MoveBy(10). Ties favour walking from here, then from the first.
    if (fromHere <= fromFirst && fromHere <= fromLast) {
      result = MoveBy(sequenceNo - here);
    } else if (fromFirst <= fromLast) {
      result = First();
      if (result == 0) result = MoveBy(static_cast<int32_t>(fromFirst));
    } else {
      result = Last();
      if (result == 0) result = MoveBy(-static_cast<int32_t>(fromLast));
    }
    if (result == 0) FCurrentSequenceNo = sequenceNo;
  }
  return result < 0 ? result : FCurrentRecordNo;
}

// Counts the visible records by a full First/Next walk, then restores the position and sequence
// number.
int32_t TVxbAccessor::CountByWalking() {
  const TPosition start = Push();
  int32_t count = 0;
  if (First() == 0) {
    ++count;
    while (Next() == 0) ++count;
  }
  Pop(start);
  return count;
}

int32_t TVxbAccessor::GetRecordCount() {
  // Without a filter and without a range, bookmark, index and record-number order return their
  // stored counts. The bookmark count is used even when a range is set.
  if (FFilter == nullptr) {
    switch (FCurrentAccessType) {
      case tatBookmarks:
        return FBookmarks->Count();
      case tatIndex:
        if (!HasRange()) {
          if (index::TVxbIndexFile* index = UsableIndex(FCurrentIndexNo)) {
            const storage::TVxbTableLockGuard readLock = ReadLock();
            return index->GetItemCount();
          }
          return -1;
        }
        break;
      default:
        if (!HasRange()) return FRelation.GetRecordCount();
        break;
    }
  }
  const storage::TVxbTableLockGuard readLock = ReadLock();
  // Returns -1 when the relation holds kWalkCountLimit records or more, since walking them is too
  // costly.
  if (FRelation.GetRecordCount() >= kWalkCountLimit) return -1;
  return CountByWalking();
}

// --- key search ---

int32_t TVxbAccessor::LocateRecord2(int indexNo, const types::TVxbLongIndexInfo& key, int itemCount, bool& exact) {
  // Returns the record number found, 0 when none and a negative error. On entry exact asks for a
  // match of the first itemCount key items; when it is false on entry, it reports on return
  // whether the record found matched.
  const storage::TVxbTableLockGuard readLock = ReadLock();
  if (!readLock && readLock.Result() < 0) return readLock.Result();
  index::TVxbIndexFile* index = UsableIndex(indexNo);
  if (index == nullptr) return -errors::vxbErrIndexCorrupt;
  const size_t bytes = KeyBytes(*index);
  const int keyCount = static_cast<int>(index->GetKeyLayout().Items.size());
  // An item count of 0 or less, or above the key's item count, means all items.
  if (itemCount <= 0 || itemCount > keyCount) itemCount = keyCount;
  const TPosition start = Push();
  const bool exactWanted = exact;
  // The walk's own entry: the current key and the scratch entry serve the
  // steps of the accessor's order.
  if (!FProbeEntry) FProbeEntry = std::make_unique<types::TVxbLongIndexInfo>();
  types::TVxbLongIndexInfo* probe = FProbeEntry.get();
  // The search lands on the first entry not smaller than the key, which the following loop walks
  // from.
  CopyEntry(key, *probe, bytes);
  int16_t step = index->Suche_Index(*probe);
  // On the current index with a range, keys outside it are never visible:
  // below the range the walk jumps to its first key, beyond it the walk ends.
  const bool rangedIndex = FCurrentAccessType == tatIndex && indexNo == FCurrentIndexNo && HasRange();
  bool jumped = false;
  while (step == 0) {
    // Only the leading itemCount items are compared, without record numbers.
    const bool agrees = CompareEntries(indexNo, *probe, key, itemCount, false) == 0;
    if (exactWanted && !agrees) break;
    if (rangedIndex && BeyondUpper(*probe)) break;
    // The jump happens once. IndexFirst places the current key at the range's first entry, and the
    // walk goes on from there.
    if (rangedIndex && !jumped && BelowLower(*probe)) {
      jumped = true;
      if (IndexFirst(false) != 0) break;
      CopyEntry(CurrentIndexInfo(), *probe, bytes);
      continue;
    }
    // Each candidate becomes current so IsValidRecord and the filter can judge it. On the same
    // index the probe is the current key; on another index the key is rebuilt from the record.
    SetCurrentRecordNo(probe->DateiVerweis);
    FBookmarkSlot = -1;
    if (FCurrentAccessType == tatIndex) {
      if (indexNo == FCurrentIndexNo) {
        CopyEntry(*probe, CurrentIndexInfo(), bytes);
      } else {
        ComputeCurrentIndexInfo();
      }
    }
    const int16_t visible = IsValidRecord();
    if (visible < 0) {
      Pop(start);
      return visible;
    }
    if (visible == 1) {
      if (!exactWanted) exact = agrees;
      FCurrentSequenceNo = -1;
      FRecordDeleted = false;
      return FCurrentRecordNo;
    }
    // An invisible candidate is passed over for the next entry in key order.
    step = index->Naechster_Index(*probe);
  }
  // When the walk ends without a visible record, the start is restored. An index step's -1 counts
  // as not found (0), while other negatives are errors.
  Pop(start);
  if (step < -1) return step;
  return 0;
}

}  // namespace vexilo::cursor
