// The domain rule of stored records: a value a column can hold by its bytes
// but that lies outside what the column means. No writer stores one (the
// table refuses such a record with error 43); a stored record that holds
// one is damaged, which the table check reports and a repair clears. Null
// values are always inside the domain.
//
//   column type  its domain
//   Enum         0 (null) or the value of one of its items
//   RecordId     0 or more
//   Link         0 (null) or more
//   Time         0 to 24:00 (the precision's unit)
//   TimeStamp    date 0 or more, time 0 to 23:59:59.999
//
// Other column types have no values outside their domain beyond what their
// field codec already refuses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/columns/column_defs.h"

namespace vexilo::storage {

// One value outside its column's domain.
struct TVxbDomainFault {
  int FieldNo = 0;
  // The value as stored ("7", "-3", "date 738000, time -5 ms").
  std::u16string Value;
  // What the column allows ("0 to 3", "0 or more").
  std::u16string Allowed;
};

// Every value of `record` (a record of `columns` at table level `level`)
// that lies outside its column's domain, in column order; empty when there
// is none.
std::vector<TVxbDomainFault> OutOfDomainFields(const TVxbColumnDefs& columns, int16_t level, const uint8_t* record);

// The text error 43 names for `fault` of `columns`: "KIND = 7 (allowed: 0
// to 3)".
std::u16string DomainFaultText(const TVxbColumnDefs& columns, const TVxbDomainFault& fault);

}  // namespace vexilo::storage
