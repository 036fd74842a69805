// The records of a table that a search condition selects, found the plain
// way: the condition prepared on an accessor of the table and tested on
// every record in turn. What an index walk over the same condition must
// find too.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "engine/cursor/accessor.h"
#include "engine/cursor/condition/sql_condition.h"
#include "engine/storage/table/base_table.h"

namespace vexilo::cursor::testing {

inline std::set<int32_t> SelectedRecords(storage::TVxbBaseTable& table, TVxbAccessor& accessor,
                                         const std::u16string& text, uint8_t options = 0) {
  TVxbSqlCondition condition(text);
  condition.Prepare({&accessor}, options);
  std::set<int32_t> selected;
  for (int32_t recNo = 1; recNo <= table.GetRecordCount(); ++recNo) {
    accessor.SetCurrentRecordNo(recNo);
    if (condition.Evaluate()) selected.insert(recNo);
  }
  return selected;
}

}  // namespace vexilo::cursor::testing
