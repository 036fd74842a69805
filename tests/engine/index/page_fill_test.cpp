// How full the pages of both index trees are after ascending inserts and
// after a bulk build, read straight from the index file, and that random
// and descending changes afterwards keep the trees sound: every entry found
// by its own key and in order, and the tree check clean.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/index/bplus_tree.h"
#include "engine/index/btree.h"
#include "tests/engine/index/bplus_test_support.h"

namespace vexilo::index::testing {
namespace {

// One kind of index: the tree form, the key column and its keys, the page
// size and how many entries make a tree of several levels.
struct FillCase {
  const char* name;
  bool bPlus;
  int16_t columnType;
  int32_t columnLength;
  bool nullable;
  int keyLength;  // characters of every key
  int32_t pageSize;
  int entries;
};

// A page as the tree holds it.
struct SurveyedPage {
  int level = 0;  // 0 = the root
  bool rightEdge = false;
  int count = 0;
  int percent = 0;  // of the items a B-tree page takes, of the bytes of a B+ tree page
};

class PageFill : public BPlusFixture, public ::testing::WithParamInterface<FillCase> {
 protected:
  PageFill()
      : column(GetParam().columnType, GetParam().columnLength, GetParam().nullable),
        entry(std::make_unique<TVxbLongIndexInfo>()) {}

  // An index file of the case, not yet created or opened: level 6 over a
  // string key is a B+ tree, level 5 a B-tree.
  std::unique_ptr<TVxbIndexFile> MakeFillIndex(const std::string& name) {
    const FillCase& c = GetParam();
    auto storage = std::make_unique<TVxbClientStorage>(Manager, FileSystem, 1);
    auto index = std::make_unique<TVxbIndexFile>(&Services, Level(), std::move(storage));
    index->SetName(fs::u16(name));
    index->SetFileName(FileName(name + (c.bPlus ? ".vxbi" : ".ind")));
    index->SetColumns(&column);
    index->SetOnError([this](int16_t code, fs::FormatArgs) { Errors.push_back({code, u""}); });
    return index;
  }
  std::unique_ptr<TVxbIndexFile> NewFillIndex(const std::string& name) {
    auto index = MakeFillIndex(name);
    TVxbSortDef def;
    def.Items.push_back(TVxbSortItem{1, column.Column().TypeCode, column.Column().Size, false});
    def.IsVarSize = GetParam().bPlus;
    EXPECT_EQ(index->SetIndexDefinition(def), 0);
    EXPECT_EQ(index->NewStorage(Level(), GetParam().pageSize), 0);
    return index;
  }
  int16_t Level() const { return GetParam().bPlus ? 6 : 5; }

  // The entry of number n: its key is n with leading zeros, after filler
  // letters up to the key length, so keys sort as their numbers.
  size_t Entry(const TVxbIndexFile& index, int n) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08d", n);
    std::u16string key(static_cast<size_t>(GetParam().keyLength - 8), u'x');
    for (const char* d = digits; *d; ++d) key.push_back(static_cast<char16_t>(*d));
    return MakeEntry(index, column, key, n, *entry);
  }
  void Add(TVxbIndexFile& index, int n) {
    const size_t size = Entry(index, n);
    ASSERT_EQ(index.Add_Index(*entry, size), 0) << n;
  }
  void Remove(TVxbIndexFile& index, int n) {
    Entry(index, n);
    ASSERT_EQ(index.Loesche_Index(*entry), 0) << n;
  }
  // Bulk-inserts the entries of `numbers` (ascending) as a build does.
  void Build(TVxbIndexFile& index, const std::vector<int>& numbers) {
    size_t next = 0;
    ASSERT_EQ(index.BulkInsert(
                  static_cast<int64_t>(numbers.size()),
                  [&](TVxbLongIndexInfo& out) -> size_t {
                    if (next == numbers.size()) return 0;
                    const size_t size = Entry(index, numbers[next++]);
                    out.DateiVerweis = entry->DateiVerweis;
                    std::memcpy(out.Key, entry->Key, size - 4);
                    return size;
                  },
                  nullptr),
              0);
  }

