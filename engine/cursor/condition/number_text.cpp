/*
 * Turns numbers into the texts of the STR and DIGITSTR condition functions, and reads a leading
 * number back for REALVAL. FormatInteger and FormatDouble first produce the engine's plain text,
 * or fixed notation when Decimals is set. Both then pass that text through Shape, which groups the
 * integral digits, swaps the decimal point and pads on the left. DigitsOf and LeadingNumber work
 * on free text and share only the digit test.
 */
#include "engine/cursor/condition/number_text.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <string>

#include "engine/types/value_text.h"

namespace vexilo::cursor {

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Applies the separators and the padding of `format` to a number's text in
// the engine's form ("-1234.5", "1.5E20").
std::u16string Shape(const std::u16string& text, const TNumberFormat& format) {
  // Only the run of digits right after an optional minus is grouped. The fraction and any exponent
  // are copied with just the point replaced, so "1.5E20" keeps its "E20" intact.
  const bool negative = !text.empty() && text.front() == u'-';
  const size_t digitsBegin = negative ? 1 : 0;
  size_t digitsEnd = digitsBegin;
  while (digitsEnd < text.size() && IsDigit(text[digitsEnd])) ++digitsEnd;

  std::u16string body;
  for (size_t i = digitsBegin; i < digitsEnd; ++i) {
    body.push_back(text[i]);
    // left counts the integral digits still to come, and a separator follows whenever that count
    // is a positive multiple of three. Example: "-1234.5" with ',' gives "1,234", and ".5" then
    // gets the chosen point.
    const size_t left = digitsEnd - i - 1;
    if (format.Thousands != 0 && left > 0 && left % 3 == 0) body.push_back(format.Thousands);
  }
  for (size_t i = digitsEnd; i < text.size(); ++i) body.push_back(text[i] == u'.' ? format.Point : text[i]);

  const size_t length = body.size() + (negative ? 1 : 0);
  // The sign counts toward Width, but padding never goes negative, so a text longer than Width is
  // returned whole. Example: "-1,234.5" has length 8; Width 10 gives padding 2, and with fill '0'
  // the result is "-001,234.5".
  const size_t padding = format.Width > static_cast<int64_t>(length) ? static_cast<size_t>(format.Width) - length : 0;
  std::u16string result;
  if (IsDigit(format.Fill)) {
    // Zeros (or other digits) go between the sign and the number.
    if (negative) result.push_back(u'-');
    result.append(padding, format.Fill);
  } else {
    result.append(padding, format.Fill);
    if (negative) result.push_back(u'-');
  }
  return result + body;
}

}  // namespace

std::u16string FormatInteger(int64_t value, const TNumberFormat& format) {
  std::u16string text = types::IntegerToText(value);
  // Decimals of 0 adds no point, so the text stays "7"; with 3 it becomes "7.000".
  if (format.Decimals && *format.Decimals > 0) {
    text.push_back(u'.');
    text.append(static_cast<size_t>(*format.Decimals), u'0');
  }
  return Shape(text, format);
}

std::u16string FormatDouble(double value, const TNumberFormat& format) {
  // Infinite and NaN values ignore Decimals and keep the engine's own text.
  if (!format.Decimals || !std::isfinite(value)) return Shape(types::DoubleToText(value), format);
  assert(*format.Decimals >= 0 && *format.Decimals <= TNumberFormat::kMaxDecimals);
  // The largest double has 309 integral digits.
  char buffer[400];
  // Fixed notation rounds to Decimals places. The 400 bytes hold 309 integral digits, a sign, a
  // point and up to 20 places.
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                     static_cast<int>(*format.Decimals));
  std::u16string text(buffer, written.ptr);
  // "-0.00" is shown as "0.00".
  if (text.front() == u'-' && text.find_first_of(u"123456789") == std::u16string::npos) text.erase(0, 1);
  return Shape(text, format);
}

std::u16string DigitsOf(std::u16string_view text) {
  std::u16string digits;
  for (const char16_t c : text) {
    if (IsDigit(c)) digits.push_back(c);
  }
  return digits;
}

std::optional<double> LeadingNumber(std::u16string_view text) {
  size_t at = 0;
  while (at < text.size() && text[at] == u' ') ++at;
  std::string number;
  // from_chars does not accept a leading '+', so only a minus is copied into the text it parses.
  if (at < text.size() && (text[at] == u'-' || text[at] == u'+')) {
    if (text[at] == u'-') number.push_back('-');
    ++at;
  }
  // Digits may stand before the point, after it or on both sides. A lone "." or a bare sign yields
  // no number.
  bool anyDigit = false;
  const auto takeDigits = [&]() {
    while (at < text.size() && IsDigit(text[at])) {
      number.push_back(static_cast<char>(text[at++]));
      anyDigit = true;
    }
  };
  takeDigits();
  if (at < text.size() && text[at] == u'.') {
    number.push_back('.');
    ++at;
    takeDigits();
  }
  if (!anyDigit) return std::nullopt;
  // An exponent only when digits follow the "E" and its sign.
  if (at < text.size() && (text[at] == u'e' || text[at] == u'E')) {
    // next steps past an optional sign. If no digit follows, the "E" is left unread, so "3e" and
    // "3e+" give 3, while "2e+3 kg" gives 2000.
    size_t next = at + 1;
    if (next < text.size() && (text[next] == u'-' || text[next] == u'+')) ++next;
    if (next < text.size() && IsDigit(text[next])) {
      number.push_back('e');
      for (size_t i = at + 1; i < next; ++i) number.push_back(static_cast<char>(text[i]));
      at = next;
      while (at < text.size() && IsDigit(text[at])) number.push_back(static_cast<char>(text[at++]));
    }
  }
  double value = 0;
  const auto read = std::from_chars(number.data(), number.data() + number.size(), value);
  // A value beyond the double range fails in from_chars or comes out not finite, and then there is
  // no number.
  if (read.ec != std::errc() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace vexilo::cursor
