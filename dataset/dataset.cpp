// TVxbDataSet: opening and closing, field definitions, record buffers and
// field values.
#include "dataset/dataset.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

#include "dataset/action_texts.h"
#include "dataset/call_session_errors.h"
#include "dataset/database.h"
#include "dataset/error_check.h"
#include "dataset/fields.h"
#include "dataset/record_values.h"
#include "engine/api/calls/relation_calls.h"
#include "engine/api/calls/table_calls.h"
#include "framework/core/blob_fields.h"
#include "framework/core/database_error.h"
#include "framework/core/db_consts.h"
#include "framework/core/name_compare.h"

namespace vexilo::dataset {
namespace {

using framework::TBookmarkFlag;
using framework::TDataSetState;
using framework::TRecordBuffer;

// The blob-cache slot and the relations slot are each one int32.
constexpr int32_t kSlotSize = 4;
// Offsets inside the record information.
constexpr int32_t kInfoSequenceNo = 0;
// The record information is packed without padding: sequence number at bytes 0-3, bookmark flag at
// 4, record number at 5-8, deleted flag at 9. That makes 10 bytes in all.
constexpr int32_t kInfoBookmarkFlag = 4;
constexpr int32_t kInfoRecNo = 5;
constexpr int32_t kInfoDeleted = 9;
constexpr int32_t kInfoSize = 10;

// The size FFieldBuffer is filled with, as zeros, on open. Close empties it.
constexpr size_t kFieldBufferSize = 512;
// The link-text array has one extra element and starts zeroed, so the text stays null-terminated
// even when the engine fills all 255 characters.
constexpr int32_t kLinkTextCapacity = 255;

// Uses memcpy because the offsets are not aligned (the record number sits at information offset
// 5). Bytes are read in native order.
int32_t ReadInt32(const std::byte* at) {
  int32_t value = 0;
  std::memcpy(&value, at, 4);
  return value;
}

void WriteInt32(std::byte* at, int32_t value) { std::memcpy(at, &value, 4); }

// Every TVxbDataSet of the process, for renaming the datasets of an owner.
struct TDataSetRegistry {
  // Guards Items. The constructor adds a dataset and the destructor removes it, both under this
  // lock.
  std::mutex Lock;
  std::vector<TVxbDataSet*> Items;
};

// A function-local static, so the registry is built on first use.
TDataSetRegistry& Registry() {
  static TDataSetRegistry registry;
  return registry;
}

// States in which calculated field values may be read. In any other state, GetFieldData reports a
// calculated field as null.
bool ReadsCalculatedFields(TDataSetState state) {
  switch (state) {
    case TDataSetState::dsBrowse:
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
    case TDataSetState::dsCalcFields:
    case TDataSetState::dsBlockRead:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Every dataset registers itself at construction, so RenameDatabaseOfOwner and ForgetDatabase can
// reach it.
TVxbDataSet::TVxbDataSet(const void* owner) : FOwner(owner) {
  std::lock_guard guard(Registry().Lock);
  Registry().Items.push_back(this);
}

// The dataset leaves the registry before Destroying runs, so the static functions no longer see
// it.
TVxbDataSet::~TVxbDataSet() {
  {
    std::lock_guard guard(Registry().Lock);
    std::erase(Registry().Items, this);
  }
  Destroying();
}

// A null owner does nothing. Matching datasets are collected under the lock, and SetDatabaseName
// is called after the lock is released. That way the close and reopen it may cause do not run
// while the non-recursive mutex is held.
void TVxbDataSet::RenameDatabaseOfOwner(const void* owner, const std::u16string& name) {
  if (owner == nullptr) return;
  std::vector<TVxbDataSet*> owned;
  {
    std::lock_guard guard(Registry().Lock);
    for (TVxbDataSet* dataSet : Registry().Items) {
      if (dataSet->FOwner == owner && !framework::SameText(dataSet->FDatabaseName, name)) owned.push_back(dataSet);
    }
  }
  for (TVxbDataSet* dataSet : owned) dataSet->SetDatabaseName(name);
}

// Only the cached pointer is cleared. The next EnsureDatabase looks the component up by name
// again.
void TVxbDataSet::ForgetDatabase(const TVxbDatabase& database) {
  std::lock_guard guard(Registry().Lock);
  for (TVxbDataSet* dataSet : Registry().Items) {
    if (dataSet->FDatabase == &database) dataSet->FDatabase = nullptr;
  }
}

// 0 while no component has been found yet.
api::TVxbSessHdl TVxbDataSet::SessionHdl() const { return FDatabase == nullptr ? 0 : FDatabase->SessionHdl(); }

const types::TVxbCodePage& TVxbDataSet::CodePage() const {
  return FCodePage != nullptr ? *FCodePage : CodePageOfCollation(u"");
}

// Trailing slashes and backslashes are stripped before the comparison, so "db/" and "db" count as
// the same name. A changed name always drops the cached component, even on a closed dataset. The
// reopen is skipped while loading.
void TVxbDataSet::SetDatabaseName(std::u16string value) {
  while (!value.empty() && (value.back() == u'\\' || value.back() == u'/')) value.pop_back();
  if (value == FDatabaseName) return;
  const bool wasActive = Active();
  if (wasActive) Close();
  FDatabase = nullptr;
  FDatabaseName = std::move(value);
  if (wasActive && !Loading()) Open();
}

// A component found by name, or created here, is cached in FDatabase. A name no component carries
// makes an automatic component whose name and location are both that name; the list takes
// ownership of it. Each call asks for a connection, even when the component was already cached.
TVxbDatabase& TVxbDataSet::EnsureDatabase() {
  if (FDatabase == nullptr) {
    auto& list = TVxbDatabaseList::Instance();
    TVxbDatabase* found = list.FindByName(FDatabaseName);
    if (found == nullptr) {
      // A name no component offers is a database location.
      auto automatic = std::make_unique<TVxbDatabase>();
      automatic->SetDatabaseName(FDatabaseName);
      automatic->SetLocation(FDatabaseName);
      automatic->SetAutomatic(true);
      found = &list.AdoptAutomatic(std::move(automatic));
    }
    FDatabase = found;
  }
  FDatabase->SetConnected(true);
  return *FDatabase;
}

// ---- Errors ----

void TVxbDataSet::RaiseError(std::u16string_view action, int32_t result) const {
  // The error is read from the current session, which is 0 when no component is known yet.
  TCallSessionErrors errors(SessionHdl());
  RaiseEngineError(errors, action, result);
}

// A non-negative result comes back unchanged, so callers use it as a count, size or level.
int32_t TVxbDataSet::Check(std::u16string_view action, int32_t result) const {
  if (result < 0) RaiseError(action, result);
  return result;
}

int32_t TVxbDataSet::CheckNamed(std::u16string_view actionFormat, int32_t result) const {
  // Name() is formatted into the action text only when the call failed.
  if (result < 0) RaiseError(framework::FormatErrorMessage(actionFormat, {Name()}), result);
  return result;
}

// ---- Opening and closing ----

void TVxbDataSet::InternalInitFieldDefs() {
  // Uses the open cursor when there is one. Otherwise a cursor is opened only to read the columns
  // and is deleted right after.
  const bool openedHere = FTableHdl <= 0;
  if (openedHere) OpenCursorHandle();
  ReadFieldDefs();
  if (openedHere) {
    api::VxbTableDelete(FTableHdl);
    FTableHdl = 0;
  }
}

void TVxbDataSet::ReadFieldDefs() {
  // The table level is read first because MakeFieldDef needs it. Columns are numbered from 1, and
  // both lists are rebuilt in the same order. That keeps FFieldDefsVxb[n - 1] as column n, which
  // GetFieldData relies on.
  FTableLevel = Check(kActionOpeningVexBaseTable, api::VxbTableGetRltnVersion(FTableHdl));
  const int16_t count = static_cast<int16_t>(Check(kActionOpeningVexBaseTable, api::VxbTableGetNumFields(FTableHdl)));
  FFieldDefsVxb.clear();
  FieldDefs().Clear();
  for (int16_t i = 1; i <= count; ++i) {
    api::TVxbFieldSpec spec;
    Check(kActionOpeningVexBaseTable, api::VxbTableGetFieldSpec(FTableHdl, i, &spec));
    FFieldDefsVxb.push_back(MakeFieldDef(spec, static_cast<int16_t>(FTableLevel)));
    AddFrameworkFieldDef(FFieldDefsVxb.back(), FieldDefs());
  }
  FieldDefs().SetUpdated(true);
}

void TVxbDataSet::InternalOpen() {
  // FDatabase is dereferenced below, so OpenCursorHandle must leave it set. A can-modify result
  // above 0 means the cursor is writable.
  OpenCursorHandle();
  FCanModify = api::VxbTableCanModify(FTableHdl) > 0;
  Check(kActionOpeningVexBaseTable, api::VxbTableSetOnChangeProc(FTableHdl, &TVxbDataSet::OnRecordDeleted));
  FDatabase->RegisterClient(*this);
  // The 4-byte bookmark is the record number.
  SetBookmarkSize(4);
  ReadFieldDefs();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  // The record size is read after the fields are created and bound. LayOutBuffers needs both it
  // and CalcFieldsSize.
  FRecordSize = static_cast<int16_t>(Check(kActionOpeningVexBaseTable, api::VxbTableGetRecordSize(FTableHdl)));
  LayOutBuffers();
  FFieldBuffer.assign(kFieldBufferSize, std::byte{0});
  FOutOfTableState = TOutOfTableState::ootBOT;
  SendFilterOnOpen();
}

// For example, a 100-byte record with 20 bytes of calculated fields gives the blob slot at 120,
// the relations slot at 124, the information at 128, and a buffer size of 138.
void TVxbDataSet::LayOutBuffers() {
  FBlobCacheOfs = FRecordSize + CalcFieldsSize();
  FRelationsOfs = FBlobCacheOfs + kSlotSize;
  FRecInfoOfs = FRelationsOfs + kSlotSize;
  FRecBufSize = FRecInfoOfs + kInfoSize;
}

void TVxbDataSet::InternalClose() {
  // Every blob cache entry and free slot is dropped along with the cursor.
  FFieldBuffer.clear();
  FBlobInfoList.clear();
  FFreeBlobSlots.clear();
  if (FTableHdl > 0) api::VxbTableDelete(FTableHdl);
  FTableHdl = 0;
  if (FDatabase != nullptr) {
    // The pointer is kept in a local and FDatabase is cleared before unregistering. An automatic
    // component goes away with its last client, and the dataset must not keep a pointer to it.
    TVxbDatabase* database = FDatabase;
    // An automatic component goes away with its last dataset.
    if (database->Automatic()) FDatabase = nullptr;
    database->UnRegisterClient(*this);
  }
  FOutOfTableState = TOutOfTableState::ootBOT;
}

// ---- Record buffers ----

framework::TRecordBufferPtr TVxbDataSet::AllocRecordBuffer() {
  // The whole buffer is zeroed, then both slots are set to -1, because 0 would be a valid slot
  // index.
  framework::TRecordBufferPtr buffer = TDataSet::AllocRecordBuffer();
  std::fill_n(buffer.get(), static_cast<size_t>(FRecBufSize), std::byte{0});
  WriteInt32(buffer.get() + FBlobCacheOfs, -1);
  WriteInt32(buffer.get() + FRelationsOfs, -1);
  return buffer;
}

void TVxbDataSet::FreeRecordBuffer(framework::TRecordBufferPtr& buffer) {
  // The buffer's cache slot goes back to the free list before the memory is released.
  if (buffer) DropBlobCache(buffer.get());
  TDataSet::FreeRecordBuffer(buffer);
}

// Clears only the engine record; calculated fields and the bookmark flag are left alone. Sequence
// number 0 means not known yet, and record number 0 marks a record being inserted.
void TVxbDataSet::InternalInitRecord(TRecordBuffer buffer) {
  DropBlobCache(buffer);
  std::fill_n(buffer, static_cast<size_t>(FRecordSize), std::byte{0});
  SetSequenceNo(buffer, 0);
  SetBufferRecNo(buffer, 0);
  SetBufferDeleted(buffer, false);
}

void TVxbDataSet::ClearRecordBuffer(TRecordBuffer buffer) {
  DropBlobCache(buffer);
  std::fill_n(buffer, static_cast<size_t>(FRecordSize), std::byte{0});
  // Unlike InternalInitRecord, this also clears the calculated fields and the relations slot.
  ClearCalcFields(buffer);
  WriteInt32(buffer + FRelationsOfs, -1);
  SetSequenceNo(buffer, -1);
  SetBookmarkFlag(buffer, TBookmarkFlag::bfEOF);
  SetBufferRecNo(buffer, -1);
  SetBufferDeleted(buffer, false);
}

void TVxbDataSet::ClearCalcFields(TRecordBuffer buffer) {
  // The calculated fields start right after the engine record.
  std::fill_n(buffer + FRecordSize, static_cast<size_t>(CalcFieldsSize()), std::byte{0});
}

int32_t TVxbDataSet::SequenceNo(TRecordBuffer buffer) const {
  return ReadInt32(buffer + FRecInfoOfs + kInfoSequenceNo);
}
void TVxbDataSet::SetSequenceNo(TRecordBuffer buffer, int32_t value) {
  WriteInt32(buffer + FRecInfoOfs + kInfoSequenceNo, value);
}
int32_t TVxbDataSet::BufferRecNo(TRecordBuffer buffer) const { return ReadInt32(buffer + FRecInfoOfs + kInfoRecNo); }
void TVxbDataSet::SetBufferRecNo(TRecordBuffer buffer, int32_t value) {
  WriteInt32(buffer + FRecInfoOfs + kInfoRecNo, value);
}
bool TVxbDataSet::BufferDeleted(TRecordBuffer buffer) const {
  // Any nonzero byte counts as deleted.
  return buffer[FRecInfoOfs + kInfoDeleted] != std::byte{0};
}
void TVxbDataSet::SetBufferDeleted(TRecordBuffer buffer, bool value) {
  buffer[FRecInfoOfs + kInfoDeleted] = std::byte{value ? uint8_t{1} : uint8_t{0}};
}

// ---- Bookmarks in buffers ----

void TVxbDataSet::GetBookmarkData(TRecordBuffer buffer, std::span<std::byte> data) {
  // The bookmark is the record-number bytes. A span shorter than 4 bytes takes only its own
  // length.
  std::memcpy(data.data(), buffer + FRecInfoOfs + kInfoRecNo, std::min<size_t>(data.size(), 4));
}

TBookmarkFlag TVxbDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
  // The stored byte is cast straight to the flag (0 to 3, as the buffer layout lists).
  return static_cast<TBookmarkFlag>(buffer[FRecInfoOfs + kInfoBookmarkFlag]);
}

void TVxbDataSet::SetBookmarkData(TRecordBuffer buffer, std::span<const std::byte> data) {
  std::memcpy(buffer + FRecInfoOfs + kInfoRecNo, data.data(), std::min<size_t>(data.size(), 4));
}

void TVxbDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) {
  buffer[FRecInfoOfs + kInfoBookmarkFlag] = static_cast<std::byte>(value);
}

bool TVxbDataSet::BookmarkValid(const framework::TBookmark& bookmark) {
  // A bookmark is valid only when it has at least 4 bytes, the cursor is open, and the number is
  // from 1 to the relation's record count. With 10 records, 11 is invalid.
  if (bookmark.size() < 4 || FTableHdl <= 0) return false;
  const int32_t recNo = ReadInt32(bookmark.data());
  return recNo >= 1 && recNo <= api::VxbRltnRecordCount(CursorRltnHdl());
}

int TVxbDataSet::CompareBookmarks(const framework::TBookmark& bookmark1, const framework::TBookmark& bookmark2) {
  // Empty bookmarks go to the framework's comparison. An engine result of 0, 1 or 2 becomes -1, 0
  // or 1; a negative result raises.
  if (bookmark1.empty() || bookmark2.empty()) return TDataSet::CompareBookmarks(bookmark1, bookmark2);
  const int16_t result = api::VxbTableCompareBookmarks(FTableHdl, u"", ReadInt32(bookmark1.data()),
                                                       ReadInt32(bookmark2.data()));
  return Check(kActionComparingBookmarks, result) - 1;
}

// ---- Field values ----

framework::TFieldClass TVxbDataSet::GetFieldClass(framework::TFieldType fieldType) {
  // Five field types get this dataset's own field classes. Every other type gets the framework's
  // class.
  switch (fieldType) {
    case framework::TFieldType::ftString:
      return &framework::NewField<TVxbStringField>;
    case framework::TFieldType::ftWideString:
      return &framework::NewField<TVxbWideStringField>;
    case framework::TFieldType::ftLargeint:
      return &framework::NewField<TVxbLargeIntField>;
    case framework::TFieldType::ftBlob:
      return &framework::NewField<TVxbBlobField>;
    case framework::TFieldType::ftMemo:
      return &framework::NewField<TVxbMemoField>;
    default:
      return TDataSet::GetFieldClass(fieldType);
  }
}

bool TVxbDataSet::GetFieldData(framework::TField& field, std::span<std::byte> buffer) {
  // In the key-editing state, values come from the key buffer. That buffer is nullptr without key
  // buffers, and the field then reads as null.
  TRecordBuffer record =
      State() == TDataSetState::dsSetKey ? CurrentKeyBuffer() : GetActiveRecordBuffer();
  if (record == nullptr) return false;
  // A calculated field stores a not-null byte, then its value. The copy is capped at the smaller
  // of the caller's span and DataSize. An empty span only tests for null.
  if (field.FieldNo() < 1) {
    if (!ReadsCalculatedFields(State())) return false;
    const std::byte* at = record + FRecordSize + field.Offset();
    if (at[0] == std::byte{0}) return false;
    if (!buffer.empty()) std::memcpy(buffer.data(), at + 1, std::min<size_t>(buffer.size(), field.DataSize()));
    return true;
  }
  // at() throws for a field number beyond the columns read. Link text is fetched only when
  // ReadFieldValue asks for it, and a failed fetch gives an empty string.
  const TVxbFieldDef& def = FFieldDefsVxb.at(static_cast<size_t>(field.FieldNo() - 1));
  return ReadFieldValue(def, reinterpret_cast<const uint8_t*>(record), buffer, [&](int32_t recordId) {
    std::array<char16_t, kLinkTextCapacity + 1> text{};
    if (api::VxbTableGetLinkInfo1(FTableHdl, def.FieldNo, recordId, text.data(), kLinkTextCapacity) < 0) return std::u16string();
    return std::u16string(text.data());
  });
}

int16_t TVxbDataSet::GetEnumValue(int16_t fieldNo, std::u16string_view enumStr) {
  // The name is copied so the engine gets a terminated string. A negative result raises with the
  // name in the text.
  const std::u16string name(enumStr);
  return static_cast<int16_t>(Check(framework::FormatErrorMessage(kActionRetrievingEnumerationValue, {name}),
                                    api::VxbTableGetEnumValue(FTableHdl, fieldNo, name.c_str())));
}

bool TVxbDataSet::GetCurrentRecord(TRecordBuffer buffer) {
  // Only a buffer flagged current is read. The cursor is brought to it first, and any engine
  // result other than 0 gives false rather than raising.
  if (IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != TBookmarkFlag::bfCurrent) return false;
  UpdateCursorPos();
  return api::VxbTableGetRecord(FTableHdl, reinterpret_cast<uint8_t*>(buffer), FRecordSize) == 0;
}

// ---- Blob contents ----

TVxbBlobCache* TVxbDataSet::BlobCache(TRecordBuffer buffer, bool create) {
  // Slot -1 means no cache. A freed slot is reused last-in-first-out; otherwise an entry is
  // appended, with capacity grown in steps of 100. For example, with 3 entries and a free list
  // holding 1, the buffer gets slot 1.
  int32_t slot = ReadInt32(buffer + FBlobCacheOfs);
  if (slot < 0) {
    if (!create) return nullptr;
    if (!FFreeBlobSlots.empty()) {
      slot = FFreeBlobSlots.back();
      FFreeBlobSlots.pop_back();
    } else {
      if (FBlobInfoList.size() == FBlobInfoList.capacity()) FBlobInfoList.reserve(FBlobInfoList.size() + 100);
      slot = static_cast<int32_t>(FBlobInfoList.size());
      FBlobInfoList.emplace_back();
    }
    WriteInt32(buffer + FBlobCacheOfs, slot);
  }
  return &FBlobInfoList.at(static_cast<size_t>(slot));
}

void TVxbDataSet::DropBlobCache(TRecordBuffer buffer) {
  // A slot beyond the list, as after close emptied it, is not recycled, but the buffer is still
  // reset to -1.
  const int32_t slot = ReadInt32(buffer + FBlobCacheOfs);
  if (slot < 0) return;
  if (static_cast<size_t>(slot) < FBlobInfoList.size()) {
    FBlobInfoList[static_cast<size_t>(slot)].clear();
    FFreeBlobSlots.push_back(slot);
  }
  WriteInt32(buffer + FBlobCacheOfs, -1);
}

// ---- The record-deleted callback ----

void TVxbDataSet::OnRecordDeleted(api::TVxbSessHdl sessionHdl, api::TVxbTableHdl tableHdl, int32_t deletedRecNo,
                                  int32_t movedRecNo) {
  // Static because the engine calls a plain function. It finds the component with this session and
  // forwards the deletion to each of its datasets on the same cursor handle.
  TVxbDatabaseList::Instance().FindIf([&](TVxbDatabase& database) {
    if (database.SessionHdl() != sessionHdl) return false;
    for (int i = 0; i < database.DataSetCount(); ++i) {
      auto* dataSet = dynamic_cast<TVxbDataSet*>(&database.DataSets(i));
      if (dataSet != nullptr && dataSet->FTableHdl == tableHdl) dataSet->RecordDeleted(deletedRecNo, movedRecNo);
    }
    return true;
  });
}

void TVxbDataSet::RecordDeleted(int32_t deletedRecNo, int32_t movedRecNo) {
  // No engine call here: the engine is in the middle of the deletion.
  const bool sequenced = FSequenced;
  for (int i = 0; i < BufferRecordCount(); ++i) {
    TRecordBuffer buffer = Buffer(i);
    const int32_t recNo = BufferRecNo(buffer);
    if (recNo == deletedRecNo) {
      SetBufferDeleted(buffer, true);
    } else if (movedRecNo > 0 && recNo == movedRecNo) {
      SetBufferRecNo(buffer, deletedRecNo);
      if (!sequenced) SetSequenceNo(buffer, deletedRecNo);
    }
  }
}

}  // namespace vexilo::dataset
