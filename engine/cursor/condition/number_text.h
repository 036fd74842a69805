// The texts of numbers the condition functions compute, and numbers read
// back from free text:
//
//   STR(x [, width [, decimals [, fill [, point [, thousands]]]]])
//     x's text: as the engine writes the number (integers as digits,
//     floating-point numbers with up to 15 significant digits) or, with
//     `decimals`, in fixed notation rounded to that many places (0 to 20);
//     then the decimal separator replaced by `point`, the integral digits
//     grouped by three with `thousands`, and the whole padded on the left
//     with `fill` (a blank by default) to at least `width` characters (0 to
//     1000). A text is never cut. With a digit as fill, a minus sign stays in
//     front: STR(-7, 4, 0, '0') is "-007". Only the first character of
//     `fill`, `point` and `thousands` counts; an empty one means the
//     default (a blank, ".", no grouping).
//   DIGITSTR(x)
//     the decimal digits 0-9 of x's text in their order, every other
//     character dropped: "+36 (1) 234-5678" gives "3612345678", -12.5
//     gives "125".
//   REALVAL(s)
//     the number s starts with, after leading blanks: an optional sign,
//     digits with an optional "." and fraction, an optional exponent;
//     "12.5 kg" gives 12.5. A text that starts with no number (or one beyond
//     the floating-point range) has none, and the function gives null —
//     unlike CAST(s AS DOUBLE), which refuses such a text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexilo::cursor {

struct TNumberFormat {
  static constexpr int64_t kMaxWidth = 1000;
  static constexpr int64_t kMaxDecimals = 20;

  int64_t Width = 0;
  // Fixed notation with this many places; none: the engine's own text.
  std::optional<int64_t> Decimals;
  char16_t Fill = u' ';
  char16_t Point = u'.';
  // 0: no grouping.
  char16_t Thousands = 0;
};

// STR of an integer and of a floating-point number. REQUIRES: Width and
// Decimals within their ranges above.
std::u16string FormatInteger(int64_t value, const TNumberFormat& format);
std::u16string FormatDouble(double value, const TNumberFormat& format);

// DIGITSTR of a text.
std::u16string DigitsOf(std::u16string_view text);

// REALVAL of a text.
std::optional<double> LeadingNumber(std::u16string_view text);

}  // namespace vexilo::cursor
