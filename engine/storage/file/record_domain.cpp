/*
 * Finds the stored values of a record that lie outside their column's domain and turns each into
 * text. OutOfDomainFields walks the columns in order, reads each value through the field codec at
 * the given table level, and switches on the column type. Each type check fills a TVxbDomainFault
 * with the stored value and the allowed range. DomainFaultText later joins a fault with its
 * column's name.
 */
#include "engine/storage/file/record_domain.h"

#include <algorithm>
#include <string>

#include "engine/types/column_type.h"
#include "engine/types/date_time.h"
#include "engine/types/enum_type.h"
#include "engine/types/field_codec.h"
#include "fs/text.h"

namespace vexilo::storage {

namespace {

using types::TVxbFieldCodec;

// Shared by every check below to turn a number into the UTF-16 text that the fault fields hold.
std::u16string NumberText(int64_t value) { return fs::u16(std::to_string(value)); }

// The fault of an Enum value that names no item, or nothing.
bool EnumOutside(const TVxbColumnDef& column, const types::TVxbFieldLayout& f, const uint8_t* record,
                 TVxbDomainFault& fault) {
  uint8_t value = 0;
  // A value the codec cannot read, or a zero (null) value, is never a fault. So is a column whose
  // type is not an enum type, or a value that names an item.
  if (!TVxbFieldCodec::ReadEnum(record, f, value) || value == 0) return false;
  const auto* type = dynamic_cast<const types::TVxbEnumType*>(column.DataType());
  if (!type || type->FindValue(value) != nullptr) return false;
  fault.Value = NumberText(value);
  // Both bounds start at 0, so the range always reaches 0. For items 1, 2 and 3 the loop gives "0
  // to 3".
  int64_t lowest = 0;
  int64_t highest = 0;
  for (const types::TVxbEnumItem& item : type->Items()) {
    highest = std::max<int64_t>(highest, item.Value);
    lowest = std::min<int64_t>(lowest, item.Value);
  }
  fault.Allowed = NumberText(lowest) + u" to " + NumberText(highest);
  return true;
}

}  // namespace

std::vector<TVxbDomainFault> OutOfDomainFields(const TVxbColumnDefs& columns, int16_t level, const uint8_t* record) {
  std::vector<TVxbDomainFault> faults;
  int fieldNo = 0;
  for (const auto& column : columns) {
    // Field numbers are 1-based and count every column, including those that are never checked.
    ++fieldNo;
    const types::TVxbFieldLayout f = column->FieldLayout(level);
    TVxbDomainFault fault;
    fault.FieldNo = fieldNo;
    bool outside = false;
    switch (column->TypeCode()) {
      case types::vxbEnum:
        outside = EnumOutside(*column, f, record, fault);
        break;
      case types::vxbRecordId:
      case types::vxbLink: {
        int32_t value = 0;
        // A value narrower than 4 bytes is never checked.
        outside = TVxbFieldCodec::ValueSize(f) >= 4 && TVxbFieldCodec::ReadInteger(record, f, value) && value < 0;
        if (outside) {
          fault.Value = NumberText(value);
          fault.Allowed = u"0 or more";
        }
        break;
      }
      case types::vxbTime: {
        int64_t ticks = 0;
        // kTicksPerDay itself, 24:00, is still allowed; only larger values or negative ones are
        // faults.
        outside = TVxbFieldCodec::ReadTime(record, f, ticks) && (ticks < 0 || ticks > types::kTicksPerDay);
        if (outside) {
          fault.Value = NumberText(ticks / types::kTicksPerMillisecond) + u" ms";
          fault.Allowed = u"0 to 24:00";
        }
        break;
      }
      case types::vxbTimeStamp: {
        types::TVxbTimeStamp stamp{};
        // The date and the time are checked only when the stored value is at least 8 bytes wide.
        outside = TVxbFieldCodec::ValueSize(f) >= 8 && TVxbFieldCodec::ReadTimeStamp(record, f, stamp) &&
                  (stamp.Date < 0 || !types::IsValidTimeOfDay(stamp.Time));
        if (outside) {
          fault.Value = u"date " + NumberText(stamp.Date) + u", time " + NumberText(stamp.Time) + u" ms";
          fault.Allowed = u"date 0 or more, time 0 to 23:59:59.999";
        }
        break;
      }
      default:
        break;
    }
    if (outside) faults.push_back(std::move(fault));
  }
  return faults;
}

std::u16string DomainFaultText(const TVxbColumnDefs& columns, const TVxbDomainFault& fault) {
  const TVxbColumnDef* column = columns.GetColumnDef(fault.FieldNo);
  // Uses the bare field number when the column cannot be found.
  const std::u16string name = column ? column->Name() : NumberText(fault.FieldNo);
  return name + u" = " + fault.Value + u" (allowed: " + fault.Allowed + u")";
}

}  // namespace vexilo::storage
