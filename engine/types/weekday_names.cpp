/*
 * Looks up the seven long weekday names for ICU's current default locale, falling back to the
 * English names for any name ICU cannot give. NamesOf builds the full table from a date format
 * opened for that locale. LongWeekdayName keeps the last table with the locale it came from behind
 * a mutex, rebuilds the table when the default locale string changes, and returns a copy of one
 * name.
 */
#include "engine/types/weekday_names.h"

#include <unicode/udat.h>
#include <unicode/uloc.h>

#include <array>
#include <cassert>
#include <memory>
#include <mutex>
#include <string>

namespace vexilo::types {

namespace {

using TWeekdayNames = std::array<std::u16string, 7>;

// The fallback names, in the same Sunday-first order as ICU's weekday symbols.
constexpr const char16_t* kEnglishNames[] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                             u"Thursday", u"Friday", u"Saturday"};

struct TDateFormatCloser {
  void operator()(UDateFormat* format) const { udat_close(format); }
};

// The names ICU gives `locale`; the English ones where it gives none.
TWeekdayNames NamesOf(const char* locale) {
  TWeekdayNames names;
  // The English names are filled in first, so any day ICU fails to give keeps one.
  for (size_t i = 0; i < names.size(); ++i) names[i] = kEnglishNames[i];
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<UDateFormat, TDateFormatCloser> format(
      udat_open(UDAT_NONE, UDAT_FULL, locale, u"UTC", -1, nullptr, 0, &status));
  // When the format cannot be opened, all seven English names are returned.
  if (U_FAILURE(status) || !format) return names;
  // ICU numbers the weekdays as its calendar does: 1 Sunday to 7 Saturday.
  for (int32_t day = 1; day <= 7; ++day) {
    UChar buffer[64];
    status = U_ZERO_ERROR;
    const int32_t length = udat_getSymbols(format.get(), UDAT_WEEKDAYS, day, buffer, 64, &status);
    // A length above the 64-unit buffer means the name was cut off, so the English name stays.
    if (U_SUCCESS(status) && length > 0 && length <= 64) {
      names[static_cast<size_t>(day - 1)].assign(buffer, static_cast<size_t>(length));
    }
  }
  return names;
}

}  // namespace

std::u16string LongWeekdayName(int index) {
  assert(index >= 1 && index <= 7);
  // The cache is guarded by the mutex, so concurrent callers never see a half-built table.
  static std::mutex mutex;
  static std::string cachedLocale;
  static TWeekdayNames cachedNames;
  static bool cached = false;
  const std::scoped_lock lock(mutex);
  const char* locale = uloc_getDefault();
  // The locale is compared as a string, so a changed default locale rebuilds the table on the next
  // call.
  if (!cached || cachedLocale != locale) {
    cachedNames = NamesOf(locale);
    cachedLocale = locale;
    cached = true;
  }
  return cachedNames[static_cast<size_t>(index - 1)];
}

}  // namespace vexilo::types
