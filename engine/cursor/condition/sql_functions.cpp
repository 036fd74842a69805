/*
 * Holds the table of function names the condition parser recognises and looks a name up in it
 * without regard to ASCII case. Standard and Data build the entries. Standard functions keep a
 * special argument form and have no result type of their own. Data functions use the plain
 * argument form, are marked as data functions, and carry a result type and, for texts, a length.
 * FindSqlFunction builds a by-length index of the table once, on its first call, and then scans
 * only the bucket of names as long as the one asked for.
 */
#include "engine/cursor/condition/sql_functions.h"

#include <array>
#include <vector>

#include "engine/types/column_type.h"

namespace vexilo::cursor {

namespace {

using namespace types;

constexpr TSqlFunctionInfo Standard(std::u16string_view name, int min, int max,
                                    TSqlFunctionForm form = sffPlain) {
  // The type -1 and length 0 mark an entry that carries no result type of its own.
  return TSqlFunctionInfo{name, min, max, form, false, -1, 0};
}

// The length matters only for text results, such as 16 for HexStr; other types leave it 0.
constexpr TSqlFunctionInfo Data(std::u16string_view name, int min, int max, int16_t type, int32_t length = 0) {
  return TSqlFunctionInfo{name, min, max, sffPlain, true, type, length};
}

// LeftStr, RightStr and FillStr take the type of their first argument.
constexpr int16_t kFirstArgumentType = -2;

// Table order decides lookup order: within one name length, the earliest entry that matches is the
// one returned.
constexpr TSqlFunctionInfo kFunctions[] = {
    Standard(u"ABS", 1, 1),
    Standard(u"AVG", 1, 1),
    Standard(u"CAST", 1, 1, sffCast),
    Standard(u"CEILING", 1, 1),
    Standard(u"CHAR_LENGTH", 1, 1),
    Standard(u"CHR", 1, 1),
    Standard(u"COUNT", 1, 1, sffCount),
    Standard(u"CURRENT_DATE", 0, 0),
    Standard(u"TODAY", 0, 0),
    Standard(u"CURRENT_TIMESTAMP", 0, 0),
    Standard(u"CURRENTRECORDID", 1, 1, sffCurrentRecordId),
    Standard(u"DIGITSTR", 1, 1),
    Standard(u"EXCHANGE", 3, 3),
    Standard(u"EXP", 1, 1),
    Standard(u"EXTRACT", 1, 1, sffExtract),
    Standard(u"FILLSTR", 3, 3),
    Standard(u"FIRST", 1, 1),
    Standard(u"FLOOR", 1, 1),
    Standard(u"FRAC", 1, 1),
    Standard(u"INT", 1, 1),
    Standard(u"LAST", 1, 1),
    Standard(u"LEN", 1, 1),
    Standard(u"LENGTH", 1, 1),
    Standard(u"LOG", 1, 1),
    Standard(u"LOWER", 1, 1),
    Standard(u"LTRIM", 1, 2),
    Standard(u"MAX", 1, 1),
    Standard(u"MIN", 1, 1),
    Standard(u"NOW", 0, 0),
    Standard(u"CURRENT_TIME", 0, 0),
    Standard(u"NTIMES", 2, 2),
    Standard(u"RANDOM", 1, 1),
    Standard(u"REALVAL", 1, 1),
    Standard(u"ROUND", 2, 2),
    Standard(u"RTRIM", 1, 1),
    Standard(u"SQRT", 1, 1),
    Standard(u"STR", 1, 6),
    Standard(u"SUM", 1, 1),
    Standard(u"SUBSTRING", 2, 3, sffSubstring),
    Standard(u"TRIM", 1, 1, sffTrim),
    Standard(u"UPPER", 1, 1),
    Data(u"Sin", 1, 1, vxbFloat),
    Data(u"Cos", 1, 1, vxbFloat),
    Data(u"ArcTan", 1, 1, vxbFloat),
    Data(u"Ascii", 1, 1, vxbInteger),
    Data(u"Pos", 2, 2, vxbInteger),
    Data(u"Scan", 2, 2, vxbInteger),
    Data(u"LeftStr", 2, 2, kFirstArgumentType),
    Data(u"RightStr", 2, 2, kFirstArgumentType),
    Data(u"HexStr", 1, 2, vxbWideString, 16),
    Data(u"Year", 1, 1, vxbSmallInt),
    Data(u"Millisecond", 1, 1, vxbSmallInt),
    Data(u"Month", 1, 1, vxbByte),
    Data(u"Week", 1, 1, vxbByte),
    Data(u"Day", 1, 1, vxbByte),
    Data(u"WeekDayNo", 1, 1, vxbByte),
    Data(u"Hour", 1, 1, vxbByte),
    Data(u"Minute", 1, 1, vxbByte),
    Data(u"Second", 1, 1, vxbByte),
    Data(u"DayOfWeek", 1, 1, vxbWideString, 20),
    Data(u"CombineDateTime", 2, 2, vxbTimeStamp),
    Data(u"MakeTime", 2, 4, vxbTime),
    Data(u"MakeDate", 3, 3, vxbDate),
    Data(u"MakeDateTime", 5, 7, vxbTimeStamp),
    Data(u"TimeStr", 1, 2, vxbString, 20),
    Data(u"DateStr", 1, 1, vxbString, 40),
    Data(u"DateTimeStr", 1, 2, vxbString, 60),
    Data(u"NewGuid", 0, 0, vxbGuid),
};

// Only ASCII letters are folded, so any other character must match exactly.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

// Lengths are compared first, and the first differing character after folding ends the test.
bool SameIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

// The functions by the length of their names, each list in table order.
// Every identifier of a condition is looked up, and most are columns.
class TFunctionsByLength {
 public:
  // Table names longer than this are left out of the buckets and so can never be found.
  static constexpr size_t kLongest = 32;

  TFunctionsByLength() {
    for (const TSqlFunctionInfo& function : kFunctions) {
      // Each bucket keeps the table order, because the entries are added in the order the table
      // lists them.
      if (function.Name.size() <= kLongest) FLists[function.Name.size()].push_back(&function);
    }
  }

  const std::vector<const TSqlFunctionInfo*>* Of(size_t length) const {
    // A name longer than kLongest has no bucket, and the caller treats the null as "no function".
    return length <= kLongest ? &FLists[length] : nullptr;
  }

 private:
  std::array<std::vector<const TSqlFunctionInfo*>, kLongest + 1> FLists;
};

}  // namespace

const TSqlFunctionInfo* FindSqlFunction(std::u16string_view name) {
  // A function-local static is built once, on first use, and the language makes that
  // initialisation thread-safe.
  static const TFunctionsByLength byLength;
  const std::vector<const TSqlFunctionInfo*>* candidates = byLength.Of(name.size());
  if (!candidates) return nullptr;
  // FILLSTR is both a standard and a data function; the standard one (three
  // arguments) is found first.
  for (const TSqlFunctionInfo* function : *candidates) {
    // Example: "today" has length 5, so only the length-5 bucket is scanned, and the TODAY entry
    // is returned.
    if (SameIgnoringCase(function->Name, name)) return function;
  }
  return nullptr;
}

}  // namespace vexilo::cursor
