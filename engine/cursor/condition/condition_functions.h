// The functions a search condition calls: their result types, fixed when
// the condition is prepared, and their values, computed from the values of
// their arguments on every evaluation. A null argument gives a null result
// (Scan, LeftStr and HexStr take a null second argument as the empty text or
// 0; every argument of the functions from CAST on in the list below gives
// null when it is null).
//
// Computed: ABS, CEILING, FLOOR, FRAC, INT, EXP, LOG, SQRT, ROUND, RANDOM,
// CHR, CHAR_LENGTH/LEN/LENGTH, UPPER, LOWER, SUBSTRING, EXTRACT,
// CURRENT_DATE/TODAY, NOW/CURRENT_TIME, CURRENT_TIMESTAMP, FILLSTR, NTIMES,
// EXCHANGE, TRIM, LTRIM, RTRIM, and the data functions Sin, Cos, ArcTan,
// Ascii, Pos, Scan, LeftStr, RightStr, FillStr, HexStr, Year, Month, Day,
// Week, WeekDayNo, Hour, Minute, Second, Millisecond; then:
//   EXTRACT(WEEKDAYNAME FROM d), DayOfWeek(d)
//       the long weekday name in the user's locale (types/weekday_names.h),
//       a WideString of at most 20 characters.
//   CAST(x AS type)
//       x converted to the type (cast_types.h) as the engine converts
//       values explicitly: numbers, dates, times and GUIDs to and from their
//       texts, numbers between the numeric types (a float rounded to an
//       integer, an integer narrowed to the width of a smaller type). A text
//       that does not convert stops the condition with the error a literal
//       of the type gives (46 for numbers, 137 dates, 140 times, 158 time
//       stamps, 44 Booleans); a type the value has no conversion to is
//       refused with 44 when the condition is prepared.
//   STR, DIGITSTR, REALVAL
//       as number_text.h says.
//   CURRENTRECORDID(table)
//       the record number of the record the condition's accessor on that
//       table stands on, an Integer; null while it stands on no stored
//       record (before the first, or on a record being appended). A table
//       the condition does not read is refused with 50.
//   CombineDateTime(d, t)
//       the TimeStamp of the date of d (a Date or TimeStamp) at the time of
//       day of t (a Time or TimeStamp), to the millisecond.
//   MakeDate, MakeTime, MakeDateTime
//       as date_time_builders.h says; parts that are floating-point numbers
//       are rounded to whole numbers.
//   DateStr(d), TimeStr(t [, precision]), DateTimeStr(s [, precision])
//       the engine's texts of a date ("31.12.2013"), a time of day
//       ("23:59:59.999", written to the precision 1 hours to 4 milliseconds;
//       by default the precision of t's type) and a time stamp
//       ("31.12.2013_23:59:59.999", by default to the millisecond) — the
//       forms date and time literals are read in, whatever the user's
//       locale. DateStr and DateTimeStr take a TimeStamp or a Date (then
//       midnight), TimeStr a Time or a TimeStamp. A precision outside 1 to 4
//       stops the condition with error 49.
//   NewGuid
//       a new random GUID (version 4) on every evaluation, of type Guid,
//       whose text is "{XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX}".
// The aggregate functions (AVG, COUNT, FIRST, LAST, MAX, MIN, SUM) belong
// to queries over many records and are refused with error 187 when the
// condition is prepared.
#pragma once

#include <vector>

#include "engine/cursor/condition/condition_evaluation.h"
#include "engine/cursor/condition/condition_tree.h"

namespace vexilo::cursor {

// The result type of the call in `factor`, whose arguments are prepared
// (their ResultType set); `context` holds the accessors the condition reads
// (CURRENTRECORDID binds the factor to one of them). Raises EVxbEngine: 187
// for an aggregate, 44 for an argument of a type the function does not take,
// 50 for a table the context does not hold, and the errors of cast_types.h.
const types::TVxbDataType* PrepareFunction(TVxbSimpleFactor& factor, const std::vector<TVxbAccessor*>& context);

// The value of the call in `factor`, into the factor's holder. Raises
// EVxbEngine for a value that cannot be computed.
TVxbOperand EvaluateFunction(TVxbSimpleFactor& factor);

// Whether two evaluations of the call can differ although its arguments do
// not: CURRENTRECORDID (a value of the record), RANDOM and NewGuid. Such a
// call is no constant, so it bounds no index range.
bool VariesFromRecordToRecord(const TVxbSqlFunctionCall& call);

}  // namespace vexilo::cursor
