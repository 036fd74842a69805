// The table check as vxbtool runs it: the findings of TVxbBaseTable::Check
// gathered in a temporary report table in a fresh directory of its own
// (removed afterwards) and handed back as plain values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/table/base_table.h"
#include "tools/tool_session.h"

namespace vexilo::tools {

// One finding: the table, the object kind (2 the records, 3 an index, 4 the
// memo or blob file), the object's name, the severity (2 damage, 1 lesser, 0 stopped)
// and the description.
struct TCheckFinding {
  std::u16string TableName;
  int64_t ObjectType = 0;
  std::u16string ObjectName;
  int64_t Severity = 0;
  std::u16string Description;
};

inline constexpr int64_t kFindingRecords = 2;
inline constexpr int64_t kFindingIndex = 3;
inline constexpr int64_t kFindingStorageFile = 4;

// Checks `table` (opened through `session`), with a progress bar labelled
// `label`. Raises the engine error of a check that could not run.
std::vector<TCheckFinding> CheckTable(TToolSession& session, storage::TVxbBaseTable& table, const char* label);

// The finding as the check command prints it: tab-separated, no newline.
std::string FindingLine(const TCheckFinding& finding);

}  // namespace vexilo::tools
