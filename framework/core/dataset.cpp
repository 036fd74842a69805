// TDataSet: lifecycle, state, data events, fields and calculated fields.
// Navigation and the buffer ring are in dataset_navigation.cpp, editing in
// dataset_editing.cpp.
#include "framework/core/dataset.h"

#include <algorithm>

#include "framework/core/abort.h"
#include "framework/core/application_exception.h"
#include "framework/core/blob_fields.h"
#include "framework/core/data_link.h"
#include "framework/core/data_source.h"
#include "framework/core/date_time_fields.h"
#include "framework/core/db_consts.h"
#include "framework/core/numeric_fields.h"
#include "framework/core/pointer_snapshot.h"
#include "framework/core/string_fields.h"

namespace vexilo::framework {
namespace {

// Field types a field of another type may still be bound to.
int TypeFamily(TFieldType type) {
  // Types of one family share a number, so BindFields accepts a field of one for a definition of
  // the other: ftString and ftFixedChar give 1, ftInteger and ftAutoInc 3, every blob type 5, and
  // any other type 100 plus its own value, so it matches only itself.
  switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
      return 1;
    case TFieldType::ftWideString:
    case TFieldType::ftFixedWideChar:
      return 2;
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
      return 3;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
      return 4;
    default:
      return IsBlobType(type) ? 5 : 100 + static_cast<int>(type);
  }
}

}  // namespace

TDataSet::TDataSet() : FFieldDefs(*this), FFields(*this) {}

TDataSet::~TDataSet() {
  // The concrete dataset has closed itself (Destroying); its protocol cannot
  // be reached any more, so only the links to the data sources are undone.
  FDestroying = true;
  // Because FDestroying is set, RemoveDataSource skips the buffer recount; each
  // SetDataSet(nullptr) removes the last source from FDataSources, so the loop ends when the list
  // is empty.
  FState = TDataSetState::dsInactive;
  while (!FDataSources.empty()) FDataSources.back()->SetDataSet(nullptr);
}

// ---- Lifecycle ----

void TDataSet::SetActive(bool value) {
  // While loading, the requested state is only remembered; Loaded opens the dataset afterwards if
  // it was true.
  if (FLoading) {
    FStreamedActive = value;
    return;
  }
  if (Active() == value) return;
  if (!value) {
    // Close events are fired only when the dataset is not being destroyed.
    CloseActive(!FDestroying);
    return;
  }
  Fire(BeforeOpen);
  // The flag stays false until DoInternalOpen gets past InternalOpen, so it shows whether the open
  // got that far.
  FInternalOpenComplete = false;
  try {
    OpenCursor(false);
  } catch (...) {
    // Release what the failed open left behind; the open's failure is what
    // the caller hears about.
    try {
      CloseCursor();
    } catch (...) {
    }
    throw;
  }
  // The state changes only after the cursor opened; an open that throws never reaches dsBrowse or
  // AfterOpen.
  SetState(TDataSetState::dsBrowse);
  Fire(AfterOpen);
  // AfterScroll fires only when there is a record to stand on.
  if (!IsEmpty()) DoAfterScroll();
}

void TDataSet::Loaded() {
  FLoading = false;
  if (FStreamedActive) {
    FStreamedActive = false;
    SetActive(true);
  }
}

void TDataSet::Destroying() {
  if (FDestroying) return;
  FDestroying = true;
  // Closing from here fires neither BeforeClose nor AfterClose, and a second call returns at once.
  if (Active()) CloseActive(false);
}

void TDataSet::CloseActive(bool withEvents) {
  if (withEvents) Fire(BeforeClose);
  // A record still being edited or inserted is dropped, so that the cursor
  // releases what editing holds (locks, a record begun but not stored).
  std::exception_ptr cancelError;
  // A failed cancel is held rather than thrown, so the state still becomes dsInactive and the
  // cursor still closes; the error is rethrown only after AfterClose.
  if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) {
    try {
      UpdateCursorPos();
      InternalCancel();
    } catch (...) {
      cancelError = std::current_exception();
    }
  }
  SetState(TDataSetState::dsInactive);
  CloseCursor();
  if (withEvents) Fire(AfterClose);
  if (cancelError) std::rethrow_exception(cancelError);
}

void TDataSet::OpenCursor(bool infoQuery) {
  // An info query only reads field definitions, without a full open.
  if (infoQuery) {
    InternalInitFieldDefs();
  } else {
    DoInternalOpen();
  }
}