  // Every node page, from the root down, read from the file.
  std::vector<SurveyedPage> Survey(TVxbIndexFile& index) {
    std::vector<SurveyedPage> pages;
    if (GetParam().bPlus) {
      const TVxbBPlusTree& tree = Tree(index);
      if (tree.GetHeight() > 0) SurveyBPlus(index, tree.GetRootPage(), 0, tree.GetHeight(), true, pages);
    } else {
      const auto& tree = *static_cast<const TVxbBTree*>(index.BTree());
      if (tree.GetHeight() > 0) SurveyBTree(index, tree, 1, 0, true, pages);
    }
    return pages;
  }
  void SurveyBTree(TVxbIndexFile& index, const TVxbBTree& tree, int32_t pageNo, int level, bool edge,
                   std::vector<SurveyedPage>& pages) {
    std::vector<int32_t> children;
    {
      auto site = index.Storage().ReadPage(pageNo);
      SurveyedPage page;
      page.level = level;
      page.rightEdge = edge;
      page.count = site->ReadInt16(4);
      page.percent = page.count * 100 / tree.GetPageCapacity();
      pages.push_back(page);
      if (level < tree.GetHeight() - 1) {
        children.push_back(site->ReadInt32(0));
        for (int i = 0; i < page.count; ++i) children.push_back(site->ReadInt32(6 + i * (tree.GetKeySize() + 4)));
      }
    }
    for (size_t i = 0; i < children.size(); ++i) {
      SurveyBTree(index, tree, children[i], level + 1, edge && i + 1 == children.size(), pages);
    }
  }
  void SurveyBPlus(TVxbIndexFile& index, int32_t pageNo, int level, int height, bool edge,
                   std::vector<SurveyedPage>& pages) {
    const bool leaf = level == height - 1;
    const PageView view = ReadPage(index, pageNo, leaf);
    SurveyedPage page;
    page.level = level;
    page.rightEdge = edge;
    page.count = static_cast<int>(view.items.size());
    const int32_t used = view.dataEnd + 2 * page.count + 2;
    page.percent = used * 100 / GetParam().pageSize;
    pages.push_back(page);
    if (leaf) return;
    std::vector<int32_t> children{view.firstWord};
    for (const auto& item : view.items) children.push_back(item.child);
    for (size_t i = 0; i < children.size(); ++i) {
      SurveyBPlus(index, children[i], level + 1, height, edge && i + 1 == children.size(), pages);
    }
  }
  // The pages a fill is asked of: all but the root and the right edge,
  // which a sorted run leaves as it stopped.
  static std::vector<SurveyedPage> Inside(const std::vector<SurveyedPage>& pages) {
    std::vector<SurveyedPage> inside;
    for (const auto& p : pages) {
      if (p.level > 0 && !p.rightEdge) inside.push_back(p);
    }
    return inside;
  }

  // The tree check is clean, and the entries are `model`, in order, each
  // found by a search for itself.
  void ExpectHolds(TVxbIndexFile& index, const std::set<int>& model) {
    int64_t count = 0, wrong = 0;
    ASSERT_EQ(index.Check(count, wrong), 0);
    EXPECT_EQ(count, static_cast<int64_t>(model.size()));
    EXPECT_EQ(wrong, 0);
    std::vector<int> walked;
    auto step = std::make_unique<TVxbLongIndexInfo>();
    for (int16_t r = index.Erster_Index(*step); r == 0 && walked.size() <= model.size();
         r = index.Naechster_Index(*step)) {
      walked.push_back(step->DateiVerweis);
    }
    EXPECT_EQ(walked, std::vector<int>(model.begin(), model.end()));
    int missed = 0;
    for (int n : model) {
      Entry(index, n);
      if (index.Suche_Index(*entry) != 0 || entry->DateiVerweis != n) ++missed;
    }
    EXPECT_EQ(missed, 0);
    EXPECT_TRUE(Errors.empty());
    if (!GetParam().bPlus) {
      // A B-tree page that no edge split started holds at least m items.
      const int order = static_cast<const TVxbBTree*>(index.BTree())->GetOrder();
      for (const auto& p : Inside(Survey(index))) EXPECT_GE(p.count, order) << "level " << p.level;
    }
  }

