/*
 * Implements the Date, Time and TimeStamp column types on top of the field codec: each accessor
 * picks the codec reader or writer that fits the column's type and layout, and the codec's "not
 * present" result is what the type treats as null. Setters check each value against the calendar
 * and the day before it is written, and Time values are cut down to the column's precision.
 * Comparison, conversion, super-type choice and operator typing let dates and time stamps mix with
 * each other, and let Time mix only with Time. Day arithmetic (date plus or minus integer, date
 * minus date, increment) reads through a time stamp, moves it by day numbers and writes it back
 * through the result type.
 */
#include "engine/types/date_time_type.h"

#include <algorithm>

#include "engine/errors/engine_exception.h"
#include "engine/errors/error_codes.h"
#include "engine/types/date_time_text.h"
#include "engine/types/numeric_type.h"
#include "engine/types/type_errors.h"
#include "engine/types/value_text.h"

namespace vexilo::types {

namespace {
using C = TVxbFieldCodec;

// Date and TimeStamp mix freely in comparison, conversion and arithmetic, while Time stands apart.
bool IsDateOrStamp(int16_t code) { return code == vxbDate || code == vxbTimeStamp; }

// Three-way order of two values as kCompareLess, kCompareEqual or kCompareGreater.
template <typename T>
int TypeOrder(T a, T b) {
  return a < b ? kCompareLess : a > b ? kCompareGreater : kCompareEqual;
}

// Time stamps order by date, then time; a time outside the day is damage.
int CompareStamps(const TVxbTimeStamp& a, const TVxbTimeStamp& b) {
  // Both times are checked before the dates are looked at, so a damaged time throws even when the
  // dates alone would decide the order.
  if (!IsValidTimeOfDay(a.Time) || !IsValidTimeOfDay(b.Time))
    throw EVxbTypeError(u"Invalid time stamp in CompareTimeStamps");
  if (int r = TypeOrder(DayNumber(a.Date), DayNumber(b.Date)); r != kCompareEqual) return r;
  return TypeOrder(a.Time, b.Time);
}

// Builds the message as the quoted text followed by "is not a valid" and the kind, for example a
// date, and throws it as a conversion error.
[[noreturn]] void Invalid(const char16_t* what, std::u16string_view text) {
  throw EVxbConvertError(u"\"" + std::u16string(text) + u"\" is not a valid " + what);
}

}  // namespace

// Precision sets the unit that Time values are cut to in SetTime, and hasNullByte adds one byte to
// the stored size.
TVxbDateTimeType::TVxbDateTimeType(int16_t columnType, bool nullable, int16_t precision, bool hasNullByte,
                                   int16_t level)
    : TVxbDataType(columnType, nullable, level), FPrecision(precision), FHasNullByte(hasNullByte) {}

// A TimeStamp takes 8 bytes. A Time of precision 2 or less takes 2 bytes, which the codec reads as
// minutes. Any other Time or Date takes 4 bytes. For example, a Time of precision 3 with a null
// byte takes 4 + 1 = 5 bytes.
int32_t TVxbDateTimeType::GetDataSize() const {
  int32_t size = 4;
  if (IsTimeStamp()) size = 8;
  else if (IsTime() && FPrecision <= 2) size = 2;
  return size + (FHasNullByte ? 1 : 0);
}

std::u16string TVxbDateTimeType::GetSqlName() const {
  return IsDate() ? u"Date" : IsTime() ? u"Time" : u"TimeStamp";
}

std::u16string TVxbDateTimeType::GetTplName() const {
  return IsDate() ? u"Date" : IsTime() ? u"Time" : u"DateTime";
}

const TVxbDataType* TVxbDateTimeType::Create(int16_t columnType, bool nullable, int16_t level) const {
  // A change of column type leaves this family's rules and goes through the general factory.
  if (columnType != FColumnType) return GetDataType(columnType, nullable, level);
  // A Time made nullable gets a null byte, as a newly defined column does; a
  // nullable one keeps what it has.
  const bool nullByte = nullable && (FNullable ? FHasNullByte : columnType == vxbTime);
  // The precision always carries over. A non-nullable result never gets a null byte.
  return GetDateTimeType(columnType, nullable, FPrecision, nullByte, level);
}

void TVxbDateTimeType::GetDefault(TVxbDataValue& value) const {
  // Date and TimeStamp share kDefaultDate, and the time part of the default is midnight.
  if (IsDate()) SetDate(value, kDefaultDate);
  else if (IsTime()) SetTime(value, 0);
  else WriteStamp(value, {kDefaultDate, 0});
}

void TVxbDateTimeType::GetMaximum(TVxbDataValue& value) const {
  // The largest time stamp is the last millisecond of kMaxDate. A Time may reach kMaxTimeTicks.
  if (IsDate()) SetDate(value, kMaxDate);
  else if (IsTime()) SetTime(value, kMaxTimeTicks);
  else WriteStamp(value, {kMaxDate, kMillisecondsPerDay - 1});
}

void TVxbDateTimeType::GetMinimum(TVxbDataValue& value) const {
  // From level 4 on, null sorts lowest in a nullable column, so null serves as the minimum.
  if (FLevel >= 4 && FNullable) SetNull(value);
  else if (IsDate()) SetDate(value, kMinDate);
  else if (IsTime()) SetTime(value, 0);
  else WriteStamp(value, {0, 0});
}

bool TVxbDateTimeType::IsNull(const TVxbDataValue& value) const {
  // A value with no bytes at all counts as null.
  const uint8_t* bytes = ValueBytes(value);
  if (!bytes) return true;
  const TVxbFieldLayout f = Layout();
  if (IsDate()) {
    int32_t d;
    // ReadDate also reports a stored day of 0 as absent, so a zero date is null even in a field
    // with a null byte.
    return !C::ReadDate(bytes, f, d);
  }
  if (IsTime()) {
    int64_t t;
    return !C::ReadTime(bytes, f, t);
  }
  TVxbTimeStamp s;
  return !C::ReadTimeStamp(bytes, f, s);
}

void TVxbDateTimeType::SetNull(TVxbDataValue& value) const {
  // Runs before any bytes are touched.
  CheckNullable();
  uint8_t* bytes = FixedBytesForWrite(value);
  const TVxbFieldLayout f = Layout();
  // Without a null byte, the codec marks null by zeroing the value bytes of these three types.
  if (IsDate()) C::WriteDate(bytes, f, false, 0);
  else if (IsTime()) C::WriteTime(bytes, f, false, 0);
  else C::WriteTimeStamp(bytes, f, false, {});
}

// Writes without any checks. Callers check the value first or pass fixed bounds.
void TVxbDateTimeType::WriteStamp(TVxbDataValue& value, const TVxbTimeStamp& v) const {
  C::WriteTimeStamp(FixedBytesForWrite(value), Layout(), true, v);
}

void TVxbDateTimeType::SetDate(TVxbDataValue& value, int32_t date) const {
  // Time columns are handed to the base class first.
  if (IsTime()) TVxbDataType::SetDate(value, date);
  // A date outside the calendar throws before anything is written, and its text goes into the
  // error.
  if (!IsValidDate(date)) throw errors::EVxbEngine(errors::vxbErrInvalidDate, DateToText(date));
  // A TimeStamp column gets the date at midnight.
  if (IsDate()) C::WriteDate(FixedBytesForWrite(value), Layout(), true, date);
  else WriteStamp(value, {date, 0});
}

int32_t TVxbDateTimeType::GetDate(const TVxbDataValue& value) const {
  if (IsTime()) return TVxbDataType::GetDate(value);
  // Reading the date through GetTimeStamp lets Date and TimeStamp columns share one path.
  return GetTimeStamp(value).Date;
}

void TVxbDateTimeType::SetTime(TVxbDataValue& value, int64_t ticks) const {
  if (!IsTime()) TVxbDataType::SetTime(value, ticks);
  // The range is 0 to kTicksPerDay, both ends included.
  if (ticks < 0 || ticks > kTicksPerDay) throw errors::EVxbEngine(errors::vxbErrInvalidTime, IntegerToText(ticks));
  // The table is indexed by precision, so precisions 0 and 1 both cut to whole hours.
  static constexpr int64_t kUnit[] = {kTicksPerHour, kTicksPerHour, kTicksPerMinute, kTicksPerSecond,
                                      kTicksPerMillisecond};
  // A precision outside 1 to 4 falls back to milliseconds. For example, at precision 2, 90 minutes
  // 30 seconds drops its 30 seconds and is stored as 90 minutes.
  const int64_t unit = kUnit[FPrecision >= 1 && FPrecision <= 4 ? FPrecision : 4];
  C::WriteTime(FixedBytesForWrite(value), Layout(), true, ticks - ticks % unit);
}

int64_t TVxbDateTimeType::GetTime(const TVxbDataValue& value) const {
  if (IsDate()) return TVxbDataType::GetTime(value);
  // A stamp stores its time as milliseconds, so this scales it to ticks.
  if (IsTimeStamp()) return GetTimeStamp(value).Time * kTicksPerMillisecond;
  const uint8_t* bytes = ValueBytes(value);
  int64_t t = 0;
  // A missing or null Time reads as 0, the same as midnight.
  if (!bytes || !C::ReadTime(bytes, Layout(), t)) return 0;
  return t;
}

void TVxbDateTimeType::SetTimeStamp(TVxbDataValue& value, const TVxbTimeStamp& v) const {
  if (IsTime()) TVxbDataType::SetTimeStamp(value, v);
  if (IsDate()) {
    // A Date column keeps only the date, and SetDate checks it against the calendar.
    SetDate(value, v.Date);
    return;
  }
  // {0, 0} is the null stamp. A nullable column stores it as null, and a non-nullable one writes
  // it as it is, without the checks below.
  const bool nullStamp = v.Date == 0 && v.Time == 0;
  if (nullStamp && FNullable) {
    SetNull(value);
    return;
  }
  // Any other stamp must have a calendar date and a time within the day, or it throws with both
  // numbers joined by "_".
  if (!nullStamp && (!IsValidDate(v.Date) || !IsValidTimeOfDay(v.Time)))
    throw errors::EVxbEngine(errors::vxbErrInvalidTimeStamp,
                             IntegerToText(v.Date) + u"_" + IntegerToText(v.Time));
  WriteStamp(value, v);
}

TVxbTimeStamp TVxbDateTimeType::GetTimeStamp(const TVxbDataValue& value) const {
  if (IsTime()) return TVxbDataType::GetTimeStamp(value);
  const uint8_t* bytes = ValueBytes(value);
  // No bytes and null both give {0, 0}, the null stamp that SetTimeStamp takes back as null.
  if (!bytes) return {};
  if (IsDate()) {
    int32_t d = 0;
    if (!C::ReadDate(bytes, Layout(), d)) return {};
    // A Date column reads as that day at midnight.
    return {d, 0};
  }
  TVxbTimeStamp s;
  if (!C::ReadTimeStamp(bytes, Layout(), s)) return {};
  return s;
}

bool TVxbDateTimeType::CanCompareTo(const TVxbDataType& other) const {
  if (IsTime()) return other.ColumnType() == vxbTime;
  return IsDateOrStamp(other.ColumnType());
}

int TVxbDateTimeType::CompareTo(const TVxbDataValue& value, const TVxbDataValue& other,
                                const TVxbDataType& otherType, TStrCmpOptions) const {
  if (!CanCompareTo(otherType)) TVxbDataType::CompareTo(value, other, otherType, 0);
  // A null on either side gives kCompareNull, before any ordering.
  if (IsNull(value) || other.IsEmpty() || otherType.IsNull(other)) return kCompareNull;
  if (IsTime()) return TypeOrder(GetTime(value), otherType.GetTime(other));
  // Dates compare by day number. When this column is a Date, only the date part of the other value
  // counts, so a stamp on the same day compares equal.
  if (IsDate()) return TypeOrder(DayNumber(GetDate(value)), DayNumber(otherType.GetDate(other)));
  // With a Date on the other side, its GetTimeStamp gives midnight, so the Date sorts before any
  // later time that same day.
  return CompareStamps(GetTimeStamp(value), otherType.GetTimeStamp(other));
}

bool TVxbDateTimeType::CanConvertFrom(const TVxbDataType& from, bool explicitly) const {
  const int16_t code = from.ColumnType();
  // Null converts into any of these types.
  if (code == vxbNullType) return true;
  // Text converts only when the conversion is explicit. The text is then parsed by
  // ConvertFromString.
  if (explicitly && IsTextColumnType(code)) return true;
  if (IsTime()) return code == vxbTime || code == vxbTimeStamp;
  return IsDateOrStamp(code);
}

void TVxbDateTimeType::ConvertFrom(TVxbDataValue& value, const TVxbDataValue& fromValue, const TVxbDataType& from,
                                   bool explicitly) const {
  // A missing or null source becomes null or the column's default, as SetNullOrDefault decides.
  if (fromValue.IsEmpty() || from.IsNull(fromValue)) {
    SetNullOrDefault(value);
    return;
  }
  const int16_t code = from.ColumnType();
  if (explicitly && IsTextColumnType(code)) {
    ConvertFromString(value, from.ConvertToString(fromValue));
  } else if (IsTime() && (code == vxbTime || code == vxbTimeStamp)) {
    // A Time taken from a TimeStamp keeps only its time of day, cut to this column's precision.
    SetTime(value, from.GetTime(fromValue));
  } else if (!IsTime() && IsDateOrStamp(code)) {
    // Going from TimeStamp to Date drops the time. Going from Date to TimeStamp gives midnight.
    if (IsDate()) SetDate(value, from.GetDate(fromValue));
    else SetTimeStamp(value, from.GetTimeStamp(fromValue));
  } else {
    TVxbDataType::ConvertFrom(value, fromValue, from, explicitly);
  }
}

std::u16string TVxbDateTimeType::ConvertToString(const TVxbDataValue& value) const {
  // Null gives empty text, and ConvertFromString reads empty text back as null.
  if (IsNull(value)) return {};
  if (IsDate()) return DateToText(GetDate(value));
  if (IsTime()) return TimeToText(GetTime(value), FPrecision);
  return TimeStampToText(GetTimeStamp(value));
}

void TVxbDateTimeType::ConvertFromString(TVxbDataValue& value, std::u16string_view text) const {
  // Empty text means null, so a non-nullable column is refused by SetNull's check.
  if (text.empty()) {
    SetNull(value);
    return;
  }
  if (IsDate()) {
    // Each parser returns an empty optional on bad text, which throws through Invalid before
    // anything is stored.
    const auto d = DateFromText(text);
    if (!d) Invalid(u"date", text);
    SetDate(value, *d);
  } else if (IsTime()) {
    const auto t = TimeFromText(text);
    if (!t) Invalid(u"time", text);
    SetTime(value, *t);
  } else {
    const auto s = TimeStampFromText(text);
    if (!s) Invalid(u"time stamp", text);
    SetTimeStamp(value, *s);
  }
}

const TVxbDataType* TVxbDateTimeType::GetSuperType(const TVxbDataType& other) const {
  // The same type, or the null type, needs no widening.
  if (&other == this || other.ColumnType() == vxbNullType) return this;
  const bool nullable = FNullable || other.Nullable();
  if (IsTime()) {
    if (other.ColumnType() != vxbTime) return nullptr;
    // Two Times widen to the finer precision. For example, precisions 2 and 3 give 3. The cast
    // relies on any vxbTime type being a TVxbDateTimeType.
    const int16_t p = std::max(FPrecision, static_cast<const TVxbDateTimeType&>(other).Precision());
    return GetDateTimeType(vxbTime, nullable, p, FLevel);
  }
  if (!IsDateOrStamp(other.ColumnType())) return nullptr;
  // Two Dates stay a Date. Any mix with a TimeStamp widens to a TimeStamp of precision 4. The
  // result is nullable when either side is.
  const int16_t code = IsDate() && other.ColumnType() == vxbDate ? vxbDate : vxbTimeStamp;
  return GetDateTimeType(code, nullable, 4, FLevel);
}

const TVxbDataType* TVxbDateTimeType::GetResultDataType(TVxbUnaryOperator op) const {
  // Only Date and TimeStamp can be incremented, and the result is nullable because AddDays can run
  // out of range.
  if (op == duoInc && !IsTime()) return GetNullableType(true);
  return nullptr;
}

const TVxbDataType* TVxbDateTimeType::GetResultDataTypeWith(TVxbBinaryOperator op, const TVxbDataType& type1,
                                                            const TVxbDataType& type2) const {
  const int16_t c1 = type1.ColumnType(), c2 = type2.ColumnType();
  // Date plus integer and integer plus date both give the date-side type, made nullable.
  if (op == dboPlus) {
    if (IsDateOrStamp(c1) && IsIntegerColumnType(c2)) return type1.GetNullableType(true);
    if (IsIntegerColumnType(c1) && IsDateOrStamp(c2)) return type2.GetNullableType(true);
  } else if (op == dboMinus) {
    // Integer minus date is not typed. Date minus date gives a nullable Integer counting days.
    if (IsDateOrStamp(c1) && IsIntegerColumnType(c2)) return type1.GetNullableType(true);
    if (c1 == vxbDate && c2 == vxbDate) return GetDataType(vxbInteger, true, type1.Level());
  }
  return nullptr;
}

void TVxbDateTimeType::AddDays(const TVxbDataType& type, const TVxbDataValue& value, int64_t days,
                               TVxbDataValue& result, const TVxbDataType& resultType) const {
  TVxbTimeStamp s = type.GetTimeStamp(value);
  // Days are counted on the day number, so the month and year rollover comes from DateOfDayNumber.
  const int64_t day = DayNumber(s.Date);
  // Beyond a few million days any date leaves the calendar; checking the
  // bounds first keeps the sum from overflowing.
  const int32_t moved = days > -10'000'000 && days < 10'000'000 ? DateOfDayNumber(day + days) : 0;
  // A result of 0 is treated as outside the calendar, and so is an offset of ten million days or
  // more either way. The error text shows the value and the offset.
  if (moved == 0)
    throw errors::EVxbEngine(errors::vxbErrOutOfRange, type.ConvertToString(value) + u" + " + IntegerToText(days));
  // The time of day is kept, and a Date result type drops it in its SetTimeStamp.
  s.Date = moved;
  resultType.SetTimeStamp(result, s);
}

void TVxbDateTimeType::CalculateWith(TVxbBinaryOperator op, const TVxbDataValue& value1,
                                     const TVxbDataValue& value2, const TVxbDataType& type1,
                                     const TVxbDataType& type2, TVxbDataValue& result,
                                     const TVxbDataType& resultType) const {
  // A null or missing operand on either side makes the result null.
  if (value1.IsEmpty() || type1.IsNull(value1) || value2.IsEmpty() || type2.IsNull(value2)) {
    resultType.SetNull(result);
    return;
  }
  const int16_t c1 = type1.ColumnType(), c2 = type2.ColumnType();
  if (op == dboMinus && c1 == vxbDate && c2 == vxbDate) {
    // The difference in day numbers. For example, the day after a date minus that date gives 1.
    resultType.SetInteger(result, DayNumber(type1.GetDate(value1)) - DayNumber(type2.GetDate(value2)));
  } else if ((op == dboPlus || op == dboMinus) && IsDateOrStamp(c1) && IsIntegerColumnType(c2)) {
    const int64_t n = type2.GetInteger(value2);
    // Subtraction is done as addition of the negated count.
    AddDays(type1, value1, op == dboPlus ? n : -n, result, resultType);
  } else if (op == dboPlus && IsIntegerColumnType(c1) && IsDateOrStamp(c2)) {
    // Integer plus date puts the days first, so the operands are swapped here.
    AddDays(type2, value2, type1.GetInteger(value1), result, resultType);
  } else {
    TVxbDataType::CalculateWith(op, value1, value2, type1, type2, result, resultType);
  }
}

void TVxbDateTimeType::CalculateWith(TVxbUnaryOperator op, TVxbDataValue& value,
                                     const TVxbDataType& resultType) const {
  if (op != duoInc || IsTime()) {
    TVxbDataType::CalculateWith(op, value, resultType);
    return;
  }
  // A null increments to null, and the value is detached before it is written in place.
  if (value.IsEmpty() || IsNull(value)) {
    DetachValue(value);
    resultType.SetNull(value);
    return;
  }
  // The value is both source and destination, so its stamp is copied first. Detaching then lets
  // AddDays write into it without disturbing the copy it reads.
  TVxbDataValue copy;
  SetTimeStamp(copy, GetTimeStamp(value));
  DetachValue(value);
  AddDays(*this, copy, 1, value, resultType);
}

}  // namespace vexilo::types
