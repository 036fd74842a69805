/*
 * Connects one dataset to any number of data links: the dataset calls DataEvent, and the source
 * passes each event to its links and raises its own OnStateChange, OnDataChange and OnUpdateData
 * handlers. Its state mirrors the dataset's while it is enabled and attached, and is dsInactive
 * otherwise. Source and links point at each other; AddDataLink and RemoveDataLink set both sides
 * and make the dataset recount the record buffers its links ask for.
 */
#include "framework/core/data_source.h"

#include <algorithm>

#include "framework/core/data_link.h"
#include "framework/core/dataset.h"
#include "framework/core/pointer_snapshot.h"

namespace vexilo::framework {

TDataSource::~TDataSource() {
  // Links are taken from the back one at a time and each is told its source is gone, so none keeps
  // pointing at the destroyed source.
  while (!FDataLinks.empty()) {
    TDataLink* link = FDataLinks.back();
    FDataLinks.pop_back();
    link->FDataSource = nullptr;
    link->UpdateState();
  }
  if (FDataSet != nullptr) FDataSet->RemoveDataSource(*this);
}

void TDataSource::SetDataSet(TDataSet* value) {
  // The dataset sets FDataSet itself in AddDataSource and RemoveDataSource, so this method never
  // assigns it.
  if (value == FDataSet) return;
  if (FDataSet != nullptr) FDataSet->RemoveDataSource(*this);
  if (value != nullptr) value->AddDataSource(*this);
}

void TDataSource::SetEnabled(bool value) {
  FEnabled = value;
  UpdateState();
}

void TDataSource::Edit() {
  // Only a source with AutoEdit in browse state starts an edit; in any other case nothing happens.
  if (FAutoEdit && FState == TDataSetState::dsBrowse && FDataSet != nullptr) FDataSet->Edit();
}

void TDataSource::AddDataLink(TDataLink& dataLink) {
  FDataLinks.push_back(&dataLink);
  dataLink.FDataSource = this;
  // A new link may ask for more buffers than the others, so the dataset recounts before the link
  // learns the state.
  if (FDataSet != nullptr) FDataSet->UpdateBufferCount();
  dataLink.UpdateState();
}

void TDataSource::RemoveDataLink(TDataLink& dataLink) {
  FDataLinks.erase(std::remove(FDataLinks.begin(), FDataLinks.end(), &dataLink), FDataLinks.end());
  dataLink.FDataSource = nullptr;
  dataLink.UpdateState();
  if (FDataSet != nullptr) FDataSet->UpdateBufferCount();
}

void TDataSource::UpdateState() {
  SetState(FEnabled && FDataSet != nullptr ? FDataSet->State() : TDataSetState::dsInactive);
}

void TDataSource::SetState(TDataSetState value) {
  if (FState == value) return;
  const TDataSetState prior = FState;
  FState = value;
  NotifyDataLinks(TDataEvent::deUpdateState, {});
  if (OnStateChange) OnStateChange(*this);
  // Leaving dsInactive also counts as a data change with no field, so handlers load from the newly
  // opened data.
  if (prior == TDataSetState::dsInactive && OnDataChange) OnDataChange(*this, nullptr);
}

void TDataSource::DataEvent(TDataEvent event, const TDataEventInfo& info) {
  if (event == TDataEvent::deUpdateState) {
    // The state is worked out again from the dataset rather than forwarded; links hear of it
    // through SetState, and only if it changed.
    UpdateState();
    return;
  }
  if (FState == TDataSetState::dsInactive) return;
  NotifyDataLinks(event, info);
  switch (event) {
    case TDataEvent::deFieldChange:
      if (OnDataChange) OnDataChange(*this, info.Field);
      break;
    case TDataEvent::deRecordChange:
    case TDataEvent::deDataSetChange:
    case TDataEvent::deDataSetScroll:
    case TDataEvent::deLayoutChange:
      if (OnDataChange) OnDataChange(*this, nullptr);
      break;
    case TDataEvent::deUpdateRecord:
      if (OnUpdateData) OnUpdateData(*this);
      break;
    default:
      break;
  }
}

void TDataSource::NotifyDataLinks(TDataEvent event, const TDataEventInfo& info) {
  // A link may detach itself (or another) while the links are told.
  const TPointerSnapshot<TDataLink> links(FDataLinks);
  for (TDataLink* link : links) {
    // A link detached by an earlier handler is no longer in FDataLinks and is skipped.
    if (std::find(FDataLinks.begin(), FDataLinks.end(), link) != FDataLinks.end()) link->DataEvent(event, info);
  }
}

}  // namespace vexilo::framework
