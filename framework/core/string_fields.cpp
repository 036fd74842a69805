/*
 * Turns the bytes of a field's record buffer into text and back, for plain, wide and GUID string
 * fields. TStringField keeps Latin-1 bytes in a zero-padded buffer of DataSize() bytes. Its
 * integer, float, date and boolean getters all parse AsString(), and its setters format the value
 * and store it through SetAsString(). TWideStringField stores UTF-16 units in the same way.
 * TGuidField checks the braced GUID form before storing it as a plain string.
 */
#include "framework/core/string_fields.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <vector>

#include "framework/core/database_error.h"
#include "framework/core/db_consts.h"
#include "framework/core/name_compare.h"
#include "framework/core/number_text.h"

namespace vexilo::framework {

std::u16string Latin1ToText(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  // The cast goes through unsigned char so that bytes 0x80–0xFF become U+0080–U+00FF instead of
  // sign-extending to negative values.
  for (char c : bytes) text.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return text;
}

std::string TextToLatin1(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  // A unit with no Latin-1 byte is stored as '?'; for example, U+20AC becomes '?'.
  for (char16_t c : text) bytes.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
  return bytes;
}

// ---- TStringField ----

TStringField::TStringField() : TStringField(TFieldType::ftString, 20) {}

TStringField::TStringField(TFieldType dataType, int32_t size) : TField(dataType) { SetSizeValue(size); }

std::u16string TStringField::DecodeText(std::string_view bytes) const { return Latin1ToText(bytes); }

std::string TStringField::EncodeText(std::u16string_view text) const { return TextToLatin1(text); }

std::optional<std::string> TStringField::GetValue() {
  std::vector<std::byte> buffer(static_cast<size_t>(DataSize()));
  // A failed read gives nullopt, which GetAsString turns into empty text.
  if (!GetData(buffer)) return std::nullopt;
  const char* chars = reinterpret_cast<const char*>(buffer.data());
  // strnlen stops at the first zero byte but never goes past Size(), so a full buffer with no
  // terminator still yields Size() characters.
  return std::string(chars, strnlen(chars, static_cast<size_t>(Size())));
}

std::u16string TStringField::GetAsString() {
  auto value = GetValue();
  return value ? DecodeText(*value) : std::u16string();
}

int32_t TStringField::GetAsInteger() {
  const int64_t value = GetAsLargeInt();
  // The text may parse as a 64-bit value yet not fit in 32 bits; for example, "3000000000" throws
  // here.
  if (value < INT32_MIN || value > INT32_MAX) {
    throw EDatabaseError::CreateFmt(dbconsts::SInvalidIntegerValue, {AsString(), DisplayName()});
  }
  return static_cast<int32_t>(value);
}

int64_t TStringField::GetAsLargeInt() {
  const std::u16string text = AsString();
  // Empty text, which includes a null field, reads as 0 instead of raising an error.
  if (text.empty()) return 0;
  auto value = TextToInteger(text);
  if (!value) throw EDatabaseError::CreateFmt(dbconsts::SInvalidIntegerValue, {text, DisplayName()});
  return *value;
}

double TStringField::GetAsFloat() {
  const std::u16string text = AsString();
  if (text.empty()) return 0;
  auto value = TextToFloat(text);
  if (!value) throw EDatabaseError::CreateFmt(dbconsts::SInvalidFloatValue, {text, DisplayName()});
  return *value;
}

bool TStringField::GetAsBoolean() {
  const std::u16string text = AsString();
  // Only the first character counts: "Yes" and "true" give true, while "1" and "" give false.
  return !text.empty() && (text[0] == u'T' || text[0] == u't' || text[0] == u'Y' || text[0] == u'y');
}

TDateTime TStringField::GetAsDateTime() {
  const std::u16string text = AsString();
  if (text.empty()) return 0;
  auto value = TextToDateTime(text);
  // The full date-time form is tried first, then a time on its own.
  if (!value) value = TextToTime(text);
  if (!value) throw EDatabaseError::CreateFmt(dbconsts::SInvalidDateTimeValue, {text, DisplayName()});
  return *value;
}

TVariant TStringField::GetAsVariant() {
  // A null field gives an empty variant, which is not the same as an empty string.
  if (IsNull()) return {};
  return AsString();
}

void TStringField::SetAsStringValue(std::u16string_view value) {
  std::string bytes = EncodeText(value);
  // Text is cut to Size() bytes; with Size 20, a 25-character value keeps its first 20. The rest
  // of the zeroed buffer marks where the text ends.
  if (bytes.size() > static_cast<size_t>(Size())) bytes.resize(static_cast<size_t>(Size()));
  std::vector<std::byte> buffer(static_cast<size_t>(DataSize()));
  std::memcpy(buffer.data(), bytes.data(), bytes.size());
  SetData(buffer);
}

void TStringField::SetAsIntegerValue(int32_t value) { SetAsString(IntegerToText(value)); }
void TStringField::SetAsLargeIntValue(int64_t value) { SetAsString(IntegerToText(value)); }
void TStringField::SetAsFloatValue(double value) { SetAsString(FloatToText(value)); }
void TStringField::SetAsBooleanValue(bool value) {
  SetAsString(value ? dbconsts::STextTrue : dbconsts::STextFalse);
}
void TStringField::SetAsDateTimeValue(TDateTime value) { SetAsString(DateTimeToText(value)); }

// ---- TWideStringField ----

TWideStringField::TWideStringField() : TStringField(TFieldType::ftWideString, 20) {}

std::optional<std::u16string> TWideStringField::GetWideValue() {
  // Texts of the usual sizes are read through a buffer on the stack: a grid
  // reads every cell of every row it shows.
  constexpr size_t kOnStack = 512;
  const auto dataSize = static_cast<size_t>(DataSize());
  std::array<std::byte, kOnStack> small;
  std::vector<std::byte> large;
  // The span starts on the stack array; data larger than kOnStack rebinds it to the heap vector.
  std::span<std::byte> buffer(small.data(), std::min(dataSize, kOnStack));
  if (dataSize > kOnStack) {
    large.resize(dataSize);
    buffer = large;
  }
  // The buffer is zeroed first, so any unit not filled in reads as the end of the text.
  std::fill(buffer.begin(), buffer.end(), std::byte{0});
  if (!GetData(buffer)) return std::nullopt;
  // The text ends at its first zero unit.
  const size_t room = std::min(static_cast<size_t>(Size()), buffer.size() / sizeof(char16_t));
  size_t length = 0;
  while (length < room && (buffer[2 * length] != std::byte{0} || buffer[2 * length + 1] != std::byte{0})) ++length;
  std::u16string text(length, u'\0');
  std::memcpy(text.data(), buffer.data(), length * sizeof(char16_t));
  return text;
}

std::u16string TWideStringField::GetAsString() { return GetWideValue().value_or(std::u16string()); }

void TWideStringField::SetAsStringValue(std::u16string_view value) {
  if (value.size() > static_cast<size_t>(Size())) value = value.substr(0, static_cast<size_t>(Size()));
  std::vector<std::byte> buffer(static_cast<size_t>(DataSize()));
  // The remaining zero bytes of the buffer end the text.
  std::memcpy(buffer.data(), value.data(), value.size() * sizeof(char16_t));
  SetData(buffer);
}

// ---- TGuidField ----

TGuidField::TGuidField() : TStringField(TFieldType::ftGuid, 38) {}

void TGuidField::SetAsStringValue(std::u16string_view value) {
  // Empty text makes the field null instead of being checked as a GUID.
  if (value.empty()) {
    Clear();
    return;
  }
  auto isHex = [](char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
  };
  // The accepted shape is 38 characters, such as {01234567-89AB-CDEF-0123-456789ABCDEF}, with
  // dashes at 9, 14, 19 and 24 and hex digits everywhere else inside the braces.
  bool valid = value.size() == 38 && value.front() == u'{' && value.back() == u'}';
  for (size_t i = 1; valid && i < 37; ++i) {
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    valid = dash ? value[i] == u'-' : isHex(value[i]);
  }
  if (!valid) throw EDatabaseError::CreateFmt(dbconsts::SInvalidGuid, {value, DisplayName()});
  // Braces, dashes and hex digits all fit in Latin-1, so the plain string encoding keeps the GUID
  // unchanged.
  TStringField::SetAsStringValue(value);
}

}  // namespace vexilo::framework
