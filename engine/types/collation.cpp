#include "engine/types/collation.h"

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "engine/types/engine_collation.h"
#include "engine/types/named_collation.h"
#include "engine/types/wide_units.h"

namespace vexilo::types {

namespace {

// Removes `suffix` ("_AS", "_CI", ...) from the end of `name` when the last
// three characters, upper-cased, equal it.
bool TakeSuffix(std::u16string_view& name, std::u16string_view suffix) {
  if (name.size() < suffix.size()) return false;
  const std::u16string_view tail = name.substr(name.size() - suffix.size());
  for (size_t k = 0; k < suffix.size(); ++k) {
    const char16_t c = tail[k] >= u'a' && tail[k] <= u'z' ? tail[k] - 32 : tail[k];
    if (c != suffix[k]) return false;
  }
  name.remove_suffix(suffix.size());
  return true;
}

TVxbResolvedCollation ResolveUncached(std::u16string_view name) {
  bool accentSensitive = true;
  if (TakeSuffix(name, u"_AS")) {
    accentSensitive = true;
  } else if (TakeSuffix(name, u"_AI")) {
    accentSensitive = false;
  }
  bool caseSensitive = false;
  if (TakeSuffix(name, u"_CS")) {
    caseSensitive = true;
  } else if (TakeSuffix(name, u"_CI")) {
    caseSensitive = false;
  }
  const TVxbCollation* collation = TVxbNamedCollation::ForLanguage(name);
  if (!collation) return {};
  return {collation, static_cast<TStrCmpOptions>((accentSensitive ? scoAccentSensitive : 0) |
                                                 (caseSensitive ? scoCaseSensitive : 0))};
}

}  // namespace

TVxbResolvedCollation TVxbCollation::Resolve(std::u16string_view name) {
  if (name.empty() || name == u"VexBase") {
    return {&Engine(), static_cast<TStrCmpOptions>(scoLigatureSensitive | scoAccentSensitive)};
  }
  static std::mutex mutex;
  static std::unordered_map<std::u16string, TVxbResolvedCollation> resolved;
  {
    std::lock_guard lock(mutex);
    if (const auto it = resolved.find(std::u16string(name)); it != resolved.end()) return it->second;
  }
  const TVxbResolvedCollation result = ResolveUncached(name);
  std::lock_guard lock(mutex);
  resolved.emplace(name, result);
  return result;
}

const TVxbCollation& TVxbCollation::Engine() { return TVxbEngineCollation::Instance(); }

int TVxbCollation::CompareWideBytes(const uint8_t* s1, size_t n1, const uint8_t* s2, size_t n2,
                                    TStrCmpOptions options) const {
  // Gather the units into aligned buffers, on the stack for strings of
  // ordinary length.
  // The same units compare equal in every order, whatever the options: the
  // keys an equality range meets and the bound they are checked against are
  // mostly the same text, and neither the gathering nor the collation is
  // needed for them.
  if (n1 == n2 && (n1 == 0 || std::memcmp(s1, s2, 2 * n1) == 0)) return 0;
  if (n1 <= kStackWideUnits && n2 <= kStackWideUnits) {
    char16_t units1[kStackWideUnits];
    char16_t units2[kStackWideUnits];
    GatherWideUnits(units1, s1, n1);
    GatherWideUnits(units2, s2, n2);
    return CompareWide(units1, n1, units2, n2, options);
  }
  std::u16string units1(n1, u'\0');
  std::u16string units2(n2, u'\0');
  GatherWideUnits(units1.data(), s1, n1);
  GatherWideUnits(units2.data(), s2, n2);
  return CompareWide(units1.data(), n1, units2.data(), n2, options);
}

}  // namespace vexilo::types