void TDataSet::DoInternalOpen() {
  // Fields are made by default only when none exist before the open; CloseCursor destroys only
  // such fields and keeps fields defined beforehand.
  FDefaultFields = FFields.Count() == 0;
  InternalOpen();
  FInternalOpenComplete = true;
  UpdateBufferCount();
  FBOF = true;
}

void TDataSet::CloseCursor() {
  // Field and record buffers are freed before InternalClose, and fields are unbound after it, so
  // no field is left with an offset into a closed cursor.
  FBlockReadSize = 0;
  FreeFieldBuffers();
  ClearBuffers();
  SetBufferCount(0);
  InternalClose();
  BindFields(false);
  if (FDefaultFields) DestroyFields();
  FDefaultFields = false;
  FInternalOpenComplete = false;
}

void TDataSet::InternalHandleException() { HandleApplicationException(std::current_exception()); }

void TDataSet::CheckActive() const {
  if (!Active()) throw EDatabaseError(dbconsts::SDataSetClosed);
}

void TDataSet::CheckInactive() const {
  if (Active()) throw EDatabaseError(dbconsts::SDataSetOpen);
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  // deCheckBrowseMode goes out before the state is left; UpdateRecord runs before FModified is
  // read, so a change it brings in leads to Post rather than Cancel.
  DataEvent(TDataEvent::deCheckBrowseMode);
  switch (FState) {
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
      UpdateRecord();
      if (FModified) {
        Post();
      } else {
        Cancel();
      }
      break;
    case TDataSetState::dsSetKey:
      Post();
      break;
    default:
      break;
  }
}

void TDataSet::CheckCanModify() {
  if (!CanModify()) throw EDatabaseError(dbconsts::SDataSetReadOnly);
}

void TDataSet::Fire(const TDataSetNotifyEvent& handler) {
  if (handler) handler(*this);
}

// ---- State and data events ----

void TDataSet::SetState(TDataSetState value) {
  // Only a real change clears FModified and is announced; setting the same state sends no event.
  if (FState == value) return;
  FState = value;
  FModified = false;
  DataEvent(TDataEvent::deUpdateState);
}

// A temporary state raises FDisableCount as DisableControls does, and sends no deUpdateState; each
// call must be paired with RestoreState given the returned state, or the count stays raised.
TDataSetState TDataSet::SetTempState(TDataSetState value) {
  const TDataSetState previous = FState;
  FState = value;
  ++FDisableCount;
  return previous;
}

void TDataSet::RestoreState(TDataSetState value) {
  FState = value;
  --FDisableCount;
}

void TDataSet::DisableControls() {
  // Nested calls only count; the outermost one records the state at that moment and resets the
  // event for EnableControls to deDataSetChange.
  if (FDisableCount == 0) {
    FDisableState = FState;
    FEnableEvent = TDataEvent::deDataSetChange;
  }
  ++FDisableCount;
}

void TDataSet::EnableControls() {
  // Calls at zero are ignored; only the call that brings the count to zero acts, first announcing
  // a state change made meanwhile, then sending one FEnableEvent if the dataset was open both then
  // and now.
  if (FDisableCount == 0) return;
  if (--FDisableCount != 0) return;
  if (FDisableState != FState) DataEvent(TDataEvent::deUpdateState);
  if (FDisableState != TDataSetState::dsInactive && FState != TDataSetState::dsInactive) {
    DataEvent(FEnableEvent);
  }
}

void TDataSet::DataEvent(TDataEvent event, TDataEventInfo info) {
  // Whether sources are told is decided before the switch; in dsBlockRead nothing reaches them.
  bool notify = !(ControlsDisabled() || FState == TDataSetState::dsBlockRead);
  switch (event) {
    case TDataEvent::deFieldChange:
      if (info.Field != nullptr && (info.Field->FieldKind() == TFieldKind::fkData ||
                                    info.Field->FieldKind() == TFieldKind::fkInternalCalc)) {
        // Only data and internal-calc fields mark the record modified; calculated and lookup
        // fields are recomputed and do not.
        FModified = true;
      }
      UpdateCalcFields();
      if (info.Field != nullptr && info.Field->OnChange) info.Field->OnChange(*info.Field);
      break;
    case TDataEvent::deLayoutChange:
      // A layout change while disabled is remembered, so EnableControls sends deLayoutChange
      // instead of deDataSetChange.
      if (ControlsDisabled()) FEnableEvent = TDataEvent::deLayoutChange;
      break;
    case TDataEvent::deUpdateState:
      if (ControlsDisabled() && FState != TDataSetState::dsBlockRead) {
        // Controls must still learn at once that the dataset closed or
        // opened: they must never read a closed dataset.
        const bool active = FState != TDataSetState::dsInactive;
        // Only a source whose active-ness differs from the dataset's is told, such as a source
        // still in dsBrowse after the dataset closed; the loop walks a copy of the list.
        for (TDataSource* source : std::vector<TDataSource*>(FDataSources)) {
          if ((source->State() != TDataSetState::dsInactive) != active) {
            source->DataEvent(event, info);
          }
        }
        return;
      }
      break;
    default:
      break;
  }
  if (notify) NotifyDataSources(event, info);
}

