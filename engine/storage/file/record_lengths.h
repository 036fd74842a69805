// The length rule of stored records: the length prefix of a String or
// WideString value never exceeds what its column holds. No writer stores a
// longer one; a record that breaks the rule is damaged (or, in the first
// record, read with the wrong password), and its value is never read as if
// the prefix were right.
#pragma once

#include <cstdint>

#include "engine/storage/columns/column_defs.h"

namespace vexilo::storage {

// The number of the first column of `record` (a record of `columns` at
// table level `level`) whose stored length exceeds its room; 0 when every
// length fits.
int OverlongField(const TVxbColumnDefs& columns, int16_t level, const uint8_t* record);

}  // namespace vexilo::storage
