// The work stack: byte blocks and strings come back in reverse order of
// pushing, unwinding returns to a taken position, pops on an empty stack or
// of too many bytes change nothing; and the sorter nests its sorts on it.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/index/sorter.h"
#include "engine/index/work_stack.h"
#include "engine/types/memory.h"

namespace vexilo::index {
namespace {

using types::TvwMemory;

TEST(WorkStack, BlocksComeBackInReverseOrderOfPushing) {
  TVxbStack stack;
  const int32_t first = 11;
  const uint8_t second[3] = {1, 2, 3};
  const double third = 2.5;
  // Each Push adds one entry of the given size.
  stack.Push(&first, sizeof first);
  stack.Push(second, sizeof second);
  stack.Push(&third, sizeof third);
  // A zero-size push with a null pointer still adds an entry, so Depth counts four.
  stack.Push(nullptr, 0);
  EXPECT_EQ(stack.Depth(), 4u);

  // StackGetTopSize is the byte size of the top entry: 0 here, then 8 once the empty entry is
  // gone.
  EXPECT_EQ(stack.StackGetTopSize(), 0);
  // Pop without a buffer discards the top entry.
  EXPECT_TRUE(stack.Pop());
  EXPECT_EQ(stack.StackGetTopSize(), 8);
  double d = 0;
  ASSERT_TRUE(stack.Pop(&d, sizeof d));
  EXPECT_EQ(d, 2.5);
  uint8_t bytes[3] = {};
  ASSERT_TRUE(stack.Pop(bytes, sizeof bytes));
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 3), (std::vector<uint8_t>{1, 2, 3}));
  int32_t i = 0;
  ASSERT_TRUE(stack.Pop(&i, sizeof i));
  EXPECT_EQ(i, 11);
  EXPECT_TRUE(stack.Empty());
}

TEST(WorkStack, PushedBytesAreACopy) {
  TVxbStack stack;
  int32_t value = 5;
  stack.Push(&value, sizeof value);
  // The stack holds its own copy of the bytes, so this change does not reach the entry.
  value = 6;
  int32_t popped = 0;
  ASSERT_TRUE(stack.Pop(&popped, sizeof popped));
  EXPECT_EQ(popped, 5);
}

TEST(WorkStack, PoppingFewerBytesThanPushedTakesTheFrontAndDropsTheEntry) {
  TVxbStack stack;
  const uint8_t block[4] = {9, 8, 7, 6};
  stack.Push(block, sizeof block);
  uint8_t front[2] = {};
  // A 2-byte pop of a 4-byte entry copies the first two bytes, 9 and 8, and removes the whole
  // entry.
  ASSERT_TRUE(stack.Pop(front, sizeof front));
  EXPECT_EQ(front[0], 9);
  EXPECT_EQ(front[1], 8);
  EXPECT_TRUE(stack.Empty());
}

TEST(WorkStack, PopsOfAnEmptyStackChangeNothing) {
  TVxbStack stack;
  uint8_t buffer[4] = {1, 1, 1, 1};
  std::string text = "x";
  std::u16string wide = u"x";
  EXPECT_FALSE(stack.Pop());
  // On an empty stack, the pop fails and leaves the buffer untouched.
  EXPECT_FALSE(stack.Pop(buffer, sizeof buffer));
  EXPECT_EQ(buffer[0], 1);
  EXPECT_FALSE(stack.PopString(text));
  // A failed string pop still clears the target string, from "x" to "".
  EXPECT_EQ(text, "");
  EXPECT_FALSE(stack.PopString(wide));
  EXPECT_EQ(wide, u"");
  // -1 marks the absence of a top entry. The position of an empty stack is kNoStackPosition.
  EXPECT_EQ(stack.StackGetTopSize(), -1);
  EXPECT_EQ(stack.GetStackPosition(), kNoStackPosition);
}

TEST(WorkStack, PoppingMoreBytesThanPushedIsRefusedAndKeepsTheEntry) {
  TVxbStack stack;
  const uint16_t small = 0x1234;
  stack.Push(&small, sizeof small);
  uint8_t buffer[8] = {};
  // An 8-byte pop of a 2-byte entry is refused, and the entry stays on top with its size of 2.
  EXPECT_FALSE(stack.Pop(buffer, sizeof buffer));
  EXPECT_EQ(stack.StackGetTopSize(), 2);
  uint16_t back = 0;
  EXPECT_TRUE(stack.Pop(&back, sizeof back));
  EXPECT_EQ(back, 0x1234);
}

