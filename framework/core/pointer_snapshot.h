// TPointerSnapshot: a copy of a list of pointers taken before the objects
// they point to are told of an event, so that a handler that detaches one
// (or attaches another) does not disturb the walk. A short list is copied on
// the stack: telling a dataset's few sources and links of every event
// allocates nothing.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace vexilo::framework {

template <typename T>
class TPointerSnapshot {
 public:
  explicit TPointerSnapshot(const std::vector<T*>& list) {
    if (list.size() <= kInline) {
      std::copy(list.begin(), list.end(), FInline.begin());
      FItems = std::span<T* const>(FInline.data(), list.size());
    } else {
      FHeap = list;
      FItems = std::span<T* const>(FHeap);
    }
  }
  TPointerSnapshot(const TPointerSnapshot&) = delete;
  TPointerSnapshot& operator=(const TPointerSnapshot&) = delete;

  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

 private:
  static constexpr size_t kInline = 8;
  std::array<T*, kInline> FInline{};
  std::vector<T*> FHeap;
  std::span<T* const> FItems;
};

}  // namespace vexilo::framework