void TDataSet::NotifyDataSources(TDataEvent event, const TDataEventInfo& info) {
  // A handler may detach a source while the sources are told.
  const TPointerSnapshot<TDataSource> sources(FDataSources);
  for (TDataSource* source : sources) {
    if (std::find(FDataSources.begin(), FDataSources.end(), source) != FDataSources.end()) {
      source->DataEvent(event, info);
    }
  }
}

void TDataSet::AddDataSource(TDataSource& dataSource) {
  FDataSources.push_back(&dataSource);
  dataSource.FDataSet = this;
  UpdateBufferCount();
  dataSource.UpdateState();
}

void TDataSet::RemoveDataSource(TDataSource& dataSource) {
  // Every occurrence of the source is removed, and its pointer to the dataset cleared.
  FDataSources.erase(std::remove(FDataSources.begin(), FDataSources.end(), &dataSource), FDataSources.end());
  dataSource.FDataSet = nullptr;
  if (!FDestroying) UpdateBufferCount();
  dataSource.UpdateState();
}

void TDataSet::UpdateBufferCount() {
  // A recount needs an open cursor; the count starts at 1 and rises to the largest FBufferCount of
  // any link, so links asking 1, 5 and 3 give 5.
  if (FDestroying || !IsCursorOpen()) return;
  int count = 1;
  for (TDataSource* source : FDataSources) {
    for (TDataLink* link : source->FDataLinks) count = std::max(count, link->FBufferCount);
  }
  SetBufferCount(count);
}

void TDataSet::AdjustLinkFirstRecords(int delta) {
  // Adds delta to FFirstRecord of every active link of every source; inactive links keep theirs.
  if (delta == 0) return;
  for (TDataSource* source : FDataSources) {
    for (TDataLink* link : source->FDataLinks) {
      if (link->FActive) link->FFirstRecord += delta;
    }
  }
}

// ---- Fields ----

TFieldClass TDataSet::GetFieldClass(TFieldType fieldType) {
  // Types sharing a field class share a case; any type not listed, ftUnknown among them, gives
  // nullptr.
  switch (fieldType) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
      return &NewField<TStringField>;
    case TFieldType::ftWideString:
    case TFieldType::ftFixedWideChar:
      return &NewField<TWideStringField>;
    case TFieldType::ftSmallint:
      return &NewField<TSmallintField>;
    case TFieldType::ftInteger:
      return &NewField<TIntegerField>;
    case TFieldType::ftWord:
      return &NewField<TWordField>;
    case TFieldType::ftAutoInc:
      return &NewField<TAutoIncField>;
    case TFieldType::ftLargeint:
      return &NewField<TLargeintField>;
    case TFieldType::ftFloat:
      return &NewField<TFloatField>;
    case TFieldType::ftCurrency:
      return &NewField<TCurrencyField>;
    case TFieldType::ftBoolean:
      return &NewField<TBooleanField>;
    case TFieldType::ftDate:
      return &NewField<TDateField>;
    case TFieldType::ftTime:
      return &NewField<TTimeField>;
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
      return &NewField<TDateTimeField>;
    case TFieldType::ftMemo:
    case TFieldType::ftFmtMemo:
    case TFieldType::ftOraClob:
      return &NewField<TMemoField>;
    case TFieldType::ftWideMemo:
      return &NewField<TWideMemoField>;
    case TFieldType::ftBlob:
    case TFieldType::ftGraphic:
    case TFieldType::ftTypedBinary:
    case TFieldType::ftOraBlob:
    case TFieldType::ftParadoxOle:
    case TFieldType::ftDBaseOle:
      return &NewField<TBlobField>;
    case TFieldType::ftGuid:
      return &NewField<TGuidField>;
    default:
      return nullptr;
  }
}