TEST(WorkStack, AnsiStringsTakeTheirLengthAndFourBytes) {
  // The entry is a 4-byte length followed by the bytes, and the embedded zero is kept. For
  // example, "alma\0fa" has 7 bytes, so the entry is 11.
  for (const std::string& text : {std::string(), std::string("a"), std::string("alma\0fa", 7), std::string(300, 'x')}) {
    SCOPED_TRACE(text.size());
    TVxbStack stack;
    stack.PushAnsiStr(text);
    EXPECT_EQ(stack.StackGetTopSize(), static_cast<int64_t>(text.size() + 4));
    std::string popped = "junk";
    ASSERT_TRUE(stack.PopString(popped));
    EXPECT_EQ(popped, text);
    EXPECT_TRUE(stack.Empty());
  }
}

TEST(WorkStack, WideStringsTakeTwiceTheirLengthAndFourBytes) {
  // Each UTF-16 unit takes two bytes. The 22-unit phrase makes an entry of 2 × 22 + 4 = 48 bytes.
  for (const std::u16string& text : {std::u16string(), std::u16string(u"ő"), std::u16string(u"árvíztűrő tükörfúrógép")}) {
    TVxbStack stack;
    stack.PushStringW(text);
    EXPECT_EQ(stack.StackGetTopSize(), static_cast<int64_t>(2 * text.size() + 4));
    std::u16string popped = u"junk";
    ASSERT_TRUE(stack.PopString(popped));
    EXPECT_EQ(popped, text);
  }
}

TEST(WorkStack, AStringEntryStartsWithItsLength) {
  TVxbStack stack;
  stack.PushStringW(u"abc");
  // The entry for "abc" is 4 + 2 × 3 = 10 bytes, so this buffer takes it whole.
  uint8_t entry[10];
  ASSERT_TRUE(stack.Pop(entry, sizeof entry));
  // The length counts characters, 3, not bytes. The units follow at offsets 4, 6 and 8.
  EXPECT_EQ(TvwMemory::ReadUInt32(entry, 0), 3u);
  EXPECT_EQ(TvwMemory::ReadUInt16(entry, 4), u'a');
  EXPECT_EQ(TvwMemory::ReadUInt16(entry, 8), u'c');
}

TEST(WorkStack, PoppingAShortBlockAsAStringGivesNoCharacters) {
  TVxbStack stack;
  const uint8_t two[2] = {5, 0};
  stack.Push(two, sizeof two);
  stack.Push(two, sizeof two);
  std::string text = "junk";
  std::u16string wide = u"junk";
  // A 2-byte block is too short for the 4-byte length. It still pops successfully, but as an empty
  // string.
  EXPECT_TRUE(stack.PopString(text));
  EXPECT_TRUE(stack.PopString(wide));
  EXPECT_EQ(text, "");
  EXPECT_EQ(wide, u"");
}

TEST(WorkStack, UnwindingDropsExactlyWhatWasPushedSinceThePosition) {
  TVxbStack stack;
  const int32_t v = 1;
  stack.Push(&v, sizeof v);
  stack.Push(&v, sizeof v);
  // The position is taken after two entries. The three pushes after it are what unwinding removes.
  const TStackPosition position = stack.GetStackPosition();
  stack.Push(&v, sizeof v);
  stack.PushAnsiStr("abc");
  stack.PushStringW(u"d");
  stack.UnwindStack(position);
  EXPECT_EQ(stack.Depth(), 2u);
  EXPECT_EQ(stack.GetStackPosition(), position);
  // Unwinding to the position the stack is already at removes nothing.
  stack.UnwindStack(position);  // already there
  EXPECT_EQ(stack.Depth(), 2u);
}

TEST(WorkStack, UnwindingWithoutAPositionEmptiesTheStack) {
  TVxbStack stack;
  // A position taken on an empty stack equals kNoStackPosition, so unwinding to it removes every
  // entry.
  const TStackPosition none = stack.GetStackPosition();
  const int32_t v = 1;
  stack.Push(&v, sizeof v);
  stack.Push(&v, sizeof v);
  stack.UnwindStack(none);
  EXPECT_TRUE(stack.Empty());
}

TEST(WorkStack, APositionWhoseEntryWasPoppedNeverStopsAtANewerEntry) {
  TVxbStack stack;
  const int32_t v = 1;
  stack.Push(&v, sizeof v);
  // The position identifies that particular entry, not merely the depth it was at.
  const TStackPosition stale = stack.GetStackPosition();
  stack.Pop();
  stack.Push(&v, sizeof v);  // a new entry where the old one was
  stack.Push(&v, sizeof v);
  // The new entry sits where the popped one was but does not match the stale position, so
  // unwinding goes down to empty.
  stack.UnwindStack(stale);
  EXPECT_TRUE(stack.Empty());
}

