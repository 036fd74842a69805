// The cursor's filters and condition search: compiling conditions, the
// lists of static filters (computed over the best index range for the
// condition, then put in the cursor's order), putting filters in force and
// taking them back, the mark operations, and keeping the lists right after
// a post.
//
// Incremental conditions are prepared on the cursor's own accessor (they
// are tested on its current record while it moves); static conditions and
// those of searches on the cursor's search accessor, which walks the
// relation on its own.
#include <algorithm>

#include "engine/cursor/condition/index_choice.h"
#include "engine/cursor/condition/sql_condition.h"
#include "engine/cursor/cursor.h"
#include "engine/errors/engine_exception.h"
#include "engine/errors/error_codes.h"
#include "engine/index/bookmark_list_order.h"
#include "engine/index/index_file.h"
#include "engine/index/sorter.h"
#include "engine/storage/sharing/table_lock_guard.h"

namespace vexilo::cursor {

namespace {

// The preparation options a filter mode asks for.
uint8_t PrepareOptions(int32_t mode) {
  // Bit 4 of the mode (0x10) asks for case-insensitive comparison, bit 5 (0x20) for jokers and bit
  // 6 (0x40) for local formats together with native jokers. The low four bits are left to
  // OperationOf, so mode 0x31 yields only the case-insensitive and joker options.
  uint8_t options = 0;
  if ((mode & 0x10) != 0) options |= tpoCaseInsensitive;
  if ((mode & 0x20) != 0) options |= tpoUseJokers;
  if ((mode & 0x40) != 0) options |= tpoLocalFormats | tpoNativeJokers;
  return options;
}

// Only the low four bits name the operation: mode 0x31 yields operation 1, with the option bits
// dropped.
TVxbFilterOperation OperationOf(int32_t mode) { return static_cast<TVxbFilterOperation>(mode & 0x0F); }

// A relation without lock state gets an empty guard. Callers stop only when the guard is empty and
// its Result is negative.
storage::TVxbTableLockGuard ReadLockOf(storage::TVxbRelation& relation) {
  storage::TVxbTableLocks* locks = relation.LockState();
  return locks ? storage::TVxbTableLockGuard::Read(*locks) : storage::TVxbTableLockGuard();
}

// The order of an index over a relation's records, for sorting lists.
class TIndexBookmarkOrder : public index::TVxbBookmarkOrder {
 public:
  // FRecord holds one record of the accessor's size. BuildEntry reads each record into it from the
  // relation, so sorting never touches the accessor's current record buffer.
  TIndexBookmarkOrder(TVxbAccessor& accessor, int indexNo, bool reverse)
      : FAccessor(accessor), FIndexNo(indexNo), FReverse(reverse),
        FRecord(static_cast<size_t>(accessor.RecordSize())) {}
  // Releasing a read lock does not fail in a way a sort could report.
  ~TIndexBookmarkOrder() noexcept override {}

  // Holds the relation's read lock while the sort reads records. Without lock state nothing is
  // taken and 0 is returned; a lock that fails returns the guard's result.
  int16_t WaitRead() override {
    storage::TVxbTableLocks* locks = FAccessor.Relation().LockState();
    if (locks == nullptr) return 0;
    FLock = storage::TVxbTableLockGuard::Read(*locks);
    return FLock ? 0 : FLock.Result();
  }
  void EndRead() override { FLock.Release(); }
  // The key size is the entry size less four bytes: an entry of 20 bytes gives a key of 16, and
  // one of 4 bytes or less gives 0. A failed read is passed back negative.
  int16_t BuildEntry(int32_t recNo, types::TVxbLongIndexInfo& entry, size_t& keySize) override {
    if (const int16_t read = FAccessor.Relation().ReadRecord(recNo, FRecord.data()); read < 0) return read;
    const size_t size = FAccessor.Relation().BuildIndexEntry(FIndexNo, FRecord.data(), recNo, entry);
    keySize = size > 4 ? size - 4 : 0;
    return 0;
  }
  // Entries are compared by the index's key layout, with both record numbers passed in. In reverse
  // order the comparison is flipped rather than negated, so equal entries stay not-less either
  // way.
  bool IndexLess(int32_t recNo1, const uint8_t* key1, size_t keySize1, int32_t recNo2, const uint8_t* key2,
                 size_t keySize2) const override {
    const index::TVxbIndexFile* index = FAccessor.Relation().GetIndexFile(FIndexNo);
    const int order =
        types::CompareIndexEntries(index->GetKeyLayout(), recNo1, key1, keySize1, recNo2, key2, keySize2);
    return FReverse ? order > 0 : order < 0;
  }

