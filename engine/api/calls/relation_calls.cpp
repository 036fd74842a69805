/*
 * Answers calls made with a relation handle: reads a table's description, sizes, index names and
 * descriptions, and check constraints, and creates, drops or rebuilds its indexes. Every call goes
 * through OnRelation, which resolves the handle to a TRelationTarget and runs the given lambda.
 * OnRelation gets two results to use instead: one when the handle resolves to nothing and one when
 * the lambda fails. Texts go back through CopyToCallerBuffer with the caller's length. Fixed-size
 * info records are reset before they are filled, so fields no call sets read as zero.
 */
#include "engine/api/calls/relation_calls.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "engine/api/calls/fixed_text.h"
#include "engine/api/calls/index_description.h"
#include "engine/api/calls/relation_lookup.h"
#include "engine/errors/caller_buffer.h"
#include "engine/errors/error_codes.h"
#include "engine/index/index_file.h"
#include "engine/index/index_names.h"
#include "engine/storage/columns/column_index_view.h"
#include "engine/storage/values/blob_file.h"
#include "engine/storage/values/memo_file.h"

namespace vexilo::api {

namespace {

using calls::OnRelation;
using calls::TextArg;
using calls::TRelationTarget;


// Narrows a 64-bit size to the 0..INT32_MAX range. For example, 3,000,000,000 gives 2147483647 and
// -5 gives 0, so a very large table reports the largest int32 value instead of wrapping to a
// negative number.
int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, 0, std::numeric_limits<int32_t>::max()));
}

// The size of every file of the table that is open now.
int64_t OpenFilesSize(storage::TVxbBaseTable& table) {
  int64_t size = table.StorageSize();
  if (table.Memo() != nullptr) size += table.Memo()->GetFileSize();
  if (table.Blob() != nullptr) size += table.Blob()->GetFileSize();
  // Index numbers run from 0 through LastIndexNo inclusive. Slots with no index file, and index
  // files whose storage is not open, add nothing, so the total changes as indexes are opened or
  // closed.
  for (int indexNo = 0; indexNo <= table.LastIndexNo(); ++indexNo) {
    const index::TVxbIndexFile* indexFile = table.GetIndexFile(indexNo);
    if (indexFile != nullptr && indexFile->IsOpen && indexFile->Storage().IsOpen()) {
      size += indexFile->Storage().GetSize();
    }
  }
  return size;
}

// The place of the index `indexName` names, or -1.
int FindIndex(const TRelationTarget& target, const char16_t* indexName) {
  return target.Table.FindIndexNo(TextArg(indexName));
}

}  // namespace

// Fills the table info record from the relation's base table: its file name, level, collation name
// and capacity.
int16_t VxbRltnGetTableInfo(TVxbRltnHdl rltnHdl, TVxbTableInfo& tableInfo) {
  return OnRelation(rltnHdl, calls::kInvalidRelation, calls::kEngineException, [&](const TRelationTarget& target) -> int16_t {
    // The record is reset first, so text fields that SetFixedText fills only in part keep zeros
    // after the text.
    tableInfo = TVxbTableInfo{};
    calls::SetFixedText(tableInfo.FileName, target.Table.FileName());
    tableInfo.Level = target.Table.GetLevel();
    calls::SetFixedText(tableInfo.Language, target.Table.CollationName());
    // Tables stored with a cipher do not open.
    tableInfo.EncryptionMethod = temNone;
    tableInfo.Capacity = target.Table.Capacity();
    return 0;
  });
}

int16_t VxbRltnGetInfo(TVxbRltnHdl rltnHdl, TVxbRltnInfo& rltnInfo) {
  return OnRelation(rltnHdl, calls::kInvalidRelation, calls::kEngineException, [&](const TRelationTarget& target) -> int16_t {
    storage::TVxbBaseTable& table = target.Table;
    rltnInfo = TVxbRltnInfo{};
    // A negative record count from the table is reported as 0, so callers never see a negative
    // count.
    rltnInfo.nRecs = std::max(0, table.GetRecordCount());
    rltnInfo.nFields = table.ColumnCount();
    rltnInfo.RecSize = table.GetRecordSize();
    // FSize counts only the table's own storage. TotalSize also adds the memo, blob and open index
    // files, and both are clamped to the int32 range.
    rltnInfo.FSize = ClampToInt32(table.StorageSize());
    rltnInfo.TotalSize = ClampToInt32(OpenFilesSize(table));
    // Both conditions must hold: the table must declare a memo and have a memo file object. A
    // table that declares one but has no such object reports 0.
    rltnInfo.MemoOkay = table.HasMemo() && table.Memo() != nullptr ? 1 : 0;
    rltnInfo.BlobOkay = table.HasBlob() && table.Blob() != nullptr ? 1 : 0;
    return 0;
  });
}

