// Date, time and time-stamp values built from their parts, as the condition
// functions MakeDate(y, m, d), MakeTime(h, mi [, s [, ms]]) and
// MakeDateTime(y, m, d, h, mi [, s [, ms]]) build them, in the engine's
// encodings (a packed date; a time of day in milliseconds).
//
// A part out of range is refused, not carried into the next unit: like a
// date or time literal, 2014-02-30 or 24:00 is no value, and the condition
// stops with the error of its type, naming the parts — 137 for a date
// ("2014-2-30" is not a valid date), 140 for a time, 158 for a time stamp.
// Years run from 1 to 9999, hours from 0 to 23, minutes and seconds from 0
// to 59, milliseconds from 0 to 999.
#pragma once

#include <cstdint>

#include "engine/types/date_time.h"

namespace vexilo::cursor {

// The packed date; raises EVxbEngine 137.
int32_t BuildDate(int64_t year, int64_t month, int64_t day);
// Milliseconds since midnight; raises EVxbEngine 140.
int32_t BuildTimeOfDay(int64_t hour, int64_t minute, int64_t second, int64_t millisecond);
// Raises EVxbEngine 158.
types::TVxbTimeStamp BuildTimeStamp(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                                    int64_t second, int64_t millisecond);

}  // namespace vexilo::cursor
