/*
 * Turns the type text of a CAST into a nullable engine type for conditions. Parameters splits the
 * name from the numbers between parentheses. CastTargetType upper-cases the name, finds its row in
 * kNames and, by the row's kind, builds a string type with a length, a Float type with a scale, or
 * the fixed column type the row names. An unknown name, or numbers on a type that takes none, ends
 * in the unknown-type error; numbers of the wrong count or range raise invalid-parameter or the
 * string length check's error.
 */
#include "engine/cursor/condition/cast_types.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/cursor/condition/condition_tree.h"
#include "engine/errors/engine_exception.h"
#include "engine/errors/error_codes.h"
#include "engine/types/float_type.h"
#include "engine/types/string_size.h"
#include "engine/types/string_type.h"
#include "engine/types/value_text.h"
#include "fs/text.h"

namespace vexilo::cursor {

using types::TVxbDataType;

namespace {

enum TCastKind : uint8_t { ckString, ckWideString, ckFixed, ckFloat };

struct TCastName {
  std::u16string_view Name;
  TCastKind Kind;
  int16_t ColumnType;    // ckFixed: the type's code
  int32_t PlainLength;   // string kinds without "(n)": 0 unbounded
  bool TakesLength;      // string kinds: "(n)" allowed
};

// Searched in order for an exact match with the upper-cased name, so each spelling needs its own
// row. CHAR and NCHAR without a length mean one character; LONGVARCHAR, MEMO and their wide forms
// take no length at all.
constexpr TCastName kNames[] = {
    {u"VARCHAR", ckString, 0, 0, true},
    {u"STRING", ckString, 0, 0, true},
    {u"CHAR", ckString, 0, 1, true},
    {u"LONGVARCHAR", ckString, 0, 0, false},
    {u"MEMO", ckString, 0, 0, false},
    {u"VARWCHAR", ckWideString, 0, 0, true},
    {u"NVARCHAR", ckWideString, 0, 0, true},
    {u"WIDESTRING", ckWideString, 0, 0, true},
    {u"NCHAR", ckWideString, 0, 1, true},
    {u"LONGVARWCHAR", ckWideString, 0, 0, false},
    {u"WIDEMEMO", ckWideString, 0, 0, false},
    {u"SMALLINT", ckFixed, types::vxbSmallInt, 0, false},
    {u"BYTE", ckFixed, types::vxbByte, 0, false},
    {u"BOOLEAN", ckFixed, types::vxbBoolean, 0, false},
    {u"INTEGER", ckFixed, types::vxbInteger, 0, false},
    {u"INT", ckFixed, types::vxbInteger, 0, false},
    {u"BIGINT", ckFixed, types::vxbBigInt, 0, false},
    {u"DOUBLE", ckFloat, 0, 0, false},
    {u"FLOAT", ckFloat, 0, 0, false},
    {u"REAL", ckFloat, 0, 0, false},
    {u"DECIMAL", ckFloat, 0, 0, true},
    {u"DATE", ckFixed, types::vxbDate, 0, false},
    {u"TIME", ckFixed, types::vxbTime, 0, false},
    {u"TIMESTAMP", ckFixed, types::vxbTimeStamp, 0, false},
    {u"DATETIME", ckFixed, types::vxbTimeStamp, 0, false},
    {u"GUID", ckFixed, types::vxbGuid, 0, false},
};

// The numbers between the parentheses of `text`, or nothing when it has
// none; raises 49 for one that is not a whole number.
std::vector<int64_t> Parameters(std::u16string_view text, std::u16string_view& name) {
  std::vector<int64_t> numbers;
  const size_t open = text.find(u'(');
  // The name is everything before the first parenthesis, or the whole text; "DECIMAL(10,2)" gives
  // the name "DECIMAL" and the numbers {10, 2}.
  name = text.substr(0, open);
  if (open == std::u16string_view::npos) return numbers;
  std::u16string_view inside = text.substr(open + 1);
  if (!inside.empty() && inside.back() == u')') inside.remove_suffix(1);
  for (;;) {
    const size_t comma = inside.find(u',');
    // Every comma-separated piece must read as a whole number; one that does not raises
    // invalid-parameter with the whole type text.
    const std::optional<int64_t> number = types::IntegerFromText(inside.substr(0, comma));
    if (!number) throw errors::EVxbEngine(errors::vxbErrInvalidParameter, text);
    numbers.push_back(*number);
    if (comma == std::u16string_view::npos) return numbers;
    inside.remove_prefix(comma + 1);
  }
}

}  // namespace

const TVxbDataType* CastTargetType(std::u16string_view typeText) {
  std::u16string_view name;
  const std::vector<int64_t> parameters = Parameters(typeText, name);
  const std::u16string upper = fs::UpperAsciiCase(name);
  for (const TCastName& entry : kNames) {
    if (entry.Name != upper) continue;
    // Numbers on a type that takes none leave the loop, so "INT(4)" ends in the unknown-type
    // error, not invalid-parameter.
    if (!parameters.empty() && !entry.TakesLength) break;
    switch (entry.Kind) {
      case ckString:
      case ckWideString: {
        const int16_t code = entry.Kind == ckString ? types::vxbString : types::vxbWideString;
        if (parameters.size() > 1) throw errors::EVxbEngine(errors::vxbErrInvalidParameter, typeText);
        const int64_t length = parameters.empty() ? entry.PlainLength : parameters[0];
        if (!parameters.empty()) {
          // The length is clamped into the 32-bit range, one below its top, before the check, so
          // 5000000000 reaches CheckStringLength as 2147483646 and does not wrap.
          types::CheckStringLength(code, static_cast<int32_t>(std::clamp<int64_t>(
                                             length, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max() - 1)));
        }
        // Without parentheses the row's PlainLength applies: 0, unbounded, for VARCHAR or MEMO,
        // and 1 for CHAR and NCHAR.
        return TVxbDataType::GetStringType(code, true, static_cast<int32_t>(length), u"", kConditionTypeLevel);
      }
      case ckFloat: {
        // DECIMAL(p, s): the scale s, 0 to 15; the precision is the
        // engine's (15 significant digits) whatever p says.
        const int64_t scale = parameters.size() > 1 ? parameters[1] : (parameters.empty() ? 2 : 0);
        if (parameters.size() > 2 || scale < 0 || scale > 15) {
          throw errors::EVxbEngine(errors::vxbErrInvalidParameter, typeText);
        }
        return TVxbDataType::GetFloatType(types::vxbFloat, true, static_cast<int16_t>(scale), kConditionTypeLevel);
      }
      case ckFixed:
        return TVxbDataType::GetDataType(entry.ColumnType, true, kConditionTypeLevel);
    }
  }
  throw errors::EVxbEngine(errors::vxbErrUnknownType, typeText);
}

}  // namespace vexilo::cursor
