/*
 * Keeps an index in a page file. From format 4 on, page 0 starts with a magic and a version; then
 * come the tree's header and a definition block holding the unique flag and the item count.
 * NewStorage creates the file and Open reads it back, choosing a B+ tree or a B-tree, after which
 * the search and change methods forward to that tree through FTree. Those methods check IsOpen
 * first and mostly turn exceptions into reported, negated error codes, sharing the lazily made
 * entries of GetWorkInfo. Comparison and KeyOrderPrefix follow the key layout rebuilt from the
 * definition, unless the table sets a comparison of its own.
 */
#include "engine/index/index_file.h"

#include <cstring>
#include <utility>

#include "engine/errors/engine_exception.h"
#include "engine/errors/error_codes.h"
#include "engine/index/bplus_tree.h"
#include "engine/index/btree.h"
#include "engine/index/definition_block.h"
#include "engine/index/pages/page_manager_errors.h"
#include "engine/types/memory.h"
#include "fs/text.h"

namespace vexilo::index {

using types::TVxbLongIndexInfo;
using types::TvwMemory;

namespace {

// BulkInsert reports progress after every 1000 entries. For example, 2500 entries give calls with
// 0, 1000, 2000 and 2500.
constexpr int64_t kProgressStep = 1000;

// The bytes of page 0 the header and definition may use: the old format
// keeps its first free page in the last two.
size_t DefinitionArea(const TVxbTreeBase& tree) {
  // For example, a 4096-byte page gives 4094 usable bytes for versions below 4, and all 4096 from
  // version 4 on.
  return static_cast<size_t>(tree.GetPageSize()) - (tree.GetVersion() >= 4 ? 0 : 2);
}

}  // namespace

// The object owns the storage. It starts closed, with no tree or page site until NewStorage or
// Open.
TVxbIndexFile::TVxbIndexFile(errors::TVxbServices* services, int16_t version,
                             std::unique_ptr<TVxbClientStorage> storage)
    : FServices(services), FVersion(version), FStorage(std::move(storage)) {}

// Copies settings only, not the open state. The copy is closed, takes its file name from the new
// storage and shares the same columns pointer. The key layout goes through SetKeyLayout, so the
// wide comparison is derived again, and the read-only flag is not carried over.
std::unique_ptr<TVxbIndexFile> TVxbIndexFile::CreateCopy(const TVxbIndexFile& indexFile,
                                                         std::unique_ptr<TVxbClientStorage> storage) {
  auto copy = std::make_unique<TVxbIndexFile>(indexFile.FServices, indexFile.FVersion, std::move(storage));
  copy->FName = indexFile.FName;
  copy->FFileName = copy->FStorage->GetName();
  copy->FKind = indexFile.FKind;
  copy->FIndexDef = indexFile.FIndexDef;
  copy->FColumns = indexFile.FColumns;
  copy->SetKeyLayout(indexFile.FKeyLayout);
  copy->FOnError = indexFile.FOnError;
  copy->FCompareFunction = indexFile.FCompareFunction;
  copy->FIsPrimary = indexFile.FIsPrimary;
  copy->FExclusive = indexFile.FExclusive;
  return copy;
}

// Closes without reporting errors and without the explicit tree flush that Close(true) makes.
TVxbIndexFile::~TVxbIndexFile() { CloseQuietly(); }

// The name is kept in the definition too, so the definition written by NewStorage carries it.
void TVxbIndexFile::SetName(std::u16string_view name) {
  FName = std::u16string(name);
  FIndexDef.Name = FName;
}

void TVxbIndexFile::SetFileName(std::u16string_view fileName) {
  FFileName = std::u16string(fileName);
  FStorage->SetName(FFileName);
}

// Making an index primary also makes it unique; clearing primary leaves uniqueness as it is.
void TVxbIndexFile::SetPrimary(bool primary) {
  FIsPrimary = primary;
  if (primary) SetUnique(true);
}

// The flag always changes in the definition. It is written into page 0, at the offset found when
// the definition block was placed, only while the file is open and writable. A failed write is
// reported, but the in-memory flag stays changed.
void TVxbIndexFile::SetUnique(bool unique) {
  FIndexDef.IsUnique = unique;
  if (IsOpen && !FReadOnly && FPageSite) {
    try {
      FPageSite->WriteInt8(static_cast<int32_t>(FIsUniqueOffset), unique ? 1 : 0);
    } catch (const std::exception& e) {
      ReportException(e, errors::vxbErrWriteIndex, false);
    }
  }
}

// The pointer is not owned. The key layout is rebuilt because it is derived from the columns.
void TVxbIndexFile::SetColumns(const TVxbIndexColumns* columns) {
  FColumns = columns;
  RebuildKeyLayout();
}

int16_t TVxbIndexFile::SetIndexDefinition(const TVxbSortDef& def) {
  // A definition with more levels than this file version allows is refused before anything
  // changes.
  if (def.LevelCount() > TVxbSortDef::MaxLevelCount(FVersion)) return Report(errors::vxbErrTooManyIndexLevels, {});
  FIndexDef = def;
  // The index keeps its own name, whatever name def carries.
  FIndexDef.Name = FName;
  RebuildKeyLayout();
  return 0;
}

void TVxbIndexFile::SetKeyLayout(types::TVxbKeyLayout layout) {
  FKeyLayout = std::move(layout);
  // The wide comparison is derived again for each new layout. When For gives none, comparisons
  // fall back to CompareIndexEntries.
  FWideKeyCompare = types::TVxbWideKeyCompare::For(FKeyLayout);
}

void TVxbIndexFile::RebuildKeyLayout() {
  SetKeyLayout(FIndexDef.BuildKeyLayout(FVersion, FColumns));
  // First glances kept under the old layout may order otherwise.
  if (FTree) FTree->SetKeyOrderPrefix(KeyOrderPrefix());
}

// The returned lambda captures this and reads FKeyLayout at call time. It therefore follows later
// layout changes, but must not outlive the index file.
TVxbEntryCompare TVxbIndexFile::Comparison() const {
  if (FCompareFunction) return FCompareFunction;
  return [this](int32_t ra, const uint8_t* ka, size_t la, int32_t rb, const uint8_t* kb, size_t lb,
                bool* keysEqual) {
    if (FWideKeyCompare) return FWideKeyCompare->Compare(FKeyLayout, ra, ka, la, rb, kb, lb, keysEqual);
    return types::CompareIndexEntries(FKeyLayout, ra, ka, la, rb, kb, lb, 0, keysEqual);
  };
}

// Both keys use the same length. Unlike Comparison, this ignores a comparison of the table's own.
int TVxbIndexFile::CompareByLayout(int32_t record1, const uint8_t* key1, int32_t record2, const uint8_t* key2,
                                   size_t len, bool* keysEqual) const {
  if (FWideKeyCompare) return FWideKeyCompare->Compare(FKeyLayout, record1, key1, len, record2, key2, len, keysEqual);
  return types::CompareIndexEntries(FKeyLayout, record1, key1, len, record2, key2, len, 0, keysEqual);
}

TVxbKeyOrderPrefix TVxbIndexFile::KeyOrderPrefix() const {
  // A comparison of the table's own may order keys otherwise than their
  // layout does.
  if (FCompareFunction || !types::HasFirstItemOrderPrefixes(FKeyLayout)) return nullptr;
  // Captures this, like Comparison, so it always reads the current layout.
  return [this](const uint8_t* key, size_t len) { return types::FirstItemOrderPrefix(FKeyLayout, key, len); };
}

void TVxbIndexFile::SetCompareFunction(TVxbEntryCompare compare) {
  FCompareFunction = std::move(compare);
  // The tree's first-glance prefix is renewed, because a comparison of the table's own switches it
  // off.
  if (FTree) FTree->SetKeyOrderPrefix(KeyOrderPrefix());
}

int16_t TVxbIndexFile::Report(int16_t code, std::initializer_list<fs::FormatArg> args) {
  return ReportIndexError(FOnError, FServices, code, args);
}

// Records an exception as error `code` (with the index name when
// `withName`). For code 52 an engine exception keeps its own error, and
// any other exception gives its text.
int16_t TVxbIndexFile::ReportException(const std::exception& e, int16_t code, bool withName) {
  if (code == errors::vxbErrUnknown) {
    if (const auto* engine = dynamic_cast<const errors::EVxbEngine*>(&e)) {
      // When there is no error handler, the services keep the engine error as their last error.
      if (!FOnError && FServices) return FServices->SetLastError(*engine);
      return Report(engine->Code(), {FName});
    }
    return Report(code, {fs::Utf8ToUtf16(e.what())});
  }
  // Other codes drop the exception's details. Read failures pass withName true, and write failures
  // pass false.
  return withName ? Report(code, {FName}) : Report(code, {});
}

void TVxbIndexFile::CopyEntry(const TVxbLongIndexInfo& from, TVxbLongIndexInfo& to) const {
  to.DateiVerweis = from.DateiVerweis;
  // Only this index's key bytes are copied, capped at the entry's key space. For example,
  // EntryBytes 20 copies 16 key bytes; copying an entry onto itself only sets the record number.
  const size_t n = std::min(EntryBytes() - 4, TVxbLongIndexInfo::kMaxKeySize);
  if (&from != &to && n) std::memcpy(to.Key, from.Key, n);
}

std::unique_ptr<TVxbLongIndexInfo> TVxbIndexFile::CreateLongIndexInfo() const {
  return std::make_unique<TVxbLongIndexInfo>();
}

TVxbLongIndexInfo& TVxbIndexFile::GetWorkInfo(int index) {
  // A slot out of range falls back to slot 0. A slot's entry is made on first use and dropped on
  // close, so references to it do not survive closing.
  if (index < 0 || index >= kWorkInfoCount) index = 0;
  if (!FWorkInfos[index]) FWorkInfos[index] = CreateLongIndexInfo();
  return *FWorkInfos[index];
}

int32_t TVxbIndexFile::CalcPageSizeForCapacity(int64_t capacity) const {
  // A B+ tree uses one fixed page size whatever the capacity.
  if (IsBPlusTree()) return TVxbBPlusTree::kPageSize;
  return TVxbBTree::CalcPageSizeFor(FVersion, FIndexDef.EntrySize(), capacity);
}

// --- creating, opening, closing ---

int16_t TVxbIndexFile::NewStorage(int16_t version, int32_t pageSize) {
  // Whatever file was open is closed first. The version is set before the layout is rebuilt, since
  // the layout depends on it.
  CloseQuietly();
  FVersion = version;
  RebuildKeyLayout();
  try {
    if (FIndexDef.LevelCount() < 1) throw EVxbTree("The index has no definition");
    // Variable-size keys on level 6 live in a B+ tree file.
    const bool bplus = IsBPlusTree();
    // The page size is set before the storage is created.
    FStorage->SetPageSize(pageSize);
    FStorage->NewStorage();
    FPageSite = FStorage->NewPage(0);
    // Offset 6 leaves room for the 4-byte magic and the 2-byte version written below; older
    // versions start the tree header at 0.
    const int32_t offset = FVersion >= 4 ? 6 : 0;
    if (FVersion >= 4) {
      FPageSite->WriteInt32(0, bplus ? kBPlusTreeMagic : kBTreeMagic);
      FPageSite->WriteInt16(4, FVersion);
    }
    if (bplus) {
      FTree = std::make_unique<TVxbBPlusTree>(*FStorage, offset, kFirstTreePage);
    } else {
      auto btree = std::make_unique<TVxbBTree>(*FStorage, FVersion, offset);
      btree->SetName(FFileName);
      FTree = std::move(btree);
    }
    FTree->New(pageSize, FIndexDef.EntrySize(), Comparison());
    FTree->SetKeyOrderPrefix(KeyOrderPrefix());
    // Page 0 is marked modified before the definition is written straight into its memory.
    FPageSite->Modify();
    // The definition block follows the tree header within DefinitionArea. The offsets it returns
    // are where SetUnique and the item count read and write later.
    const auto place = WriteDefinitionBlock(FPageSite->GetMemory(), DefinitionArea(*FTree),
                                            static_cast<size_t>(offset + FTree->GetHeaderSize()), FVersion >= 4,
                                            FIndexDef, 0);
    if (!place) throw EVxbTree("The index definition does not fit into the page");
    FIsUniqueOffset = place->UniqueOffset;
    FItemCountOffset = place->ItemCountOffset;
  } catch (const std::exception&) {
    CloseQuietly();
    return Report(errors::vxbErrIndexInsert, {FName});
  }
  IsOpen = true;
  IsLost = false;
  return 0;
}

int16_t TVxbIndexFile::Open() {
  if (IsOpen) return 0;
  IsLost = false;
  // A missing file marks the index lost before anything is opened.
  if (!FStorage->GetFileSystem().FileExists(FFileName)) {
    IsLost = true;
    return Report(errors::vxbErrFileNotFound, {FFileName});
  }
  try {
    if (!FStorage->IsOpen()) FStorage->SetPageSize(kProvisionalPageSize);
    FStorage->Open(FReadOnly, FExclusive);
  } catch (const EVxbPMStorageNotFound&) {
    IsLost = true;
    return Report(errors::vxbErrFileNotFound, {FFileName});
  } catch (const EVxbPMStorageInUse&) {
    // The file is sound; it is only not to be had now.
    CloseQuietly();
    return Report(errors::vxbErrFileInUse, {});
  } catch (const EVxbPMStorageAccessDenied&) {
    // Access denied, like a file in use, does not mark the index lost.
    CloseQuietly();
    return Report(errors::vxbErrNoWriteAccess, {FFileName});
  } catch (const std::exception&) {
    CloseQuietly();
    // Any other failure to open marks the index lost and reports it inconsistent.
    IsLost = true;
    return Report(errors::vxbErrInconsistentIndex, {FName});
  }
  try {
    FPageSite = FStorage->ReadPage(0);
    const int32_t magic = FPageSite->ReadInt32(0);
    // Without a known magic the file is taken as the old format: tree version 1, with the header
    // at offset 0.
    int16_t treeVersion = 1;
    int32_t offset = 0;
    const bool bplus = magic == kBPlusTreeMagic;
    if (magic == kBTreeMagic || bplus) {
      treeVersion = FPageSite->ReadInt16(4);
      offset = 6;
      // Old-format headers sit at fixed places that a magic would overlap.
      if (treeVersion < 4) throw EVxbTree("Index file version is invalid");
    }
    if (bplus) {
      FTree = std::make_unique<TVxbBPlusTree>(*FStorage, offset, kFirstTreePage);
    } else {
      auto btree = std::make_unique<TVxbBTree>(*FStorage, treeVersion, offset);
      btree->SetName(FFileName);
      FTree = std::move(btree);
    }
    FTree->Open(Comparison());
    FTree->SetKeyOrderPrefix(KeyOrderPrefix());
    FPageSite->LoadPage(0);
    TVxbSortDef def;
    def.Name = FName;
    const auto place =
        ReadDefinitionBlock(FPageSite->GetMemory(), DefinitionArea(*FTree),
                            static_cast<size_t>(offset + FTree->GetHeaderSize()), treeVersion >= 4, def);
    if (!place) throw EVxbTree("Index definition is malformed");
    // A B+ tree must fit its largest entry in a page. A B-tree's stored key size must equal the
    // definition's entry size exactly.
    if (bplus) {
      // A B+ tree file always has variable-size keys.
      def.IsVarSize = true;
      if (def.EntrySize() > TVxbBPlusTree::MaxEntrySize(FTree->GetPageSize())) {
        throw EVxbTree("Index entries do not fit the pages of its tree");
      }
    } else if (def.EntrySize() != static_cast<TVxbBTree*>(FTree.get())->GetKeySize()) {
      throw EVxbTree("Index definition does not match its tree");
    }
    FIsUniqueOffset = place->UniqueOffset;
    FItemCountOffset = place->ItemCountOffset;
    // The definition is replaced only after every check has passed, so a failed open keeps the
    // previous definition.
    FIndexDef = std::move(def);
    RebuildKeyLayout();
  } catch (const std::exception&) {
    // Failures while reading the headers mark the index lost and inconsistent.
    CloseQuietly();
    IsLost = true;
    return Report(errors::vxbErrInconsistentIndex, {FName});
  }
  IsOpen = true;
  return 0;
}

void TVxbIndexFile::CloseQuietly() {
  // Errors from the tree and the storage are swallowed. The work entries are dropped first, along
  // with the rest of the open state.
  for (auto& info : FWorkInfos) info.reset();
  if (FTree) {
    try {
      FTree->Close();
    } catch (const std::exception&) {
    }
    FTree.reset();
  }
  FPageSite.reset();
  try {
    FStorage->Close();
  } catch (const std::exception&) {
  }
  IsOpen = false;
}

int16_t TVxbIndexFile::Close(bool update) {
  // Closing an index that is already closed returns 0 and does nothing.
  if (!IsOpen && !FStorage->IsOpen()) return 0;
  int16_t result = 0;
  try {
    // The tree is flushed only when update is requested and the file is open and writable.
    if (update && IsOpen && !FReadOnly && FTree) FTree->Flush();
  } catch (const std::exception&) {
    result = Report(errors::vxbErrCloseFile, {FFileName});
  }
  try {
    for (auto& info : FWorkInfos) info.reset();
    if (FTree) FTree->Close();
    FTree.reset();
    FPageSite.reset();
    FStorage->Close();
  } catch (const std::exception&) {
    FTree.reset();
    FPageSite.reset();
    if (result == 0) result = Report(errors::vxbErrCloseFile, {FFileName});
  }
  IsOpen = false;
  return result;
}

// --- searching ---

int16_t TVxbIndexFile::Suche_Index(TVxbLongIndexInfo& key) {
  if (!IsOpen) return Report(errors::vxbErrReadIndex, {FName});
  try {
    // The found entry goes into slot 0 and is copied into key only on result 0; otherwise key is
    // left as given.
    TVxbLongIndexInfo& found = GetWorkInfo(0);
    const int16_t result = FTree->Find(key, found, EntryBytes());
    if (result == 0) CopyEntry(found, key);
    return result;
  } catch (const std::exception& e) {
    return ReportException(e, errors::vxbErrReadIndex, true);
  }
}

int16_t TVxbIndexFile::Erster_Index(TVxbLongIndexInfo& key) {
  if (!IsOpen) return Report(errors::vxbErrReadIndex, {FName});
  try {
    return FTree->FindFirst(key, EntryBytes());
  } catch (const std::exception& e) {
    return ReportException(e, errors::vxbErrReadIndex, true);
  }
}

int16_t TVxbIndexFile::Letzter_Index(TVxbLongIndexInfo& key) {
  if (!IsOpen) return Report(errors::vxbErrReadIndex, {FName});
  try {
    return FTree->FindLast(key, EntryBytes());
  } catch (const std::exception& e) {
    return ReportException(e, errors::vxbErrReadIndex, true);
  }
}

int16_t TVxbIndexFile::Naechster_Index(TVxbLongIndexInfo& key) {
  if (!IsOpen) return Report(errors::vxbErrReadIndex, {FName});
  try {
    TVxbLongIndexInfo& next = GetWorkInfo(0);
    const int16_t result = FTree->FindNext(key, next, EntryBytes());
    if (result == 0) CopyEntry(next, key);
    return result;
  } catch (const std::exception& e) {
    return ReportException(e, errors::vxbErrReadIndex, true);
  }
}

int16_t TVxbIndexFile::Vorheriger_Index(TVxbLongIndexInfo& key) {
  if (!IsOpen) return Report(errors::vxbErrReadIndex, {FName});
  try {
    TVxbLongIndexInfo& prev = GetWorkInfo(0);
    const int16_t result = FTree->FindPrev(key, prev, EntryBytes());
    if (result == 0) CopyEntry(prev, key);
    return result;
  } catch (const std::exception& e) {
    return ReportException(e, errors::vxbErrReadIndex, true);
  }
}

// Returns 0 when closed or on any failure, without reporting.
int32_t TVxbIndexFile::CalcItemSequenceNo(const TVxbLongIndexInfo& key) {
  if (!IsOpen) return 0;
  try {
    return FTree->CalcItemSequenceNo(key);
  } catch (const std::exception&) {
    return 0;
  }
}

int16_t TVxbIndexFile::Check(int64_t& itemCount, int64_t& wrongSortCount) {
  itemCount = 0;
  wrongSortCount = 0;
  // Both counts are zeroed before the open check, so a closed index also reports 0 items.
  if (!IsOpen) return Report(errors::vxbErrReadIndex, {FName});
  try {
    FTree->Check(itemCount, wrongSortCount);
    return 0;
  } catch (const std::exception& e) {
    return ReportException(e, errors::vxbErrReadIndex, true);
  }
}

// --- changing ---

int32_t TVxbIndexFile::GetItemCount() {
  // An unreadable count reads as 0, and later additions then build on that 0.
  if (!IsOpen || !FPageSite) return 0;
  try {
    return FPageSite->ReadInt32(static_cast<int32_t>(FItemCountOffset));
  } catch (const std::exception&) {
    return 0;
  }
}

void TVxbIndexFile::WriteItemCount(int32_t count) {
  // This needs an open page site; its callers use it only after checking IsOpen.
  FPageSite->WriteInt32(static_cast<int32_t>(FItemCountOffset), count);
}

int16_t TVxbIndexFile::Add_Index(const TVxbLongIndexInfo& item, size_t itemSize) {
  if (!IsOpen) return Report(errors::vxbErrWriteIndex, {});
  try {
    // The count is raised only after the tree has accepted the entry.
    FTree->Insert(item, itemSize);
    WriteItemCount(GetItemCount() + 1);
    return 0;
  } catch (const std::exception& e) {
    return ReportException(e, errors::vxbErrWriteIndex, false);
  }
}

int16_t TVxbIndexFile::Loesche_Index(const TVxbLongIndexInfo& key) {
  if (!IsOpen) return Report(errors::vxbErrWriteIndex, {});
  try {
    FTree->Delete(key);
    WriteItemCount(GetItemCount() - 1);
    return 0;
  } catch (const std::exception& e) {
    return ReportException(e, errors::vxbErrWriteIndex, false);
  }
}

int16_t TVxbIndexFile::Clear_Index() {
  if (!IsOpen) return Report(errors::vxbErrWriteIndex, {});
  try {
    FTree->Clear();
    WriteItemCount(0);
    return 0;
  } catch (const std::exception& e) {
    return ReportException(e, errors::vxbErrWriteIndex, false);
  }
}

int16_t TVxbIndexFile::BulkInsert(int64_t count, const TVxbEntrySource& getItem,
                                  const TVxbIndexProgress& progress) {
  // A getItem result of 0 ends the loop. Entries must come in the tree's key order, since they go
  // through InsertInOrder.
  if (!IsOpen) return Report(errors::vxbErrWriteIndex, {});
  if (progress) progress(0, count);
  int64_t inserted = 0;
  int16_t result = 0;
  try {
    TVxbLongIndexInfo& entry = GetWorkInfo(1);
    for (;;) {
      const size_t size = getItem(entry);
      if (size == 0) break;
      FTree->InsertInOrder(entry, size);
      ++inserted;
      if (progress && inserted % kProgressStep == 0) progress(inserted, count);
    }
  } catch (const std::exception& e) {
    // The code vxbErrUnknown keeps an engine exception's own error.
    result = ReportException(e, errors::vxbErrUnknown, false);
  }
  try {
    // The count is raised by the number of entries actually inserted, even after a failure.
    WriteItemCount(GetItemCount() + static_cast<int32_t>(inserted));
  } catch (const std::exception& e) {
    if (result == 0) result = ReportException(e, errors::vxbErrWriteIndex, false);
  }
  // The closing progress call comes only on success.
  if (result == 0 && progress) progress(count, count);
  return result;
}

int16_t TVxbIndexFile::Flush() {
  // Flushing a closed or read-only index does nothing.
  if (!IsOpen || FReadOnly) return 0;
  try {
    FTree->Flush();
    return 0;
  } catch (const std::exception& e) {
    return ReportException(e, errors::vxbErrWriteIndex, false);
  }
}

int16_t TVxbIndexFile::Undo() {
  // Undo, Update and UpdateDir do nothing on a closed index, and report failures as read errors
  // with the index name.
  if (!IsOpen) return 0;
  try {
    FTree->Undo();
    return 0;
  } catch (const std::exception& e) {
    return ReportException(e, errors::vxbErrReadIndex, true);
  }
}

int16_t TVxbIndexFile::Update() {
  if (!IsOpen) return 0;
  try {
    FTree->Update();
    return 0;
  } catch (const std::exception& e) {
    return ReportException(e, errors::vxbErrReadIndex, true);
  }
}

int16_t TVxbIndexFile::UpdateDir() {
  if (!IsOpen) return 0;
  try {
    FTree->UpdateDir();
    return 0;
  } catch (const std::exception& e) {
    return ReportException(e, errors::vxbErrReadIndex, true);
  }
}

}  // namespace vexilo::index
