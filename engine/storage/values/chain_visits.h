// TVxbChainVisits: the blocks of one memo or blob chain met so far, in the
// order they were met, so that a chain that runs in a circle is found the
// moment it meets a block again.
//
// Most values are a few blocks long: their blocks are looked up in the list
// itself; only a chain that grows past a few dozen blocks gets a hash set
// beside the list. Clear keeps the memory, so a reader that walks one chain
// after another allocates nothing once it has met its longest one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace vexilo::storage {

class TVxbChainVisits {
 public:
  // Forgets every block met (keeps the memory).
  void Clear() {
    FBlocks.clear();
    FLookup.clear();
  }

  // Notes `blockNo`; false when it was met before.
  bool Add(int32_t blockNo) {
    if (FBlocks.size() < kListedOnly) {
      if (std::find(FBlocks.begin(), FBlocks.end(), blockNo) != FBlocks.end()) return false;
    } else {
      if (FLookup.empty()) FLookup.insert(FBlocks.begin(), FBlocks.end());
      if (!FLookup.insert(blockNo).second) return false;
    }
    FBlocks.push_back(blockNo);
    return true;
  }

  // The blocks met, in order.
  const std::vector<int32_t>& Blocks() const { return FBlocks; }

 private:
  // Chains up to this many blocks are looked up in the list alone.
  static constexpr size_t kListedOnly = 32;

  std::vector<int32_t> FBlocks;
  std::unordered_set<int32_t> FLookup;
};

}  // namespace vexilo::storage
