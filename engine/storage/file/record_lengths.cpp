/*
 * Checks the length prefix of each String and WideString value in a record against the room its
 * column has at the given level. It returns the first field number that breaks the rule, or 0 when
 * none does.
 */
#include "engine/storage/file/record_lengths.h"

#include "engine/types/column_type.h"
#include "engine/types/field_codec.h"
#include "engine/types/memory.h"

namespace vexilo::storage {

int OverlongField(const TVxbColumnDefs& columns, int16_t level, const uint8_t* record) {
  int fieldNo = 0;
  for (const auto& column : columns) {
    ++fieldNo;
    const types::TVxbFieldLayout f = column->FieldLayout(level);
    const uint8_t* value = record + types::TVxbFieldCodec::ValueOffset(f);
    const size_t valueSize = types::TVxbFieldCodec::ValueSize(f);
    bool fits = true;
    switch (column->TypeCode()) {
      case types::vxbString:
        // The prefix is one byte up to a maximum length of 255, else two.
        if (valueSize <= 256) fits = valueSize >= 1 && value[0] <= valueSize - 1;
        else fits = types::TvwMemory::ReadUInt16(value, 0) <= valueSize - 2;
        break;
      case types::vxbWideString:
        // The prefix counts characters of 2 bytes each. A 42-byte field holds at most (42 - 2) / 2
        // = 20.
        fits = valueSize >= 2 && types::TvwMemory::ReadUInt16(value, 0) <= (valueSize - 2) / 2;
        break;
      default:
        break;
    }
    if (!fits) return fieldNo;
  }
  return 0;
}

}  // namespace vexilo::storage
