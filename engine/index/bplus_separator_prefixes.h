// TVxbSeparatorPrefixes: the first glances (types::FirstItemOrderPrefix) of
// the separators of a B+ tree's inner pages, kept from one search to the
// next, so that a descent through the upper levels decides most steps by
// comparing two numbers instead of two texts through the collation.
//
// Every search passes through the inner pages and they change seldom. A
// separator's glance is worked out when a search first needs it (it costs
// about what a comparison through the collation costs) and kept with a copy
// of the page's bytes; it is used only while the page holds exactly those
// bytes again. A change made by this tree, by another tree object or by
// another process (whose pages the page cache reads anew) needs no notice:
// a page whose bytes differ starts over with no glances worked out. Leaves
// are not kept: most are passed once or changed between two searches.
//
// At most kMaxBytes of page copies are kept; beyond that the pages kept
// longest go first. One thread at a time, as the tree.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "engine/index/bplus_page.h"
#include "engine/index/tree_base.h"

namespace vexilo::index {

class TVxbSeparatorPrefixes {
 public:
  static constexpr size_t kMaxBytes = size_t{2} << 20;

  explicit TVxbSeparatorPrefixes(TVxbKeyOrderPrefix prefixOf);

  // The first glance of a key searched for; nothing when it has none (the
  // search then compares every step).
  std::optional<uint64_t> Of(const TVxbBPlusKey& key) const { return FPrefixOf(key.Bytes, key.Length); }

  // The first glances of the separators of the inner page `page` shows,
  // index by index, as far as they were worked out for the page as it
  // stands (LowerBound works out the rest as it needs them).
  std::span<TVxbOrderPrefix> Of(const TVxbBPlusInnerPage& page);
  // How a separator's glance is worked out.
  const TVxbKeyOrderPrefix& PrefixOf() const { return FPrefixOf; }

  // Lets go of every page kept.
  void Clear();

  // Pages kept, and how often a page started over with no glances (new, or
  // its bytes changed) (for tests).
  size_t PageCount() const { return FPages.size(); }
  int64_t Renewals() const { return FRenewals; }

 private:
  struct TPage {
    std::vector<uint8_t> Bytes;
    std::vector<TVxbOrderPrefix> Prefixes;
  };

  void MakeRoom(size_t bytes);

  TVxbKeyOrderPrefix FPrefixOf;
  std::unordered_map<int32_t, TPage> FPages;
  // Page numbers in the order they were first kept.
  std::deque<int32_t> FOrder;
  size_t FBytes = 0;
  int64_t FRenewals = 0;
};

}  // namespace vexilo::index
