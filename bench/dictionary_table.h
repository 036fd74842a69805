// How tools/make-dictionary creates the default dictionary's table Eng_hun,
// for the benchmarks that make it themselves: the blob block size of its
// descriptions (the README tells how it was chosen).
#pragma once

namespace vexilo::bench {

constexpr int kDictionaryBlobBlockSize = 128;

}  // namespace vexilo::bench
