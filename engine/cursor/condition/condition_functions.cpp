/*
 * Computes the SQL functions a condition may call. Each call's name is matched, ignoring case,
 * against kComputed to give a TFunction. PrepareFunction checks the argument types, picks the
 * result type and, for CurrentRecordId, binds the accessor of the named relation. EvaluateFunction
 * evaluates all arguments for the current record and writes the result into the factor's FValue
 * with the factor's FDataType. It uses the accessor PrepareFunction bound, so preparation must
 * come before evaluation. VariesFromRecordToRecord tells which calls can give a new value for each
 * record even with the same arguments.
 */
#include "engine/cursor/condition/condition_functions.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "engine/cursor/accessor.h"
#include "engine/cursor/condition/cast_types.h"
#include "engine/cursor/condition/condition_preparation.h"
#include "engine/cursor/condition/date_time_builders.h"
#include "engine/cursor/condition/number_text.h"
#include "engine/cursor/condition/sql_functions.h"
#include "engine/errors/engine_exception.h"
#include "engine/errors/error_codes.h"
#include "engine/types/date_time.h"
#include "engine/types/date_time_text.h"
#include "engine/types/date_time_type.h"
#include "engine/types/string_type.h"
#include "engine/types/type_errors.h"
#include "engine/types/weekday_names.h"
#include "fs/text.h"

