// TVxbDataSet: the filter handed to the cursor, OnFilterRecord on top of it,
// the record count under filters, find-record and the marked-record set.
//
// The cursor keeps two filters: the one prepared by VxbTableSetSQLFilter and
// the one in force after VxbTableActivateFilter(true). The dataset sends its
// condition whenever it has changed and the cursor must know it (the filter
// is in force, or find-record walks its matches); FFilterUpdated tells
// whether the cursor has the current settings.
#include <string>

#include "dataset/action_texts.h"
#include "dataset/dataset.h"
#include "engine/api/calls/table_calls.h"
#include "framework/core/database_error.h"
#include "engine/errors/error_codes.h"

namespace vexilo::dataset {
namespace {

using framework::TDataSetState;
using framework::TGetMode;
using framework::TGetResult;
using framework::TRecordBuffer;

constexpr int16_t kInvalidCondition = -44;
// The cursor's filter modes: the low four bits say static (1) or
// incremental (15); 0x10 compares case-insensitively, 0x20 allows partial
// comparisons; 0x40 marks a filter sent by a dataset.
constexpr int32_t kStaticFilterMode = 0x41;
constexpr int32_t kIncrementalFilterMode = 0x4F;
constexpr int32_t kCaseInsensitiveBit = 0x10;
constexpr int32_t kPartialCompareBit = 0x20;
// Selection operations of VxbTableSetSQLFilter.
constexpr int32_t kRemoveMatchesFromMarks = 3;
constexpr int32_t kIntersectMarksWithMatches = 6;
constexpr int32_t kAddMatchesToMarks = 7;

}  // namespace

// The mode starts from the base for the filter method, and the option bits are added to it.
// Neither base has 0x10 or 0x20 set, so adding them is the same as setting them. For example,
// static, case-insensitive and partial comparison allowed gives 0x41 + 0x10 + 0x20 = 0x71.
int32_t TVxbDataSet::FilterMode(const framework::TFilterOptions& options) const {
  int32_t mode = FFilterMethod == TVxbFilterMethod::tfeIncremental ? kIncrementalFilterMode : kStaticFilterMode;
  if (options.CaseInsensitive) mode += kCaseInsensitiveBit;
  if (!options.NoPartialCompare) mode += kPartialCompareBit;
  return mode;
}

// ---- Sending the filter ----

void TVxbDataSet::SendFilter(std::u16string_view text, std::u16string_view wordFilter,
                             const framework::TFilterOptions& options) {
  const bool inForce = Filtered();
  // Filter() and FWordFilter still hold the old settings here, because every caller stores the new
  // value only after this returns. So deactivation is needed only when an old condition could be
  // in force.
  if (inForce && (!Filter().empty() || !FWordFilter.empty())) api::VxbTableActivateFilter(FTableHdl, false);
  const std::u16string condition(text);
  const int16_t result = api::VxbTableSetSQLFilter(FTableHdl, condition.c_str(), FilterMode(options), true);
  // The filter is switched back on only when there is a new condition or word filter. An empty
  // pair leaves the cursor unfiltered while Filtered() stays true.
  if (inForce && (!text.empty() || !wordFilter.empty())) api::VxbTableActivateFilter(FTableHdl, true);
  // The result is checked only after the reactivation step, so a refused condition cannot skip it.
  Check(kActionSettingFilter, result);
  if (!wordFilter.empty()) {
    const std::u16string words(wordFilter);
    Check(kActionSettingWordFilter, api::VxbTableSetWordFilter(FTableHdl, u"", words.c_str(), FilterMode(options)));
  }
  // Callers store the value they sent right after this, so the flag stays true for the settings
  // the dataset then holds.
  FFilterUpdated = true;
}

void TVxbDataSet::SendFilterOnOpen() {
  FFilterUpdated = false;
  // -1 means the count is unknown; GetRecordCount computes it again on the next call.
  FFilteredRecordCount = -1;
  // A condition that is not in force is sent when it is first needed, so
  // that a stored condition the engine refuses cannot make opening fail.
  if (Filtered() && (!Filter().empty() || !FWordFilter.empty())) SendFilter(Filter(), FWordFilter, FilterOptions());
}

// When closed, the value is only stored. When open and filtered, it is sent before it is stored,
// so a condition the engine refuses raises and the old value stays stored. When open and not
// filtered, the flag is cleared, and SetFiltered or FindRecord sends the value later.
void TVxbDataSet::SetFilter(std::u16string value) {
  if (!Active()) {
    StoreFilter(std::move(value));
    return;
  }
  CheckBrowseMode();
  if (value != Filter()) {
    if (Filtered()) {
      SendFilter(value, FWordFilter, FilterOptions());
    } else {
      FFilterUpdated = false;
    }
  }
  StoreFilter(std::move(value));
  // After a change under an active filter, the dataset moves to the first record that matches.
  if (Filtered()) First();
}

// Follows the same order as SetFilter: send first when filtered, otherwise mark stale, then store.
void TVxbDataSet::SetWordFilter(std::u16string value) {
  if (!Active()) {
    FWordFilter = std::move(value);
    return;
  }
  CheckBrowseMode();
  if (value != FWordFilter) {
    if (Filtered()) {
      SendFilter(Filter(), value, FilterOptions());
    } else {
      FFilterUpdated = false;
    }
  }
  FWordFilter = std::move(value);
  if (Filtered()) First();
}

// The count is reset when switching on, because it depends on the filter. The condition is sent
// only if the cursor does not already have the current settings.
void TVxbDataSet::SetFiltered(bool value) {
  if (!Active()) {
    StoreFiltered(value);
    return;
  }
  CheckBrowseMode();
  if (value == Filtered()) return;
  if (value) {
    FFilteredRecordCount = -1;
    if (!FFilterUpdated) SendFilter(Filter(), FWordFilter, FilterOptions());
    api::VxbTableActivateFilter(FTableHdl, true);
  } else {
    api::VxbTableActivateFilter(FTableHdl, false);
  }
  StoreFiltered(value);
  First();
}

void TVxbDataSet::SetFilterOptions(const framework::TFilterOptions& value) {
  if (!Active()) {
    StoreFilterOptions(value);
    return;
  }
  CheckBrowseMode();
  if (!(value == FilterOptions())) {
    if (Filtered()) {
      SendFilter(Filter(), FWordFilter, value);
    } else {
      FFilterUpdated = false;
    }
  }
  StoreFilterOptions(value);
  if (Filtered()) First();
}

// The new method is stored before sending, because FilterMode reads FFilterMethod. If the send
// fails, the old method is put back so the field matches what the cursor still holds.
void TVxbDataSet::SetFilterMethod(TVxbFilterMethod value) {
  if (value == FFilterMethod) return;
  const TVxbFilterMethod previous = FFilterMethod;
  FFilterMethod = value;
  if (!Active()) return;
  CheckBrowseMode();
  if (Filtered()) {
    try {
      SendFilter(Filter(), FWordFilter, FilterOptions());
    } catch (...) {
      FFilterMethod = previous;
      throw;
    }
    First();
  } else {
    FFilterUpdated = false;
  }
}

// The cached count depends on the handler, so it is reset even when the dataset is closed.
void TVxbDataSet::SetOnFilterRecord(TFilterRecordEvent value) {
  StoreOnFilterRecord(std::move(value));
  FFilteredRecordCount = -1;
  if (Active() && Filtered()) {
    CheckBrowseMode();
    First();
  }
}

// ---- The record count ----

int32_t TVxbDataSet::GetRecordCount() {
  CheckActive();
  // Unless a handler is set and the dataset is filtered, the engine's row count is returned
  // directly. Otherwise the count comes from a record walk and is kept until something resets it
  // to -1.
  if (!Filtered() || !OnFilterRecord()) return api::VxbTableGetRowCount(FTableHdl);
  if (FFilteredRecordCount < 0) FFilteredRecordCount = CountAcceptedRecords();
  return FFilteredRecordCount;
}

// The walk starts from ootBOT, so the first gmNext fetch yields the first record. Each fetch
// returning grOK adds one to the count. TRestore puts back the cursor position and the
// out-of-table state, and frees the work buffer, even if GetRecord throws.
int32_t TVxbDataSet::CountAcceptedRecords() {
  framework::TRecordBufferPtr work = AllocRecordBuffer();
  const int32_t recNo = api::VxbTableGetRecNo(FTableHdl);
  const TOutOfTableState savedState = FOutOfTableState;
  struct TRestore {
    TVxbDataSet& dataSet;
    framework::TRecordBufferPtr& work;
    int32_t recNo;
    TOutOfTableState state;
    ~TRestore() {
      api::VxbTableSetRecNo(dataSet.FTableHdl, recNo);
      dataSet.FOutOfTableState = state;
      dataSet.FreeRecordBuffer(work);
    }
  } restore{*this, work, recNo, savedState};
  FOutOfTableState = TOutOfTableState::ootBOT;
  int32_t count = 0;
  while (GetRecord(work.get(), TGetMode::gmNext, true) == TGetResult::grOK) ++count;
  return count;
}

// ---- Find-record ----

bool TVxbDataSet::StepForFind(bool first, bool goForward) {
  int32_t result = 0;
  if (!Filter().empty() || !FWordFilter.empty()) {
    result = api::VxbTableGotoMark(FTableHdl, goForward ? 1 : -1, first);
  } else if (first) {
    result = goForward ? api::VxbTableFirst(FTableHdl) : api::VxbTableLast(FTableHdl);
  } else {
    result = api::VxbTableMoveBy(FTableHdl, goForward ? 1 : -1);
  }
  if (result == errors::vxbResRecordMissing) return false;
  Check(kActionFetchingRecord, result);
  return true;
}

bool TVxbDataSet::FindRecord(bool restart, bool goForward) {
  CheckBrowseMode();
  DoBeforeScroll();
  SetFound(false);
  UpdateCursorPos();
  CursorPosChanged();
  // GotoMark walks the matches of the prepared condition, so a stale condition is sent first.
  if (!FFilterUpdated) SendFilter(Filter(), FWordFilter, FilterOptions());

  bool found = false;
  framework::TRecordBufferPtr work = AllocRecordBuffer();
  struct TFree {
    TVxbDataSet& dataSet;
    framework::TRecordBufferPtr& work;
    ~TFree() { dataSet.FreeRecordBuffer(work); }
  } release{*this, work};
  // Under an active filter the cursor already skips records that do not match, so a single fetch
  // step finds the next accepted record.
  if (Filtered()) {
    if (restart) {
      if (goForward) {
        InternalFirst();
      } else {
        InternalLast();
      }
    }
    found = GetRecord(work.get(), goForward ? TGetMode::gmNext : TGetMode::gmPrior, true) == TGetResult::grOK;
  } else {
    bool first = restart;
    while (StepForFind(first, goForward)) {
      first = false;
      // The cursor now stands on a record, so any earlier before-first or after-last state must
      // not affect the gmCurrent fetch.
      FOutOfTableState = TOutOfTableState::ootNone;
      // A record that cannot be fetched is skipped rather than ending the search.
      if (GetRecord(work.get(), TGetMode::gmCurrent, true) != TGetResult::grOK) continue;
      if (OfferFilterRecord(work.get())) {
        found = true;
        break;
      }
    }
    if (!found) {
      // The walk ran off the end: stand after the last or before the first.
      if (goForward) {
        InternalLast();
      } else {
        InternalFirst();
      }
    }
  }

  if (found) {
    FOutOfTableState = TOutOfTableState::ootNone;
    // Resync rebuilds the buffers around the found record, which is the cursor's record after the
    // walk.
    Resync({.Exact = true, .Center = true});
    SetFound(true);
  } else if (!IsEmpty()) {
    // When nothing is found, the cursor is set back to the record of the active buffer, so the
    // dataset stays where it was.
    InternalSetToRecord(ActiveBuffer());
  }
  DoAfterScroll();
  return found;
}

// ---- Selections ----

void TVxbDataSet::AddToSelection(int32_t recordNo) {
  CheckActive();
  Check(kActionAddingToSelection, api::VxbTableAddMark(FTableHdl, recordNo));
}

void TVxbDataSet::RemoveFromSelection(int32_t recordNo) {
  CheckActive();
  Check(kActionRemovingRecordFromSelection, api::VxbTableRemoveMark(FTableHdl, recordNo));
}

bool TVxbDataSet::IsSelected(int32_t recordNo) {
  CheckActive();
  // A positive result counts as marked and zero as not marked.
  return Check(kActionTestingSelection, api::VxbTableIsMarked(FTableHdl, recordNo)) > 0;
}

void TVxbDataSet::ClearSelection() {
  CheckActive();
  Check(kActionClearingSelection, api::VxbTableUnmark(FTableHdl));
}

// The same call that prepares a filter also changes the marks; the mode chooses which operation is
// applied.
void TVxbDataSet::ModifySelection(std::u16string_view condition, int32_t mode, std::u16string_view action) {
  CheckActive();
  const std::u16string text(condition);
  Check(action, api::VxbTableSetSQLFilter(FTableHdl, text.c_str(), mode, true));
}

void TVxbDataSet::AddToSelection(std::u16string_view condition) {
  ModifySelection(condition, kAddMatchesToMarks, kActionAddingToSelection);
}

void TVxbDataSet::RemoveFromSelection(std::u16string_view condition) {
  ModifySelection(condition, kRemoveMatchesFromMarks, kActionRemovingFromSelection);
}

void TVxbDataSet::IntersectSelection(std::u16string_view condition) {
  ModifySelection(condition, kIntersectMarksWithMatches, kActionIntersectingSelection);
}

void TVxbDataSet::ActivateSelection() {
  CheckActive();
  if (Filtered()) {
    Check(kActionActivatingSelection, api::VxbTableActivateFilter(FTableHdl, true));
    First();
  } else {
    // Switching on must not send the condition over the marks; the
    // condition is sent again when it is next needed.
    FFilterUpdated = true;
    // SetFiltered sends the condition only when FFilterUpdated is false, so here it only activates
    // the filter and moves to First.
    SetFiltered(true);
    FFilterUpdated = false;
  }
}

// ---- Testing one record ----

bool TVxbDataSet::IsConditionValid(std::u16string_view condition) {
  CheckActive();
  const std::u16string text(condition);
  const std::u16string action = framework::FormatErrorMessage(kActionEvaluatingCondition, {text});
  int32_t selectionNo = 0;
  int16_t result = api::VxbSessTokenizeSelection(SessionHdl(), FTableHdl, text.c_str(), &selectionNo);
  // A positive tokenizer result is reported through Check as kInvalidCondition instead of being
  // passed through.
  if (result > 0) result = kInvalidCondition;
  Check(action, result);
  struct TFree {
    api::TVxbTableHdl tableHdl;
    int32_t selectionNo;
    ~TFree() { api::VxbTableFreeSelection(tableHdl, selectionNo); }
  } release{FTableHdl, selectionNo};
  // The condition is evaluated against the active buffer's record; an empty dataset has no such
  // record and gives false.
  if (IsEmpty()) return false;
  InternalSetToRecord(ActiveBuffer());
  const int16_t truth = api::VxbTableEvaluateSelection(FTableHdl, selectionNo);
  if (truth == errors::vxbResRecordMissing) return false;
  Check(action, truth);
  // A result of 0 is taken as the condition holding on that record.
  return truth == 0;
}

}  // namespace vexilo::dataset