 private:
  TVxbAccessor& FAccessor;
  int FIndexNo;
  bool FReverse;
  std::vector<uint8_t> FRecord;
  storage::TVxbTableLockGuard FLock;
};

}  // namespace

// An empty text gives null, which callers turn into filter kind tfkNone. Prepare binds the
// condition to `accessor`, so it must later be evaluated on that same accessor.
std::unique_ptr<TVxbSqlCondition> TVxbCursor::Compile(std::u16string_view text, int32_t mode,
                                                       TVxbAccessor& accessor) {
  if (text.empty()) return nullptr;
  auto condition = std::make_unique<TVxbSqlCondition>(std::u16string(text));
  condition->Prepare({&accessor}, PrepareOptions(mode));
  return condition;
}

// Moves only the search accessor, so the cursor's position and buffer stay as they were. The
// buffer is invalidated so the condition reads the record just reached. An engine error during
// evaluation is recorded as the session's last error and counts as not satisfied.
bool TVxbCursor::Satisfies(TVxbSqlCondition& condition, int32_t recNo) {
  TVxbAccessor& search = SearchAccessor();
  if (search.GotoRecord(recNo) < 0) return false;
  search.InvalidateRecBuf();
  try {
    return condition.Evaluate();
  } catch (const errors::EVxbEngine& e) {
    FHost.Services().SetLastError(e);
    return false;
  }
}

// Push and Pop restore the cursor's position, so this test has no lasting effect. A record counts
// as visible when it can be reached and is valid under the cursor's current order, range and
// filter.
bool TVxbCursor::VisibleThroughCursor(int32_t recNo) {
  const TVxbAccessor::TPosition start = FAccessor->Push();
  const bool visible = FAccessor->GotoRecord(recNo) == 0 && FAccessor->IsValidRecord() == 1;
  FAccessor->Pop(start);
  return visible;
}

namespace {

// Makes `search` walk the index and key range of `choice` (its own order
// when the choice has no index): whether it walks the index.
bool SetAccessFor(TVxbAccessor& search, storage::TVxbRelation& relation, const TVxbIndexChoice& choice) {
  // With no index chosen, or one the search accessor cannot take, the accessor keeps its own order
  // and the walk covers every record.
  if (choice.IndexNo == TVxbIndexChoice::kNoIndex || search.SetAccess(tatIndex, choice.IndexNo, choice.Reverse) != 0) {
    return false;
  }
  // Both bound buffers start from an initialised record; the loop then writes the bound values
  // into them column by column.
  std::vector<uint8_t> lower(static_cast<size_t>(search.RecordSize()));
  std::vector<uint8_t> upper(lower.size());
  relation.InitRecord(lower.data(), false);
  relation.InitRecord(upper.data(), false);
  int lowerColumns = 0, upperColumns = 0;
  bool lowerOpen = true, upperOpen = true;
  // Writes a bound value by lending `buffer` to the search accessor for the duration of one
  // SetValue. A failed write closes that side of the range from this column on.
  const auto put = [&](std::vector<uint8_t>& buffer, const TVxbColumnRating& rating, const TVxbKeyBound& bound) {
    search.SwitchRecBuffer(buffer);
    const bool written = search.SetValue(rating.FieldNo, bound.Value, *bound.Type) >= 0;
    search.UnswitchRecBuffer(buffer);
    return written;
  };
  // A side counts key columns only while each column in turn has a bound, because a range covers a
  // prefix of the key. Example: lower bounds on columns 1 and 2 but an upper bound on column 1
  // only gives lowerColumns 2 and upperColumns 1.
  for (const TVxbColumnRating& rating : choice.KeyBounds) {
    lowerOpen = lowerOpen && rating.Lower && rating.Lower->Type && put(lower, rating, *rating.Lower);
    if (lowerOpen) ++lowerColumns;
    upperOpen = upperOpen && rating.Upper && rating.Upper->Type && put(upper, rating, *rating.Upper);
    if (upperOpen) ++upperColumns;
  }
  // A side with no columns is passed as null and left open. With no bounds at all the whole index
  // is walked.
  if (lowerColumns > 0 || upperColumns > 0) {
    search.SetRange(lowerColumns > 0 ? lower.data() : nullptr, lowerColumns, upperColumns > 0 ? upper.data() : nullptr,
                    upperColumns);
  }
  return true;
}

// For a condition whose top level is an OR list: the index choice of each
// term on its own, when every term has one; else nothing. Walking each
// term's range finds every record that can satisfy the whole condition.
std::vector<TVxbIndexChoice> ChoicesPerOrTerm(TVxbSearchCondition* tree, const TVxbAccessor& search,
                                              const std::vector<TVxbIndexCandidate>& candidates) {
  std::vector<TVxbIndexChoice> choices;
  // A single term, without a FSearchCondition chain, is not an OR list and gets no per-term
  // choices.
  if (tree == nullptr || !tree->FSearchCondition) return choices;
  for (TVxbSearchCondition* node = tree; node != nullptr; node = node->FSearchCondition.get()) {
    // The term alone: the rest of the list is set aside while it is rated.
    std::unique_ptr<TVxbSearchCondition> rest = std::move(node->FSearchCondition);
    // Each term is rated with the rest of the chain detached, then reattached at once, so the tree
    // is whole again after every step.
    TVxbIndexChoice choice = ChooseIndex(node, search, candidates, false);
    node->FSearchCondition = std::move(rest);
    // One term without an index makes the whole split useless, since that term would need a full
    // scan anyway.
    if (choice.IndexNo == TVxbIndexChoice::kNoIndex) return {};
    choices.push_back(std::move(choice));
  }
  return choices;
}

}  // namespace

int16_t TVxbCursor::WalkMatching(TVxbSqlCondition& condition, const std::function<bool(int32_t)>& each,
                                 TVxbMatchOrder* metIn) {
  TVxbAccessor& search = SearchAccessor();
  storage::TVxbRelation& relation = Relation();
  // The read lock is held over the whole walk and released on return.
  const storage::TVxbTableLockGuard readLock = ReadLockOf(relation);
  if (!readLock && readLock.Result() < 0) return readLock.Result();
  search.Reset();
  // The best index and key range for the condition; every record in the
  // range is still tested against the whole condition. Without one, an OR
  // of terms that each have one walks each term's range in turn, meeting
  // every record once.
  auto* tree = const_cast<TVxbSearchCondition*>(condition.Tree());
  const std::vector<TVxbIndexCandidate> candidates = IndexCandidatesOf(relation);
  std::vector<TVxbIndexChoice> walks;
  walks.push_back(ChooseIndex(tree, search, candidates, false));
  if (walks.front().IndexNo == TVxbIndexChoice::kNoIndex) {
    std::vector<TVxbIndexChoice> perTerm = ChoicesPerOrTerm(tree, search, candidates);
    if (!perTerm.empty()) walks = std::move(perTerm);
  }
  // With several ranges, a record can lie in more than one of them. `met` is indexed by record
  // number (size count + 1) so each record is reported only once.
  std::vector<bool> met;
  if (walks.size() > 1) met.assign(static_cast<size_t>(relation.GetRecordCount()) + 1, false);

  int16_t step = 0;
  bool stopped = false;
  if (metIn != nullptr) *metIn = {};
  for (const TVxbIndexChoice& walk : walks) {
    const bool walksIndex = SetAccessFor(search, relation, walk);
    // An order is reported only for a single index walk; several ranges walked in turn leave metIn
    // at IndexNo -1.
    if (metIn != nullptr && walksIndex && walks.size() == 1) *metIn = {walk.IndexNo, walk.Reverse};
    // With the condition as the accessor's filter, First and Next stop only on records that
    // satisfy it.
    search.SetFilter(&condition);
    step = search.First();
    while (step == 0) {
      const int32_t recNo = search.CurrentRecordNo();
      // In a walk over several ranges, a record number outside `met` is never reported.
      const bool first = met.empty() || (recNo >= 0 && static_cast<size_t>(recNo) < met.size() && !met[static_cast<size_t>(recNo)]);
      if (!met.empty() && first) met[static_cast<size_t>(recNo)] = true;
      if (first && !each(recNo)) {
        stopped = true;
        break;
      }
      step = search.Next();
    }
    search.SetFilter(nullptr);
    search.Reset();
    // The walk ends on an early stop or on a real error. vxbErrRecordNotFound only means that the
    // range ran out.
    if (stopped || (step != 0 && step != -errors::vxbErrRecordNotFound)) break;
  }
  // Stopping early on request counts as success, as does running out of records.
  return stopped || step == 0 || step == -errors::vxbErrRecordNotFound ? 0 : step;
}

int16_t TVxbCursor::AppendBookmarks(TVxbSqlCondition& condition, index::TVxbBookmarkList& list, bool visibleOnly,
                                    TVxbMatchOrder* metIn) {
  return WalkMatching(
      condition,
      [&](int32_t recNo) {
        if (!visibleOnly || VisibleThroughCursor(recNo)) list.Append(recNo);
        return true;
      },
      metIn);
}

// Without an index for FSorting, the list is sorted by record number.
int16_t TVxbCursor::SortBookmarks(index::TVxbBookmarkList& list, const TVxbMatchOrder& metIn) {
  bool reverse = false;
  const int indexNo = FSorting.empty() ? -1 : FindSortingIndex(reverse);
  if (indexNo < 0) {
    list.Sort();
    return 0;
  }
  // Met walking the very index, in its direction: in order already (an index
  // orders equal keys by record number, as the sort does).
  if (metIn.IndexNo == indexNo && metIn.Reverse == reverse) return 0;
  TIndexBookmarkOrder order(*FAccessor, indexNo, reverse);
  index::TVxbSorter sorter;
  const int16_t result = index::SortBookmarks(order, sorter, list);
  return result < 0 ? result : 0;
}

// Without an index for FSorting, the record goes at the end of the list.
void TVxbCursor::InsertIntoList(index::TVxbBookmarkList& list, int32_t recNo) {
  bool reverse = false;
  const int indexNo = FSorting.empty() ? -1 : FindSortingIndex(reverse);
  if (indexNo < 0) {
    list.Append(recNo);
    return;
  }
  TIndexBookmarkOrder order(*FAccessor, indexNo, reverse);
  index::InsertRecordIntoBookmarks(order, recNo, list);
}

// The list is cleared first. The order the walk met the records in is handed on so that sorting
// can be skipped when it already matches.
int16_t TVxbCursor::ComputeList(TVxbSqlCondition& condition, index::TVxbBookmarkList& list) {
  list.Clear();
  TVxbMatchOrder metIn;
  const int16_t result = AppendBookmarks(condition, list, false, &metIn);
  return result == 0 ? SortBookmarks(list, metIn) : result;
}

// The prepared list is computed straight into FUserBookmarks. The active list is built in a fresh
// list and swapped into the accessor only on success, so a failed computation leaves the active
// list as it was.
int16_t TVxbCursor::RecomputeStaticLists() {
  int16_t result = 0;
  if (FUserFilterKind == tfkStatic && FUserCondition) result = ComputeList(*FUserCondition, *FUserBookmarks);
  if (result == 0 && FActiveFilterKind == tfkStatic && FActiveCondition) {
    const int32_t here = FAccessor->CurrentRecordNo();
    std::unique_ptr<index::TVxbBookmarkList> list = std::make_unique<index::TVxbBookmarkList>();
    result = ComputeList(*FActiveCondition, *list);
    if (result == 0) {
      FAccessor->ExchangeBookmarks(list);
      // The cursor goes back to the record it stood on when that record is still visible;
      // otherwise it settles on a neighbour.
      if (here > 0 && FAccessor->GotoRecord(here) == 0 && FAccessor->IsValidRecord() == 1) return 0;
      SettleOnVisible();
    }
  }
  return result;
}

// Stays on a visible current record. Otherwise it tries the next record from where it stood, then
// the prior one, then the first; failing all of these it goes before the first record.
void TVxbCursor::SettleOnVisible() {
  if (FAccessor->CurrentRecordNo() > 0 && FAccessor->IsValidRecord() == 1) return;
  const TVxbAccessor::TPosition start = FAccessor->Push();
  if (start.RecordNo > 0) {
    if (FAccessor->Next() == 0) return;
    FAccessor->Pop(start);
    if (FAccessor->Prior() == 0) return;
  }
  if (FAccessor->First() == 0) return;
  FAccessor->ToBoT();
}

// --- setting, activating, deactivating ---

int16_t TVxbCursor::SetUserSqlFilter(std::u16string_view filterExpression, int32_t mode, bool background) {
  const TVxbFilterOperation operation = OperationOf(mode);
  switch (operation) {
    case tfoStatic: {
      std::unique_ptr<TVxbSqlCondition> condition = Compile(filterExpression, mode, SearchAccessor());
      // In the background, a static filter's list is computed at once into FUserBookmarks; nothing
      // else on the cursor changes.
      if (background) {
        FUserCondition = std::move(condition);
        FUserFilterKind = FUserCondition ? tfkStatic : tfkNone;
        FUserMode = mode;
        FUserBookmarks->Clear();
        if (FUserCondition) return ComputeList(*FUserCondition, *FUserBookmarks);
        return 0;
      }
      // The accessor's filter is cleared before the old condition is released, so the accessor
      // never points at a freed condition.
      FAccessor->SetFilter(nullptr);
      FActiveCondition = std::move(condition);
      FActiveFilterKind = FActiveCondition ? tfkStatic : tfkNone;
      FActiveMode = mode;
      return RebuildAccessPath();
    }
    case tfoIncremental: {
      std::unique_ptr<TVxbSqlCondition> condition = Compile(filterExpression, mode, *FAccessor);
      if (background) {
        FUserCondition = std::move(condition);
        FUserFilterKind = FUserCondition ? tfkIncremental : tfkNone;
        FUserMode = mode;
        return 0;
      }
      // Leaving a list-based filter first rebuilds the plain access path, so that the incremental
      // filter is tested over the order and range. The result of that rebuild is not checked.
      if (FActiveFilterKind == tfkStatic || FActiveFilterKind == tfkBookmarks) {
        FActiveFilterKind = tfkNone;
        FActiveCondition.reset();
        RebuildAccessPath();
      }
      // The old filter is cleared before the condition is replaced, as in the static case.
      FAccessor->SetFilter(nullptr);
      FActiveCondition = std::move(condition);
      FActiveFilterKind = FActiveCondition ? tfkIncremental : tfkNone;
      FActiveMode = mode;
      FAccessor->SetFilter(FActiveCondition.get());
      SettleOnVisible();
      return 0;
    }
    case tfoUnmarkMatching:
    case tfoKeepMarkedMatching:
    case tfoMarkMatching: {
      // The mark operations act only when `background` is set; otherwise they do nothing and
      // return 0.
      if (!background) return 0;
      std::unique_ptr<TVxbSqlCondition> condition = Compile(filterExpression, mode, SearchAccessor());
      if (FUserFilterKind == tfkIncremental && FUserCondition) {
        // The prepared incremental filter becomes the marks: its records.
        std::unique_ptr<TVxbSqlCondition> prepared = Compile(FUserCondition->Source(), FUserMode, SearchAccessor());
        FUserCondition.reset();
        if (const int16_t result = ComputeList(*prepared, *FUserBookmarks); result < 0) return result;
      }
      // A static filter's prepared list is already in FUserBookmarks and stays there as the marks.
      FUserCondition.reset();
      FUserFilterKind = tfkBookmarks;
      // An empty text only turns the prepared filter into marks.
      if (!condition) return 0;
      return ApplyMarkOperation(operation, *condition);
    }
    default:
      return 0;
  }
}

int16_t TVxbCursor::ApplyMarkOperation(TVxbFilterOperation operation, TVxbSqlCondition& condition) {
  switch (operation) {
    case tfoUnmarkMatching:
      return WalkMatching(condition, [&](int32_t recNo) {
        FUserBookmarks->Delete(recNo);
        return true;
      });
    case tfoKeepMarkedMatching: {
      const storage::TVxbTableLockGuard readLock = ReadLockOf(Relation());
      if (!readLock && readLock.Result() < 0) return readLock.Result();
      // Each marked record that fails the condition is deleted at its slot while the slots are
      // walked; Compress then closes up the list.
      for (int32_t slot = FUserBookmarks->FindFirst(); slot >= 0; slot = FUserBookmarks->FindNext(slot)) {
        if (!Satisfies(condition, FUserBookmarks->GetItem(slot))) FUserBookmarks->DeleteAt(slot);
      }
      FUserBookmarks->Compress();
      return 0;
    }
    default: {
      // Matches are gathered during the walk and inserted after it ends, each at its place in the
      // cursor's order. Records already marked or not visible through the cursor are skipped.
      std::vector<int32_t> found;
      const int16_t result = WalkMatching(condition, [&](int32_t recNo) {
        if (FUserBookmarks->Find(recNo) < 0 && VisibleThroughCursor(recNo)) found.push_back(recNo);
        return true;
      });
      for (const int32_t recNo : found) InsertIntoList(*FUserBookmarks, recNo);
      return result;
    }
  }
}

void TVxbCursor::ActivateFilter() {
  // The prepared filter moves into force and the prepared state becomes tfkNone; DeactivateFilter
  // reverses this move.
  const TVxbFilterKind kind = FUserFilterKind;
  FAccessor->SetFilter(nullptr);
  FActiveCondition = std::move(FUserCondition);
  FActiveFilterKind = kind;
  FActiveMode = FUserMode;
  FUserFilterKind = tfkNone;
  if (kind == tfkStatic || kind == tfkBookmarks) {
    // The prepared list goes to the accessor; the marks start empty.
    FAccessor->ExchangeBookmarks(FUserBookmarks);
    FUserBookmarks = std::make_unique<index::TVxbBookmarkList>();
    FAccessor->SetAccess(tatBookmarks, kBookmarkIndexNo, false);
  } else {
    // An incremental filter, or none, uses the order and range of FSorting, with the condition
    // tested while moving.
    UsePlainOrder();
    if (kind == tfkIncremental) FAccessor->SetFilter(FActiveCondition.get());
  }
  SettleOnVisible();
}

void TVxbCursor::DeactivateFilter() {
  const TVxbFilterKind kind = FActiveFilterKind;
  FAccessor->SetFilter(nullptr);
  // With no active filter, only the accessor's filter is cleared.
  if (kind == tfkNone) return;
  FUserCondition = std::move(FActiveCondition);
  FUserFilterKind = kind;
  FUserMode = FActiveMode;
  FActiveFilterKind = tfkNone;
  if (kind == tfkStatic || kind == tfkBookmarks) {
    // The accessor's list becomes the mark list.
    FUserBookmarks = std::make_unique<index::TVxbBookmarkList>();
    // The accessor's list becomes the marks, and the accessor is left with an empty list.
    FAccessor->ExchangeBookmarks(FUserBookmarks);
  }
  UsePlainOrder();
  SettleOnVisible();
}

void TVxbCursor::UsePlainOrder() {
  bool reverse = false;
  const int indexNo = FSorting.empty() ? -1 : FindSortingIndex(reverse);
  if (indexNo >= 0) {
    FAccessor->SetAccess(tatIndex, indexNo, reverse);
  } else {
    FAccessor->SetAccess(tatRecordNo, storage::kNoIndex, false);
  }
  ApplyUserRange();
}

// --- condition search ---

int16_t TVxbCursor::Locate(std::u16string_view filterExpression, int32_t mode) {
  // The search walks the search accessor, and each match is tried on the cursor's own accessor,
  // whose position is saved first so it can be restored.
  std::unique_ptr<TVxbSqlCondition> condition = Compile(filterExpression, mode, SearchAccessor());
  const TVxbAccessor::TPosition start = FAccessor->Push();
  int32_t found = 0;
  const int16_t walked = condition ? WalkMatching(*condition, [&](int32_t recNo) {
    if (FAccessor->GotoRecord(recNo) == 0 && FAccessor->IsValidRecord() == 1) {
      found = recNo;
      // False ends the walk at the first match that is visible through the cursor.
      return false;
    }
    return true;
  })
                                   : static_cast<int16_t>(0);
  // When the walk fails, the position is restored and -44 is returned.
  if (walked < 0) {
    FAccessor->Pop(start);
    return -44;
  }
  // With tfoLocateStay the cursor stays on the found record; otherwise its position is always
  // restored.
  if (found > 0 && OperationOf(mode) == tfoLocateStay) return 1;
  FAccessor->Pop(start);
  return found > 0 ? 1 : 0;
}

// --- conditions compiled for single records ---

int32_t TVxbCursor::TokenizeSelection(std::u16string_view condition) {
  // Compiled with no options on the search accessor. Numbers only grow, so a number that was freed
  // is never reused.
  auto compiled = std::make_unique<TVxbSqlCondition>(std::u16string(condition));
  compiled->Prepare({&SearchAccessor()}, 0);
  FSelections[++FLastSelectionNo] = std::move(compiled);
  return FLastSelectionNo;
}

int16_t TVxbCursor::EvaluateSelection(int32_t selectionNo) {
  const auto found = FSelections.find(selectionNo);
  if (found == FSelections.end()) return -10;
  const int32_t recNo = FAccessor->CurrentRecordNo();
  // Returned when the cursor stands before the first record or on no stored record.
  if (recNo < 1) return -11;
  const storage::TVxbTableLockGuard readLock = ReadLockOf(Relation());
  if (!readLock && readLock.Result() < 0) return readLock.Result();
  return Satisfies(*found->second, recNo) ? 0 : 1;
}

int16_t TVxbCursor::FreeSelection(int32_t selectionNo) { return FSelections.erase(selectionNo) == 1 ? 0 : -10; }

// --- after a post ---

void TVxbCursor::KeepListsCurrent(int32_t recNo, bool appended) {
  // Record numbers of zero or below are ignored.
  if (recNo <= 0) return;
  if (FUserFilterKind == tfkStatic && FUserCondition) {
    if (Satisfies(*FUserCondition, recNo)) {
      // In index order an edited record's key may have changed, so it is removed and put back at
      // its new place. In record-number order it keeps its place and is appended only when it is
      // missing.
      if (!FSorting.empty()) {
        if (!appended) FUserBookmarks->Delete(recNo);
        InsertIntoList(*FUserBookmarks, recNo);
      } else if (appended || FUserBookmarks->Find(recNo) < 0) {
        FUserBookmarks->Append(recNo);
      }
    } else if (!appended) {
      FUserBookmarks->Delete(recNo);
    }
  } else if (FUserFilterKind == tfkBookmarks && appended) {
    FUserBookmarks->Append(recNo);
  }
  index::TVxbBookmarkList& active = FAccessor->Bookmarks();
  if (FActiveFilterKind == tfkStatic && FActiveCondition) {
    if (Satisfies(*FActiveCondition, recNo)) {
      if (!FSorting.empty()) {
        if (!appended) active.Delete(recNo);
        InsertIntoList(active, recNo);
      } else if (appended || active.Find(recNo) < 0) {
        active.Append(recNo);
      }
    } else if (!appended) {
      // The neighbour after the removed record, or else the one before it (-1 when there is none),
      // is looked up before deletion. The cursor moves there if it stood on the removed record.
      const int32_t slot = active.Find(recNo);
      if (slot >= 0) {
        const int32_t following = active.FindNext(slot);
        const int32_t preceding = active.FindPrev(slot);
        const int32_t next = following >= 0 ? active.GetItem(following) : (preceding >= 0 ? active.GetItem(preceding) : -1);
        active.DeleteAt(slot);
        if (FAccessor->CurrentRecordNo() == recNo) FAccessor->GotoRecord(next);
      }
    }
  } else if (FActiveFilterKind == tfkBookmarks && appended) {
    active.Append(recNo);
  }
  // Whatever the lists now hold, the cursor ends on a visible record, or before the first one.
  SettleOnVisible();
}

}  // namespace vexilo::cursor