namespace vexilo::cursor {

using types::TVxbDataType;
using types::TVxbDataValue;

namespace {

// fnAggregate stands for the aggregate names, which conditions reject; fnUnknown stands for any
// name not in kComputed.
enum TFunction : uint8_t {
  fnAbs, fnCeiling, fnFloor, fnFrac, fnInt, fnExp, fnLog, fnSqrt, fnRound, fnRandom, fnChr, fnLength, fnUpper,
  fnLower, fnSubstring, fnExtract, fnCurrentDate, fnCurrentTime, fnCurrentTimeStamp, fnFillStr, fnNTimes,
  fnExchange, fnTrim, fnLTrim, fnRTrim, fnSin, fnCos, fnArcTan, fnAscii, fnPos, fnScan, fnLeftStr, fnRightStr,
  fnHexStr, fnYear, fnMonth, fnDay, fnWeek, fnWeekDayNo, fnHour, fnMinute, fnSecond, fnMillisecond, fnDayOfWeek,
  fnCast, fnStr, fnDigitStr, fnRealVal, fnCurrentRecordId, fnCombineDateTime, fnMakeTime, fnMakeDate,
  fnMakeDateTime, fnTimeStr, fnDateStr, fnDateTimeStr, fnNewGuid, fnAggregate, fnUnknown,
};

struct TFunctionName {
  std::u16string_view Name;
  TFunction Function;
};

// Several spellings share one function: CHAR_LENGTH, LEN and LENGTH; CURRENT_DATE and TODAY; NOW
// and CURRENT_TIME. Names are stored in upper case because they are compared with the upper-cased
// call name.
constexpr TFunctionName kComputed[] = {
    {u"ABS", fnAbs}, {u"CEILING", fnCeiling}, {u"FLOOR", fnFloor}, {u"FRAC", fnFrac}, {u"INT", fnInt},
    {u"EXP", fnExp}, {u"LOG", fnLog}, {u"SQRT", fnSqrt}, {u"ROUND", fnRound}, {u"RANDOM", fnRandom},
    {u"CHR", fnChr}, {u"CHAR_LENGTH", fnLength}, {u"LEN", fnLength}, {u"LENGTH", fnLength}, {u"UPPER", fnUpper},
    {u"LOWER", fnLower}, {u"SUBSTRING", fnSubstring}, {u"EXTRACT", fnExtract}, {u"CURRENT_DATE", fnCurrentDate},
    {u"TODAY", fnCurrentDate}, {u"NOW", fnCurrentTime}, {u"CURRENT_TIME", fnCurrentTime},
    {u"CURRENT_TIMESTAMP", fnCurrentTimeStamp}, {u"FILLSTR", fnFillStr}, {u"NTIMES", fnNTimes},
    {u"EXCHANGE", fnExchange}, {u"TRIM", fnTrim}, {u"LTRIM", fnLTrim}, {u"RTRIM", fnRTrim}, {u"SIN", fnSin},
    {u"COS", fnCos}, {u"ARCTAN", fnArcTan}, {u"ASCII", fnAscii}, {u"POS", fnPos}, {u"SCAN", fnScan},
    {u"LEFTSTR", fnLeftStr}, {u"RIGHTSTR", fnRightStr}, {u"HEXSTR", fnHexStr}, {u"YEAR", fnYear},
    {u"MONTH", fnMonth}, {u"DAY", fnDay}, {u"WEEK", fnWeek}, {u"WEEKDAYNO", fnWeekDayNo}, {u"HOUR", fnHour},
    {u"MINUTE", fnMinute}, {u"SECOND", fnSecond}, {u"MILLISECOND", fnMillisecond}, {u"DAYOFWEEK", fnDayOfWeek},
    {u"CAST", fnCast}, {u"STR", fnStr}, {u"DIGITSTR", fnDigitStr}, {u"REALVAL", fnRealVal},
    {u"CURRENTRECORDID", fnCurrentRecordId}, {u"COMBINEDATETIME", fnCombineDateTime}, {u"MAKETIME", fnMakeTime},
    {u"MAKEDATE", fnMakeDate}, {u"MAKEDATETIME", fnMakeDateTime}, {u"TIMESTR", fnTimeStr},
    {u"DATESTR", fnDateStr}, {u"DATETIMESTR", fnDateTimeStr}, {u"NEWGUID", fnNewGuid},
    {u"AVG", fnAggregate}, {u"COUNT", fnAggregate}, {u"FIRST", fnAggregate}, {u"LAST", fnAggregate},
    {u"MAX", fnAggregate}, {u"MIN", fnAggregate}, {u"SUM", fnAggregate},
};

// A linear scan, repeated by PrepareFunction, by EvaluateFunction for each record and by
// VariesFromRecordToRecord.
TFunction FunctionOf(const TVxbSqlFunctionCall& call) {
  const std::u16string name = fs::UpperAsciiCase(call.Name);
  for (const TFunctionName& entry : kComputed) {
    if (entry.Name == name) return entry.Function;
  }
  return fnUnknown;
}

const TVxbDataType* Type(int16_t code) { return TVxbDataType::GetDataType(code, true, kConditionTypeLevel); }

// The result type the function table gives the data function `name`.
const TVxbDataType* DataResultType(std::u16string_view name) {
  const TSqlFunctionInfo& info = *FindSqlFunction(name);
  // The name must be one the function table holds; a ResultLength of 0 means a type that is not a
  // string, otherwise a nullable string type of that length.
  if (info.ResultLength == 0) return Type(info.ResultType);
  return TVxbDataType::GetStringType(info.ResultType, true, info.ResultLength, u"", kConditionTypeLevel);
}

// The functions whose value is null as soon as any argument is null.
bool NullWithAnyNullArgument(TFunction function) {
  // All other functions go by the first- and second-argument rule in EvaluateFunction.
  switch (function) {
    case fnCast: case fnStr: case fnDigitStr: case fnRealVal: case fnCombineDateTime: case fnMakeTime:
    case fnMakeDate: case fnMakeDateTime: case fnTimeStr: case fnDateStr: case fnDateTimeStr:
      return true;
    default:
      return false;
  }
}

// An unbounded nullable WideString that keeps the collation of `like` when it is a string type,
// and otherwise has an empty collation name.
const TVxbDataType* WideText(const TVxbDataType* like) {
  const auto* text = dynamic_cast<const types::TVxbStringType*>(like);
  return TVxbDataType::GetStringType(types::vxbWideString, true, 0, text ? text->CollationName() : u"", kConditionTypeLevel);
}

bool IsText(const TVxbDataType& type) { return dynamic_cast<const types::TVxbStringType*>(&type) != nullptr; }

bool IsNumber(const TVxbDataType& type) {
  const int16_t code = type.ColumnType();
  return types::IsIntegerColumnType(code) || code == types::vxbFloat;
}

// A TimeStamp counts both as date-like and, below, as time-like, so it is accepted by date and
// time functions alike.
bool IsDateLike(const TVxbDataType& type) {
  return type.ColumnType() == types::vxbDate || type.ColumnType() == types::vxbTimeStamp;
}

bool IsTimeLike(const TVxbDataType& type) {
  return type.ColumnType() == types::vxbTime || type.ColumnType() == types::vxbTimeStamp;
}

bool IsTextOrNumber(const TVxbDataType& type) { return IsText(type) || IsNumber(type); }

// The message names the offending type and the function, as in "... in SUBSTRING".
[[noreturn]] void WrongArgument(const TVxbSqlFunctionCall& call, const TVxbDataType& type) {
  throw errors::EVxbEngine(errors::vxbErrTypeMismatch, type.GetSqlName() + u" in " + fs::UpperAsciiCase(call.Name));
}

// Missing arguments are not checked here, and a null literal is accepted in any position; only a
// present argument of the wrong type raises type-mismatch.
void Require(const TVxbSqlFunctionCall& call, size_t index, bool (*accepts)(const TVxbDataType&)) {
  if (index >= call.Arguments.size()) return;
  const TVxbDataType& type = *call.Arguments[index]->ResultType;
  if (type.ColumnType() == types::vxbNullType) return;
  if (!accepts(type)) WrongArgument(call, type);
}

// ISO 8601 week of a date, from day numbers counted so that 0001-01-01 is a
// Monday numbered 367.
int64_t IsoWeek(int32_t packed) {
  const int64_t n = types::DayNumber(packed) + 366;
  // A Monday gives (n + 4) % 7 = 0, so thursday is the Thursday of the date's Monday-to-Sunday
  // week; for the Monday numbered 367 it is 370. That Thursday's year is the ISO year. Counting
  // whole weeks from that year's first Thursday, found from the week holding 4 January, gives the
  // week number.
  const int64_t thursday = n - (n + 4) % 7 + 3;
  const int32_t year = types::UnpackDate(types::DateOfDayNumber(thursday - 366)).Year;
  const int64_t january4 = types::DayNumber(types::PackDate(year, 1, 4)) + 366;
  const int64_t firstThursday = january4 - (january4 + 4) % 7 + 3;
  return (thursday - firstThursday) / 7 + 1;
}

// Monday gives 1 and Sunday 7: the Monday numbered 367 gives (367 + 4) % 7 + 1 = 1.
int64_t WeekDay(int32_t packed) { return (types::DayNumber(packed) + 366 + 4) % 7 + 1; }

// The long name of the date's weekday in the user's locale, whose list of
// names starts with Sunday.
std::u16string WeekdayName(int32_t packed) {
  // The shift by 5 makes Sunday 1: for the Monday numbered 367, (367 + 5) % 7 + 1 = 2.
  return types::LongWeekdayName(static_cast<int>((types::DayNumber(packed) + 366 + 5) % 7 + 1));
}

// The date of a Date or TimeStamp value.
int32_t DateOf(const TVxbOperand& operand) {
  const TVxbDataType& type = *operand.Type;
  return type.ColumnType() == types::vxbTimeStamp ? type.GetTimeStamp(*operand.Value).Date
                                                  : type.GetDate(*operand.Value);
}

// The milliseconds since midnight of a Time or TimeStamp value (0 for a
// Date).
int64_t MillisecondsOf(const TVxbOperand& operand) {
  const TVxbDataType& type = *operand.Type;
  switch (type.ColumnType()) {
    // A TimeStamp keeps milliseconds, while a Time keeps ticks and is divided by
    // kTicksPerMillisecond.
    case types::vxbTimeStamp: return type.GetTimeStamp(*operand.Value).Time;
    case types::vxbTime: return type.GetTime(*operand.Value) / types::kTicksPerMillisecond;
    default: return 0;
  }
}

// A new random GUID of version 4: its version nibble 4, its variant bits
// 10, the other 122 bits random.
types::TGuid NewRandomGuid() {
  // One generator per thread, seeded once from std::random_device.
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  const uint64_t high = generator();
  const uint64_t low = generator();
  types::TGuid guid;
  guid.Data1 = static_cast<uint32_t>(high >> 32);
  guid.Data2 = static_cast<uint16_t>(high >> 16);
  // Only the low 12 bits of `high` are kept, under the version nibble.
  guid.Data3 = static_cast<uint16_t>((high & 0x0FFF) | 0x4000);
  for (int i = 0; i < 8; ++i) guid.Data4[i] = static_cast<uint8_t>(low >> (8 * i));
  guid.Data4[0] = static_cast<uint8_t>((guid.Data4[0] & 0x3F) | 0x80);
  return guid;
}

// Converts `source` into `value` of `target` as CAST does.
void Cast(const TVxbOperand& source, TVxbDataValue& value, const TVxbDataType& target) {
  // A text source that fails to convert raises TextConversionError(target) with the text itself,
  // whichever kind of error the conversion raised. A type exception from any other source becomes
  // type-mismatch, and an engine error from any other source passes through unchanged.
  const TVxbDataType& from = *source.Type;
  const bool fromText = types::IsTextColumnType(from.ColumnType());
  try {
    TVxbDataType::Convert(*source.Value, value, from, target, true);
  } catch (const types::EVxbTypeException& e) {
    // A text that is no value of the type: the error its literal would give.
    if (fromText) throw errors::EVxbEngine(TextConversionError(target), from.GetWideString(*source.Value));
    throw errors::EVxbEngine(errors::vxbErrTypeMismatch, e.Message());
  } catch (const errors::EVxbEngine&) {
    if (!fromText) throw;
    throw errors::EVxbEngine(TextConversionError(target), from.GetWideString(*source.Value));
  }
}

std::u16string Repeat(const std::u16string& text, int64_t times) {
  std::u16string result;
  // Stops once the result reaches 1 << 20 code units, so it may pass that cap by less than one
  // copy of `text`; a count of 0 or less gives an empty text. For example, NTIMES('ab', 3) gives
  // "ababab".
  for (int64_t i = 0; i < times && result.size() < (1u << 20); ++i) result += text;
  return result;
}

std::u16string Fill(const std::u16string& text, const std::u16string& filler, int64_t length) {
  // Pads on the right, cycling through the filler up to `length`, capped at 1 << 20: FILLSTR('ab',
  // 'xy', 5) gives "abxyx". An empty filler, or a text that is already long enough, is returned
  // unchanged.
  if (filler.empty() || static_cast<int64_t>(text.size()) >= length) return text;
  std::u16string result = text;
  const int64_t target = std::min<int64_t>(length, 1 << 20);
  for (size_t i = 0; static_cast<int64_t>(result.size()) < target; i = (i + 1) % filler.size()) {
    result.push_back(filler[i]);
  }
  return result;
}

std::u16string Exchange(const std::u16string& text, const std::u16string& old, const std::u16string& replacement) {
  // An empty search text would match everywhere, so the text is returned as it is.
  if (old.empty()) return text;
  std::u16string result;
  size_t from = 0;
  // Searches the original text and resumes after each match, so matches never overlap and
  // replacements are not searched again: "aaa" with "aa" replaced by "b" gives "ba".
  for (size_t at = text.find(old); at != std::u16string::npos; at = text.find(old, from)) {
    result.append(text, from, at - from);
    result += replacement;
    from = at + old.size();
  }
  result.append(text, from, std::u16string::npos);
  return result;
}

std::u16string Trimmed(const std::u16string& text, char16_t c, bool leading, bool trailing) {
  // Removes runs of `c` from the chosen ends; a text made only of `c` becomes empty.
  size_t begin = 0;
  size_t end = text.size();
  while (leading && begin < end && text[begin] == c) ++begin;
  while (trailing && end > begin && text[end - 1] == c) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

const TVxbDataType* PrepareFunction(TVxbSimpleFactor& factor, const std::vector<TVxbAccessor*>& context) {
  const TVxbSqlFunctionCall& call = *factor.FSqlFunction;
  const TFunction function = FunctionOf(call);
  // A missing argument is given the null type, so the result type can still be derived from it.
  const auto argumentType = [&](size_t i) {
    return i < call.Arguments.size() ? call.Arguments[i]->ResultType : TVxbDataType::GetNullType(kConditionTypeLevel);
  };
  switch (function) {
    case fnUnknown:
      throw errors::EVxbEngine(errors::vxbErrNotSupported, u"the function " + fs::UpperAsciiCase(call.Name));
    case fnAggregate:
      throw errors::EVxbEngine(errors::vxbErrNotSupported,
                               u"the aggregate function " + fs::UpperAsciiCase(call.Name) + u" in a condition");
    // These functions always produce a Float, whether the argument is an integer or a float.
    case fnAbs: case fnCeiling: case fnFloor: case fnFrac: case fnExp: case fnLog: case fnSqrt: case fnSin:
    case fnCos: case fnArcTan:
      Require(call, 0, IsNumber);
      return Type(types::vxbFloat);
    case fnRound:
      Require(call, 0, IsNumber);
      Require(call, 1, IsNumber);
      return Type(types::vxbFloat);
    // INT and RANDOM produce a BigInt.
    case fnInt: case fnRandom:
      Require(call, 0, IsNumber);
      return Type(types::vxbBigInt);
    case fnChr:
      Require(call, 0, IsNumber);
      return WideText(nullptr);
    case fnLength: case fnAscii:
      Require(call, 0, IsText);
      return Type(types::vxbInteger);
    case fnPos: case fnScan:
      Require(call, 0, IsText);
      Require(call, 1, IsText);
      return Type(types::vxbInteger);
    // The result is an unbounded wide text that keeps the collation of the first argument.
    case fnUpper: case fnLower: case fnSubstring: case fnTrim: case fnLTrim: case fnRTrim: case fnLeftStr:
    case fnRightStr: case fnFillStr: case fnNTimes: case fnExchange:
      Require(call, 0, IsText);
      if (function == fnSubstring) {
        Require(call, 1, IsNumber);
        Require(call, 2, IsNumber);
      }
      if (function == fnLeftStr || function == fnRightStr || function == fnNTimes) Require(call, 1, IsNumber);
      if (function == fnFillStr) {
        Require(call, 1, IsText);
        Require(call, 2, IsNumber);
      }
      if (function == fnExchange) {
        Require(call, 1, IsText);
        Require(call, 2, IsText);
      }
      return WideText(argumentType(0));
    case fnHexStr:
      Require(call, 0, IsNumber);
      // 16 hexadecimal digits are enough for any 64-bit value.
      return TVxbDataType::GetStringType(types::vxbWideString, true, 16, u"", kConditionTypeLevel);
    case fnExtract: {
      const std::u16string& field = call.Word;
      // call.Word holds the field, compared in upper case. Date fields need a Date or TimeStamp,
      // time fields a Time or TimeStamp, and WEEKDAYNAME takes its result type from the DayOfWeek
      // entry.
      const bool dateField = field == u"YEAR" || field == u"MONTH" || field == u"DAY" || field == u"WEEKDAY" ||
                             field == u"WEEKDAYNAME" || field == u"WEEK";
      Require(call, 0, dateField ? IsDateLike : IsTimeLike);
      return field == u"WEEKDAYNAME" ? DataResultType(u"DayOfWeek") : Type(types::vxbInteger);
    }
    case fnDayOfWeek:
      Require(call, 0, IsDateLike);
      return DataResultType(call.Name);
    case fnYear: case fnMonth: case fnDay: case fnWeek: case fnWeekDayNo:
      Require(call, 0, IsDateLike);
      // YEAR gives a SmallInt; the month, day, week and weekday numbers fit in a Byte.
      return Type(function == fnYear ? types::vxbSmallInt : types::vxbByte);
    case fnHour: case fnMinute: case fnSecond: case fnMillisecond:
      Require(call, 0, IsTimeLike);
      return Type(function == fnMillisecond ? types::vxbSmallInt : types::vxbByte);
    case fnCurrentDate: return Type(types::vxbDate);
    case fnCurrentTime: return Type(types::vxbTime);
    case fnCurrentTimeStamp: return Type(types::vxbTimeStamp);
    case fnCast: {
      // call.Word holds the target's type text. A null argument skips the convertibility check,
      // since any type can hold a null.
      const TVxbDataType* target = CastTargetType(call.Word);
      const TVxbDataType& source = *argumentType(0);
      if (source.ColumnType() != types::vxbNullType && !TVxbDataType::CanConvert(source, *target, true)) {
        throw errors::EVxbEngine(errors::vxbErrTypeMismatch, source.GetSqlName() + u"->" + target->GetSqlName());
      }
      return target;
    }
    case fnStr:
      Require(call, 0, IsNumber);
      Require(call, 1, IsNumber);
      Require(call, 2, IsNumber);
      // From the fourth argument on, STR takes texts: the fill, point and thousands characters.
      for (size_t i = 3; i < call.Arguments.size(); ++i) Require(call, i, IsText);
      return WideText(nullptr);
    case fnDigitStr:
      Require(call, 0, IsTextOrNumber);
      return WideText(nullptr);
    case fnRealVal:
      Require(call, 0, IsTextOrNumber);
      return Type(types::vxbFloat);
    case fnCurrentRecordId:
      // Binds the first accessor whose relation name equals call.Word, ignoring Latin-1 case; no
      // match raises unknown-identifier.
      for (TVxbAccessor* accessor : context) {
        if (fs::EqualsIgnoringLatin1Case(accessor->Relation().GetName(), call.Word)) {
          factor.FAccessor = accessor;
          return Type(types::vxbInteger);
        }
      }
      throw errors::EVxbEngine(errors::vxbErrUnknownIdentifier, call.Word);
    case fnCombineDateTime:
      Require(call, 0, IsDateLike);
      Require(call, 1, IsTimeLike);
      return DataResultType(call.Name);
    case fnMakeTime: case fnMakeDate: case fnMakeDateTime:
      for (size_t i = 0; i < call.Arguments.size(); ++i) Require(call, i, IsNumber);
      return DataResultType(call.Name);
    case fnTimeStr:
      Require(call, 0, IsTimeLike);
      Require(call, 1, IsNumber);
      return DataResultType(call.Name);
    case fnDateStr: case fnDateTimeStr:
      Require(call, 0, IsDateLike);
      Require(call, 1, IsNumber);
      return DataResultType(call.Name);
    case fnNewGuid:
      return DataResultType(call.Name);
  }
  return nullptr;
}

TVxbOperand EvaluateFunction(TVxbSimpleFactor& factor) {
  TVxbSqlFunctionCall& call = *factor.FSqlFunction;
  const TFunction function = FunctionOf(call);
  const TVxbDataType& result = *factor.FDataType;
  TVxbDataValue& value = factor.FValue;
  std::vector<TVxbOperand> arguments;
  arguments.reserve(call.Arguments.size());
  // All arguments are evaluated up front, even those the function then ignores; each operand
  // points into its argument's tree.
  for (auto& argument : call.Arguments) arguments.push_back(EvaluateExpression(*argument));
  // A missing argument counts as null.
  const auto isNull = [&](size_t i) { return i >= arguments.size() || IsNull(arguments[i]); };
  const auto number = [&](size_t i) { return arguments[i].Type->GetDouble(*arguments[i].Value); };
  // An integer argument as a whole number; a floating-point one rounded,
  // within the 64-bit range (81 beyond).
  const auto integer = [&](size_t i) -> int64_t {
    const TVxbDataType& type = *arguments[i].Type;
    if (types::IsIntegerColumnType(type.ColumnType())) return type.GetInteger(*arguments[i].Value);
    // In the default to-nearest rounding mode, 2.5 gives 2 and 3.5 gives 4.
    const double d = std::nearbyint(type.GetDouble(*arguments[i].Value));
    // The test is written so that a NaN also fails it and raises the range error.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) {
      throw errors::EVxbEngine(errors::vxbErrValueRange,
                               {type.ConvertToString(*arguments[i].Value), type.GetSqlName(),
                                std::u16string(u"-9223372036854775808"), std::u16string(u"9223372036854775807")});
    }
    return static_cast<int64_t>(d);
  };
  // A null or missing argument reads as an empty text.
  const auto text = [&](size_t i) {
    return isNull(i) ? std::u16string() : arguments[i].Type->GetWideString(*arguments[i].Value);
  };
  const auto setText = [&](const std::u16string& s) { result.SetWideString(value, s.data(), s.size()); };
  const auto done = [&]() { return TVxbOperand{&value, &result}; };

  // Functions of no argument.
  switch (function) {
    case fnCurrentDate:
    case fnCurrentTime:
    case fnCurrentTimeStamp: {
      // The date and the whole seconds come from local time, and the milliseconds from the epoch
      // count modulo 1000.
      const auto now = std::chrono::system_clock::now();
      const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
      std::tm local{};
      localtime_r(&seconds, &local);
      const int32_t date = types::PackDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
      // For 13:05:07.250 this gives (13 * 3600 + 5 * 60 + 7) * 1000 + 250 = 47107250.
      const int64_t milliseconds =
          (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 1000LL +
          std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
      if (function == fnCurrentDate) result.SetDate(value, date);
      // Time values are stored in ticks, while TimeStamp values keep milliseconds.
      if (function == fnCurrentTime) result.SetTime(value, milliseconds * types::kTicksPerMillisecond);
      if (function == fnCurrentTimeStamp) {
        result.SetTimeStamp(value, types::TVxbTimeStamp{date, static_cast<int32_t>(milliseconds)});
      }
      return done();
    }
    case fnNewGuid:
      result.SetGuid(value, NewRandomGuid());
      return done();
    case fnCurrentRecordId: {
      const int32_t recNo = factor.FAccessor->CurrentRecordNo();
      // A record number of 0 or less, when there is no current record, gives null.
      if (recNo > 0) result.SetInteger(value, recNo);
      else result.SetNull(value);
      return done();
    }
    default:
      break;
  }
  // A null first argument gives null; Pos and RightStr also for a null second.
  const bool nullSecondIsNull = function == fnPos || function == fnRightStr || function == fnSubstring ||
                                function == fnRound || function == fnFillStr || function == fnNTimes;
  bool anyNull = false;
  for (size_t i = 0; i < arguments.size(); ++i) anyNull = anyNull || isNull(i);
  // A null or missing first argument makes every function from here on null, including EXCHANGE
  // and the date-part functions.
  if (isNull(0) || (nullSecondIsNull && arguments.size() > 1 && isNull(1)) ||
      (NullWithAnyNullArgument(function) && anyNull)) {
    result.SetNull(value);
    return done();
  }
  switch (function) {
    case fnAbs: result.SetDouble(value, std::fabs(number(0))); break;
    case fnCeiling:
    case fnFloor: {
      const double x = function == fnCeiling ? std::ceil(number(0)) : std::floor(number(0));
      // Results outside the 32-bit integer range give null; the others are stored as a Float.
      if (x < -2147483648.0 || x > 2147483647.0) result.SetNull(value);
      else result.SetDouble(value, x);
      break;
    }
    // The fraction keeps the sign: -2.75 gives -0.75.
    case fnFrac: result.SetDouble(value, number(0) - std::trunc(number(0))); break;
    case fnInt: {
      const double x = std::trunc(number(0));
      // Values beyond the 64-bit range, and NaN, raise a range error instead of wrapping.
      if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) {
        throw errors::EVxbEngine(errors::vxbErrValueRange,
                                 {std::u16string(u"INT"), result.GetSqlName(), std::u16string(u"function Int"),
                                  std::u16string(u"")});
      }
      result.SetInteger(value, static_cast<int64_t>(x));
      break;
    }
    case fnExp: result.SetDouble(value, std::exp(number(0))); break;
    case fnLog:
      // LOG of 0 or a negative number, and SQRT of a negative number below, give null.
      if (number(0) <= 0) result.SetNull(value);
      else result.SetDouble(value, std::log(number(0)));
      break;
    case fnSqrt:
      if (number(0) < 0) result.SetNull(value);
      else result.SetDouble(value, std::sqrt(number(0)));
      break;
    case fnRound: {
      const int64_t places = integer(1);
      // Places from -20 to 20. ROUND(3.14159, 2) scales to 314.159, rounds to 314 and divides back
      // to 3.14; negative places round to tens, hundreds and so on.
      if (places < -20 || places > 20) {
        throw errors::EVxbEngine(errors::vxbErrInvalidParameter, std::u16string_view(u"ROUND"));
      }
      const double scale = std::pow(10.0, static_cast<double>(places));
      result.SetDouble(value, std::nearbyint(number(0) * scale) / scale);
      break;
    }
    case fnRandom: {
      static thread_local std::mt19937_64 generator{std::random_device{}()};
      const int64_t n = integer(0);
      // RANDOM(6) gives 0 to 5 by taking the remainder; 0 or a negative limit gives 0. This
      // generator is separate from the GUID generator.
      result.SetInteger(value, n <= 0 ? 0 : static_cast<int64_t>(generator() % static_cast<uint64_t>(n)));
      break;
    }
    // Only the low 16 bits become one UTF-16 unit: both 65 and 65601 give "A".
    case fnChr: setText(std::u16string(1, static_cast<char16_t>(integer(0) & 0xFFFF))); break;
    // Counts UTF-16 code units, so a character outside the basic plane counts as 2.
    case fnLength: result.SetInteger(value, static_cast<int64_t>(text(0).size())); break;
    case fnUpper:
    case fnLower: {
      // Copies the argument into the result type first, so the case change follows that type's
      // collation.
      result.Assign(value, *arguments[0].Value, *arguments[0].Type);
      TVxbDataType::Calculate(function == fnUpper ? types::duoStringUpper : types::duoStringLower, value, result);
      break;
    }
    // SUBSTRING('abcdef', 3, 2) gives "cd". A start below 1 or past the end gives an empty text,
    // and a missing, null or negative count takes the rest of the text.
    case fnSubstring: {
      const std::u16string s = text(0);
      const int64_t length = static_cast<int64_t>(s.size());
      const int64_t from = integer(1);
      int64_t count = arguments.size() > 2 && !isNull(2) ? integer(2) : length;
      if (count < 0) count = length;
      if (from < 1 || from > length) setText(u"");
      else setText(s.substr(static_cast<size_t>(from - 1), static_cast<size_t>(std::min(count, length - from + 1))));
      break;
    }
    case fnExtract:
    case fnYear: case fnMonth: case fnDay: case fnWeek: case fnWeekDayNo:
    case fnHour: case fnMinute: case fnSecond: case fnMillisecond: {
      std::u16string field = call.Word;
      // EXTRACT names its field in call.Word, while YEAR, HOUR and the like use their own
      // upper-cased name; WEEKDAYNO is the same field as WEEKDAY.
      if (function != fnExtract) {
        field = fs::UpperAsciiCase(call.Name);
        if (field == u"WEEKDAYNO") field = u"WEEKDAY";
      }
      // A Time has no date, so the date is 0; preparation admits a Time only for the time fields.
      const bool hasDate = arguments[0].Type->ColumnType() != types::vxbTime;
      const int32_t date = hasDate ? DateOf(arguments[0]) : 0;
      const int64_t milliseconds = MillisecondsOf(arguments[0]);
      if (field == u"WEEKDAYNAME") {
        setText(WeekdayName(date));
        break;
      }
      const types::TVxbDateParts parts = types::UnpackDate(date);
      int64_t part = 0;
      if (field == u"YEAR") part = parts.Year;
      else if (field == u"MONTH") part = parts.Month;
      else if (field == u"DAY") part = parts.Day;
      else if (field == u"WEEKDAY") part = WeekDay(date);
      else if (field == u"WEEK") part = IsoWeek(date);
      else if (field == u"HOUR") part = milliseconds / 3'600'000;
      else if (field == u"MINUTE") part = milliseconds / 60'000 % 60;
      else if (field == u"SECOND") part = milliseconds / 1000 % 60;
      else if (field == u"MILLISECOND") part = milliseconds % 1000;
      result.SetInteger(value, part);
      break;
    }
    case fnFillStr: setText(Fill(text(0), text(1), integer(2))); break;
    case fnNTimes: setText(Repeat(text(0), integer(1))); break;
    case fnExchange:
      // A null search text or replacement leaves the first argument unchanged, copied in its own
      // type.
      if (isNull(1) || isNull(2)) result.Assign(value, *arguments[0].Value, *arguments[0].Type);
      else setText(Exchange(text(0), text(1), text(2)));
      break;
    case fnTrim: {
      // call.Word chooses the ends: LEADING, TRAILING or otherwise both. The character is the
      // first one of call.TrimCharacter, and a space when that is empty.
      const char16_t c = call.TrimCharacter.empty() ? u' ' : call.TrimCharacter[0];
      setText(Trimmed(text(0), c, call.Word != u"TRAILING", call.Word != u"LEADING"));
      break;
    }
    // LTRIM trims the first character of an optional second argument, or a space; RTRIM trims
    // spaces only.
    case fnLTrim: setText(Trimmed(text(0), arguments.size() > 1 && !text(1).empty() ? text(1)[0] : u' ', true, false)); break;
    case fnRTrim: setText(Trimmed(text(0), u' ', false, true)); break;
    case fnSin: result.SetDouble(value, std::sin(number(0))); break;
    case fnCos: result.SetDouble(value, std::cos(number(0))); break;
    case fnArcTan: result.SetDouble(value, std::atan(number(0))); break;
    case fnAscii: {
      const std::u16string s = text(0);
      // An empty text has no first code unit, so ASCII of it is null.
      if (s.empty()) result.SetNull(value);
      else result.SetInteger(value, s[0]);
      break;
    }
    case fnPos: {
      // Looks for the first argument in the second: POS('cd', 'abcdef') gives 3, a missing part
      // gives 0, and an empty part gives 1.
      const size_t at = text(1).find(text(0));
      result.SetInteger(value, at == std::u16string::npos ? 0 : static_cast<int64_t>(at) + 1);
      break;
    }
    case fnScan: {
      const std::u16string part = text(0);
      const std::u16string s = text(1);
      int64_t count = 0;
      if (!part.empty()) {
        // Each search resumes one unit after the last match, so matches may overlap: SCAN('aa',
        // 'aaaa') gives 3.
        for (size_t at = s.find(part); at != std::u16string::npos; at = s.find(part, at + 1)) ++count;
      }
      result.SetInteger(value, count);
      break;
    }
    case fnLeftStr:
    case fnRightStr: {
      const std::u16string s = text(0);
      const int64_t n = isNull(1) ? 0 : integer(1);
      // A null, zero or negative count takes nothing, and a count past the end takes the whole
      // text: RIGHTSTR('abcdef', 2) gives "ef".
      const size_t take = n <= 0 ? 0 : static_cast<size_t>(std::min<int64_t>(n, static_cast<int64_t>(s.size())));
      setText(function == fnLeftStr ? s.substr(0, take) : s.substr(s.size() - take));
      break;
    }
    case fnHexStr: {
      // The width is clamped to 1 to 16 digits, zero-padded: HEXSTR(255, 4) gives "00FF", and -1
      // gives sixteen F's as its 64-bit two's complement.
      const int64_t digits = arguments.size() > 1 && !isNull(1) ? std::clamp<int64_t>(integer(1), 1, 16) : 1;
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%0*llX", static_cast<int>(digits),
                    static_cast<unsigned long long>(integer(0)));
      std::u16string hex;
      for (const char* c = buffer; *c; ++c) hex.push_back(static_cast<char16_t>(*c));
      if (hex.size() > 16) hex = hex.substr(hex.size() - 16);
      setText(hex);
      break;
    }
    case fnDayOfWeek: setText(WeekdayName(DateOf(arguments[0]))); break;
    // Converts into the factor's value with the CAST target type chosen in preparation.
    case fnCast: Cast(arguments[0], value, result); break;
    case fnStr: {
      TNumberFormat format;
      if (arguments.size() > 1) format.Width = integer(1);
      if (arguments.size() > 2) format.Decimals = integer(2);
      // The width must lie from 0 to kMaxWidth and any given decimals from 0 to kMaxDecimals, or
      // STR raises invalid-parameter.
      if (format.Width < 0 || format.Width > TNumberFormat::kMaxWidth ||
          (format.Decimals && (*format.Decimals < 0 || *format.Decimals > TNumberFormat::kMaxDecimals))) {
        throw errors::EVxbEngine(errors::vxbErrInvalidParameter, std::u16string_view(u"STR"));
      }
      const auto firstOf = [&](size_t i, char16_t otherwise) {
        const std::u16string s = text(i);
        return s.empty() ? otherwise : s[0];
      };
      // An empty fill text falls back to a space, an empty point text to '.', and an empty
      // thousands text to the character 0.
      if (arguments.size() > 3) format.Fill = firstOf(3, u' ');
      if (arguments.size() > 4) format.Point = firstOf(4, u'.');
      if (arguments.size() > 5) format.Thousands = firstOf(5, 0);
      const TVxbDataType& type = *arguments[0].Type;
      // Integer types are formatted from their exact integer value, all other numbers through a
      // double.
      setText(types::IsIntegerColumnType(type.ColumnType())
                  ? FormatInteger(type.GetInteger(*arguments[0].Value), format)
                  : FormatDouble(type.GetDouble(*arguments[0].Value), format));
      break;
    }
    case fnDigitStr: setText(DigitsOf(arguments[0].Type->ConvertToString(*arguments[0].Value))); break;
    case fnRealVal:
      // A number is taken as it is; a text is read from its leading number, and a text with none
      // gives null.
      if (IsNumber(*arguments[0].Type)) {
        result.SetDouble(value, number(0));
      } else if (const std::optional<double> read = LeadingNumber(text(0))) {
        result.SetDouble(value, *read);
      } else {
        result.SetNull(value);
      }
      break;
    case fnCombineDateTime:
      // Joins the date of the first argument with the time of day of the second.
      result.SetTimeStamp(value, {DateOf(arguments[0]), static_cast<int32_t>(MillisecondsOf(arguments[1]))});
      break;
    case fnMakeDate: result.SetDate(value, BuildDate(integer(0), integer(1), integer(2))); break;
    case fnMakeTime: {
      // Seconds and milliseconds are optional and default to 0; the same holds for MAKEDATETIME's
      // sixth and seventh arguments.
      const int64_t milliseconds = BuildTimeOfDay(integer(0), integer(1), arguments.size() > 2 ? integer(2) : 0,
                                                  arguments.size() > 3 ? integer(3) : 0);
      result.SetTime(value, milliseconds * types::kTicksPerMillisecond);
      break;
    }
    case fnMakeDateTime:
      result.SetTimeStamp(value, BuildTimeStamp(integer(0), integer(1), integer(2), integer(3), integer(4),
                                                arguments.size() > 5 ? integer(5) : 0,
                                                arguments.size() > 6 ? integer(6) : 0));
      break;
    case fnDateStr: setText(types::DateToText(DateOf(arguments[0]))); break;
    case fnTimeStr:
    case fnDateTimeStr: {
      const auto* timeType = dynamic_cast<const types::TVxbDateTimeType*>(arguments[0].Type);
      // TIMESTR of a Time uses that type's own precision; every other case defaults to 4. An
      // explicit second argument overrides the default, and it must be from 1 to 4.
      int64_t precision = function == fnTimeStr && timeType && arguments[0].Type->ColumnType() == types::vxbTime
                              ? timeType->Precision()
                              : 4;
      if (arguments.size() > 1) precision = integer(1);
      if (precision < 1 || precision > 4) {
        throw errors::EVxbEngine(errors::vxbErrInvalidParameter, fs::UpperAsciiCase(call.Name));
      }
      std::u16string s = types::TimeToText(MillisecondsOf(arguments[0]) * types::kTicksPerMillisecond,
                                           static_cast<int>(precision));
      // DATETIMESTR joins the date text and the time text with an underscore.
      if (function == fnDateTimeStr) s = types::DateToText(DateOf(arguments[0])) + u"_" + s;
      setText(s);
      break;
    }
    default:
      result.SetNull(value);
      break;
  }
  return done();
}

bool VariesFromRecordToRecord(const TVxbSqlFunctionCall& call) {
  const TFunction function = FunctionOf(call);
  // Only these three functions count; the current date and time functions are not among them.
  return function == fnCurrentRecordId || function == fnRandom || function == fnNewGuid;
}

}  // namespace vexilo::cursor
