/*
 * Maps inner page numbers to a copy of each page's bytes and a vector of glances sized to its item
 * count. Of returns the kept vector only while the page's bytes match the copy exactly; otherwise
 * it refills the copy and resets the vector. FOrder lists pages in the order they were first kept,
 * and MakeRoom drops pages from its front until the copies fit kMaxBytes.
 */
#include "engine/index/bplus_separator_prefixes.h"

#include <cstring>
#include <utility>

namespace vexilo::index {

TVxbSeparatorPrefixes::TVxbSeparatorPrefixes(TVxbKeyOrderPrefix prefixOf) : FPrefixOf(std::move(prefixOf)) {}

std::span<TVxbOrderPrefix> TVxbSeparatorPrefixes::Of(const TVxbBPlusInnerPage& page) {
  const uint8_t* bytes = page.Bytes();
  if (bytes == nullptr) return {};
  const size_t size = static_cast<size_t>(page.PageSize());
  auto found = FPages.find(page.PageNo());
  if (found != FPages.end()) {
    TPage& kept = found->second;
    // A match needs both the same size and the same bytes; any difference falls through to the
    // reset below.
    if (kept.Bytes.size() == size && std::memcmp(kept.Bytes.data(), bytes, size) == 0) return kept.Prefixes;
  } else {
    MakeRoom(size);
    found = FPages.emplace(page.PageNo(), TPage{}).first;
    FOrder.push_back(page.PageNo());
  }
  // New, or changed since: no glance worked out yet.
  TPage& kept = found->second;
  FBytes -= kept.Bytes.size();
  kept.Bytes.assign(bytes, bytes + size);
  FBytes += size;
  kept.Prefixes.assign(static_cast<size_t>(page.Count()), TVxbOrderPrefix{});
  ++FRenewals;
  return kept.Prefixes;
}

void TVxbSeparatorPrefixes::MakeRoom(size_t bytes) {
  // The loop also ends once FOrder is empty, so a single page larger than kMaxBytes is still kept.
  while (!FOrder.empty() && FBytes + bytes > kMaxBytes) {
    const auto oldest = FPages.find(FOrder.front());
    FOrder.pop_front();
    if (oldest == FPages.end()) continue;
    FBytes -= oldest->second.Bytes.size();
    FPages.erase(oldest);
  }
}

void TVxbSeparatorPrefixes::Clear() {
  FPages.clear();
  FOrder.clear();
  FBytes = 0;
}

}  // namespace vexilo::index
