/*
 * Gives WideString and WideMemo values their SQL name, their conversions to and from ANSI text
 * through the column's collation, and their comparison, pattern match and upper or lower case
 * operations. Stored text is read through ReadText as UTF-16LE bytes at any alignment and copied
 * into aligned char16_t storage by GatherWideUnits before a collation sees it. Two wide operands
 * are compared straight from their stored bytes by CompareWideBytes. An ANSI operand is first
 * turned into UTF-16 by its own type's GetWideString, and both sides then go to CompareWide. Every
 * collation result is folded to the engine's three compare codes.
 */
#include "engine/types/wide_string_type.h"

#include "engine/types/numeric_type.h"
#include "engine/types/wide_units.h"
#include "fs/format.h"

namespace vexilo::types {

namespace {

// Only the sign of the collation's result counts: -3 gives kCompareLess, 7 gives kCompareGreater
// and 0 gives kCompareEqual.
int FromCollation(int r) { return r < 0 ? kCompareLess : r > 0 ? kCompareGreater : kCompareEqual; }

// UTF-16 units of a value, kept on the stack when short: stored units are
// little-endian bytes at any alignment, so they are copied, not cast.
class TUnits {
 public:
  TUnits() = default;
  // Copying is deleted because FData may point into this object's own FLocal, so a copy would keep
  // pointing into the original's array.
  TUnits(const TUnits&) = delete;
  TUnits& operator=(const TUnits&) = delete;

  void Assign(const uint8_t* data, size_t units) {
    // Up to kLocal (256) units go into FLocal; 300 units resize FHeap to 300 and are gathered
    // there, and FData is then set to whichever buffer received them.
    char16_t* out = units <= kLocal ? FLocal : (FHeap.resize(units), FHeap.data());
    GatherWideUnits(out, data, units);
    FData = out;
    FSize = units;
  }
  // An already converted text is moved into FHeap, so FData points at the heap even when the text
  // is short.
  void Assign(std::u16string text) {
    FHeap = std::move(text);
    FData = FHeap.data();
    FSize = FHeap.size();
  }
  const char16_t* data() const { return FData; }
  size_t size() const { return FSize; }

 private:
  static constexpr size_t kLocal = 256;
  char16_t FLocal[kLocal];
  std::u16string FHeap;
  const char16_t* FData = FLocal;
  size_t FSize = 0;
};

}  // namespace

std::u16string TVxbWideStringType::GetSqlName() const {
  if (FColumnType == vxbWideMemo) return u"LONGVARWCHAR";
  // WideMemo has no length in its SQL name; any other column type of this class reports its
  // maximum, so FMaxLength 40 gives VARWCHAR(40).
  return fs::FormatMessage(u"VARWCHAR(%d)", {FMaxLength});
}

void TVxbWideStringType::SetAnsiString(TVxbDataValue& value, const char* s, size_t length) const {
  SetWideString(value, FCollation->AnsiToWide(std::string_view(s, length)));
}

std::string TVxbWideStringType::GetAnsiString(const TVxbDataValue& value) const {
  return FCollation->WideToAnsi(GetWideString(value));
}

void TVxbWideStringType::SetWideString(TVxbDataValue& value, const char16_t* s, size_t length) const {
  StoreWide(value, s, length);
}

std::u16string TVxbWideStringType::GetWideString(const TVxbDataValue& value) const {
  std::u16string s;
  // The qualified call skips virtual dispatch, so this class's own reading is used even where a
  // subclass overrides AssignString.
  TVxbWideStringType::AssignString(value, s);
  return s;
}

void TVxbWideStringType::AssignString(const TVxbDataValue& value, std::u16string& text) const {
  TText stored;
  // A value that ReadText does not accept yields an empty text, not an error.
  if (!ReadText(value, stored)) {
    text.clear();
    return;
  }
  // The string is sized first and the units gathered straight into its buffer, with no temporary
  // copy.
  text.resize(stored.units);
  GatherWideUnits(text.data(), stored.data, stored.units);
}

bool TVxbWideStringType::CanCompareTo(const TVxbDataType& other) const {
  const int16_t code = other.ColumnType();
  return code == vxbString || code == vxbMemo || code == vxbWideString || code == vxbWideMemo;
}

int TVxbWideStringType::CompareTo(const TVxbDataValue& value, const TVxbDataValue& other,
                                  const TVxbDataType& otherType, TStrCmpOptions options) const {
  if (!CanCompareTo(otherType)) TVxbDataType::CompareTo(value, other, otherType, options);
  TText text;
  // A null or empty operand on either side gives kCompareNull before any text is converted.
  if (!ReadText(value, text) || other.IsEmpty() || otherType.IsNull(other)) return kCompareNull;
  const int16_t code = otherType.ColumnType();
  if (code == vxbWideString || code == vxbWideMemo) {
    TText otherText;
    static_cast<const TVxbWideStringType&>(otherType).ReadText(other, otherText);
    // The column's own FStrCmpOptions are ORed with the caller's options for this one comparison.
    return FromCollation(FCollation->CompareWideBytes(text.data, text.units, otherText.data, otherText.units,
                                                      FStrCmpOptions | options));
  }
  // This side's stored bytes are gathered into one TUnits, and the other operand's converted
  // UTF-16 text is moved into the second.
  TUnits a, b;
  a.Assign(text.data, text.units);
  b.Assign(otherType.GetWideString(other));
  return FromCollation(FCollation->CompareWide(a.data(), a.size(), b.data(), b.size(), FStrCmpOptions | options));
}

bool TVxbWideStringType::Matches(const TVxbDataValue& value, const TVxbDataValue& pattern,
                                 const TVxbDataType& patternType, char16_t multiJoker, char16_t singleJoker,
                                 char16_t escape) const {
  // A null value, or an empty or null pattern, never matches.
  if (IsNull(value) || pattern.IsEmpty() || patternType.IsNull(pattern)) return false;
  return FCollation->MatchesWide(GetWideString(value), patternType.GetWideString(pattern), multiJoker,
                                 singleJoker, escape, FStrCmpOptions);
}

void TVxbWideStringType::CalculateWith(TVxbUnaryOperator op, TVxbDataValue& value,
                                       const TVxbDataType& resultType) const {
  if (op != duoStringUpper && op != duoStringLower) {
    TVxbDataType::CalculateWith(op, value, resultType);
    return;
  }
  // The text is read before DetachValue and written after it, so the result is built from the
  // value as it was; a null stays null in resultType.
  const bool null = IsNull(value);
  const std::u16string s = null ? std::u16string() : GetWideString(value);
  DetachValue(value);
  if (null) resultType.SetNull(value);
  else resultType.SetWideString(value, op == duoStringUpper ? FCollation->UpperWide(s) : FCollation->LowerWide(s));
}

}  // namespace vexilo::types
