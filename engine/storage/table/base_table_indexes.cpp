// The index places of a base table: setting up index objects, the automatic
// indexes, creating an index, and keeping every index's entries in step with
// the records.
#include <cstring>

#include "engine/errors/error_codes.h"
#include "engine/index/index_build.h"
#include "engine/index/index_file.h"
#include "engine/index/index_names.h"
#include "engine/index/index_spec.h"
#include "engine/index/pages/client_storage.h"
#include "engine/index/pages/page_manager.h"
#include "engine/index/table_file_names.h"
#include "engine/storage/file/data_file.h"
#include "engine/storage/sharing/lock_file.h"
#include "engine/storage/sharing/redo_log.h"
#include "engine/storage/file/index_name_area.h"
#include "engine/storage/table/base_table.h"
#include "engine/storage/table/base_table_indexed.h"
#include "engine/storage/values/blob_file.h"
#include "engine/storage/values/memo_file.h"
#include "engine/types/index_key.h"
#include "fs/text.h"

namespace vexilo::storage {

namespace {

// The specification text over `columns`: their names separated by commas.
std::u16string ColumnList(const std::vector<std::u16string>& columns) {
  // For columns {"a","b"} the loop gives "a,b"; an empty list gives an empty spec, which
  // DeriveDefinition takes as no definition for the name.
  std::u16string spec;
  for (const auto& name : columns) {
    if (!spec.empty()) spec += u',';
    spec += name;
  }
  return spec;
}

}  // namespace

// The path depends on the table's directory, its name, the index name and the level, so
// RenameIndex can compare two such paths to learn whether a rename moves the file at all.
std::u16string TVxbBaseTable::IndexFilePath(std::u16string_view indexName) const {
  return TVxbIndexPlaces::FilePath(PhysicalDirectory(), GetName(), indexName, FLevel);
}

int16_t TVxbBaseTable::InitIndex(std::u16string_view name, const index::TVxbSortDef* def) {
  // A negative place means the places for this level are all taken.
  const int place = FPlaces.Free(FLevel);
  if (place < 0) return Fail(errors::vxbErrTooManyIndexes, {});
  // The header lists the user and temporary indexes (one at level 1): an
  // index it has no room for would be forgotten and go stale.
  const index::TVxbIndexKind listedKind = index::GetIndexKind(name, FLevel);
  if ((listedKind == index::tikUser || listedKind == index::tikTemporary) && FDataFile &&
      FPlaces.IndexNamesArea(FDataFile->IndexNames()).size() >= static_cast<size_t>(IndexNameAreaEntries(FLevel))) {
    return Fail(errors::vxbErrTooManyIndexes, {});
  }
  const std::u16string path = IndexFilePath(name);
  auto index = std::make_unique<index::TVxbIndexFile>(&FServices, FLevel, NewClient(path));
  index->SetFileName(path);
  const index::TVxbIndexKind kind = index::GetIndexKind(name, FLevel);
  index->SetKind(kind);
  index->SetName(name);
  // A temporary index stays writable even when the table is read-only.
  index->SetReadOnly(GetReadOnly() && kind != index::tikTemporary);
  index->SetExclusive(GetExclusive());
  index->SetColumns(&FColumnsView);
  if (def) {
    index::TVxbSortDef named = *def;
    named.Name = std::u16string(name);
    // On a refused definition the new index object is destroyed here and never takes the place, so
    // the place stays free.
    if (const int16_t result = index->SetIndexDefinition(named); result < 0) return result;
  }
  // The place is filled only once the index is fully set up; NewIndexInFreePlace notes
  // FPlaces.Last() beforehand and restores it if the build fails.
  FPlaces.Put(place, std::move(index));
  return static_cast<int16_t>(place);
}

int16_t TVxbBaseTable::OpenIndex(int indexNo) {
  index::TVxbIndexFile* index = GetIndexFile(indexNo);
  // A place that holds no index is reported with its number as the message text.
  if (!index) return Fail(errors::vxbErrIndexNotFound, {fs::FormatArg(fs::u16(std::to_string(indexNo)))});
  return index::OpenIndexOnDemand(*index, *FIndexedTable);
}

int16_t TVxbBaseTable::NewIndex(std::u16string_view name, std::u16string_view specification, bool unique,
                                int64_t capacity, const index::TVxbBuildProgress& progress) {
  const index::TVxbIndexKind kind = index::GetIndexKind(name, FLevel);
  // The right is checked before parsing, so a user without it gets that error even for a bad
  // specification.
  if (kind != index::tikTemporary && (FRights & kRightIndex) == 0) return Fail(errors::vxbErrNoIndexRight, {});
  index::TVxbSortDef def;
  const index::TVxbErrorReporter record = [this](int16_t code, fs::FormatArgs args) {
    FServices.SetLastError(code, args);
  };
  // Parse errors go to the services' last error through the reporter; the caller sees only
  // -vxbErrInternal.
  if (index::ParseIndexSpecification(specification, name, FLevel, FColumnsView, def, record) < 0) {
    return -errors::vxbErrInternal;
  }
  // Either the specification or the flag can make the index unique; the definition overload then
  // checks the name, frees places if needed and builds.
  def.IsUnique = def.IsUnique || unique;
  return NewIndex(name, def, capacity, progress);
}

int16_t TVxbBaseTable::IndexAdded() {
  // On a read-only table or without a data file nothing is written and 0 is returned.
  if (GetReadOnly() || !FDataFile) return 0;
  if (const int16_t result = WriteIndexNamesArea(); result < 0) return result;
  if (FLockFile) {
    try {
      // The count written is the number of names now stored in the header; an exception from the
      // lock file becomes an error code through Record.
      FLockFile->WriteIndexCount(static_cast<int16_t>(FDataFile->IndexNames().size()));
    } catch (const std::exception& e) {
      return Record(e);
    }
  }
  return 0;
}

int16_t TVxbBaseTable::WriteIndexNamesArea() {
  if (GetReadOnly() || !FDataFile) return 0;
  std::vector<std::u16string>& names = FDataFile->IndexNames();
  // The stored name list is recomputed by the places from the current list and replaced before the
  // header is written.
  names = FPlaces.IndexNamesArea(names);
  return FDataFile->WriteIndexNames();
}

// A system index name is turned back into a definition: the Id name takes the record id column and
// is unique, the Inr name takes that column's own index spec with uniqueness from its unique id
// info, and a key name takes the key's columns and is unique.
bool TVxbBaseTable::DeriveDefinition(std::u16string_view name, index::TVxbSortDef& def) {
  std::u16string spec;
  bool unique = false;
  const auto* recordId = dynamic_cast<const TVxbRecordIdColumnDef*>(Column(FRecordIdFieldNo));
  if (recordId && index::IsSameIndexName(name, index::SystemIndexName(index::TVxbSystemIndex::Id, 0, GetName(), FLevel))) {
    spec = recordId->Name();
    unique = true;
  } else if (recordId && !recordId->IndexSpec().empty() &&
             index::IsSameIndexName(name, index::SystemIndexName(index::TVxbSystemIndex::Inr, 0, GetName(), FLevel))) {
    spec = recordId->IndexSpec();
    unique = recordId->GetUniqueIdInfo();
  } else {
    for (const auto& key : FKeyDefs) {
      const std::u16string keyName =
          key.Primary ? index::SystemIndexName(index::TVxbSystemIndex::Primary, 0, GetName(), FLevel) : u"sys_" + key.Name;
      if (!keyName.empty() && index::IsSameIndexName(name, keyName)) {
        spec = ColumnList(key.ColumnNames);
        unique = true;
        break;
      }
    }
  }
  if (spec.empty()) return false;
  // With no reporter a failed parse records no error; the index is simply not set up.
  if (index::ParseIndexSpecification(spec, name, FLevel, FColumnsView, def, nullptr) < 0) return false;
  // Uniqueness comes from the kind of name, overriding anything the parsed spec said.
  def.IsUnique = unique;
  return true;
}

void TVxbBaseTable::SetUpSystemIndexes(bool force) {
  // setUp reuses an index already in a place; otherwise it derives a definition and needs a free
  // place, and on any failure returns kNoIndex instead of an error, so the other system indexes
  // are still set up.
  const auto setUp = [this](const std::u16string& name) -> int {
    if (name.empty()) return kNoIndex;
    int place = FindIndexNo(name);
    if (place < 0) {
      index::TVxbSortDef def;
      if (!DeriveDefinition(name, def) || FreePlace() < 0) return kNoIndex;
      place = InitIndex(name, &def);
      if (place < 0) return kNoIndex;
      FPlaces[place]->SetPrimary(index::IsSameIndexName(
          name, index::SystemIndexName(index::TVxbSystemIndex::Primary, 0, GetName(), FLevel)));
    }
    // The open result is ignored: the place is returned even when its file cannot be opened now.
    OpenIndex(place);
    return place;
  };
  // Cleared first so a system index that cannot be set up leaves its number at kNoIndex.
  FInrIndexNo = FIdIndexNo = FPrimIndexNo = kNoIndex;
  if (FRecordIdFieldNo > 0) {
    FInrIndexNo = setUp(index::SystemIndexName(index::TVxbSystemIndex::Id, 0, GetName(), FLevel));
    const auto* recordId = dynamic_cast<const TVxbRecordIdColumnDef*>(Column(FRecordIdFieldNo));
    if (recordId && !recordId->IndexSpec().empty()) {
      FIdIndexNo = setUp(index::SystemIndexName(index::TVxbSystemIndex::Inr, 0, GetName(), FLevel));
      const index::TVxbIndexFile* indication = GetIndexFile(FIdIndexNo);
      // When forced and the Inr-named index is missing or not open, FIdIndexNo falls back to
      // FInrIndexNo, so both name the same place.
      if (force && (!indication || !indication->IsOpen)) FIdIndexNo = FInrIndexNo;
    }
  }
  // Key indexes are set up only from level 4; only the primary key's place is kept, the others are
  // found by name.
  if (FLevel >= 4) {
    for (const auto& key : FKeyDefs) {
      const std::u16string name =
          key.Primary ? index::SystemIndexName(index::TVxbSystemIndex::Primary, 0, GetName(), FLevel) : u"sys_" + key.Name;
      const int place = setUp(name);
      if (key.Primary) FPrimIndexNo = place;
    }
  }
}

void TVxbBaseTable::CloseIndexes() noexcept {
  FPlaces.CloseAll();
  // The suspended list and the system numbers are cleared with the places, so the numbers stay
  // kNoIndex until SetUpSystemIndexes runs again.
  FSuspendedPlaces.clear();
  FInrIndexNo = FIdIndexNo = FPrimIndexNo = kNoIndex;
}

// --- entries ---

size_t TVxbBaseTable::BuildEntry(const index::TVxbIndexFile& index, const uint8_t* rec, int32_t recNo,
                                 types::TVxbLongIndexInfo& entry) const {
  // A calculated index needs the expression compiler, which this table does
  // not have: it takes no entries.
  if (index.GetCalculated()) return 0;
  // The entry size is 4 plus the key length; the callers compare size minus 4 bytes of Key, and a
  // size of 0 means no entry, which each caller skips.
  return 4 + types::BuildIndexKey(index.GetKeyLayout(), rec, recNo, entry);
}

size_t TVxbBaseTable::BuildIndexEntry(int indexNo, const uint8_t* rec, int32_t recNo,
                                      types::TVxbLongIndexInfo& entry) const {
  const index::TVxbIndexFile* index = GetIndexFile(indexNo);
  // An empty place also yields 0, as a calculated index does.
  return index ? BuildEntry(*index, rec, recNo, entry) : 0;
}

int16_t TVxbBaseTable::CheckUnique(const uint8_t* rec, int32_t recNo) {
  for (int place = 0; place <= FPlaces.Last(); ++place) {
    index::TVxbIndexFile* index = FPlaces[place].get();
    if (!index) continue;
    if (!index->IsOpen) {
      // A file that cannot be had now is no damage: its own error stands.
      if (const int16_t opened = OpenIndex(place); opened < 0) {
        // Missing write access or a file in use is returned as is; any other open failure is
        // reported as a corrupt index.
        if (opened == -errors::vxbErrNoWriteAccess || opened == -errors::vxbErrFileInUse) return opened;
        return Fail(errors::vxbErrIndexCorrupt, {index->GetName()});
      }
    }
    if (!index->GetMustBeUnique()) continue;
    // FEntry is one scratch entry shared by these methods, overwritten for each index in turn.
    types::TVxbLongIndexInfo& entry = *FEntry;
    if (BuildEntry(*index, rec, recNo, entry) == 0) continue;
    if (const int16_t result = index::CheckUniqueEntry(*index, FColumnsView, entry, recNo); result < 0) return result;
  }
  return 0;
}

int16_t TVxbBaseTable::CheckNoIndexAhead() {
  const int32_t records = FDataFile->GetRecordCount();
  for (int place = 0; place <= FPlaces.Last(); ++place) {
    index::TVxbIndexFile* index = FPlaces[place].get();
    if (!index || !index->IsOpen || IsUpkeepSuspended(place)) continue;
    // For example an open, maintained index with 11 items over 10 records is reported as corrupt;
    // closed and suspended indexes are skipped.
    if (index->GetItemCount() > records) return Fail(errors::vxbErrIndexCorrupt, {index->GetName()});
  }
  return 0;
}

int16_t TVxbBaseTable::AddKeys(const uint8_t* rec, int32_t recNo) {
  for (int place = 0; place <= FPlaces.Last(); ++place) {
    index::TVxbIndexFile* index = FPlaces[place].get();
    if (!index || !index->IsOpen || IsUpkeepSuspended(place)) continue;
    types::TVxbLongIndexInfo& entry = *FEntry;
    const size_t size = BuildEntry(*index, rec, recNo, entry);
    if (size == 0) continue;
    if (index->Add_Index(entry, size) < 0) {
      // RemoveKeys stops before the failing place, so a failure at place 3 undoes the entries
      // added to places 0, 1 and 2, using the same skip rules so the same indexes are touched.
      RemoveKeys(rec, recNo, place);
      return Fail(errors::vxbErrIndexInsert, {index->GetName()});
    }
  }
  return 0;
}

void TVxbBaseTable::RemoveKeys(const uint8_t* rec, int32_t recNo, int upToPlace) {
  // upToPlace is exclusive and bounded by the last place.
  for (int place = 0; place < upToPlace && place <= FPlaces.Last(); ++place) {
    index::TVxbIndexFile* index = FPlaces[place].get();
    if (!index || !index->IsOpen || IsUpkeepSuspended(place)) continue;
    types::TVxbLongIndexInfo& entry = *FEntry;
    if (BuildEntry(*index, rec, recNo, entry) > 0) index->Loesche_Index(entry);
  }
}

void TVxbBaseTable::MoveKeys(const uint8_t* rec, int32_t fromRecNo, int32_t toRecNo) {
  for (int place = 0; place <= FPlaces.Last(); ++place) {
    index::TVxbIndexFile* index = FPlaces[place].get();
    if (!index || !index->IsOpen || IsUpkeepSuspended(place)) continue;
    types::TVxbLongIndexInfo& entry = *FEntry;
    // The record bytes are the same; only the record number in the entry changes, and the results
    // of removing and adding are not checked.
    if (BuildEntry(*index, rec, fromRecNo, entry) == 0) continue;
    index->Loesche_Index(entry);
    const size_t size = BuildEntry(*index, rec, toRecNo, entry);
    index->Add_Index(entry, size);
  }
}

void TVxbBaseTable::ReplaceKeys(const uint8_t* rec, const uint8_t* orig, int32_t recNo) {
  for (int place = 0; place <= FPlaces.Last(); ++place) {
    index::TVxbIndexFile* index = FPlaces[place].get();
    if (!index || !index->IsOpen || IsUpkeepSuspended(place)) continue;
    types::TVxbLongIndexInfo& fresh = *FEntry;
    // The old entry needs its own buffer so both keys are at hand for the comparison.
    types::TVxbLongIndexInfo& old = *FOldEntry;
    const size_t freshSize = BuildEntry(*index, rec, recNo, fresh);
    const size_t oldSize = BuildEntry(*index, orig, recNo, old);
    // Equal sizes and equal key bytes mean nothing changed for this index: with 12-byte entries, 8
    // key bytes are compared; two empty entries also count as unchanged.
    if (freshSize == oldSize && (freshSize == 0 || std::memcmp(fresh.Key, old.Key, freshSize - 4) == 0)) continue;
    // A failure of one index leaves the others to be kept up.
    if (oldSize > 0) index->Loesche_Index(old);
    if (freshSize > 0) index->Add_Index(fresh, freshSize);
  }
}

// --- record ids through the record id index ---

int32_t TVxbBaseTable::FindRecordId(int32_t recordId) {
  index::TVxbIndexFile* index = GetIndexFile(FInrIndexNo);
  if (!index || FRecordIdFieldNo <= 0) return kNoRecord;
  if (!index->IsOpen && OpenIndex(FInrIndexNo) < 0) return kNoRecord;
  // A zeroed record holding only the record id is enough to build the key of the record id index.
  std::vector<uint8_t> rec(static_cast<size_t>(GetRecordSize()), 0);
  SetRecordId(rec.data(), recordId);
  types::TVxbLongIndexInfo& probe = *FEntry;
  types::TVxbLongIndexInfo& key = *FOldEntry;
  const size_t size = BuildEntry(*index, rec.data(), 0, probe);
  // The search leaves the entry it found in probe, so this copy keeps the key that was sought for
  // the comparison after it.
  std::memcpy(&key, &probe, size);
  if (index->Suche_Index(probe) != 0) return kNoRecord;
  if (std::memcmp(probe.Key, key.Key, size - 4) != 0) return kNoRecord;
  // The found entry's key must equal the one sought; only then is its record reference returned.
  return probe.DateiVerweis;
}

}  // namespace vexilo::storage
