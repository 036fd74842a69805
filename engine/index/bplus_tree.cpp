// TVxbBPlusTree: the header, the life cycle, the path's page objects and
// the free pages. Searching is in bplus_search.cpp, changes in
// bplus_update.cpp.
#include "engine/index/bplus_tree.h"

#include <string>
#include <utility>

#include "engine/index/pages/client_storage.h"
#include "engine/index/pages/page_manager_errors.h"
#include "engine/index/pages/page_site.h"
#include "engine/types/memory.h"

namespace vexilo::index {

// A firstPage below 1 is raised to 1, so page 0, which holds the header, is never a tree page.
TVxbBPlusTree::TVxbBPlusTree(TVxbClientStorage& storage, int32_t offset, int32_t firstPage)
    : FStorage(storage), FOffset(offset), FFirstPage(firstPage < 1 ? 1 : firstPage) {}

TVxbBPlusTree::~TVxbBPlusTree() = default;

int32_t TVxbBPlusTree::MaxEntrySize(int32_t pageSize) {
  // An inner item costs the entry, its child page and its slot; half the
  // room of an inner page must hold one.
  const int32_t innerRoom = pageSize - TVxbBPlusInnerPage::kItemOffset - TVxbBPlusPage::kCountSize;
  // Integer division rounds down, so an odd inner room loses one byte before the child page number
  // and slot are taken off.
  return innerRoom / 2 - TVxbBPlusPage::kPageNoSize - TVxbBPlusPage::kSlotSize;
}

// --- header ---

int32_t TVxbBPlusTree::HeaderInt32(int32_t field) const { return FHeaderPageSite->ReadInt32(FOffset + field); }

void TVxbBPlusTree::SetHeaderInt32(int32_t field, int32_t value) {
  FHeaderPageSite->WriteInt32(FOffset + field, value);
}

void TVxbBPlusTree::SetHeight(int height) {
  FHeaderPageSite->WriteInt16(FOffset + kHeightField, static_cast<int16_t>(height));
}

// These getters return 0 while no header page site exists (before New or Open, or after Close)
// instead of reading page 0.
int16_t TVxbBPlusTree::GetHeight() const {
  return FHeaderPageSite ? FHeaderPageSite->ReadInt16(FOffset + kHeightField) : 0;
}

int32_t TVxbBPlusTree::GetPageCount() const { return FHeaderPageSite ? HeaderInt32(kPageCountField) : 0; }

int32_t TVxbBPlusTree::GetRootPage() const { return FHeaderPageSite ? HeaderInt32(kRootField) : 0; }

int32_t TVxbBPlusTree::GetFirstFreePage() const { return FHeaderPageSite ? HeaderInt32(kFreePageField) : 0; }

// The item count is stored as an int32 in the header and is only widened here.
int64_t TVxbBPlusTree::GetItemCount() const { return FHeaderPageSite ? HeaderInt32(kItemCountField) : 0; }

// The page count is widened before the multiplication: 1048576 pages of 4096 bytes give 2^32
// bytes, which does not fit an int32.
int64_t TVxbBPlusTree::GetSize() const { return int64_t{GetPageCount()} * FPageSize; }

void TVxbBPlusTree::Damaged(const char* what) const { throw EVxbTree(std::string("B+ tree ") + what); }

void TVxbBPlusTree::CheckHeader(int height, int32_t pages, int32_t root, int32_t freePage,
                                int32_t pageSize) const {
  if (pageSize != FPageSize) Damaged("header has a wrong page size");
  // With FFirstPage 1 and height 3, the root check below needs at least 4 pages, one per level
  // after the owner's header page.
  if (height < 0 || height > kMaxHeight || pages < FFirstPage) Damaged("header is inconsistent");
  // Every level takes a page of its own.
  if (height > 0 && (root < FFirstPage || root >= pages || pages - FFirstPage < height)) {
    Damaged("root page lies outside the tree");
  }
  // A free page of 0 means the chain is empty; any other head must be a tree page below the page
  // count.
  if (freePage != 0 && (freePage < FFirstPage || freePage >= pages)) Damaged("free page lies outside the tree");
}

// The remembered step is forgotten first, so even an operation that throws clears it. Height, root
// and page count are cached in FCur* for the operation, and page-manager failures become EVxbTree.
void TVxbBPlusTree::BeginOp() {
  FStepLeaf = -1;
  if (!FHeaderPageSite) throw EVxbTree("B+ tree is not open");
  try {
    FCurHeight = GetHeight();
    FCurRoot = HeaderInt32(kRootField);
    FCurPages = HeaderInt32(kPageCountField);
    CheckHeader(FCurHeight, FCurPages, FCurRoot, HeaderInt32(kFreePageField), HeaderInt32(kPageSizeField));
  } catch (const EVxbPageManager&) {
    Damaged("header cannot be loaded");
  }
}

// --- page objects ---

void TVxbBPlusTree::CreatePages() {
  // Only missing objects are made, so calling New or Open again reuses the ones already there.
  if (!FHeaderPageSite) FHeaderPageSite = FStorage.CreatePageSite();
  if (!FWorkPageSite) FWorkPageSite = FStorage.CreatePageSite();
  if (!FLeaf) FLeaf = std::make_unique<TVxbBPlusLeafPage>(FStorage);
  for (auto& page : FWorkLeaf) {
    if (!page) page = std::make_unique<TVxbBPlusLeafPage>(FStorage);
  }
  for (auto& page : FWorkInner) {
    if (!page) page = std::make_unique<TVxbBPlusInnerPage>(FStorage);
  }
}

// FPages and FChildIndex grow together and stay the same length; levels made once are kept, so
// later descents to that depth allocate nothing.
TVxbBPlusInnerPage& TVxbBPlusTree::InnerAt(int level) {
  while (static_cast<int>(FPages.size()) <= level) {
    FPages.push_back(std::make_unique<TVxbBPlusInnerPage>(FStorage));
    FChildIndex.push_back(0);
  }
  return *FPages[static_cast<size_t>(level)];
}

// Unloads every path page and work page but keeps the objects; the header page site stays loaded.
void TVxbBPlusTree::UnloadPages() {
  FStepLeaf = -1;
  for (auto& page : FPages) page->UnloadPage();
  if (FLeaf) FLeaf->UnloadPage();
  for (auto& page : FWorkLeaf) {
    if (page) page->UnloadPage();
  }
  for (auto& page : FWorkInner) {
    if (page) page->UnloadPage();
  }
  if (FWorkPageSite) FWorkPageSite->UnloadPage();
}

// A child must be a tree page and must not lead back to a page above it.
void TVxbBPlusTree::CheckChild(int32_t child, int level) const {
  bool bad = child < FFirstPage || child >= FCurPages;
  // Compares the child with each path page from the root down to `level`; at level 1 that means
  // the root and the level-1 page.
  for (int l = 0; l <= level && !bad; ++l) bad = FPages[static_cast<size_t>(l)]->PageNo() == child;
  if (bad) Damaged("child page number is invalid");
}

// --- free pages ---

// Walks the whole chain once before the first page is taken from it: every
// link must be a tree page, and the chain cannot be longer than the file has
// pages (a circle).
void TVxbBPlusTree::CheckFreeChain() {
  // The flag stays set until Open, Undo or Update clears it; New and Clear set it because their
  // chain is empty.
  if (FFreeChainChecked) return;
  int32_t pageNo = HeaderInt32(kFreePageField);
  int64_t steps = 0;
  while (pageNo != 0) {
    // A chain with more links than FCurPages must revisit a page, so the step count catches a
    // circle before the next page is loaded.
    if (pageNo < FFirstPage || pageNo >= FCurPages || ++steps > FCurPages) Damaged("free page chain is damaged");
    try {
      FWorkPageSite->LoadPage(pageNo);
      // The first int32 of a free page holds the next link, 0 at the end.
      pageNo = FWorkPageSite->ReadInt32(0);
    } catch (const EVxbPageManager&) {
      Damaged("free page cannot be loaded");
    }
  }
  FFreeChainChecked = true;
}

int32_t TVxbBPlusTree::AllocatePage() {
  const int32_t head = HeaderInt32(kFreePageField);
  if (head != 0) {
    CheckFreeChain();
    int32_t next = 0;
    try {
      FWorkPageSite->LoadPage(head);
      next = FWorkPageSite->ReadInt32(0);
    } catch (const EVxbPageManager&) {
      Damaged("free page cannot be loaded");
    }
    // A next link equal to the head is a one-page circle; any other nonzero link must still be a
    // tree page.
    if (next == head || (next != 0 && (next < FFirstPage || next >= FCurPages))) Damaged("free page chain is damaged");
    SetHeaderInt32(kFreePageField, next);
    return head;
  }
  // One more page would overflow the int32 page count.
  if (FCurPages == 2147483647) Damaged("file has no room for another page");
  // The new page's number is the old page count. The header and FCurPages are both raised, so
  // later checks in the same operation accept the page.
  const int32_t pageNo = FCurPages;
  ++FCurPages;
  SetHeaderInt32(kPageCountField, FCurPages);
  return pageNo;
}

void TVxbBPlusTree::FreePage(int32_t pageNo) {
  // Only the last page shrinks the count: with 10 pages, freeing 9 leaves 9 pages, while freeing 8
  // afterwards puts 8 on the chain.
  if (pageNo == FCurPages - 1) {
    --FCurPages;
    SetHeaderInt32(kPageCountField, FCurPages);
    return;
  }
  try {
    FWorkPageSite->LoadPage(pageNo);
    // The old head is written into the freed page before the header points at that page.
    FWorkPageSite->WriteInt32(0, HeaderInt32(kFreePageField));
  } catch (const EVxbPageManager&) {
    Damaged("freed page cannot be written");
  }
  SetHeaderInt32(kFreePageField, pageNo);
}

// --- life cycle ---

std::unique_ptr<TVxbTreeBase> TVxbBPlusTree::Clone(TVxbClientStorage& storage) const {
  // The copy is not opened; a comparison and a key-order prefix function must be supplied to it
  // again.
  return std::make_unique<TVxbBPlusTree>(storage, FOffset, FFirstPage);
}

// The comparison is stored even if the checks below throw. The page size must lie between
// kMinPageSize and kMaxPageSize and hold the header at FOffset, and the key size must lie between
// the entry header and MaxEntrySize.
void TVxbBPlusTree::New(int32_t pageSize, int32_t keySize, const TVxbEntryCompare& compare) {
  FOnIsLess = compare;
  if (pageSize < kMinPageSize || pageSize > kMaxPageSize || pageSize < FOffset + kHeaderSize) {
    Damaged("page size is invalid");
  }
  if (keySize < TVxbBPlusPage::kEntryHeaderSize || keySize > MaxEntrySize(pageSize)) {
    Damaged("entries do not fit its pages");
  }
  if (FStorage.GetPageSize() != pageSize) FStorage.SetPageSize(pageSize);
  FPageSize = pageSize;
  CreatePages();
  FHeaderPageSite->InitPage(0);
  // The page count starts at FFirstPage, so the first AllocatePage returns FFirstPage.
  SetHeaderInt32(kPageCountField, FFirstPage);
  SetHeight(0);
  SetHeaderInt32(kRootField, 0);
  SetHeaderInt32(kFreePageField, 0);
  SetHeaderInt32(kPageSizeField, pageSize);
  SetHeaderInt32(kItemCountField, 0);
  FFreeChainChecked = true;
}

void TVxbBPlusTree::Open(const TVxbEntryCompare& compare) {
  FOnIsLess = compare;
  CreatePages();
  try {
    // Page 0 is first read with the storage's current page size, only to get the size field.
    FHeaderPageSite->LoadPage(0);
    if (FStorage.GetPageSize() < FOffset + kHeaderSize) Damaged("header does not fit its page");
    const int32_t pageSize = HeaderInt32(kPageSizeField);
    if (pageSize < kMinPageSize || pageSize > kMaxPageSize || pageSize < FOffset + kHeaderSize) {
      Damaged("page size is invalid");
    }
    if (FStorage.GetPageSize() != pageSize) FStorage.SetPageSize(pageSize);
    FPageSize = pageSize;
    // Reloads page 0, because the page size may just have changed.
    FHeaderPageSite->LoadPage(0);
    const int32_t pages = HeaderInt32(kPageCountField);
    CheckHeader(GetHeight(), pages, HeaderInt32(kRootField), HeaderInt32(kFreePageField), pageSize);
    // The file must hold every page the header counts.
    if (FStorage.GetPageCount() < pages) Damaged("file is shorter than its page count");
  } catch (const EVxbPageManager&) {
    Damaged("header cannot be loaded");
  }
  // The free chain is walked again before its next use.
  FFreeChainChecked = false;
}

void TVxbBPlusTree::Preload() {
  // BeginOp checks the header first; each tree page is then loaded once through a temporary site
  // that is released on return.
  BeginOp();
  auto site = FStorage.CreatePageSite();
  for (int32_t pageNo = FFirstPage; pageNo < FCurPages; ++pageNo) site->LoadPage(pageNo);
}

void TVxbBPlusTree::Flush() {
  // Read-only storage has nothing to write.
  if (FStorage.GetReadOnly()) return;
  FStorage.Flush();
  // A tree that shrank cuts the file to the tiles its pages need. A page
  // past the tree's in its last tile (pages smaller than a tile) is no
  // reason to cut, unload the pages and flush again.
  const int32_t pages = GetPageCount();
  if (FStorage.HasTilesBeyond(pages)) {
    UnloadPages();
    FStorage.SetPageCount(pages);
    FStorage.Flush();
  }
}

void TVxbBPlusTree::Undo() {
  UnloadPages();
  // Path pages are unloaded before the storage undoes its changes, and the free chain is checked
  // again before its next use.
  FStorage.Undo();
  FFreeChainChecked = false;
}

void TVxbBPlusTree::SetKeyOrderPrefix(TVxbKeyOrderPrefix prefixOf) {
  // An empty function drops the cache; a new function starts an empty one.
  FSeparatorPrefixes = prefixOf ? std::make_unique<TVxbSeparatorPrefixes>(std::move(prefixOf)) : nullptr;
}

void TVxbBPlusTree::Update() {
  // Used after another process changed the file: the prefix cache and the path pages are dropped
  // and the storage is invalidated. Unloading page 0 before loading it forces a fresh read, which
  // is checked again.
  if (FSeparatorPrefixes) FSeparatorPrefixes->Clear();
  UnloadPages();
  FStorage.Invalidate();
  FFreeChainChecked = false;
  if (FHeaderPageSite) {
    FHeaderPageSite->UnloadPage();
    FHeaderPageSite->LoadPage(0);
    CheckHeader(GetHeight(), HeaderInt32(kPageCountField), HeaderInt32(kRootField), HeaderInt32(kFreePageField),
                HeaderInt32(kPageSizeField));
  }
}

void TVxbBPlusTree::UpdateDir() { FStorage.UpdateDir(); }

// Releases every page object and both sites, so IsOpen turns false. The prefix cache is only
// emptied and stays set for a later Open.
void TVxbBPlusTree::Close() {
  if (FSeparatorPrefixes) FSeparatorPrefixes->Clear();
  UnloadPages();
  FPages.clear();
  FChildIndex.clear();
  FLeaf.reset();
  for (auto& page : FWorkLeaf) page.reset();
  for (auto& page : FWorkInner) page.reset();
  FWorkPageSite.reset();
  FHeaderPageSite.reset();
}

// BeginOp throws when the tree is not open. Resetting FCurPages and the storage page count to
// FFirstPage drops every tree page, and the free chain is empty.
void TVxbBPlusTree::Clear() {
  BeginOp();
  UnloadPages();
  SetHeight(0);
  SetHeaderInt32(kRootField, 0);
  SetHeaderInt32(kFreePageField, 0);
  SetHeaderInt32(kPageCountField, FFirstPage);
  SetHeaderInt32(kItemCountField, 0);
  FCurPages = FFirstPage;
  FFreeChainChecked = true;
  FStorage.SetPageCount(FFirstPage);
}

}  // namespace vexilo::index
