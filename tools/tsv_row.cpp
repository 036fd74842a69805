#include "tools/tsv_row.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "engine/storage/columns/column_def.h"
#include "engine/storage/file/record_domain.h"
#include "engine/types/collation.h"
#include "engine/types/column_type.h"
#include "engine/types/date_time_text.h"
#include "engine/types/enum_type.h"
#include "engine/types/string_type.h"
#include "engine/types/value_text.h"
#include "fs/text.h"
#include "tools/json_text.h"

namespace vexilo::tools {

namespace {

using storage::TVxbBlobData;
using storage::TVxbColumnDef;

// Splits `line` at its tabs into `fields` (views into `line`).
void SplitAtTabs(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) {
      fields.push_back(line.substr(start));
      return;
    }
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

// `field` with its escapes resolved into `out`; false for a backslash
// followed by anything but \, t, r or n.
bool Unescape(std::string_view field, std::string& out) {
  out.clear();
  size_t from = 0;
  for (;;) {
    const size_t backslash = field.find('\\', from);
    out.append(field.substr(from, backslash == std::string_view::npos ? std::string_view::npos : backslash - from));
    if (backslash == std::string_view::npos) return true;
    if (backslash + 1 == field.size()) return false;
    switch (field[backslash + 1]) {
      case '\\':
        out += '\\';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      default:
        return false;
    }
    from = backslash + 2;
  }
}

// The offset of the first byte of `bytes` that starts no well-formed UTF-8
// sequence (an overlong form, a surrogate and a code point above U+10FFFF
// are not well-formed); none when every byte belongs to one.
std::optional<size_t> FirstInvalidUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<uint8_t>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    size_t length = 0;
    uint32_t codePoint = 0;
    uint32_t lowest = 0;
    if ((lead & 0xE0) == 0xC0) {
      length = 2;
      codePoint = lead & 0x1Fu;
      lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      codePoint = lead & 0x0Fu;
      lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      codePoint = lead & 0x07u;
      lowest = 0x10000;
    } else {
      return i;
    }
    if (i + length > bytes.size()) return i;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<uint8_t>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return i;
      codePoint = codePoint << 6 | (next & 0x3Fu);
    }
    if (codePoint < lowest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return i;
    i += length;
  }
  return std::nullopt;
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// Where the character that starts at `at` in `text` ends.
size_t CharacterEnd(std::u16string_view text, size_t at) {
  const bool pair =
      IsHighSurrogate(text[at]) && at + 1 < text.size() && text[at + 1] >= 0xDC00 && text[at + 1] <= 0xDFFF;
  return at + (pair ? 2 : 1);
}

// A character for a message: itself in quotes and its code point.
std::string CharacterText(std::u16string_view character) {
  char32_t codePoint = character[0];
  if (character.size() == 2) codePoint = 0x10000 + ((character[0] - 0xD800u) << 10) + (character[1] - 0xDC00u);
  char number[16];
  std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(codePoint));
  return "\"" + fs::u8(character) + "\" (" + number + ")";
}

// `text` into `out` with its line breaks as the memo columns keep them:
// CR LF.
void WithCrLf(std::u16string_view text, std::u16string& out) {
  // At most one CR for every character: written in place, then cut.
  out.resize(2 * text.size());
  char16_t* to = out.data();
  char16_t before = 0;
  for (const char16_t c : text) {
    if (c == u'\n' && before != u'\r') *to++ = u'\r';
    *to++ = c;
    before = c;
  }
  out.resize(static_cast<size_t>(to - out.data()));
}

// A time stamp "date T time" (as vxbtool dump writes it, ISO 8601) with
// a space for its "T"; any other text as it is.
std::u16string WithoutIsoT(std::u16string_view text) {
  std::u16string plain(text);
  const size_t t = plain.find_first_of(u"Tt");
  if (t != std::u16string::npos && t > 0 && t + 1 < plain.size() && plain[t - 1] >= u'0' && plain[t - 1] <= u'9' &&
      plain[t + 1] >= u'0' && plain[t + 1] <= u'9') {
    plain[t] = u' ';
  }
  return plain;
}

