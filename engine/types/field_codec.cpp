/*
 * Reads and writes typed field values at a field's position inside a raw record buffer, described
 * by a TVxbFieldLayout (position, size, level, null byte). A field with a null byte holds 1 for a
 * value and 0 for null. Char keeps that byte after its character, and every other type keeps it
 * before the value from level 6 on and after it below that. Each reader returns false when the
 * field is too small or holds null, and for some types a zero value without a null byte also means
 * null. Each writer returns false when the field is too small or a range-checked value does not
 * fit. Level 1 fields translate text between OEM and ANSI and store floats as 6-byte Real48.
 */
#include "engine/types/field_codec.h"

#include <algorithm>
#include <limits>

#include "engine/types/oem_charset.h"
#include "engine/types/string_size.h"

namespace vexilo::types {

namespace {

using M = TvwMemory;

// Offset of the null byte of a non-Char field with a null byte.
size_t NullByteOffset(const TVxbFieldLayout& f) {
  // For example, a 5-byte field at position 10 has its null byte at 10 from level 6 on, and at 14
  // below that.
  return f.Level >= 6 ? f.Position : f.Position + f.Size - 1;
}

// A field whose value bytes are `needed`: the reader's common prelude.
// Returns false (null) when the field is too small or its null byte is 0.
bool Present(const uint8_t* record, const TVxbFieldLayout& f, size_t needed) {
  // Without a null byte, a field large enough always reads as present. Some readers then add their
  // own zero-means-null rule.
  if (TVxbFieldCodec::ValueSize(f) < needed) return false;
  return !TVxbFieldCodec::IsNullByteClear(record, f);
}

void SetNullByte(uint8_t* record, const TVxbFieldLayout& f, bool present) {
  // Does nothing for a field without a null byte, or one of size 0.
  if (f.HasNullByte && f.Size > 0) M::WriteUInt8(record, NullByteOffset(f), present ? 1 : 0);
}

// The writers' common frame: refuses a field too small for `needed` value
// bytes; for null writes the null byte, or zeros in the value when the field
// has none and `zeroWhenNull`.
template <typename WriteValue>
bool Write(uint8_t* record, const TVxbFieldLayout& f, bool present, size_t needed, bool zeroWhenNull,
           WriteValue writeValue) {
  // The size check comes first, so a field that is too small is never touched.
  if (TVxbFieldCodec::ValueSize(f) < needed) return false;
  if (!present) {
    // A null with a null byte clears only that byte and leaves the old value bytes in place.
    if (f.HasNullByte) SetNullByte(record, f, false);
    else if (zeroWhenNull) M::Fill(record, TVxbFieldCodec::ValueOffset(f), needed, 0);
    return true;
  }
  // The value is written before the null byte is set to 1.
  writeValue(TVxbFieldCodec::ValueOffset(f));
  SetNullByte(record, f, true);
  return true;
}

bool InRange(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }

}  // namespace

size_t TVxbFieldCodec::ValueOffset(const TVxbFieldLayout& f) {
  // Only level 6 and up puts the null byte in front of the value, so only there does the value
  // start one byte later.
  return f.Position + (f.HasNullByte && f.Level >= 6 ? 1 : 0);
}

size_t TVxbFieldCodec::ValueSize(const TVxbFieldLayout& f) {
  // The null byte does not count toward the value's room, and a size of 0 never goes below zero.
  return f.HasNullByte ? (f.Size > 0 ? f.Size - 1 : 0) : f.Size;
}

bool TVxbFieldCodec::IsNullByteClear(const uint8_t* record, const TVxbFieldLayout& f) {
  // A field without a null byte never reports a clear null byte.
  return f.HasNullByte && f.Size > 0 && M::ReadUInt8(record, NullByteOffset(f)) == 0;
}

// Char keeps its null byte after the character on every level.
bool TVxbFieldCodec::ReadChar(const uint8_t* record, const TVxbFieldLayout& f, uint8_t& value) {
  const size_t needed = f.HasNullByte ? 2 : 1;
  if (f.Size < needed) return false;
  // A null byte of 0 means null. The character byte is not read then.
  if (f.HasNullByte && M::ReadUInt8(record, f.Position + 1) == 0) return false;
  const uint8_t c = M::ReadUInt8(record, f.Position);
  value = f.Level == 1 ? OemToAnsi(c) : c;
  return true;
}

bool TVxbFieldCodec::WriteChar(uint8_t* record, const TVxbFieldLayout& f, bool present, uint8_t value) {
  const size_t needed = f.HasNullByte ? 2 : 1;
  if (f.Size < needed) return false;
  // A null without a null byte is stored as character 0, while one with a null byte leaves the
  // character byte alone.
  if (present || !f.HasNullByte) M::WriteUInt8(record, f.Position, present ? (f.Level == 1 ? AnsiToOem(value) : value) : 0);
  if (f.HasNullByte) M::WriteUInt8(record, f.Position + 1, present ? 1 : 0);
  return true;
}

bool TVxbFieldCodec::ReadString(const uint8_t* record, const TVxbFieldLayout& f, std::string& value) {
  // A string needs at least 2 value bytes, the smallest room for a prefix and text.
  if (!Present(record, f, 2)) return false;
  const int32_t maxLength = StringMaxLength(static_cast<int32_t>(f.Size), f.HasNullByte);
  // The length prefix is one byte or two, as StringPrefixWidth decides from the maximum length.
  // The reader gets the value size as the bound for the text.
  const size_t width = StringPrefixWidth(maxLength);
  const size_t ofs = ValueOffset(f);
  const size_t avail = ValueSize(f);
  value = width == 1 ? M::ReadBPAnsiString(record, ofs, avail) : M::ReadWPAnsiString(record, ofs, avail);
  if (f.Level == 1)
    for (char& c : value) c = static_cast<char>(OemToAnsi(static_cast<uint8_t>(c)));
  return true;
}

bool TVxbFieldCodec::WriteString(uint8_t* record, const TVxbFieldLayout& f, bool present, std::string_view value) {
  return Write(record, f, present, 2, false, [&](size_t ofs) {
    const int32_t maxLength = StringMaxLength(static_cast<int32_t>(f.Size), f.HasNullByte);
    const size_t width = StringPrefixWidth(maxLength);
    // The room for text is the value bytes less the prefix.
    const size_t room = ValueSize(f) - width;
    // Text longer than the room or than the maximum length is cut without an error, and a negative
    // maximum counts as 0.
    const size_t len = std::min({value.size(), room, static_cast<size_t>(std::max(maxLength, 0))});
    if (width == 1) M::WriteUInt8(record, ofs, static_cast<uint8_t>(len));
    else M::WriteUInt16(record, ofs, static_cast<uint16_t>(len));
    for (size_t i = 0; i < len; ++i) {
      const uint8_t c = static_cast<uint8_t>(value[i]);
      M::WriteUInt8(record, ofs + width + i, f.Level == 1 ? AnsiToOem(c) : c);
    }
    // Bytes after the text are zeroed, so no old content stays behind.
    M::Fill(record, ofs + width + len, room - len, 0);
  });
}

bool TVxbFieldCodec::ReadWideString(const uint8_t* record, const TVxbFieldLayout& f, std::u16string& value) {
  if (!Present(record, f, 2)) return false;
  M::ReadWPWideString(record, ValueOffset(f), ValueSize(f), value);
  return true;
}

bool TVxbFieldCodec::WriteWideString(uint8_t* record, const TVxbFieldLayout& f, bool present,
                                     std::u16string_view value) {
  return Write(record, f, present, 2, false, [&](size_t ofs) {
    // Room is counted in UTF-16 units after the 2-byte length. The 65535 cap fits that 16-bit
    // length.
    const size_t room = (ValueSize(f) - 2) / 2;
    size_t len = std::min({value.size(), room, size_t{65535}});
    // A text cut to the column's room is never cut between the two halves
    // of a surrogate pair.
    if (len < value.size() && len > 0 && value[len - 1] >= 0xD800 && value[len - 1] <= 0xDBFF) --len;
    M::WriteWPWideString(record, ofs, value.substr(0, len));
    M::Fill(record, ofs + 2 + 2 * len, ValueSize(f) - 2 - 2 * len, 0);
  });
}

bool TVxbFieldCodec::ReadSmallInt(const uint8_t* record, const TVxbFieldLayout& f, int16_t& value) {
  if (!Present(record, f, 2)) return false;
  value = M::ReadInt16(record, ValueOffset(f));
  return true;
}

bool TVxbFieldCodec::WriteSmallInt(uint8_t* record, const TVxbFieldLayout& f, bool present, int64_t value) {
  // The range is checked only for a value that is present, so a null always passes.
  if (present && !InRange(value, -32768, 32767)) return false;
  return Write(record, f, present, 2, false,
               [&](size_t ofs) { M::WriteInt16(record, ofs, static_cast<int16_t>(value)); });
}

bool TVxbFieldCodec::ReadByte(const uint8_t* record, const TVxbFieldLayout& f, uint8_t& value) {
  if (!Present(record, f, 1)) return false;
  value = M::ReadUInt8(record, ValueOffset(f));
  return true;
}

bool TVxbFieldCodec::WriteByte(uint8_t* record, const TVxbFieldLayout& f, bool present, int64_t value) {
  if (present && !InRange(value, 0, 255)) return false;
  return Write(record, f, present, 1, false,
               [&](size_t ofs) { M::WriteUInt8(record, ofs, static_cast<uint8_t>(value)); });
}

bool TVxbFieldCodec::ReadBoolean(const uint8_t* record, const TVxbFieldLayout& f, bool& value) {
  uint8_t b = 0;
  if (!ReadByte(record, f, b)) return false;
  value = b != 0;
  return true;
}

bool TVxbFieldCodec::WriteBoolean(uint8_t* record, const TVxbFieldLayout& f, bool present, int64_t value) {
  // Any byte value is accepted, and it is stored as 0 or 1.
  if (present && !InRange(value, 0, 255)) return false;
  return WriteByte(record, f, present, value != 0 ? 1 : 0);
}

bool TVxbFieldCodec::ReadEnum(const uint8_t* record, const TVxbFieldLayout& f, uint8_t& value) {
  if (!Present(record, f, 1)) return false;
  value = M::ReadUInt8(record, ValueOffset(f));
  // Without a null byte, 0 means null. The matching writer stores a null as 0.
  return f.HasNullByte || value != 0;
}

bool TVxbFieldCodec::WriteEnum(uint8_t* record, const TVxbFieldLayout& f, bool present, int64_t value) {
  if (present && !InRange(value, 0, 255)) return false;
  return Write(record, f, present, 1, true,
               [&](size_t ofs) { M::WriteUInt8(record, ofs, static_cast<uint8_t>(value)); });
}

bool TVxbFieldCodec::ReadInteger(const uint8_t* record, const TVxbFieldLayout& f, int32_t& value) {
  if (!Present(record, f, 4)) return false;
  value = M::ReadInt32(record, ValueOffset(f));
  return true;
}

bool TVxbFieldCodec::WriteInteger(uint8_t* record, const TVxbFieldLayout& f, bool present, int64_t value) {
  if (present && !InRange(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()))
    return false;
  // A null without a null byte zeros the value, but ReadInteger still reads that 0 as a present 0.
  // Only ReadLink treats it as null.
  return Write(record, f, present, 4, true,
               [&](size_t ofs) { M::WriteInt32(record, ofs, static_cast<int32_t>(value)); });
}

bool TVxbFieldCodec::ReadLink(const uint8_t* record, const TVxbFieldLayout& f, int32_t& value) {
  if (!ReadInteger(record, f, value)) return false;
  // A link of 0 without a null byte reads as null.
  return f.HasNullByte || value != 0;
}

bool TVxbFieldCodec::WriteLink(uint8_t* record, const TVxbFieldLayout& f, bool present, int64_t value) {
  return WriteInteger(record, f, present, value);
}

bool TVxbFieldCodec::ReadBigInt(const uint8_t* record, const TVxbFieldLayout& f, int64_t& value) {
  if (!Present(record, f, 8)) return false;
  value = M::ReadInt64(record, ValueOffset(f));
  return true;
}

bool TVxbFieldCodec::WriteBigInt(uint8_t* record, const TVxbFieldLayout& f, bool present, int64_t value) {
  // Without a null byte, a null BigInt writes nothing and leaves the old bytes in place.
  return Write(record, f, present, 8, false, [&](size_t ofs) { M::WriteInt64(record, ofs, value); });
}

bool TVxbFieldCodec::ReadFloat(const uint8_t* record, const TVxbFieldLayout& f, double& value) {
  // Level 1 floats are 6-byte Real48, and later levels use 8-byte doubles.
  const size_t width = f.Level == 1 ? 6 : 8;
  if (!Present(record, f, width)) return false;
  value = width == 6 ? M::ReadReal48(record, ValueOffset(f)) : M::ReadDouble(record, ValueOffset(f));
  return true;
}

bool TVxbFieldCodec::WriteFloat(uint8_t* record, const TVxbFieldLayout& f, bool present, double value) {
  const size_t width = f.Level == 1 ? 6 : 8;
  return Write(record, f, present, width, false, [&](size_t ofs) {
    if (width == 6) M::WriteReal48(record, ofs, value);
    else M::WriteDouble(record, ofs, value);
  });
}

bool TVxbFieldCodec::ReadDate(const uint8_t* record, const TVxbFieldLayout& f, int32_t& value) {
  if (!Present(record, f, 4)) return false;
  value = M::ReadInt32(record, ValueOffset(f));
  // A stored 0 reads as null with or without a null byte.
  return value != 0;
}

bool TVxbFieldCodec::WriteDate(uint8_t* record, const TVxbFieldLayout& f, bool present, int32_t value) {
  return Write(record, f, present, 4, true, [&](size_t ofs) { M::WriteInt32(record, ofs, value); });
}

bool TVxbFieldCodec::ReadTime(const uint8_t* record, const TVxbFieldLayout& f, int64_t& ticks) {
  const size_t size = ValueSize(f);
  // The width follows the field's value size. 8 bytes hold ticks, 4 hold milliseconds and 2 hold
  // minutes.
  const size_t width = size >= 8 ? 8 : size >= 4 ? 4 : 2;
  if (!Present(record, f, width)) return false;
  const size_t ofs = ValueOffset(f);
  // For example, 13:45 in a 2-byte field is stored as 825 and read back as 825 × kTicksPerMinute.
  if (width == 2) ticks = M::ReadInt16(record, ofs) * kTicksPerMinute;
  else if (width == 4) ticks = M::ReadInt32(record, ofs) * kTicksPerMillisecond;
  else ticks = M::ReadInt64(record, ofs);
  return true;
}

bool TVxbFieldCodec::WriteTime(uint8_t* record, const TVxbFieldLayout& f, bool present, int64_t ticks) {
  // kTicksPerDay itself is accepted, the same as in SetTime.
  if (present && !InRange(ticks, 0, kTicksPerDay)) return false;
  const size_t size = ValueSize(f);
  const size_t width = size >= 8 ? 8 : size >= 4 ? 4 : 2;
  return Write(record, f, present, width, true, [&](size_t ofs) {
    // The division rounds down to the width's unit, so seconds are lost in a 2-byte field and
    // sub-milliseconds in a 4-byte one.
    if (width == 2) M::WriteInt16(record, ofs, static_cast<int16_t>(ticks / kTicksPerMinute));
    else if (width == 4) M::WriteInt32(record, ofs, static_cast<int32_t>(ticks / kTicksPerMillisecond));
    else M::WriteInt64(record, ofs, ticks);
  });
}

bool TVxbFieldCodec::ReadTimeStamp(const uint8_t* record, const TVxbFieldLayout& f, TVxbTimeStamp& value) {
  if (!Present(record, f, 8)) return false;
  const size_t ofs = ValueOffset(f);
  // The date is 4 bytes, followed by a 4-byte time in milliseconds.
  value.Date = M::ReadInt32(record, ofs);
  value.Time = M::ReadInt32(record, ofs + 4);
  // Without a null byte, {0, 0} is null, and the writer stores a null as that pair of zeros.
  return f.HasNullByte || value.Date != 0 || value.Time != 0;
}

bool TVxbFieldCodec::WriteTimeStamp(uint8_t* record, const TVxbFieldLayout& f, bool present,
                                    const TVxbTimeStamp& value) {
  return Write(record, f, present, 8, true, [&](size_t ofs) {
    M::WriteInt32(record, ofs, value.Date);
    M::WriteInt32(record, ofs + 4, value.Time);
  });
}

bool TVxbFieldCodec::ReadGuid(const uint8_t* record, const TVxbFieldLayout& f, TGuid& value) {
  if (!Present(record, f, 16)) return false;
  value = M::ReadGuid(record, ValueOffset(f));
  return true;
}

bool TVxbFieldCodec::WriteGuid(uint8_t* record, const TVxbFieldLayout& f, bool present, const TGuid& value) {
  return Write(record, f, present, 16, false, [&](size_t ofs) { M::WriteGuid(record, ofs, value); });
}

bool TVxbFieldCodec::ReadBlockRef(const uint8_t* record, const TVxbFieldLayout& f, int32_t& block) {
  if (!Present(record, f, 4)) return false;
  block = M::ReadInt32(record, ValueOffset(f));
  // Block 0 is no block, so it reads as null even with a null byte.
  return block != 0;
}

bool TVxbFieldCodec::WriteBlockRef(uint8_t* record, const TVxbFieldLayout& f, bool present, int64_t block) {
  // Negative blocks are refused.
  if (present && !InRange(block, 0, std::numeric_limits<int32_t>::max())) return false;
  // A null without a null byte leaves the record as it is and only reports whether the field is
  // large enough.
  if (!present && !f.HasNullByte) return ValueSize(f) >= 4;  // nothing is written
  return Write(record, f, present, 4, false,
               [&](size_t ofs) { M::WriteInt32(record, ofs, static_cast<int32_t>(block)); });
}

}  // namespace vexilo::types
