/*
 * Each builder checks every part against its range and against the calendar, then packs the parts
 * into the engine's encoding or raises the error of the value's type, quoting the parts as given.
 * A time stamp is refused as one value: a bad date half and a bad time half both give its single
 * error, naming both halves.
 */
#include "engine/cursor/condition/date_time_builders.h"

#include <string>

#include "engine/errors/engine_exception.h"
#include "engine/errors/error_codes.h"
#include "engine/types/value_text.h"

namespace vexilo::cursor {

namespace {

using types::IntegerToText;

bool DateValid(int64_t year, int64_t month, int64_t day) {
  // The ranges are tested before the casts, so a part too large for int32_t is refused rather than
  // wrapped into a number IsValidDate might accept; IsValidDate then refuses days past the month's
  // end, such as 2014-2-30.
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= 31 &&
         types::IsValidDate(static_cast<int32_t>(year), static_cast<int32_t>(month), static_cast<int32_t>(day));
}

bool TimeValid(int64_t hour, int64_t minute, int64_t second, int64_t millisecond) {
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59 &&
         millisecond >= 0 && millisecond <= 999;
}

// The parts as the error names them: "2014-2-30", "25:0:0.0".
std::u16string DateParts(int64_t year, int64_t month, int64_t day) {
  return IntegerToText(year) + u"-" + IntegerToText(month) + u"-" + IntegerToText(day);
}

std::u16string TimeParts(int64_t hour, int64_t minute, int64_t second, int64_t millisecond) {
  return IntegerToText(hour) + u":" + IntegerToText(minute) + u":" + IntegerToText(second) + u"." +
         IntegerToText(millisecond);
}

int32_t Milliseconds(int64_t hour, int64_t minute, int64_t second, int64_t millisecond) {
  // 1:02:03.004 gives ((1 * 60 + 2) * 60 + 3) * 1000 + 4 = 3723004; the largest valid time,
  // 23:59:59.999, gives 86399999, which fits int32_t.
  return static_cast<int32_t>(((hour * 60 + minute) * 60 + second) * 1000 + millisecond);
}

}  // namespace

int32_t BuildDate(int64_t year, int64_t month, int64_t day) {
  if (!DateValid(year, month, day)) {
    throw errors::EVxbEngine(errors::vxbErrInvalidDate, DateParts(year, month, day));
  }
  return types::PackDate(static_cast<int32_t>(year), static_cast<int32_t>(month), static_cast<int32_t>(day));
}

int32_t BuildTimeOfDay(int64_t hour, int64_t minute, int64_t second, int64_t millisecond) {
  if (!TimeValid(hour, minute, second, millisecond)) {
    throw errors::EVxbEngine(errors::vxbErrInvalidTime, TimeParts(hour, minute, second, millisecond));
  }
  return Milliseconds(hour, minute, second, millisecond);
}

types::TVxbTimeStamp BuildTimeStamp(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                                    int64_t second, int64_t millisecond) {
  if (!DateValid(year, month, day) || !TimeValid(hour, minute, second, millisecond)) {
    throw errors::EVxbEngine(errors::vxbErrInvalidTimeStamp, DateParts(year, month, day) + u" " +
                                                                 TimeParts(hour, minute, second, millisecond));
  }
  return {types::PackDate(static_cast<int32_t>(year), static_cast<int32_t>(month), static_cast<int32_t>(day)),
          Milliseconds(hour, minute, second, millisecond)};
}

}  // namespace vexilo::cursor