// The collation an ANSI column's text is converted through.
const types::TVxbCollation& AnsiCollation(const TVxbColumnDef& column) {
  const auto* type = dynamic_cast<const types::TVxbStringType*>(column.DataType());
  return type ? type->Collation() : types::TVxbCollation::Engine();
}

// The refusal of `text`, whose ANSI form `ansi` holds a "?" for every
// character the code page lacks, when it holds one: the first such
// character named.
std::optional<std::string> MissingFromCodePage(const types::TVxbCollation& collation, std::u16string_view text,
                                               std::string_view ansi) {
  const auto asked = static_cast<size_t>(std::count(text.begin(), text.end(), u'?'));
  if (static_cast<size_t>(std::count(ansi.begin(), ansi.end(), '?')) <= asked) return std::nullopt;
  // A combining accent alone may lack a byte that it has composed with the
  // letter before it; the character named is one that lacks it alone.
  std::u16string_view missing;
  for (size_t at = 0; at < text.size(); at = CharacterEnd(text, at)) {
    const std::u16string_view character = text.substr(at, CharacterEnd(text, at) - at);
    if (character == u"?" || collation.WideToAnsi(character) != "?") continue;
    const bool combining = character[0] >= 0x0300 && character[0] <= 0x036F;
    if (missing.empty() || !combining) missing = character;
    if (!combining) break;
  }
  std::string what = "the code page " + std::to_string(collation.CodePage()) + " of the column lacks ";
  what += missing.empty() ? std::string("a character of the value") : "the character " + CharacterText(missing);
  return what;
}

// The refusal of a text `length` long for a column that holds `room`.
std::string OverlongText(size_t length, int32_t room) {
  return "the value is " + std::to_string(length) + " characters long, the column holds " + std::to_string(room) +
         " (vxbtool import --cut cuts such values)";
}

// The longest start of `text` that ends at a character boundary and whose
// ANSI form takes at most `room` bytes, in its ANSI form.
std::string AnsiStartThatFits(const types::TVxbCollation& collation, std::u16string_view text, size_t room) {
  std::vector<size_t> ends;
  for (size_t at = 0; at < text.size(); at = CharacterEnd(text, at)) ends.push_back(CharacterEnd(text, at));
  // The ANSI form grows with the characters taken: the number of them that
  // fits is found by halving.
  size_t fitting = 0;
  size_t tooMany = ends.size() + 1;
  std::string best;
  while (tooMany - fitting > 1) {
    const size_t middle = fitting + (tooMany - fitting) / 2;
    std::string ansi = collation.WideToAnsi(text.substr(0, ends[middle - 1]));
    if (ansi.size() <= room) {
      fitting = middle;
      best = std::move(ansi);
    } else {
      tooMany = middle;
    }
  }
  return best;
}

std::string CannotRead(std::u16string_view text) {
  return "\"" + fs::u8(text) + "\" cannot be read as a value of the column";
}

}  // namespace

TTsvRow::TTsvRow(const storage::TVxbBaseTable& table, std::vector<int> fieldNos, bool cutOverlong)
    : FTable(table), FFieldNos(std::move(fieldNos)), FCutOverlong(cutOverlong) {
  for (const int fieldNo : FFieldNos) FColumns.push_back(table.ColumnDefs().GetColumnDef(fieldNo));
}

TVxbBlobData& TTsvRow::AddBlob(int fieldNo) {
  if (FBlobsUsed == FBlobs.size()) FBlobs.emplace_back();
  TVxbBlobData& blob = FBlobs[FBlobsUsed++];
  blob.FieldNo = fieldNo;
  blob.IsWide = false;
  blob.AnsiData.clear();
  blob.WideData.clear();
  return blob;
}

