// TVxbBlockSet: a set of block numbers of a memo or blob file (the blocks on
// its free list), one bit a block. Adding and removing a block allocates
// nothing once the set has grown to the file's highest block; the bits grow
// with the highest block added (an eighth of a byte a block, 128 KiB for a
// million blocks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexilo::storage {

class TVxbBlockSet {
 public:
  // Adds `blockNo` (0 or above); false when it was in the set already.
  bool Insert(int32_t blockNo) {
    const auto [word, bit] = Place(blockNo);
    if (word >= FWords.size()) FWords.resize(word + 1 + word / 2);
    if ((FWords[word] & bit) != 0) return false;
    FWords[word] |= bit;
    ++FCount;
    return true;
  }

  void Erase(int32_t blockNo) {
    const auto [word, bit] = Place(blockNo);
    if (word >= FWords.size() || (FWords[word] & bit) == 0) return;
    FWords[word] &= ~bit;
    --FCount;
  }

  bool Contains(int32_t blockNo) const {
    const auto [word, bit] = Place(blockNo);
    return word < FWords.size() && (FWords[word] & bit) != 0;
  }

  size_t Size() const { return FCount; }

  // Empties the set (keeps the memory).
  void Clear() {
    FWords.clear();
    FCount = 0;
  }

 private:
  struct TPlace {
    size_t word;
    uint64_t bit;
  };
  static TPlace Place(int32_t blockNo) {
    const auto n = static_cast<uint32_t>(blockNo);
    return {n / 64, uint64_t{1} << (n % 64)};
  }

  std::vector<uint64_t> FWords;
  size_t FCount = 0;
};

}  // namespace vexilo::storage
