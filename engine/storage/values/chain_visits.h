// TVxbChainVisits: the blocks of one memo or blob chain met so far, in the
// order they were met, so that a chain that runs in a circle is found the
// moment it meets a block again.
//
// A chain whose blocks go up one after another cannot meet a block again,
// so nothing is looked up until a block is not above the one before it (the
// usual chain, written in one go, never turns). From then on a block is
// looked up in the list itself while the chain is short, and in a hash set
// beside the list once it grows past a few dozen blocks. Clear keeps the
// memory, so a reader that walks one chain after another allocates nothing
// once it has met its longest one.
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
    FTurned = false;
  }

  // Notes `blockNo`; false when it was met before.
  bool Add(int32_t blockNo) {
    if (!FTurned) {
      if (FBlocks.empty() || blockNo > FBlocks.back()) {
        FBlocks.push_back(blockNo);
        return true;
      }
      FTurned = true;
    }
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
  // A block came that was not above the one before it.
  bool FTurned = false;
};

}  // namespace vexilo::storage