int16_t VxbRltnGetIndexNames(TVxbRltnHdl rltnHdl, char16_t* names, int32_t maxLen) {
  return OnRelation(rltnHdl, calls::kInvalidRelation, calls::kEngineException, [&](const TRelationTarget& target) -> int16_t {
    std::u16string list;
    // Builds a comma-separated list in index-number order, for example "ByName,ByDate". Empty
    // slots are skipped, and so are temporary indexes, so engine-made scratch indexes never reach
    // the caller.
    for (int indexNo = 0; indexNo <= target.Table.LastIndexNo(); ++indexNo) {
      const index::TVxbIndexFile* indexFile = target.Table.GetIndexFile(indexNo);
      if (indexFile == nullptr || indexFile->GetKind() == index::tikTemporary) continue;
      if (!list.empty()) list += u',';
      list += indexFile->GetName();
    }
    errors::CopyToCallerBuffer(list, names, maxLen);
    return 0;
  });
}

int16_t VxbRltnGetIndexDesc(TVxbRltnHdl rltnHdl, const char16_t* name, char16_t* desc, int32_t maxLen, bool readable,
                            bool includeLen) {
  // Both forms name the columns: the dataset layer reads key fields from
  // either.
  (void)readable;
  // On success the result tells the index's kind: 2 for the primary index, 1 for a unique index, 0
  // for any other. Negative results are the errors below.
  return OnRelation(rltnHdl, calls::kInvalidRelation, calls::kEngineException, [&](const TRelationTarget& target) -> int16_t {
    const int indexNo = FindIndex(target, name);
    if (indexNo < 0) return errors::vxbResNoSuchIndex;
    // The index is opened before its file is dereferenced: a found index that cannot be opened
    // gives vxbResIndexNotAvailable instead of a description.
    if (target.Table.OpenIndex(indexNo) < 0) return errors::vxbResIndexNotAvailable;
    const index::TVxbIndexFile& indexFile = *target.Table.GetIndexFile(indexNo);
    const storage::TVxbColumnDefsIndexView columns(target.Table.ColumnDefs());
    errors::CopyToCallerBuffer(calls::IndexDescription(indexFile.GetIndexDefinition(), columns, includeLen), desc,
                               maxLen);
    // The primary test comes first, so a primary index that is also unique still reports 2. An
    // index counts as primary if either it is marked as primary or its number is the table's
    // primary index number.
    if (indexFile.GetIsPrimary() || indexNo == target.Table.PrimIndexNo()) return 2;
    return indexFile.GetMustBeUnique() ? 1 : 0;
  });
}

int16_t VxbRltnGetRealIndexName(TVxbRltnHdl rltnHdl, const char16_t* indexName, char16_t* realIndexName,
                                int32_t maxLen) {
  return OnRelation(rltnHdl, calls::kInvalidRelation, calls::kEngineException, [&](const TRelationTarget& target) -> int16_t {
    const int indexNo = FindIndex(target, indexName);
    if (indexNo < 0) return errors::vxbResNoSuchIndex;
    // The caller's name is resolved through FindIndexNo, and the name stored on the index file is
    // copied back. This gives the caller the name under which the table actually keeps that index.
    errors::CopyToCallerBuffer(target.Table.GetIndexFile(indexNo)->GetName(), realIndexName, maxLen);
    return 0;
  });
}

int16_t VxbRltnGetName(TVxbRltnHdl rltnHdl, char16_t* name, int32_t textLen, bool fullName) {
  return OnRelation(rltnHdl, calls::kInvalidRelation, calls::kEngineException, [&](const TRelationTarget& target) -> int16_t {
    // fullName selects the table's file name; otherwise the table's own name is copied.
    errors::CopyToCallerBuffer(fullName ? target.Table.FileName() : target.Table.GetName(), name, textLen);
    return 0;
  });
}

// Returns int32 and uses its own invalid-handle result, vxbResInvalidTableHandle, in place of
// kInvalidRelation. As in VxbRltnGetInfo, a negative count is reported as 0.
int32_t VxbRltnRecordCount(TVxbRltnHdl rltnHdl) {
  return OnRelation(
      rltnHdl, int32_t{errors::vxbResInvalidTableHandle}, int32_t{calls::kEngineException},
      [&](const TRelationTarget& target) -> int32_t { return std::max(0, target.Table.GetRecordCount()); });
}

int16_t VxbRltnClose(TVxbRltnHdl rltnHdl) {
  return OnRelation(rltnHdl, calls::kInvalidRelation, calls::kEngineException, [&](const TRelationTarget& target) -> int16_t {
    // Any negative result from TryCloseRelation is reported as vxbResCannotDeleteTable; zero and
    // positive results both become 0.
    const int16_t result = target.Catalog().TryCloseRelation(target.RltnIdx, true, true);
    return result < 0 ? static_cast<int16_t>(errors::vxbResCannotDeleteTable) : int16_t{0};
  });
}

