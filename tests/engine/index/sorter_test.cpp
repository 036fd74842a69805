// The in-memory sorter of bulk index builds: elements come out in the
// comparison's order, whatever order they went in, and the end of the data
// is signalled.
#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/index/sorter.h"
#include "engine/types/memory.h"

namespace vexilo::index {
namespace {

using types::TvwMemory;

// Orders 4-byte little-endian numbers; descending when the context says so.
bool LessInt(const uint8_t* a, size_t, const uint8_t* b, size_t, const void* sortVar, types::TStrCmpOptions) {
  // A null context means ascending, so a sorter that never received InitSortVar sorts small to
  // large.
  const bool descending = sortVar != nullptr && *static_cast<const bool*>(sortVar);
  const int32_t x = TvwMemory::ReadInt32(a, 0);
  const int32_t y = TvwMemory::ReadInt32(b, 0);
  // Descending swaps the operands. For x = 3 and y = 9 it returns 9 < 3, which is false, so 9 is
  // placed before 3.
  return descending ? y < x : x < y;
}

// Reads until FromSort stops returning a whole 4-byte element. At the end it returns -1 and sets
// SortError.
std::vector<int32_t> Drain(TVxbSorter& sorter) {
  std::vector<int32_t> out;
  uint8_t buffer[4];
  while (sorter.FromSort(buffer, sizeof buffer) == 4) out.push_back(TvwMemory::ReadInt32(buffer, 0));
  return out;
}

void Put(TVxbSorter& sorter, int32_t v) {
  uint8_t buffer[4];
  TvwMemory::WriteInt32(buffer, 0, v);
  ASSERT_TRUE(sorter.ToSort(buffer, 4));
}

TEST(Sorter, ElementsComeOutInOrderWhateverTheirCount) {
  std::mt19937 rng(7);
  // The sizes range from empty and one element up to a large count, so small and large inputs are
  // both covered.
  for (int count : {0, 1, 2, 3, 7, 64, 1000, 30001}) {
    SCOPED_TRACE(count);
    TVxbSorter sorter;
    sorter.InitSort();
    std::vector<int32_t> values;
    for (int i = 0; i < count; ++i) {
      // Values fall in -2500..2499. With 30001 draws over only 5000 values, repeats are certain,
      // so equal keys are exercised.
      values.push_back(static_cast<int32_t>(rng() % 5000) - 2500);  // with repeats
      Put(sorter, values.back());
    }
    EXPECT_EQ(sorter.Count(), static_cast<size_t>(count));
    // DataSize counts payload bytes, four per element here. For example, 1000 elements give 4000.
    EXPECT_EQ(sorter.DataSize(), static_cast<size_t>(count) * 4);
    sorter.SortStart(LessInt);
    std::sort(values.begin(), values.end());
    EXPECT_EQ(Drain(sorter), values);
    // The end of the data shows as SortError being set, even for the empty sort, where no element
    // was read.
    EXPECT_TRUE(sorter.SortError);
  }
}

// Equal keys keep the order they went in, in one thread or two: 8-byte
// elements, a key in the first four bytes and the insertion number after it.
// With a first-glance prefix that agrees with the comparison (the key's
// tens), the result is the same.
TEST(Sorter, EqualElementsKeepTheirInsertionOrderInOneThreadOrTwo) {
  for (const bool twoThreads : {false, true}) {
    for (const bool prefix : {false, true}) {
      // With keys in 0..99, 50001 elements give roughly 500 equal keys each, which tests stability
      // heavily.
      for (const int count : {5, 20000, 50001}) {
        SCOPED_TRACE(::testing::Message() << "two threads " << twoThreads << ", prefix " << prefix << ", " << count
                                        << " elements");
        std::mt19937 rng(11);
        TVxbSorter sorter;
        // The setting is chosen before InitSort, so it applies to the whole fill-and-sort cycle.
        sorter.SetTwoThreads(twoThreads);
        if (prefix) {
          sorter.SetOrderPrefix([](const uint8_t* data, size_t) -> uint64_t {
            // Keys are non-negative, so dividing by ten never inverts the order. For example, 37
            // and 42 give prefixes 3 and 4, and 37 and 39 both give 3.
            return static_cast<uint64_t>(TvwMemory::ReadInt32(data, 0) / 10);
          });
        }
        sorter.InitSort();
        std::vector<std::pair<int32_t, int32_t>> expected;
        for (int32_t i = 0; i < count; ++i) {
          const auto key = static_cast<int32_t>(rng() % 100);
          uint8_t buffer[8];
          TvwMemory::WriteInt32(buffer, 0, key);
          // The insertion number stored after the key lets the check see whether equal keys kept
          // their order.
          TvwMemory::WriteInt32(buffer, 4, i);
          ASSERT_TRUE(sorter.ToSort(buffer, 8));
          expected.emplace_back(key, i);
        }
        sorter.SortStart(LessInt);
        // A stable sort on the key alone gives the order a stable sorter must produce: equal keys
        // stay in insertion-number order.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::pair<int32_t, int32_t>> got;
        uint8_t buffer[8];
        while (sorter.FromSort(buffer, sizeof buffer) == 8) {
          got.emplace_back(TvwMemory::ReadInt32(buffer, 0), TvwMemory::ReadInt32(buffer, 4));
        }
        EXPECT_EQ(got, expected);
      }
    }
  }
}

// A comparison that fails in either thread fails the sort, and the sorter
// is left fit for use.
TEST(Sorter, AFailingComparisonFailsATwoThreadSort) {
  TVxbSorter sorter;
  sorter.SetTwoThreads(true);
  sorter.InitSort();
  // Inserts 40000 down to 1, reverse order, so the sort has real work to do and compares the value
  // 7 at some point.
  for (int32_t i = 0; i < 40000; ++i) Put(sorter, 40000 - i);
  const TVxbSortLess failing = [](const uint8_t* a, size_t, const uint8_t* b, size_t, const void*,
                                  types::TStrCmpOptions) -> bool {
    if (TvwMemory::ReadInt32(a, 0) == 7 || TvwMemory::ReadInt32(b, 0) == 7) throw std::runtime_error("damaged key");
    return TvwMemory::ReadInt32(a, 0) < TvwMemory::ReadInt32(b, 0);
  };
  // The comparison's exception propagates out of SortStart.
  EXPECT_THROW(sorter.SortStart(failing), std::runtime_error);
  // All 40000 elements are still there after the failed sort, so the sort can simply be started
  // again.
  sorter.SortStart(LessInt);
  std::vector<int32_t> drained = Drain(sorter);
  ASSERT_EQ(drained.size(), 40000u);
  EXPECT_TRUE(std::is_sorted(drained.begin(), drained.end()));
}

TEST(Sorter, TheContextReachesTheComparison) {
  TVxbSorter sorter;
  sorter.InitSort();
  const bool descending = true;
  // The sorter keeps this pointer and passes it to the comparison as sortVar, so the flag must
  // outlive the sort.
  sorter.InitSortVar(&descending);
  for (int32_t v : {3, 1, 4, 1, 5, 9, 2, 6}) Put(sorter, v);
  sorter.SortStart(LessInt);
  EXPECT_EQ(Drain(sorter), (std::vector<int32_t>{9, 6, 5, 4, 3, 2, 1, 1}));
}

TEST(Sorter, ReadingPastTheEndReportsNoElement) {
  TVxbSorter sorter;
  sorter.InitSort();
  // A fresh sort after InitSort holds no elements.
  EXPECT_TRUE(sorter.SortEmpty());
  Put(sorter, 42);
  EXPECT_FALSE(sorter.SortEmpty());
  sorter.SortStart(LessInt);
  uint8_t buffer[4];
  EXPECT_EQ(sorter.FromSort(buffer, 4), 4);
  EXPECT_FALSE(sorter.SortError);
  // The first read past the last element returns -1 and sets SortError.
  EXPECT_EQ(sorter.FromSort(buffer, 4), -1);
  EXPECT_TRUE(sorter.SortError);
  // Back to the start: the element again.
  sorter.ToStart();
  EXPECT_EQ(sorter.FromSort(buffer, 4), 4);
  EXPECT_EQ(TvwMemory::ReadInt32(buffer, 0), 42);
}

TEST(Sorter, UnsortedElementsComeOutInInsertionOrder) {
  TVxbSorter sorter;
  sorter.InitSort();
  for (int32_t v : {5, 2, 8}) Put(sorter, v);
  // No SortStart was called, so FromSort gives the elements in the order they were put in.
  EXPECT_EQ(Drain(sorter), (std::vector<int32_t>{5, 2, 8}));
}

TEST(Sorter, ElementsOfDifferentSizesKeepTheirBytes) {
  TVxbSorter sorter;
  sorter.InitSort();
  // The empty word is still an element. It comes back as a read of 0 bytes, which the loop below
  // keeps because it only stops on a negative result.
  const std::vector<std::string> words = {"pear", "apple", "", "fig", std::string(20000, 'z'), "banana"};
  for (const auto& w : words) ASSERT_TRUE(sorter.ToSort(w.data(), w.size()));
  // An element of 70000 bytes is refused, while one of 20000 bytes was accepted.
  EXPECT_FALSE(sorter.ToSort(std::string(70000, 'x').data(), 70000));
  sorter.SortStart([](const uint8_t* a, size_t na, const uint8_t* b, size_t nb, const void*, types::TStrCmpOptions) {
    return std::string(reinterpret_cast<const char*>(a), na) < std::string(reinterpret_cast<const char*>(b), nb);
  });
  std::vector<std::string> out;
  // 30000 bytes are enough for the largest accepted element, 20000 bytes.
  std::vector<char> buffer(30000);
  for (int32_t n; (n = sorter.FromSort(buffer.data(), buffer.size())) >= 0;) out.emplace_back(buffer.data(), n);
  std::vector<std::string> expected = words;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(out, expected);
}

TEST(Sorter, WideStringsRoundTrip) {
  TVxbSorter sorter;
  sorter.InitSort();
  // The wide strings come back in insertion order without SortStart, and the empty string counts
  // as an element.
  ASSERT_TRUE(sorter.WStrToSort(u"\u0151r\u00FCl"));
  ASSERT_TRUE(sorter.WStrToSort(u""));
  std::u16string text;
  ASSERT_TRUE(sorter.WStrFromSort(text));
  EXPECT_EQ(text, u"\u0151r\u00FCl");
  ASSERT_TRUE(sorter.WStrFromSort(text));
  EXPECT_EQ(text, u"");
  // A third read finds no element; it fails and sets the end flag.
  EXPECT_FALSE(sorter.WStrFromSort(text));
  EXPECT_TRUE(sorter.SortError);
}

TEST(Sorter, ClearingForgetsEveryElement) {
  TVxbSorter sorter;
  sorter.InitSort();
  for (int32_t v = 0; v < 100; ++v) Put(sorter, v);
  // ClearSort drops every element and resets the counts, but the sorter takes new elements without
  // another InitSort.
  sorter.ClearSort();
  EXPECT_TRUE(sorter.SortEmpty());
  EXPECT_EQ(sorter.Count(), 0u);
  EXPECT_EQ(sorter.DataSize(), 0u);
  Put(sorter, 7);
  sorter.SortStart(LessInt);
  EXPECT_EQ(Drain(sorter), (std::vector<int32_t>{7}));
  // This sorter has no work stack and nothing saved, so ExitSort leaves it empty.
  sorter.ExitSort();
  EXPECT_TRUE(sorter.SortEmpty());
}

}  // namespace
}  // namespace vexilo::index