  // Deletes half the entries at random, inserts new ones between them in
  // descending order and more at random, checking the tree after each.
  void ChurnAndCheck(TVxbIndexFile& index, std::set<int>& model) {
    std::mt19937 rng(11);
    std::vector<int> present(model.begin(), model.end());
    std::shuffle(present.begin(), present.end(), rng);
    present.resize(present.size() / 2);
    for (int n : present) {
      Remove(index, n);
      model.erase(n);
    }
    ExpectHolds(index, model);
    const int last = *model.rbegin();
    for (int n = last + 1; n > 0; n -= 4) {
      Add(index, n);
      model.insert(n);
    }
    ExpectHolds(index, model);
    for (int i = 0; i < GetParam().entries / 2; ++i) {
      const int n = static_cast<int>(rng() % static_cast<unsigned>(4 * GetParam().entries)) * 2 + 3;
      if (model.insert(n).second) Add(index, n);
    }
    ExpectHolds(index, model);
  }

  StringColumn column;
  std::unique_ptr<TVxbLongIndexInfo> entry;
};

std::string FillCaseName(const ::testing::TestParamInfo<FillCase>& info) { return info.param.name; }
void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

// Entries are even numbers, so later inserts find room between them.
std::vector<int> EvenNumbers(int count) {
  std::vector<int> numbers;
  for (int i = 1; i <= count; ++i) numbers.push_back(2 * i);
  return numbers;
}

TEST_P(PageFill, AscendingInsertsLeaveFullPagesBehind) {
  auto index = NewFillIndex("ascending");
  std::set<int> model;
  for (int n : EvenNumbers(GetParam().entries)) {
    Add(*index, n);
    model.insert(n);
  }
  const auto pages = Survey(*index);
  ASSERT_GE(pages.back().level, 2) << "too few entries for inner pages below the root";
  ASSERT_FALSE(Inside(pages).empty());
  for (const auto& p : Inside(pages)) {
    // A B-tree page keeps all but the item that went up; a leaf of the B+
    // tree all it had, an inner page all but the separator that went up.
    EXPECT_GE(p.percent, kBulkBuildFillPercent) << "level " << p.level;
  }
  ExpectHolds(*index, model);
  ChurnAndCheck(*index, model);
}

TEST_P(PageFill, ABulkBuildFillsPagesToTheFillFactorAndLeavesRoom) {
  auto index = NewFillIndex("bulk");
  const std::vector<int> numbers = EvenNumbers(GetParam().entries);
  Build(*index, numbers);
  std::set<int> model(numbers.begin(), numbers.end());
  const auto pages = Survey(*index);
  const auto inside = Inside(pages);
  ASSERT_FALSE(inside.empty());
  ASSERT_GE(pages.back().level, 2) << "too few entries for inner pages below the root";
  for (const auto& p : inside) {
    EXPECT_GE(p.percent, kBulkBuildFillPercent) << "level " << p.level;
    // Not to the brim: the next insert into the page need not split it.
    EXPECT_LT(p.percent, 100) << "level " << p.level;
  }
  ExpectHolds(*index, model);
  ChurnAndCheck(*index, model);
}

TEST_P(PageFill, ABuildUpdatedAfterReopeningStaysSound) {
  // The fill lives in the pages alone: an index built, closed and opened
  // again takes changes like any other.
  {
    auto index = NewFillIndex("reopened");
    Build(*index, EvenNumbers(GetParam().entries));
    ASSERT_EQ(index->Close(true), 0);
  }
  auto index = MakeFillIndex("reopened");
  ASSERT_EQ(index->Open(), 0);
  const std::vector<int> numbers = EvenNumbers(GetParam().entries);
  std::set<int> model(numbers.begin(), numbers.end());
  ChurnAndCheck(*index, model);
}

INSTANTIATE_TEST_SUITE_P(
    BothTrees, PageFill,
    ::testing::Values(FillCase{"BTreeShortKeys", false, types::vxbString, 8, false, 8, 1024, 5000},
                      FillCase{"BTreeLongKeys", false, types::vxbString, 120, false, 120, 4096, 2500},
                      FillCase{"BPlusShortKeys", true, types::vxbString, 8, false, 8, 1024, 5000},
                      FillCase{"BPlusDictionaryKeys", true, types::vxbWideString, 80, true, 30, 4096, 6000},
                      FillCase{"BPlusLongKeys", true, types::vxbString, 200, false, 150, 4096, 1500}),
    FillCaseName);

}  // namespace
}  // namespace vexilo::index::testing