void TDataSet::CreateFields() {
  for (int i = 0; i < FFieldDefs.Count(); ++i) {
    const TFieldDef& def = FFieldDefs[i];
    // Definitions of unknown type or marked HiddenCol get no field.
    if (def.DataType() != TFieldType::ftUnknown && !def.Attributes().HiddenCol) def.CreateField(*this);
  }
}

void TDataSet::BindFields(bool binding) {
  // The calc area size is rebuilt from zero on each call; unbinding also zeroes every offset.
  FCalcFieldsSize = 0;
  for (const auto& field : FFields) {
    if (!binding) {
      field->FOffset = 0;
      continue;
    }
    if (field->FieldKind() == TFieldKind::fkData) {
      const TFieldDef* def = FFieldDefs.Find(field->FieldName());
      // A data field needs a definition of that name in the same type family; the first that fails
      // throws, leaving the fields before it bound.
      if (def == nullptr) throw EDatabaseError::CreateFmt(dbconsts::SFieldNotFound, {field->FieldName()});
      if (TypeFamily(def->DataType()) != TypeFamily(field->DataType())) {
        throw EDatabaseError::CreateFmt(dbconsts::SFieldTypeMismatch,
                                        {field->FieldName(), FieldTypeName(field->DataType()),
                                         FieldTypeName(def->DataType())});
      }
      field->FFieldNo = def->FieldNo();
    } else {
      field->FFieldNo = -1;
      if (field->FieldKind() == TFieldKind::fkCalculated || field->FieldKind() == TFieldKind::fkLookup) {
        // Calculated and lookup fields lie end to end, each taking its data size plus one byte:
        // sizes 4 and 20 give offsets 0 and 5 and a total of 26. Other kinds get field number -1
        // and no calc space.
        field->FOffset = FCalcFieldsSize;
        FCalcFieldsSize += field->DataSize() + 1;
      }
    }
  }
}

void TDataSet::DestroyFields() { FFields.Clear(); }

void TDataSet::InitFieldDefs() {
  // With the cursor open the definitions are read in place; otherwise the cursor is opened only
  // for the query and closed again, on failure too.
  if (IsCursorOpen()) {
    InternalInitFieldDefs();
    return;
  }
  try {
    OpenCursor(true);
  } catch (...) {
    try {
      CloseCursor();
    } catch (...) {
    }
    throw;
  }
  CloseCursor();
}

void TDataSet::FreeFieldBuffers() {
  for (const auto& field : FFields) field->FreeBuffers();
}

TRecordBuffer TDataSet::GetActiveRecordBuffer() {
  // Browse on an empty dataset gives nullptr, the calc states give the calc buffer, dsFilter the
  // filter buffer, and dsInactive, dsSetKey and any state not listed give nullptr.
  switch (FState) {
    case TDataSetState::dsBrowse:
    case TDataSetState::dsBlockRead:
      return IsEmpty() ? nullptr : ActiveBuffer();
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
    case TDataSetState::dsNewValue:
    case TDataSetState::dsOldValue:
    case TDataSetState::dsCurValue:
      return ActiveBuffer();
    case TDataSetState::dsCalcFields:
    case TDataSetState::dsInternalCalc:
      return FCalcBuffer;
    case TDataSetState::dsFilter:
      return FFilterBuffer;
    default:
      return nullptr;
  }
}

// The base class holds no record data, so it reports none.
bool TDataSet::GetFieldData(TField&, std::span<std::byte>) { return false; }

void TDataSet::SetFieldData(TField&, std::span<const std::byte>) {
  throw EDatabaseError(dbconsts::SNotSupported);
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField&, TBlobStreamMode) {
  throw EDatabaseError(dbconsts::SNotSupported);
}

bool TDataSet::GetCurrentRecord(TRecordBuffer) { return false; }

void TDataSet::SetFields(std::span<const TVariant> values) {
  // The guard re-enables controls even when a SetAsVariant throws; values[i] goes to field i in
  // field order.
  DisableControls();
  struct Enable {
    TDataSet& dataSet;
    ~Enable() { dataSet.EnableControls(); }
  } enable{*this};
  for (size_t i = 0; i < values.size(); ++i) FFields[static_cast<int>(i)].SetAsVariant(values[i]);
}

// ---- Calculated fields ----

void TDataSet::ClearCalcFields(TRecordBuffer) {}

