/*
 * Derives where pages fall in tile buffers: the buffer is lcm(page size, tile size) bytes, and
 * when page and buffer sizes are both powers of two, shift amounts are kept for placing pages. A
 * rejected size leaves the buffer size 0, so IsValid() is false.
 */
#include "engine/index/pages/page_geometry.h"

#include <bit>
#include <numeric>

namespace vexilo::index {

TVxbPageGeometry::TVxbPageGeometry(int32_t pageSize, int32_t tileSize)
    : FPageSize(pageSize), FTileSize(tileSize) {
  if (pageSize <= 0 || tileSize <= 0) return;
  const int64_t buffer = std::lcm(int64_t{pageSize}, int64_t{tileSize});
  // A buffer equal to the page or the tile size is always accepted; any other is accepted only up
  // to 16 MiB. For example, pages of 3000 over tiles of 8192 give a buffer of 3,072,000 bytes (375
  // tiles).
  if (buffer != pageSize && buffer != tileSize && buffer > kMaxUnevenBufferSize) return;
  FBufferSize = buffer;
  FTilesPerPage = static_cast<int32_t>(buffer / tileSize);
  const auto powerOfTwo = [](int64_t n) { return (n & (n - 1)) == 0; };
  FPowersOfTwo = powerOfTwo(pageSize) && powerOfTwo(buffer);
  if (FPowersOfTwo) {
    FPageShift = std::countr_zero(static_cast<uint64_t>(pageSize));
    FBufferShift = std::countr_zero(static_cast<uint64_t>(buffer));
  }
}

}  // namespace vexilo::index