std::optional<TTsvRefusal> TTsvRow::Fill(std::string_view line, uint8_t* rec, bool checkOnly) {
  FCheckOnly = checkOnly;
  for (TVxbBlobData& blob : FBlobs) blob.FieldNo = 0;
  FBlobsUsed = 0;
  SplitAtTabs(line, FFields);
  if (FFields.size() != FFieldNos.size()) {
    std::string what = "the row has " + std::to_string(FFields.size()) + " values, the header names " +
                       std::to_string(FFieldNos.size()) + " columns";
    const size_t edge = std::min(FFields.size(), FFieldNos.size());
    if (FFields.size() < FFieldNos.size()) {
      what += "; column " + fs::u8(FColumns[edge]->Name()) + " has none";
    } else {
      what += "; the values after column " + fs::u8(FColumns[edge - 1]->Name()) + " have no column";
    }
    return TTsvRefusal{{}, std::move(what)};
  }
  for (size_t i = 0; i < FFields.size(); ++i) {
    if (FFields[i].empty()) continue;
    const std::u16string& column = FColumns[i]->Name();
    if (!Unescape(FFields[i], FValue)) return TTsvRefusal{column, "a backslash starts no known escape"};
    // The conversion tells whether every byte was part of a character; only
    // then is the first that was not looked for.
    if (!fs::Utf8ToUtf16(FValue, FWide)) {
      if (const std::optional<size_t> bad = FirstInvalidUtf8(FValue)) {
        char byte[8];
        std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned>(static_cast<uint8_t>(FValue[*bad])));
        return TTsvRefusal{column, std::string("the value is no UTF-8: byte ") + byte + " at byte " +
                                       std::to_string(*bad + 1) + " of the value starts no character"};
      }
    }
    if (std::optional<std::string> refusal = PutValue(i, FWide, rec)) return TTsvRefusal{column, std::move(*refusal)};
  }
  // A number the column's type can hold but that lies outside the column:
  // an Enum number that names no item, a negative record id or link.
  const std::vector<storage::TVxbDomainFault> faults =
      storage::OutOfDomainFields(FTable.ColumnDefs(), FTable.GetLevel(), rec);
  if (!faults.empty()) {
    const storage::TVxbDomainFault& fault = faults.front();
    return TTsvRefusal{
        FTable.ColumnDefs().GetColumnDef(fault.FieldNo)->Name(),
        "the value " + fs::u8(fault.Value) + " is outside the column's range (" + fs::u8(fault.Allowed) + ")"};
  }
  return std::nullopt;
}

std::optional<std::string> TTsvRow::PutWideString(int fieldNo, const TVxbColumnDef& column, std::u16string_view text,
                                                  uint8_t* rec) {
  const auto* type = dynamic_cast<const types::TVxbStringType*>(column.DataType());
  const int32_t room = type ? type->MaxLength() : 0;
  if (type && !type->IsUnbounded() && text.size() > static_cast<size_t>(room)) {
    if (!FCutOverlong) return OverlongText(text.size(), room);
    size_t cut = static_cast<size_t>(room);
    // The two units of a surrogate pair stay together.
    if (cut > 0 && IsHighSurrogate(text[cut - 1])) --cut;
    text = text.substr(0, cut);
    ++FCutValues;
  }
  if (!FTable.SetWideString(rec, fieldNo, text)) return CannotRead(text);
  return std::nullopt;
}

std::optional<std::string> TTsvRow::PutAnsiString(int fieldNo, const TVxbColumnDef& column, std::u16string_view text,
                                                  uint8_t* rec) {
  const types::TVxbCollation& collation = AnsiCollation(column);
  std::string ansi = collation.WideToAnsi(text);
  if (std::optional<std::string> missing = MissingFromCodePage(collation, text, ansi)) return missing;
  int32_t room = 1;
  if (column.TypeCode() == types::vxbString) {
    const auto* type = dynamic_cast<const types::TVxbStringType*>(column.DataType());
    room = type && !type->IsUnbounded() ? type->MaxLength() : static_cast<int32_t>(ansi.size());
  }
  if (ansi.size() > static_cast<size_t>(room)) {
    if (!FCutOverlong) return OverlongText(ansi.size(), room);
    ansi = AnsiStartThatFits(collation, text, static_cast<size_t>(room));
    ++FCutValues;
  }
  if (!FTable.SetAnsiString(rec, fieldNo, ansi)) return CannotRead(text);
  return std::nullopt;
}

