// The registry of data-type objects: every instance ever made, owned here
// for the life of the process, found again by its parameters. A mutex guards
// the table; the instances themselves are immutable and need none.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>

#include "engine/errors/engine_exception.h"
#include "engine/errors/error_codes.h"
#include "engine/types/ansi_string_type.h"
#include "engine/types/binary_type.h"
#include "engine/types/char_type.h"
#include "engine/types/data_type.h"
#include "engine/types/date_time_type.h"
#include "engine/types/enum_type.h"
#include "engine/types/float_type.h"
#include "engine/types/guid_type.h"
#include "engine/types/integer_type.h"
#include "engine/types/null_type.h"
#include "engine/types/relation_type.h"
#include "engine/types/string_size.h"
#include "engine/types/type_errors.h"
#include "engine/types/wide_string_type.h"

namespace vexilo::types {

namespace {

// A type's key: everything that makes two instances different, the code,
// level and nullability, two numbers and a text whose meaning depends on the
// kind (MaxLength and collation name; scale; precision and null-byte flag;
// flags and the item list; maximum size). Looked up as TTypeKeyRef, whose
// text is only viewed so that finding an instance allocates nothing; kept as
// TTypeKey, which owns its text.
struct TTypeKeyRef {
  // Parameters a kind does not use stay 0 and the text stays empty, so a Char or Integer key is
  // just {code, level, nullable, 0, 0, ""} and differs from other kinds only by its code.
  TTypeKeyRef(int16_t code, int16_t level, bool nullable, int64_t a = 0, int64_t b = 0,
              std::u16string_view text = {})
      : code(code), level(level), nullable(nullable), a(a), b(b), text(text) {}

  int16_t code;
  int16_t level;
  bool nullable;
  // Wide enough for every number a kind puts here (MaxLength, scale, precision); the booleans of
  // Time and Enum keys (null-byte flag, flags) arrive as 0 or 1.
  int64_t a;
  int64_t b;
  std::u16string_view text;
};

// The text is copied into owned memory only here, and a TTypeKey is made only when a new instance
// is inserted, so looking up an existing type never allocates.
struct TTypeKey {
  explicit TTypeKey(const TTypeKeyRef& key)
      : code(key.code), level(key.level), nullable(key.nullable), a(key.a), b(key.b), text(key.text) {}

  int16_t code;
  int16_t level;
  bool nullable;
  int64_t a;
  int64_t b;
  std::u16string text;
};

// Both key structs yield the same tuple, with the text as a view, so they order alike: by code
// first, then level, nullability, a, b and finally the text.
template <typename Key>
auto Fields(const Key& key) {
  return std::tuple(key.code, key.level, key.nullable, key.a, key.b, std::u16string_view(key.text));
}

// Because it is transparent, std::map::find accepts a TTypeKeyRef directly instead of requiring a
// TTypeKey to be built.
struct TTypeKeyLess {
  using is_transparent = void;  // NOLINT(readability-identifier-naming): the name the standard containers look for
  template <typename A, typename B>
  bool operator()(const A& x, const B& y) const {
    return Fields(x) < Fields(y);
  }
};

class TTypeRegistry {
 public:
  // The instance for `key`, made by `make` when there is none yet. `make`
  // may throw; nothing is registered then.
  template <typename T, typename Make>
  const T* Intern(const TTypeKeyRef& key, Make make) {
    // The lock covers both the lookup and `make`, so two threads asking for the same new type get
    // one instance. `make` runs with the non-recursive mutex held, so it must not call back into
    // the registry functions.
    std::lock_guard<std::mutex> lock(FMutex);
    auto it = FTypes.find(key);
    // Both arguments are evaluated before the insertion, so a throwing `make` leaves the map
    // unchanged.
    if (it == FTypes.end()) it = FTypes.emplace(TTypeKey(key), make()).first;
    // The cast holds as long as each key is only ever interned by makers of the same T; the code
    // in every key keeps the kinds apart.
    return static_cast<const T*>(it->second.get());
  }