// Sorts nested through the work stack.

bool LessStackInt(const uint8_t* a, size_t, const uint8_t* b, size_t, const void* sortVar, types::TStrCmpOptions) {
  const bool descending = sortVar != nullptr && *static_cast<const bool*>(sortVar);
  const int32_t x = TvwMemory::ReadInt32(a, 0);
  const int32_t y = TvwMemory::ReadInt32(b, 0);
  return descending ? y < x : x < y;
}

// An ASSERT failure here returns only from this helper, so the calling test keeps running but is
// marked failed.
void Put(TVxbSorter& sorter, std::initializer_list<int32_t> values) {
  for (int32_t v : values) {
    uint8_t buffer[4];
    TvwMemory::WriteInt32(buffer, 0, v);
    ASSERT_TRUE(sorter.ToSort(buffer, 4));
  }
}

// Reads at most `count` elements. The default SIZE_MAX reads until FromSort stops returning 4.
std::vector<int32_t> Take(TVxbSorter& sorter, size_t count = SIZE_MAX) {
  std::vector<int32_t> out;
  uint8_t buffer[4];
  while (out.size() < count && sorter.FromSort(buffer, sizeof buffer) == 4) out.push_back(TvwMemory::ReadInt32(buffer, 0));
  return out;
}

TEST(SorterNesting, AnInnerSortLeavesAHalfReadOuterSortIntact) {
  TVxbStack stack;
  // Given a stack, InitSort on a sort in progress saves that sort there and starts a fresh one.
  TVxbSorter sorter(&stack);
  const bool ascending = false;
  const bool descending = true;

  sorter.InitSort();
  sorter.InitSortVar(&ascending);
  Put(sorter, {5, 3, 9, 1, 7});
  sorter.SortStart(LessStackInt);
  // The outer sort is left half read, with its next element being 5.
  EXPECT_EQ(Take(sorter, 2), (std::vector<int32_t>{1, 3}));

  sorter.InitSort();
  // The inner sort starts with none of the outer sort's elements.
  EXPECT_TRUE(sorter.SortEmpty());
  sorter.InitSortVar(&descending);
  Put(sorter, {20, 40, 30});
  sorter.SortStart(LessStackInt);
  EXPECT_EQ(Take(sorter), (std::vector<int32_t>{40, 30, 20}));
  // Draining the inner sort sets SortError. The restore below must bring back the outer sort's
  // cleared flag.
  EXPECT_TRUE(sorter.SortError);
  // ExitSort restores the saved outer sort: its context pointer, end flag, counts and read
  // position.
  sorter.ExitSort();

  EXPECT_EQ(sorter.SortVar, &ascending);
  EXPECT_FALSE(sorter.SortError);
  EXPECT_EQ(sorter.Count(), 5u);
  EXPECT_EQ(sorter.DataSize(), 20u);
  // Reading resumes after 1 and 3, where the outer sort was left.
  EXPECT_EQ(Take(sorter), (std::vector<int32_t>{5, 7, 9}));
  sorter.ToStart();
  EXPECT_EQ(Take(sorter), (std::vector<int32_t>{1, 3, 5, 7, 9}));
  // Exiting the outermost sort leaves no saved state behind on the stack.
  sorter.ExitSort();
  EXPECT_TRUE(stack.Empty());
}

TEST(SorterNesting, AnOuterSortStillFillingTakesMoreElementsAfterTheInnerOne) {
  TVxbStack stack;
  TVxbSorter sorter(&stack);
  sorter.InitSort();
  // The outer sort is saved while still being filled, before any SortStart.
  Put(sorter, {8, 2});
  sorter.InitSort();
  Put(sorter, {100, 50});
  sorter.SortStart(LessStackInt);
  EXPECT_EQ(Take(sorter), (std::vector<int32_t>{50, 100}));
  sorter.ExitSort();
  // After the inner sort exits, the outer one still accepts elements. Sorting 8, 2 and 5 gives 2,
  // 5, 8.
  Put(sorter, {5});
  sorter.SortStart(LessStackInt);
  EXPECT_EQ(Take(sorter), (std::vector<int32_t>{2, 5, 8}));
  sorter.ExitSort();
}

