// The column descriptions storage tests build tables from.
#pragma once

#include <string>
#include <utility>

#include "engine/storage/columns/column_rules.h"

namespace vexilo::storage::testing {

// A column of `typeCode` named `name`.
inline TVxbColumnSpec Spec(std::u16string name, int16_t typeCode, int32_t length = 0, bool nullable = false) {
  TVxbColumnSpec spec = SimpleColumn(std::move(name), typeCode, length);
  spec.Nullable = nullable;
  return spec;
}

}  // namespace vexilo::storage::testing
