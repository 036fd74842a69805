// TVxbSeparatorPrefixes: the first glances (types::FirstItemOrderPrefix) of
// the separators of a B+ tree's inner pages, kept from one search to the
// next, so that a descent through the upper levels decides most steps by
// comparing two numbers instead of two texts through the collation.
//
// Every search passes through the inner pages and they change seldom, so
// working out their separators' first glances once pays off after a few
// searches. A page's glances are kept with a copy of the page's bytes and
// used only while the page holds exactly those bytes again: a change made by
// this tree, by another tree object or by another process (whose pages the
// page cache reads anew) needs no notice, since a page whose bytes differ
// has its glances worked out again. Leaves are not kept: most are passed
// once, and working out a page's glances costs more than the comparisons of
// one search in it.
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
  // index by index.
  std::span<const TVxbOrderPrefix> Of(const TVxbBPlusInnerPage& page);

  // Lets go of every page kept.
  void Clear();

  // Pages kept, and how often a page's glances were worked out (for tests).
  size_t PageCount() const { return FPages.size(); }
  int64_t Computations() const { return FComputations; }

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
  int64_t FComputations = 0;
};

}  // namespace vexilo::index
