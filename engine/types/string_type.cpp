/*
 * Implements the behaviour shared by the String, Memo, WideString and WideMemo types: building a
 * type with its collation resolved, laying text out in a value holder, and reading, writing,
 * converting and concatenating those texts. Every read goes through ReadText, which returns a
 * pointer and a unit count whether the holder owns a buffer, refers to record bytes in this
 * layout, or refers to bare characters set by ReferText. Every write goes through PrepareText,
 * which picks the destination bytes, writes the presence marker and length prefix, and returns
 * where the characters go; StoreUnits and StoreWide then copy and zero-pad. Bounded and unbounded
 * types differ only in PrefixOffset and PrefixWidth, and all offsets derive from those two.
 */
#include "engine/types/string_type.h"

#include <algorithm>
#include <vector>

#include "engine/errors/engine_exception.h"
#include "engine/errors/error_codes.h"
#include "engine/types/numeric_type.h"
#include "engine/types/string_size.h"
#include "engine/types/type_errors.h"

namespace vexilo::types {

// The source of an empty text (never read: it has no units).
static constexpr uint8_t kNoUnits[1] = {0};


namespace {

using M = TvwMemory;

// An unbounded holder's owned buffer is sized for at least this many units: a 3-unit narrow text
// gets 5 + 80 = 85 bytes, and a 200-unit one gets 205.
constexpr size_t kUnboundedMinimumUnits = 80;

// Memo and WideMemo are always unbounded; a String or WideString is unbounded when its length is 0
// or already the sentinel. The constructor stores every such length as kUnboundedLength.
bool IsUnboundedCode(int16_t code, int32_t maxLength) {
  return code == vxbMemo || code == vxbWideMemo || maxLength == 0 || maxLength == kUnboundedLength;
}

// The code page of a text type's bytes (Char and the engine collation: 1252).
uint16_t CodePageOf(const TVxbDataType& type) {
  // A Char type is not a TVxbStringType, so it takes the engine collation's code page; any other
  // type passed here must be a TVxbStringType for the cast to hold.
  if (type.ColumnType() == vxbChar) return TVxbCollation::Engine().CodePage();
  return static_cast<const TVxbStringType&>(type).Collation().CodePage();
}

bool IsAnsiText(int16_t code) { return code == vxbChar || code == vxbString || code == vxbMemo; }
bool IsWideText(int16_t code) { return code == vxbWideString || code == vxbWideMemo; }

// Char counts as one character; for other types an unbounded length comes back as
// kUnboundedLength, which callers test before doing arithmetic with it.
int32_t TextLength(const TVxbDataType& type) {
  if (type.ColumnType() == vxbChar) return 1;
  return static_cast<const TVxbStringType&>(type).MaxLength();
}

}  // namespace

TVxbStringType::TVxbStringType(int16_t columnType, bool nullable, int32_t maxLength, std::u16string collationName,
                               int16_t level)
    : TVxbDataType(columnType, nullable, level),
      FMaxLength(IsUnboundedCode(columnType, maxLength) ? kUnboundedLength : maxLength),
      FCollationName(std::move(collationName)) {
  // The length is checked first, then the collation is resolved; either failure throws, so a
  // constructed type always has a non-null FCollation for Collation() to dereference.
  if (!IsUnbounded()) CheckStringLength(columnType, FMaxLength);
  const TVxbResolvedCollation resolved = TVxbCollation::Resolve(FCollationName);
  if (!resolved.collation) throw errors::EVxbEngine(errors::vxbErrNoSuchCollation, FCollationName);
  FCollation = resolved.collation;
  FLocaleId = FCollation->LocaleId();
  FStrCmpOptions = resolved.options;
}

int32_t TVxbStringType::CalcMaxLength(int16_t columnType, bool nullable, int32_t size, int16_t level) {
  // The null byte is counted only when the column is nullable, nullability is allowed at this
  // level, and the type has a null byte at all; the size left after it and the prefix gives the
  // length.
  const bool nullByte = nullable && CanBeNullable(columnType, level) && HasNullByteWhenNullable(columnType);
  return columnType == vxbWideString ? WideStringMaxLength(size, nullByte) : StringMaxLength(size, nullByte);
}

bool TVxbStringType::IsSupportedCollation(std::u16string_view collationName) {
  return TVxbCollation::IsSupported(collationName);
}

int32_t TVxbStringType::GetDataSize() const {
  // Memo fields take 4 bytes in the record whatever their length; an unbounded String or
  // WideString has no fixed field, so its size is 0.
  if (FColumnType == vxbMemo || FColumnType == vxbWideMemo) return 4;
  if (IsUnbounded()) return 0;
  return IsWide() ? WideStringFieldSize(FMaxLength, GetHasNullByte()) : StringFieldSize(FMaxLength, GetHasNullByte());
}

// Unbounded values mark null with their presence byte, so they never use a null byte.
bool TVxbStringType::GetHasNullByte() const { return !IsUnbounded() && TVxbDataType::GetHasNullByte(); }

const TVxbDataType* TVxbStringType::Create(int16_t columnType, bool nullable, int16_t level) const {
  // Char and non-text codes go to the generic factory; other text codes keep this collation and
  // length, with 0 asking for an unbounded type.
  if (!IsTextColumnType(columnType) || columnType == vxbChar) return GetDataType(columnType, nullable, level);
  return GetStringType(columnType, nullable, IsUnbounded() ? 0 : FMaxLength, FCollationName, level);
}

// ---- Holder layout ----

size_t TVxbStringType::PrefixOffset() const {
  // For unbounded holders the presence byte sits at 0 and the prefix at 1; a bounded null byte
  // comes before the prefix only from level 6 on, otherwise it is the field's last byte.
  if (IsUnbounded()) return 1;
  return GetHasNullByte() && FLevel >= 6 ? 1 : 0;
}

size_t TVxbStringType::PrefixWidth() const {
  // An unbounded prefix is a 4-byte length, so the characters start at 0 + 1 + 4 = 5.
  if (IsUnbounded()) return 4;
  return IsWide() ? 2 : static_cast<size_t>(StringPrefixWidth(FMaxLength));
}

size_t TVxbStringType::Capacity(const TVxbDataValue& value) const {
  if (!IsUnbounded()) return static_cast<size_t>(FMaxLength);
  // Referred unbounded bytes carry no buffer size, so this returns 0 for them and ReadText leaves
  // their length unclamped.
  if (value.IsReference() || value.BufferSize < DataOffset()) return 0;
  // For example, an owned 85-byte buffer holds (85 - 5) / 1 = 80 narrow units, or 40 wide ones.
  return (value.BufferSize - DataOffset()) / UnitSize();
}

const uint8_t* TVxbStringType::ValueBytes(const TVxbDataValue& value) const {
  if (value.IsEmpty()) return nullptr;
  // A text reference points at bare characters with no prefix, so it has no layout bytes; ReadText
  // handles that case before calling here.
  if (value.IsReference()) return value.RefIsText ? nullptr : value.DataPtr;
  return value.Buffer.get();
}

bool TVxbStringType::ReadText(const TVxbDataValue& value, TText& text) const {
  if (value.IsEmpty()) return false;
  if (value.IsReference() && value.RefIsText) {
    text = {value.DataPtr, value.RefLength};
    return true;
  }
  const uint8_t* bytes = ValueBytes(value);
  if (!bytes) return false;
  size_t units;
  if (IsUnbounded()) {
    // A presence byte of 0 means null.
    if (M::ReadUInt8(bytes, 0) == 0) return false;
    units = M::ReadUInt32(bytes, 1);
    // Owned buffers clamp the stored length to what the buffer holds, so a stale prefix cannot
    // read past it.
    if (!value.IsReference()) units = std::min(units, Capacity(value));
  } else {
    // A buffer filled through another type may be shorter than this field.
    if (!value.IsReference() && value.BufferSize < static_cast<size_t>(GetDataSize())) return false;
    // The null byte is the first byte from level 6 on and the field's last byte below it; 0 means
    // null.
    if (GetHasNullByte() && M::ReadUInt8(bytes, FLevel >= 6 ? 0 : GetDataSize() - 1) == 0) return false;
    units = PrefixWidth() == 1 ? M::ReadUInt8(bytes, PrefixOffset()) : M::ReadUInt16(bytes, PrefixOffset());
    // Clamping to MaxLength keeps a damaged prefix from reading beyond the field.
    units = std::min(units, static_cast<size_t>(FMaxLength));
  }
  text = {bytes + DataOffset(), units};
  return true;
}

uint8_t* TVxbStringType::PrepareText(TVxbDataValue& value, size_t& units) const {
  // The clamp keeps the uint8 and uint16 prefix casts below from overflowing.
  if (!IsUnbounded()) units = std::min(units, static_cast<size_t>(FMaxLength));
  uint8_t* base;
  // A bounded reference to layout bytes (a record field) is written in place; every other holder,
  // text references included, is detached and given an owned buffer, so writes never go through a
  // ReferText pointer.
  if (value.IsReference() && !value.RefIsText && value.DataPtr && !IsUnbounded()) {
    base = value.DataPtr;
  } else {
    DetachValue(value);
    value.ColumnType = static_cast<uint16_t>(FColumnType);
    const size_t need = IsUnbounded() ? DataOffset() + UnitSize() * std::max(units, kUnboundedMinimumUnits)
                                      : static_cast<size_t>(GetDataSize());
    base = value.EnsureBuffer(need);
  }
  if (IsUnbounded()) {
    M::WriteUInt8(base, 0, 1);
    M::WriteUInt32(base, 1, static_cast<uint32_t>(units));
  } else {
    if (GetHasNullByte()) M::WriteUInt8(base, FLevel >= 6 ? 0 : GetDataSize() - 1, 1);
    if (PrefixWidth() == 1) M::WriteUInt8(base, PrefixOffset(), static_cast<uint8_t>(units));
    else M::WriteUInt16(base, PrefixOffset(), static_cast<uint16_t>(units));
  }
  return base + DataOffset();
}

// The default is a present, empty text; kNoUnits gives a non-null source, and with 0 units nothing
// is read from it.
void TVxbStringType::GetDefault(TVxbDataValue& value) const { StoreUnits(value, kNoUnits, 0); }

void TVxbStringType::StoreUnits(TVxbDataValue& value, const uint8_t* src, size_t units) const {
  // The holder's buffer may move while it grows; keep a source inside it.
  std::vector<uint8_t> copy;
  const uint8_t* buffer = value.Buffer.get();
  // The copy is made before PrepareText, because EnsureBuffer may move the bytes src points into.
  if (src && buffer && src >= buffer && src < buffer + value.BufferSize) {
    copy.assign(src, src + units * UnitSize());
    src = copy.data();
  }
  uint8_t* dst = PrepareText(value, units);
  if (units) M::Copy(dst, 0, src, 0, units * UnitSize());
  // Bounded fields are zero-padded to MaxLength: a 10-unit narrow field holding 3 units gets 7
  // zero bytes.
  if (!IsUnbounded()) M::Fill(dst, units * UnitSize(), (FMaxLength - units) * UnitSize(), 0);
}

void TVxbStringType::StoreWide(TVxbDataValue& value, const char16_t* s, size_t units) const {
  uint8_t* dst = PrepareText(value, units);
  // Each unit is written through WriteUInt16, giving the little-endian layout on every host.
  for (size_t i = 0; i < units; ++i) M::WriteUInt16(dst, 2 * i, s[i]);
  if (!IsUnbounded()) M::Fill(dst, units * 2, (FMaxLength - units) * 2, 0);
}

// ---- Values ----

void TVxbStringType::GetMaximum(TVxbDataValue& value) const {
  static const uint8_t kZero[2] = {0, 0};
  // One unit of value 0; the two zero bytes cover a wide unit as well as a narrow one.
  StoreUnits(value, kZero, 1);
}

void TVxbStringType::GetMinimum(TVxbDataValue& value) const {
  // From level 4 on, a nullable type's minimum is null; otherwise it is the empty text.
  if (FLevel >= 4 && FNullable) SetNull(value);
  else StoreUnits(value, kNoUnits, 0);
}

int32_t TVxbStringType::GetSize(const TVxbDataValue& value) const {
  if (!IsUnbounded()) return GetDataSize();
  TText text;
  const size_t units = ReadText(value, text) ? text.units : 0;
  // An unbounded size is the 5-byte header plus the text: a 10-unit wide text gives 5 + 20 = 25,
  // and null gives 5.
  return static_cast<int32_t>(DataOffset() + units * UnitSize());
}

void TVxbStringType::CopyTo(const TVxbDataValue& value, uint8_t* dest) const {
  if (IsUnbounded()) throw EVxbTypeError(u"Cannot perform the operation on this data type.");
  TVxbDataValue target;
  // Wrapping dest as a non-text reference makes PrepareText write straight into dest.
  SetReference(target, dest);
  TText text;
  // A null source becomes null when this type is nullable, and the empty text otherwise.
  if (ReadText(value, text)) StoreUnits(target, text.data, text.units);
  else if (FNullable) SetNull(target);
  else StoreUnits(target, kNoUnits, 0);
}

bool TVxbStringType::IsNull(const TVxbDataValue& value) const {
  TText text;
  // An empty holder, or an owned buffer too short for the field, also reads as null.
  return !ReadText(value, text);
}

void TVxbStringType::SetNull(TVxbDataValue& value) const {
  CheckNullable();
  uint8_t* base;
  if (value.IsReference() && !value.RefIsText && value.DataPtr && !IsUnbounded()) {
    base = value.DataPtr;
  } else {
    DetachValue(value);
    value.ColumnType = static_cast<uint16_t>(FColumnType);
    base = value.EnsureBuffer(IsUnbounded() ? DataOffset() : static_cast<size_t>(GetDataSize()));
  }
  if (IsUnbounded()) {
    // Presence 0 and length 0; the characters after them are left as they are.
    M::WriteUInt8(base, 0, 0);
    M::WriteUInt32(base, 1, 0);
  } else if (GetHasNullByte()) {
    // Only the null byte is cleared; the prefix and characters stay.
    M::WriteUInt8(base, FLevel >= 6 ? 0 : GetDataSize() - 1, 0);
  } else {
    // Without a null byte the field cannot hold null, so the empty text is written instead.
    size_t none = 0;
    PrepareText(value, none);
  }
}

void TVxbStringType::SetLength(TVxbDataValue& value, int32_t length) const {
  // A negative length becomes 0, and PrepareText clamps bounded lengths to MaxLength.
  size_t units = static_cast<size_t>(std::max(length, 0));
  PrepareText(value, units);
}

int32_t TVxbStringType::GetLength(const TVxbDataValue& value) const {
  TText text;
  return ReadText(value, text) ? static_cast<int32_t>(text.units) : 0;
}

int32_t TVxbStringType::GetLength(const uint8_t* ptr) const {
  TVxbDataValue view;
  // The bytes are parsed as this type's layout, with no buffer size, so a bounded length is
  // clamped only to MaxLength.
  SetReference(view, const_cast<uint8_t*>(ptr));
  return GetLength(view);
}

bool TVxbStringType::ReferText(TVxbDataValue& value, const TVxbDataValue& fieldValue,
                               const TVxbDataType& from) const {
  const int16_t code = from.ColumnType();
  // Char, non-text and different-width sources are refused.
  if (!IsTextColumnType(code) || code == vxbChar || IsWideText(code) != IsWide()) return false;
  // Level 1 on either side, or a different code page for narrow text, would need the characters
  // converted.
  if (from.Level() == 1 || FLevel == 1 || (!IsWide() && CodePageOf(from) != CodePageOf(*this))) return false;
  TText text;
  if (fieldValue.IsEmpty() || !static_cast<const TVxbStringType&>(from).ReadText(fieldValue, text)) {
    // Never write the null through an earlier reference into its record.
    DetachValue(value);
    SetNullOrDefault(value);
    return true;
  }
  // The value is marked as a reference to bare characters; ReadText returns them directly.
  value.ColumnType = static_cast<uint16_t>(FColumnType) | kValueReferenceBit;
  value.HoldsChar = false;
  value.DataPtr = const_cast<uint8_t*>(text.data);
  value.RefIsText = true;
  // Bounded holders cut the referred length: a 30-unit field seen through a WideString of
  // MaxLength 10 reads as 10 units.
  value.RefLength = IsUnbounded() ? text.units : std::min(text.units, static_cast<size_t>(FMaxLength));
  return true;
}

void TVxbStringType::GetMaximumFill(TVxbDataValue& value) const {
  TText text;
  const size_t units = ReadText(value, text) ? text.units : 0;
  // A value already at MaxLength stays as it is.
  if (!IsUnbounded() && units >= static_cast<size_t>(FMaxLength)) return;
  // The text is copied out first because it may point into the holder that StoreUnits rewrites:
  // "ab" becomes the 3 units "ab" followed by 0.
  std::vector<uint8_t> filled(text.data, text.data + units * UnitSize());
  filled.resize(filled.size() + UnitSize(), 0);
  StoreUnits(value, filled.data(), units + 1);
}

// ---- Conversion ----

bool TVxbStringType::CanConvertFrom(const TVxbDataType& from, bool explicitly) const {
  const int16_t code = from.ColumnType();
  // The null type and text types convert implicitly; other types convert only explicitly, and
  // never Blob, Relation or Binary.
  if (code == vxbNullType || IsTextColumnType(code)) return true;
  return explicitly && code != vxbBlob && code != vxbRelation && code != vxbBinary;
}

void TVxbStringType::ConvertFrom(TVxbDataValue& value, const TVxbDataValue& fromValue, const TVxbDataType& from,
                                 bool explicitly) const {
  if (fromValue.IsEmpty() || from.IsNull(fromValue)) {
    SetNullOrDefault(value);
    return;
  }
  const int16_t code = from.ColumnType();
  if (!IsTextColumnType(code)) {
    // Conversions this type does not allow are left to the base class.
    if (!explicitly || !CanConvertFrom(from, explicitly)) {
      TVxbDataType::ConvertFrom(value, fromValue, from, explicitly);
      return;
    }
    // Other types are converted through their own string form.
    SetWideString(value, from.ConvertToString(fromValue));
    return;
  }
  const bool sameUnits = code != vxbChar && IsWideText(code) == IsWide();
  // Same unit width, the same code page for narrow text, and the same answer to level 1 on both
  // sides mean the stored units can be copied unchanged.
  if (sameUnits && (IsWide() || CodePageOf(from) == CodePageOf(*this)) && (from.Level() == 1) == (FLevel == 1)) {
    // The stored characters mean the same here: copy them as they are.
    TText text;
    static_cast<const TVxbStringType&>(from).ReadText(fromValue, text);
    StoreUnits(value, text.data, text.units);
  } else if (!IsWide() && IsAnsiText(code) && CodePageOf(from) == CodePageOf(*this)) {
    SetAnsiString(value, from.GetAnsiString(fromValue));
  } else {
    // Everything else, such as narrow to wide or across code pages, goes through UTF-16.
    SetWideString(value, from.GetWideString(fromValue));
  }
}

void TVxbStringType::ConvertFromString(TVxbDataValue& value, std::u16string_view text) const {
  if (text.empty() && FNullable) SetNull(value);
  else SetWideString(value, text);
}

// ---- Expressions ----

const TVxbDataType* TVxbStringType::GetSuperType(const TVxbDataType& other) const {
  // The result type keeps this type's collation and level, and is nullable if either side is.
  if (&other == this || other.ColumnType() == vxbNullType) return this;
  if (!IsTextColumnType(other.ColumnType())) return nullptr;
  const bool wide = IsWide() || IsWideText(other.ColumnType());
  const int32_t otherLength = TextLength(other);
  bool unbounded = IsUnbounded() || otherLength == kUnboundedLength;
  int32_t length = std::max(FMaxLength, otherLength);
  // A wide result longer than kMaxWideStringLength becomes unbounded: String(100) with
  // WideString(30) gives WideString(100) unless that exceeds the limit.
  if (wide && length > kMaxWideStringLength) unbounded = true;
  return GetStringType(wide ? vxbWideString : vxbString, FNullable || other.Nullable(), unbounded ? 0 : length,
                       FCollationName, FLevel);
}

const TVxbDataType* TVxbStringType::GetResultDataType(TVxbUnaryOperator op) const {
  // Upper and lower give the nullable form of this type.
  if (op == duoStringUpper || op == duoStringLower) return GetNullableType(true);
  return nullptr;
}

const TVxbDataType* TVxbStringType::GetResultDataTypeWith(TVxbBinaryOperator op, const TVxbDataType& type1,
                                                          const TVxbDataType& type2) const {
  if (op != dboPlus || !IsTextColumnType(type1.ColumnType()) || !IsTextColumnType(type2.ColumnType()))
    return nullptr;
  const bool wide = IsWideText(type1.ColumnType()) || IsWideText(type2.ColumnType());
  const int16_t code = wide ? vxbWideString : vxbString;
  // The collation comes from the first operand that is not Char; two Char operands give an empty
  // collation name.
  const TVxbDataType& named = type1.ColumnType() == vxbChar ? type2 : type1;
  const std::u16string collation =
      named.ColumnType() == vxbChar ? u"" : static_cast<const TVxbStringType&>(named).CollationName();
  const int32_t l1 = TextLength(type1), l2 = TextLength(type2);
  // Any unbounded operand makes the result unbounded; the result is always nullable and takes
  // type1's level.
  if (l1 == kUnboundedLength || l2 == kUnboundedLength)
    return GetStringType(code, true, 0, collation, type1.Level());
  // The summed length is capped at the code's maximum: String(200) + String(100) asks for 300 when
  // that is within the cap.
  const int32_t sum = std::min(l1 + l2, MaxStringLengthOf(code));
  return GetApproxStringType(code, true, sum, collation, type1.Level());
}

void TVxbStringType::CalculateWith(TVxbBinaryOperator op, const TVxbDataValue& value1,
                                   const TVxbDataValue& value2, const TVxbDataType& type1,
                                   const TVxbDataType& type2, TVxbDataValue& result,
                                   const TVxbDataType& resultType) const {
  if (op != dboPlus) {
    TVxbDataType::CalculateWith(op, value1, value2, type1, type2, result, resultType);
    return;
  }
  // A null on either side gives a null result.
  if (value1.IsEmpty() || type1.IsNull(value1) || value2.IsEmpty() || type2.IsNull(value2)) {
    resultType.SetNull(result);
    return;
  }
  const auto& target = static_cast<const TVxbStringType&>(resultType);
  // Only all-narrow operands and result on one code page join as ANSI strings; any other mix joins
  // as UTF-16.
  const bool ansi = !target.IsWide() && IsAnsiText(type1.ColumnType()) && IsAnsiText(type2.ColumnType()) &&
                    CodePageOf(type1) == CodePageOf(target) && CodePageOf(type2) == CodePageOf(target);
  if (ansi) target.SetAnsiString(result, type1.GetAnsiString(value1) + type2.GetAnsiString(value2));
  else target.SetWideString(result, type1.GetWideString(value1) + type2.GetWideString(value2));
}

}  // namespace vexilo::types