 private:
  std::mutex FMutex;
  std::map<TTypeKey, std::unique_ptr<TVxbDataType>, TTypeKeyLess> FTypes;
};

// Freed when the process ends, with every type in it.
TTypeRegistry& Registry() {
  // A function-local static: built on first use, with thread-safe initialization guaranteed by the
  // language.
  static TTypeRegistry registry;
  return registry;
}

// The registry keys on this effective nullability, so asking for a nullable type where
// CanBeNullable refuses returns the non-nullable instance.
bool EffectiveNullable(int16_t code, bool nullable, int16_t level) {
  return nullable && CanBeNullable(code, level);
}

// Each item adds its name, the unit 1, the value as two code units (low half first) and the unit
// 2. For example {"Red", 1} gives "Red" 0x0001 0x0001 0x0000 0x0002. The item order is part of the
// key.
std::u16string EnumKeyText(const std::vector<TVxbEnumItem>& items) {
  std::u16string text;
  for (const auto& item : items) {
    text += item.Name;
    text += u'\x1';
    // The unsigned copy makes the shift well defined for negative values: -1 gives the units
    // 0xFFFF, 0xFFFF.
    const uint32_t v = static_cast<uint32_t>(item.Value);
    text += static_cast<char16_t>(v & 0xFFFF);
    text += static_cast<char16_t>(v >> 16);
    text += u'\x2';
  }
  return text;
}

}  // namespace

// Kinds with parameters go through their own getters with the defaults, so GetDataType(vxbFloat,
// true, level) returns the same pointer as GetFloatType(vxbFloat, true, 2, level).
const TVxbDataType* TVxbDataType::GetDataType(int16_t columnType, bool nullable, int16_t level) {
  const bool n = EffectiveNullable(columnType, nullable, level);
  switch (columnType) {
    // The null type ignores `nullable` and is always registered as nullable.
    case vxbNullType:
      return GetNullType(level);
    case vxbChar:
      return Registry().Intern<TVxbDataType>({columnType, level, n},
                                             [&] { return std::make_unique<TVxbCharType>(n, level); });
    case vxbSmallInt: case vxbByte: case vxbBoolean: case vxbRecordId: case vxbLink: case vxbInteger:
    case vxbBigInt:
      return Registry().Intern<TVxbDataType>(
          {columnType, level, n}, [&] { return std::make_unique<TVxbIntegerType>(columnType, n, level); });
    case vxbFloat:
      return GetFloatType(columnType, n, 2, level);
    case vxbDate: case vxbTime: case vxbTimeStamp:
      return GetDateTimeType(columnType, n, 4, level);
    // A MaxLength of 0 and the empty collation name give the unbounded memo.
    case vxbMemo: case vxbWideMemo:
      return GetStringType(columnType, n, 0, u"", level);
    case vxbBlob: case vxbBinary:
      return GetBinaryType(columnType, n, 0, level);
    case vxbRelation:
      return Registry().Intern<TVxbDataType>({columnType, level, n},
                                             [&] { return std::make_unique<TVxbRelationType>(n, level); });
    case vxbGuid:
      return Registry().Intern<TVxbDataType>({columnType, level, n},
                                             [&] { return std::make_unique<TVxbGuidType>(n, level); });
    default:
      return nullptr;  // String, Enum, WideString need parameters; others are no type
  }
}

const TVxbDataType* TVxbDataType::GetDataType(int16_t columnType, bool nullable, int32_t size, int16_t level) {
  // TVxbStringType::CalcMaxLength turns the field size into the MaxLength the key uses.
  if (columnType == vxbString || columnType == vxbWideString)
    return GetStringType(columnType, nullable, TVxbStringType::CalcMaxLength(columnType, nullable, size, level),
                         u"", level);
  if (columnType == vxbTime) {
    const bool n = EffectiveNullable(columnType, nullable, level);
    // The null byte is subtracted only when the type is really nullable. A nullable Time of size 3
    // leaves 2 value bytes and gets precision 2; size 5 leaves 4 and gets precision 4.
    const int32_t valueSize = size - (n ? 1 : 0);
    return GetDateTimeType(columnType, n, valueSize <= 2 ? 2 : 4, level);
  }
  return GetDataType(columnType, nullable, level);
}

const TVxbStringType* TVxbDataType::GetStringType(int16_t columnType, bool nullable, int32_t maxLength,
                                                  std::u16string_view collationName, int16_t level) {
  // Non-text codes and Char give null.
  if (!IsTextColumnType(columnType) || columnType == vxbChar) return nullptr;
  const bool n = EffectiveNullable(columnType, nullable, level);
  // Memo codes are unbounded whatever length is passed. Both 0 and kUnboundedLength become
  // kUnboundedLength, so both requests share one key and one instance.
  const bool unbounded = columnType == vxbMemo || columnType == vxbWideMemo || maxLength == 0 ||
                         maxLength == kUnboundedLength;
  const int32_t length = unbounded ? kUnboundedLength : maxLength;
  // Only bounded lengths are checked; CheckStringLength raises 189 beyond the code's limit.
  if (!unbounded) CheckStringLength(columnType, length);
  const bool wide = columnType == vxbWideString || columnType == vxbWideMemo;
  // The explicit return type lets the wide and ANSI branches, two different classes, return one
  // pointer type.
  return Registry().Intern<TVxbStringType>(
      {columnType, level, n, length, 0, collationName}, [&]() -> std::unique_ptr<TVxbDataType> {
        // The view may refer to the caller's memory, so the type receives its own copy of the
        // name.
        std::u16string name(collationName);
        if (wide) return std::make_unique<TVxbWideStringType>(columnType, n, length, std::move(name), level);
        return std::make_unique<TVxbAnsiStringType>(columnType, n, length, std::move(name), level);
      });
}

// Rounding makes many nearby lengths share one instance: 7 becomes 10, 45 becomes 50, 101 becomes
// 200, 1001 becomes 2000, and anything above 10000 becomes the code's maximum. 0 and
// kUnboundedLength pass through unchanged.
const TVxbStringType* TVxbDataType::GetApproxStringType(int16_t columnType, bool nullable, int32_t maxLength,
                                                        std::u16string_view collationName, int16_t level) {
  int32_t length = maxLength;
  if (length != 0 && length != kUnboundedLength) {
    // Integer rounding up to a multiple of `step`: (45 + 9) / 10 * 10 = 50.
    auto roundUp = [](int32_t v, int32_t step) { return (v + step - 1) / step * step; };
    if (length <= 10) length = 10;
    else if (length <= 100) length = roundUp(length, 10);
    else if (length <= 1000) length = roundUp(length, 100);
    else if (length <= 10000) length = roundUp(length, 1000);
    else length = MaxStringLengthOf(columnType);
    // WideString has its own lower ceiling, which also caps the rounded values.
    if (columnType == vxbWideString && length > kMaxWideStringLength) length = kMaxWideStringLength;
  }
  return GetStringType(columnType, nullable, length, collationName, level);
}

// A null input gives null. The cast is valid because only GetStringType makes memo codes.
const TVxbDataType* TVxbDataType::GetVariableType(const TVxbDataType* dataType) {
  if (!dataType) return nullptr;
  const int16_t code = dataType->ColumnType();
  if (code != vxbMemo && code != vxbWideMemo) return dataType;
  const auto* memo = static_cast<const TVxbStringType*>(dataType);
  // A MaxLength of 0 gives the unbounded variant. Nullability, collation and level carry over
  // unchanged.
  return GetStringType(code == vxbMemo ? vxbString : vxbWideString, memo->Nullable(), 0, memo->CollationName(),
                       memo->Level());
}

// The scale goes into the key, so each scale is a separate instance.
const TVxbFloatType* TVxbDataType::GetFloatType(int16_t columnType, bool nullable, int16_t scale, int16_t level) {
  if (columnType != vxbFloat) return nullptr;
  const bool n = EffectiveNullable(columnType, nullable, level);
  return Registry().Intern<TVxbFloatType>({columnType, level, n, scale},
                                          [&] { return std::make_unique<TVxbFloatType>(n, scale, level); });
}

const TVxbDateTimeType* TVxbDataType::GetDateTimeType(int16_t columnType, bool nullable, int16_t precision,
                                                      bool hasNullByte, int16_t level) {
  if (columnType != vxbDate && columnType != vxbTime && columnType != vxbTimeStamp) return nullptr;
  const bool n = EffectiveNullable(columnType, nullable, level);
  // Only Time keeps a precision of 1 to 4. Anything else becomes 4, so Date and TimeStamp keys
  // never vary by precision, and a Time asked for precision 7 gets 4.
  const int16_t p = columnType != vxbTime || precision < 1 || precision > 4 ? 4 : precision;
  // A null byte only accompanies a type that can really be null.
  const bool nullByte = hasNullByte && n;
  return Registry().Intern<TVxbDateTimeType>({columnType, level, n, p, nullByte}, [&] {
    return std::make_unique<TVxbDateTimeType>(columnType, n, p, nullByte, level);
  });
}

const TVxbDateTimeType* TVxbDataType::GetDateTimeType(int16_t columnType, bool nullable, int16_t precision,
                                                      int16_t level) {
  // The raw `nullable` is passed on; the five-argument overload still combines it with the
  // effective nullability.
  return GetDateTimeType(columnType, nullable, precision, nullable && columnType == vxbTime, level);
}

const TVxbEnumType* TVxbDataType::GetEnumType(bool nullable, bool flags, const std::vector<TVxbEnumItem>& items,
                                              int16_t level) {
  const bool n = EffectiveNullable(vxbEnum, nullable, level);
  // The flags go into `a` and the encoded item list into the text, so equal lists in equal order
  // share one instance.
  return Registry().Intern<TVxbEnumType>({vxbEnum, level, n, flags, 0, EnumKeyText(items)},
                                         [&] { return std::make_unique<TVxbEnumType>(n, flags, items, level); });
}

const TVxbEnumType* TVxbDataType::GetEnumType(bool nullable, bool flags, std::u16string_view names,
                                              char16_t separator, char16_t quote, int16_t level) {
  std::vector<TVxbEnumItem> items;
  size_t pos = 0;
  // The `<=` visits a final empty segment after a trailing separator, and visits the empty input
  // once; empty names are then skipped.
  while (pos <= names.size()) {
    std::u16string name;
    // A quote of 0 turns quoting off. A quote counts only at the start of a segment, and unquoted
    // names are not trimmed.
    if (quote && pos < names.size() && names[pos] == quote) {
      // A quoted name runs to the next single quote character.
      ++pos;
      while (pos < names.size()) {
        if (names[pos] == quote) {
          if (pos + 1 < names.size() && names[pos + 1] == quote) {
            name += quote;
            pos += 2;
            continue;
          }
          ++pos;
          break;
        }
        name += names[pos++];
      }
      while (pos < names.size() && names[pos] != separator) ++pos;  // text after the closing quote
    } else {
      // When no separator remains, find gives npos; taking the minimum maps it to the end.
      const size_t end = std::min(names.find(separator, pos), names.size());
      name.assign(names.substr(pos, end - pos));
      pos = end;
    }
    // Values count only the items kept, so skipped empty names leave no gap. With separator ','
    // and quote '\'', "a,,'b''c'" gives a = 1 and b'c = 2.
    if (!name.empty()) items.push_back({name, static_cast<int32_t>(items.size() + 1)});
    // At the end this moves past names.size(), which ends the loop.
    ++pos;  // the separator
  }
  return GetEnumType(nullable, flags, items, level);
}

const TVxbBinaryType* TVxbDataType::GetBinaryType(int16_t columnType, bool nullable, int32_t maxSize,
                                                  int16_t level) {
  if (columnType != vxbBlob && columnType != vxbBinary) return nullptr;
  const bool n = EffectiveNullable(columnType, nullable, level);
  // The maximum size goes into the key; GetDataType passes 0.
  return Registry().Intern<TVxbBinaryType>({columnType, level, n, maxSize}, [&] {
    return std::make_unique<TVxbBinaryType>(columnType, n, maxSize, level);
  });
}

const TVxbDataType* TVxbDataType::GetNullType(int16_t level) {
  // One null type per level.
  return Registry().Intern<TVxbDataType>({vxbNullType, level, true},
                                         [&] { return std::make_unique<TVxbNullType>(level); });
}

// ---- Operations across two types ----

bool TVxbDataType::CanConvert(const TVxbDataType& from, const TVxbDataType& to, bool explicitly) {
  // Tries the target first, in the same order Convert uses.
  return to.CanConvertFrom(from, explicitly) || from.CanConvertTo(to, explicitly);
}

void TVxbDataType::Convert(const TVxbDataValue& fromValue, TVxbDataValue& toValue, const TVxbDataType& from,
                           const TVxbDataType& to, bool explicitly) {
  // The target's ConvertFrom is preferred when both directions could convert. RaiseMismatch does
  // not return.
  if (to.CanConvertFrom(from, explicitly)) to.ConvertFrom(toValue, fromValue, from, explicitly);
  else if (from.CanConvertTo(to, explicitly)) from.ConvertTo(fromValue, toValue, to, explicitly);
  else from.RaiseMismatch(to.GetTplName());
}

void TVxbDataType::Convert(TVxbDataValue& value, const TVxbDataType& from, const TVxbDataType& to, bool explicitly) {
  // Registry types with identical parameters are one object, so equal pointers mean nothing needs
  // converting.
  if (&from == &to) return;
  TVxbDataValue source = std::move(value);
  value.Clear();
  // A reference holder keeps referring to its bytes; converting must not
  // write the new type's bytes over them.
  Convert(source, value, from, to, explicitly);
}

bool TVxbDataType::CanCompare(const TVxbDataType& type1, const TVxbDataType& type2) {
  return type1.CanCompareTo(type2) || type2.CanCompareTo(type1);
}

int TVxbDataType::Compare(const TVxbDataValue& value1, const TVxbDataValue& value2, const TVxbDataType& type1,
                          const TVxbDataType& type2, TStrCmpOptions options) {
  // Type1's own direction is preferred.
  if (type1.CanCompareTo(type2)) return type1.CompareTo(value1, value2, type2, options);
  if (!type2.CanCompareTo(type1)) throw EVxbTypeError(u"Cannot compare these types");
  const int r = type2.CompareTo(value2, value1, type1, options);
  // Swapping the operands reverses the order: 1 (less) becomes 3, 3 becomes 1, and 2 stays 2. A
  // null result of 0 is kept as it is.
  return r >= 1 ? 4 - r : r;
}

const TVxbDataType* TVxbDataType::GetSuperType(const TVxbDataType& type1, const TVxbDataType& type2) {
  // Type1 is asked first; type2 answers only when type1 knows no common type.
  if (const TVxbDataType* t = type1.GetSuperType(type2)) return t;
  return type2.GetSuperType(type1);
}

const TVxbDataType* TVxbDataType::GetResultDataType(TVxbBinaryOperator op, const TVxbDataType& type1,
                                                    const TVxbDataType& type2) {
  // Both calls keep the operands in their original order, so whichever type answers knows which
  // side it is on.
  if (const TVxbDataType* t = type1.GetResultDataTypeWith(op, type1, type2)) return t;
  return type2.GetResultDataTypeWith(op, type1, type2);
}

const TVxbDataType* TVxbDataType::Calculate(TVxbBinaryOperator op, const TVxbDataValue& value1,
                                            const TVxbDataValue& value2, const TVxbDataType& type1,
                                            const TVxbDataType& type2, TVxbDataValue& result) {
  // Remembers which type supplied the result type, because only that type's CalculateWith may be
  // given it.
  const TVxbDataType* owner = &type1;
  const TVxbDataType* resultType = type1.GetResultDataTypeWith(op, type1, type2);
  if (!resultType) {
    owner = &type2;
    resultType = type2.GetResultDataTypeWith(op, type1, type2);
  }
  if (!resultType) throw EVxbTypeError(u"Cannot perform this operation on these data types.");
  owner->CalculateWith(op, value1, value2, type1, type2, result, *resultType);
  return resultType;
}

const TVxbDataType* TVxbDataType::Calculate(TVxbUnaryOperator op, TVxbDataValue& value, const TVxbDataType& type) {
  // The operator is refused before `value` is touched, so an unsupported operation leaves the
  // value unchanged.
  const TVxbDataType* resultType = type.GetResultDataType(op);
  if (!resultType) throw EVxbTypeError(u"Cannot perform the operation on this data type.");
  type.CalculateWith(op, value, *resultType);
  return resultType;
}

}  // namespace vexilo::types