int16_t VxbRltnActivateEditLocks(TVxbRltnHdl rltnHdl, bool value) {
  // Unlike the other calls here, a bad handle gives vxbResInvalidSessionHandle and a failure gives
  // vxbResEngineFailure, and a refused switch is reported with the same failure code.
  return OnRelation(rltnHdl, int16_t{errors::vxbResInvalidSessionHandle}, int16_t{errors::vxbResEngineFailure},
                    [&](const TRelationTarget& target) -> int16_t {
                      // Refused while a record is being edited.
                      return target.Table.SetUseEditLocks(value) ? int16_t{0}
                                                                 : int16_t{errors::vxbResEngineFailure};
                    });
}

int16_t VxbRltnGetCheckCount(TVxbRltnHdl rltnHdl) {
  return OnRelation(rltnHdl, calls::kInvalidRelation, calls::kEngineException, [&](const TRelationTarget& target) -> int16_t {
    // The count is capped at the int16 maximum, so a table with more checks than that reports
    // 32767.
    return static_cast<int16_t>(std::min<size_t>(target.Table.Checks().size(), std::numeric_limits<int16_t>::max()));
  });
}

int16_t VxbRltnGetCheckSpec(TVxbRltnHdl rltnHdl, int16_t index, char16_t* name, int32_t nameMaxLen, char16_t* check,
                            int32_t checkMaxLen) {
  return OnRelation(rltnHdl, calls::kInvalidRelation, calls::kEngineException, [&](const TRelationTarget& target) -> int16_t {
    const std::vector<storage::TVxbCheckDef>& checks = target.Table.Checks();
    // Check numbers are 1-based: index 1 reads checks[0]. Zero, a negative number or a number
    // above the count returns vxbResUnknownColumn and leaves both buffers untouched.
    if (index < 1 || static_cast<size_t>(index) > checks.size()) return errors::vxbResUnknownColumn;
    const storage::TVxbCheckDef& def = checks[static_cast<size_t>(index) - 1];
    errors::CopyToCallerBuffer(def.Name, name, nameMaxLen);
    errors::CopyToCallerBuffer(def.Condition.StoredForm(), check, checkMaxLen);
    return 0;
  });
}

int16_t VxbRltnCreateIndex(TVxbRltnHdl rltnHdl, const char16_t* indexName, const char16_t* specification, bool unique) {
  return OnRelation(rltnHdl, calls::kInvalidRelation, calls::kEngineException, [&](const TRelationTarget& target) -> int16_t {
    // The name is checked in two ways: against the reserved names, and by the kind that
    // GetIndexKind gives it at this table's level. Only names of kind tikUser get past the check.
    const std::u16string name(TextArg(indexName));
    // The engine's own indexes (record id, links, keys, temporary ones) are
    // made by the table alone: a caller's index with such a name would be
    // taken for one of them.
    if (index::IsReservedIndexName(name) || index::GetIndexKind(name, target.Table.GetLevel()) != index::tikUser) {
      target.Services().SetLastError(errors::vxbErrInvalidIndexName, {name});
      return calls::kEngineException;
    }
    return target.Table.NewIndex(name, TextArg(specification), unique) < 0 ? calls::kEngineException : int16_t{0};
  });
}

int16_t VxbRltnDeleteIndex(TVxbRltnHdl rltnHdl, const char16_t* indexName) {
  return OnRelation(rltnHdl, calls::kInvalidRelation, calls::kEngineException, [&](const TRelationTarget& target) -> int16_t {
    const int indexNo = FindIndex(target, indexName);
    if (indexNo < 0) return errors::vxbResNoSuchIndex;
    return target.Table.DeleteIndex(indexNo) < 0 ? calls::kEngineException : int16_t{0};
  });
}

int16_t VxbRltnRefreshIndex(TVxbRltnHdl rltnHdl, const char16_t* indexName) {
  return OnRelation(rltnHdl, calls::kInvalidRelation, calls::kEngineException, [&](const TRelationTarget& target) -> int16_t {
    // An empty or absent name rebuilds every index of the table through the argument-less
    // RegenIndex. Any other name must resolve to an index number first.
    if (TextArg(indexName).empty()) return target.Table.RegenIndex() < 0 ? calls::kEngineException : int16_t{0};
    const int indexNo = FindIndex(target, indexName);
    if (indexNo < 0) return errors::vxbResNoSuchIndex;
    return target.Table.RegenIndex(indexNo) < 0 ? calls::kEngineException : int16_t{0};
  });
}

}  // namespace vexilo::api
