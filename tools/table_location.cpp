#include "tools/table_location.h"

#include "fs/text.h"

namespace vexilo::tools {

std::optional<TTableLocation> TableInDatabaseFile(const std::string& path) {
  constexpr std::string_view kMarker = ".vxbd:";
  // Each colon is tried in turn, so in "C:\x.vxbd:T" the drive colon is passed over and the second
  // one matches.
  for (size_t at = path.find(':'); at != std::string::npos; at = path.find(':', at + 1)) {
    if (at < kMarker.size() - 1) continue;
    const std::string_view before = std::string_view(path).substr(at + 1 - kMarker.size(), kMarker.size());
    if (!fs::EqualsIgnoringAsciiCase(before, kMarker) || at + 1 >= path.size()) continue;
    return TTableLocation{std::filesystem::absolute(path.substr(0, at)).lexically_normal(), path.substr(at + 1)};
  }
  return std::nullopt;
}

}  // namespace vexilo::tools