void TDataSet::CalculateFields(TRecordBuffer) { Fire(OnCalcFields); }

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
  // Nothing is computed without calculated fields or without a buffer.
  if (FCalcFieldsSize == 0 || buffer == nullptr) return;
  const TDataSetState saved = SetTempState(TDataSetState::dsCalcFields);
  const TRecordBuffer savedBuffer = FCalcBuffer;
  // The guard puts back the earlier calc buffer and state even when an OnCalcFields handler
  // throws.
  struct Restore {
    TDataSet& dataSet;
    TDataSetState state;
    TRecordBuffer buffer;
    ~Restore() {
      dataSet.FCalcBuffer = buffer;
      dataSet.RestoreState(state);
    }
  } restore{*this, saved, savedBuffer};
  FCalcBuffer = buffer;
  ClearCalcFields(buffer);
  CalculateFields(buffer);
}

void TDataSet::UpdateCalcFields() {
  // Not while a key is being set, and only when there are records.
  if (FState != TDataSetState::dsSetKey && FCalcFieldsSize > 0 && FRecordCount > 0) {
    GetCalcFields(ActiveBuffer());
  }
}

// ---- Filtering and searching ----

void TDataSet::SetFilter(std::u16string value) {
  // When active, any edit is finished first, and a new text moves to First only if filtering is
  // on; when inactive the text is only stored.
  if (Active()) {
    CheckBrowseMode();
    if (FFilterText == value) return;
    FFilterText = std::move(value);
    if (FFiltered) First();
  } else {
    FFilterText = std::move(value);
  }
}

void TDataSet::SetFiltered(bool value) {
  if (Active()) {
    CheckBrowseMode();
    // Turning filtering on or off always moves to the first record.
    if (FFiltered == value) return;
    FFiltered = value;
    First();
  } else {
    FFiltered = value;
  }
}

void TDataSet::SetFilterOptions(const TFilterOptions& value) {
  if (Active()) {
    CheckBrowseMode();
    if (FFilterOptions == value) return;
    FFilterOptions = value;
    if (FFiltered) First();
  } else {
    FFilterOptions = value;
  }
}

void TDataSet::SetOnFilterRecord(TFilterRecordEvent value) {
  // The handler is stored even when unchanged, and the dataset moves to First only if it is active
  // and filtered.
  FOnFilterRecord = std::move(value);
  if (Active() && FFiltered) {
    CheckBrowseMode();
    First();
  }
}

bool TDataSet::FilterRecordAccepted(TRecordBuffer buffer) {
  // With filtering off every record is accepted; with no handler OfferFilterRecord accepts every
  // record too.
  if (!FFiltered) return true;
  return OfferFilterRecord(buffer);
}

bool TDataSet::OfferFilterRecord(TRecordBuffer buffer) {
  if (!FOnFilterRecord) return true;
  const TDataSetState saved = SetTempState(TDataSetState::dsFilter);
  const TRecordBuffer savedBuffer = FFilterBuffer;
  struct Restore {
    TDataSet& dataSet;
    TDataSetState state;
    TRecordBuffer buffer;
    ~Restore() {
      dataSet.FFilterBuffer = buffer;
      dataSet.RestoreState(state);
    }
  } restore{*this, saved, savedBuffer};
  FFilterBuffer = buffer;
  // The handler starts from acceptance and sets false to reject the record.
  bool accept = true;
  FOnFilterRecord(*this, accept);
  return accept;
}

bool TDataSet::FindRecord(bool, bool) {
  // The base class finds nothing and clears FFound.
  FFound = false;
  return false;
}

bool TDataSet::Locate(std::u16string_view, std::span<const TVariant>, TLocateOptions) { return false; }

std::vector<TVariant> TDataSet::Lookup(std::u16string_view, std::span<const TVariant>, std::u16string_view) {
  return {};
}

void TDataSet::SetBlockReadSize(int32_t value) {
  // A positive size finishes any edit and enters dsBlockRead; zero or less leaves it and sends
  // deDataSetChange, since sources were told nothing while it lasted.
  if (value > 0) {
    CheckActive();
    if (FState != TDataSetState::dsBlockRead) {
      CheckBrowseMode();
      SetState(TDataSetState::dsBlockRead);
    }
    FBlockReadSize = value;
  } else {
    FBlockReadSize = 0;
    if (FState == TDataSetState::dsBlockRead) {
      SetState(TDataSetState::dsBrowse);
      DataEvent(TDataEvent::deDataSetChange);
    }
  }
}

}  // namespace vexilo::framework
