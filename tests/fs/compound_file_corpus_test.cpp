// The fuzz corpus of the compound file's reader, run as ordinary tests:
// every committed input goes through the same entry function as under the
// fuzzer (and the sanitizers catch what memory faults it meets).
#include <gtest/gtest.h>

#include "fuzz/compound_file_entry.h"
#include "tests/support/fuzz_corpus.h"
#include "tests/support/temp_dir.h"

namespace vexilo::fs::testing {
namespace {

TEST(CompoundFileCorpus, EveryInputRunsThroughTheContainerReader) {
  const auto inputs = vexilo::testing::ReadFuzzCorpus("compound_file");
  ASSERT_GE(inputs.size(), 10u);
  vexilo::testing::TempDir dir;
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.Name);
    EXPECT_EQ(fuzz::RunCompoundFile(dir.Path().string(), reinterpret_cast<const uint8_t*>(input.Bytes.data()),
                                    input.Bytes.size()),
              0);
  }
}

}  // namespace
}  // namespace vexilo::fs::testing
