// Where a table a vxbtool command names lies: a table file in a directory
// ("dir/Eng_hun", with or without its extension), or a table inside a
// single-file database ("DB.vxbd:Eng_hun": the database file, a colon, the
// table's name inside it).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vexilo::tools {

struct TTableLocation {
  // The database file (absolute) holding the table.
  std::filesystem::path Database;
  // The table's name inside it, as given.
  std::string Table;
};

// The database file and inner name of `path` when it names a table inside a
// single-file database ("<file>.vxbd:<table>", the extension in any case);
// none for a plain path.
std::optional<TTableLocation> TableInDatabaseFile(const std::string& path);

}  // namespace vexilo::tools