TEST(SorterNesting, SortsNestThreeDeepAndTheEndFlagIsRestored) {
  TVxbStack stack;
  TVxbSorter sorter(&stack);
  sorter.InitSort();
  Put(sorter, {1});
  sorter.SortStart(LessStackInt);
  EXPECT_EQ(Take(sorter), (std::vector<int32_t>{1}));
  ASSERT_TRUE(sorter.SortError);  // the outer sort is exhausted
  // Saving an exhausted sort keeps its end flag, which is checked again after two levels of exit.
  sorter.InitSort();
  Put(sorter, {2, 1});
  sorter.InitSort();
  Put(sorter, {3});
  sorter.SortStart(LessStackInt);
  EXPECT_EQ(Take(sorter), (std::vector<int32_t>{3}));
  sorter.ExitSort();
  sorter.SortStart(LessStackInt);
  EXPECT_EQ(Take(sorter), (std::vector<int32_t>{1, 2}));
  sorter.ExitSort();
  EXPECT_TRUE(sorter.SortError);
  // The restored outer sort has nothing left to read.
  EXPECT_TRUE(Take(sorter).empty());
  sorter.ExitSort();
  EXPECT_TRUE(sorter.SortEmpty());
  EXPECT_TRUE(stack.Empty());
}

TEST(SorterNesting, OtherUsersOfTheStackKeepTheirEntriesAroundASort) {
  TVxbStack stack;
  TVxbSorter sorter(&stack);
  sorter.InitSort();
  Put(sorter, {4, 2});
  // The inner InitSort saves the outer sort above this string. ExitSort therefore takes only its
  // own state, leaving the string on top.
  stack.PushAnsiStr("position");  // e.g. an accessor saving its place
  sorter.InitSort();
  Put(sorter, {7});
  sorter.ExitSort();
  std::string saved;
  ASSERT_TRUE(stack.PopString(saved));
  EXPECT_EQ(saved, "position");
  sorter.SortStart(LessStackInt);
  // The outer sort's elements 4 and 2 survive the other user's entry and sort to 2, 4.
  EXPECT_EQ(Take(sorter), (std::vector<int32_t>{2, 4}));
  sorter.ExitSort();
  EXPECT_TRUE(stack.Empty());
}

TEST(SorterNesting, ExitSortAfterTheStackWasUnwoundLeavesTheSorterEmpty) {
  TVxbStack stack;
  TVxbSorter sorter(&stack);
  sorter.InitSort();
  Put(sorter, {4, 2});
  const TStackPosition beforeInner = stack.GetStackPosition();
  sorter.InitSort();
  Put(sorter, {7});
  // Unwinding to before the inner InitSort removes the outer sort's saved state.
  stack.UnwindStack(beforeInner);  // drops the outer sort's saved state
  // With no saved state of its own left on the stack, ExitSort leaves the sorter empty rather than
  // restoring anything.
  sorter.ExitSort();
  EXPECT_TRUE(sorter.SortEmpty());
  EXPECT_EQ(sorter.Count(), 0u);
  sorter.ExitSort();  // nothing left to restore
  EXPECT_TRUE(sorter.SortEmpty());
}

TEST(SorterNesting, ExitSortDoesNotRestoreFromSomeoneElsesEntries) {
  TVxbStack stack;
  TVxbSorter sorter(&stack);
  sorter.InitSort();
  Put(sorter, {4, 2});
  // Unwinding to kNoStackPosition empties the stack, so the sorter's own saved state is gone too.
  stack.UnwindStack(kNoStackPosition);
  // Entries of the same sizes as a saved sort, but not the sorter's.
  const uint8_t list[57] = {};
  const uint8_t var[8] = {};
  const uint8_t error = 0;
  stack.Push(list, sizeof list);
  stack.Push(var, sizeof var);
  stack.Push(&error, sizeof error);
  // Entries that merely have the sizes of a saved sort are not taken as one. The sorter ends up
  // empty.
  sorter.ExitSort();
  EXPECT_TRUE(sorter.SortEmpty());
  EXPECT_TRUE(Take(sorter).empty());
}

TEST(SorterNesting, ExitSortWithoutASavedSortOnAnEmptyStackLeavesItEmpty) {
  TVxbStack stack;
  TVxbSorter sorter(&stack);
  // ToSort works without InitSort.
  Put(sorter, {1});
  // With nothing saved, ExitSort empties the sorter and leaves the stack empty.
  sorter.ExitSort();
  EXPECT_TRUE(sorter.SortEmpty());
  EXPECT_TRUE(stack.Empty());
}

}  // namespace
}  // namespace vexilo::index
