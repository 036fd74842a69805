// The visits of a memo or blob chain find the first block met a second time,
// whether the chain has gone up until then or turned, and whether it is
// short or long enough to be looked up in a hash set.
#include "engine/storage/values/chain_visits.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace vexilo::storage {
namespace {

// The position of the first block `Add` refuses, -1 when none is.
int FirstRepeat(TVxbChainVisits& visits, const std::vector<int32_t>& chain) {
  visits.Clear();
  for (size_t i = 0; i < chain.size(); ++i) {
    if (!visits.Add(chain[i])) return static_cast<int>(i);
  }
  return -1;
}

std::vector<int32_t> Ascending(int32_t from, int32_t count) {
  std::vector<int32_t> blocks(static_cast<size_t>(count));
  std::iota(blocks.begin(), blocks.end(), from);
  return blocks;
}

std::vector<int32_t> Joined(std::vector<int32_t> a, const std::vector<int32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ChainVisits, TheFirstBlockMetAgainIsRefused) {
  const struct {
    const char* What;
    std::vector<int32_t> Chain;
    int Repeat;
  } cases[] = {
      {"going up", {3, 4, 9, 12}, -1},
      {"turning without a repeat", {7, 8, 2, 3, 9}, -1},
      {"the same block twice in a row", {5, 5}, 1},
      {"back to a block of the way up", {2, 4, 6, 4}, 3},
      {"up again onto a block met before the turn", {5, 9, 3, 9}, 3},
      {"a long way up, then back to its start", Joined(Ascending(10, 100), {10}), 100},
      {"a long way up, turning, up onto a block of the first run", Joined(Ascending(10, 40), {1, 2, 45}), 42},
      {"a long way up, turning, no repeat", Joined(Ascending(10, 40), {1, 2, 60}), -1},
  };
  TVxbChainVisits visits;  // one for all chains: Clear must forget
  for (const auto& c : cases) {
    EXPECT_EQ(FirstRepeat(visits, c.Chain), c.Repeat) << c.What;
    if (c.Repeat < 0) {
      EXPECT_EQ(visits.Blocks(), c.Chain) << c.What;
    }
  }
}

}  // namespace
}  // namespace vexilo::storage
