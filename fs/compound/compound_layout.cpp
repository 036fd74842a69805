/*
 * Encodes and decodes the container's directory entries and header fields and builds the bytes of
 * a new container. It also converts between the calendar and the container's day-count times.
 * NowAsDays turns local time into days since 30 December 1899, and DaysToPackedTime turns such a
 * day count back into a packed date and time with two-second resolution.
 */
#include "fs/compound/compound_layout.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "fs/platform.h"

namespace vexilo::fs::compound {

namespace {

// Days from 30 December 1899 to 1 January 1970.
constexpr double kUnixEpochDays = 25569.0;
constexpr double kSecondsPerDay = 86400.0;

// Only the ASCII letters A to Z fold; bytes of 0x80 and up are compared as they are.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Days from 1 January 1970 to the civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  // March is treated as the first month so that leap days fall at the year's end. For 1 January
  // 1970: year 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080, and 4 * 146097 + 135080
  // - 719468 = 0.
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

}  // namespace

TvwDirEntry DecodeDirEntry(const uint8_t* bytes) {
  TvwDirEntry entry;
  const auto* name = reinterpret_cast<const char*>(bytes);
  // The search stops after 79 bytes, so byte 79 is never part of the name even when it is not NUL.
  entry.Name.assign(name, std::find(name, name + kMaxNameLength, '\0'));
  entry.Attr = bytes[kEntryAttrPos];
  entry.Size = GetInt64(bytes, kEntrySizePos);
  entry.Created = GetDouble(bytes, kEntryCreatedPos);
  entry.Modified = GetDouble(bytes, kEntryModifiedPos);
  entry.FirstTile = GetInt32(bytes, kEntryFirstTilePos);
  return entry;
}

void EncodeDirEntry(const TvwDirEntry& entry, uint8_t* bytes) {
  // Zeroing all 109 bytes first leaves the name NUL-terminated and its unused bytes zero.
  std::fill(bytes, bytes + kEntrySize, uint8_t{0});
  const size_t length = std::min<size_t>(entry.Name.size(), kMaxNameLength);
  std::copy_n(entry.Name.data(), length, reinterpret_cast<char*>(bytes));
  bytes[kEntryAttrPos] = entry.Attr;
  PutInt64(bytes, kEntrySizePos, entry.Size);
  PutDouble(bytes, kEntryCreatedPos, entry.Created);
  PutDouble(bytes, kEntryModifiedPos, entry.Modified);
  PutInt32(bytes, kEntryFirstTilePos, entry.FirstTile);
}

TvwDirEntry DeletedDirEntry() {
  TvwDirEntry entry;
  entry.FirstTile = kFreeEnd;
  return entry;
}

bool SameEntryName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

double NowAsDays() {
  const platform::LocalTime now = platform::Now();
  // For example, 1 January 1970 at 12:00 gives 0 + 25569 + 43200 / 86400 = 25569.5.
  const double days = static_cast<double>(DaysFromCivil(now.Year, now.Month, now.Day)) + kUnixEpochDays;
  const double seconds = now.Hour * 3600.0 + now.Minute * 60.0 + now.Second + now.Millisecond / 1000.0;
  return days + seconds / kSecondsPerDay;
}

int32_t DaysToPackedTime(double days) {
  // 3652 days after 1970 is 1 January 1980 (3650 plus the leap days of 1972 and 1976), the first
  // date a packed time can hold. Infinite and NaN inputs also give 0.
  if (!std::isfinite(days) || days < kUnixEpochDays + 3652 || days > kUnixEpochDays + 40000) return 0;
  const auto whole = static_cast<int64_t>(std::floor(days));
  auto seconds = static_cast<int64_t>(std::llround((days - static_cast<double>(whole)) * kSecondsPerDay));
  // Rounding a fraction just below one day would give 86400, which would spill into the next day.
  seconds = std::min<int64_t>(seconds, 86399);
  // Civil date from days since 1970 (inverse of DaysFromCivil).
  const int64_t z = whole - static_cast<int64_t>(kUnixEpochDays) + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t dayOfEra = z - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  const int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  if (year < 1980 || year > 2107) return 0;
  // Bit layout: year - 1980 from bit 25, month from 21, day from 16, hour from 11, minute from 5,
  // seconds / 2 in bits 0 to 4. For 29221.0 (1 January 1980, 00:00) this gives (1 << 21) | (1 <<
  // 16) = 0x00210000.
  const auto packed = (static_cast<uint32_t>(year - 1980) << 25) | (static_cast<uint32_t>(month) << 21) |
                      (static_cast<uint32_t>(day) << 16) | (static_cast<uint32_t>(seconds / 3600) << 11) |
                      (static_cast<uint32_t>(seconds / 60 % 60) << 5) | static_cast<uint32_t>(seconds % 60 / 2);
  return static_cast<int32_t>(packed);
}

std::string NewContainerBytes() {
  // The string starts all zeros, which supplies the reserved bytes and the empty free-root entry.
  // The root's single entry lies at 8192, the start of tile 1, where the root chain begins.
  std::string bytes(kTileSize + kEntrySize, '\0');
  auto* data = reinterpret_cast<uint8_t*>(bytes.data());
  PutInt32(data, kMagicPos, static_cast<int32_t>(kMagic));
  PutInt32(data, kVersionPos, kVersion);
  PutInt32(data, kTileSizePos, kTileSize);
  PutInt32(data, kTileCountPos, 2);
  PutInt32(data, kRootSizePos, kEntrySize);
  PutInt32(data, kFreeHeadPos, kFreeEnd);
  PutInt32(data, kChangeCounterPos, 0);
  PutInt32(data, kFatPos + 4 * kMasterFirstTile, kChainEnd);
  PutInt32(data, kFatPos + 4 * kRootFirstTile, kChainEnd);
  TvwDirEntry root;
  EncodeDirEntry(root, data + kTileSize);
  return bytes;
}

}  // namespace vexilo::fs::compound