std::optional<std::string> TTsvRow::PutValue(size_t index, std::u16string_view text, uint8_t* rec) {
  const TVxbColumnDef& column = *FColumns[index];
  const int fieldNo = FFieldNos[index];
  const auto integer = [&](std::optional<int64_t> value) -> std::optional<std::string> {
    if (!value || !FTable.SetInteger(rec, fieldNo, *value)) return CannotRead(text);
    return std::nullopt;
  };
  switch (column.TypeCode()) {
    case types::vxbWideString:
      return PutWideString(fieldNo, column, text, rec);
    case types::vxbChar:
    case types::vxbString:
      return PutAnsiString(fieldNo, column, text, rec);
    case types::vxbWideMemo: {
      if (FCheckOnly) return std::nullopt;
      TVxbBlobData& blob = AddBlob(fieldNo);
      blob.IsWide = true;
      WithCrLf(text, blob.WideData);
      return std::nullopt;
    }
    case types::vxbMemo: {
      std::u16string lines;
      WithCrLf(text, lines);
      const types::TVxbCollation& collation = AnsiCollation(column);
      std::string ansi = collation.WideToAnsi(lines);
      if (std::optional<std::string> missing = MissingFromCodePage(collation, lines, ansi)) return missing;
      AddBlob(fieldNo).AnsiData = std::move(ansi);
      return std::nullopt;
    }
    case types::vxbBlob: {
      // Base64, as vxbtool dump writes a blob.
      std::optional<std::string> bytes = FromBase64(fs::u8(text));
      if (!bytes) return CannotRead(text);
      AddBlob(fieldNo).AnsiData = std::move(*bytes);
      return std::nullopt;
    }
    case types::vxbSmallInt:
    case types::vxbByte:
    case types::vxbInteger:
    case types::vxbRecordId:
    case types::vxbLink:
    case types::vxbBigInt:
      return integer(types::IntegerFromText(text));
    case types::vxbEnum:
      // An item's name, as vxbtool dump writes it, or its number.
      if (const auto* type = dynamic_cast<const types::TVxbEnumType*>(column.DataType())) {
        if (const types::TVxbEnumItem* item = type->FindName(text)) return integer(item->Value);
      }
      return integer(types::IntegerFromText(text));
    case types::vxbBoolean: {
      const std::optional<bool> value = types::BooleanFromText(text);
      return integer(value ? std::optional<int64_t>(*value ? 1 : 0) : std::nullopt);
    }
    case types::vxbFloat: {
      const std::optional<double> value = types::DoubleFromText(text);
      if (!value || !FTable.SetDouble(rec, fieldNo, *value)) return CannotRead(text);
      return std::nullopt;
    }
    case types::vxbDate: {
      const std::optional<int32_t> value = types::DateFromText(text);
      if (!value || !FTable.SetDate(rec, fieldNo, *value)) return CannotRead(text);
      return std::nullopt;
    }
    case types::vxbTime: {
      const std::optional<int64_t> value = types::TimeFromText(text);
      if (!value || !FTable.SetTime(rec, fieldNo, *value)) return CannotRead(text);
      return std::nullopt;
    }
    case types::vxbTimeStamp: {
      const std::optional<types::TVxbTimeStamp> value = types::TimeStampFromText(WithoutIsoT(text));
      if (!value || !FTable.SetTimeStamp(rec, fieldNo, *value)) return CannotRead(text);
      return std::nullopt;
    }
    case types::vxbGuid: {
      const std::optional<types::TGuid> value = types::GuidFromText(text);
      if (!value || !FTable.SetGuid(rec, fieldNo, *value)) return CannotRead(text);
      return std::nullopt;
    }
    default:
      return "the column cannot be imported";
  }
}

}  // namespace vexilo::tools
