// UTF-16LE code units stored at any byte address (index keys, record
// buffers, pages) copied into an aligned char16_t array, as the collations
// and ICU take them.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vexilo::types {

// Texts up to this many units are gathered into a buffer on the stack by the
// comparisons and first glances; longer ones go to the heap.
inline constexpr size_t kStackWideUnits = 128;

// Copies `count` units from `bytes` to `target`. Keys are short: on a
// little-endian machine the units go over in fixed-size copies of sixteen or
// eight bytes, the last one overlapping the one before, which compile to a
// few plain moves, where a memcpy of unknown length costs a call and its
// dispatch, and a unit at a time five instructions a unit.
inline void GatherWideUnits(char16_t* target, const uint8_t* bytes, size_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    if (count >= 8) {
      for (size_t i = 0; i + 8 < count; i += 8) std::memcpy(target + i, bytes + 2 * i, 16);
      std::memcpy(target + count - 8, bytes + 2 * (count - 8), 16);
      return;
    }
    if (count >= 4) {
      std::memcpy(target, bytes, 8);
      std::memcpy(target + count - 4, bytes + 2 * (count - 4), 8);
      return;
    }
  }
  for (size_t i = 0; i < count; ++i) target[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
}

}  // namespace vexilo::types
