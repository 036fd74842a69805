// The long names of the weekdays in the user's locale: the one place the
// engine asks the platform's locale services for them (EXTRACT(WEEKDAYNAME)
// and DayOfWeek of the search conditions).
//
// This build answers through ICU, whose default locale stands for the
// user's locale; a Windows build would answer from the user's locale
// settings (the long day names of LOCALE_SDAYNAME1 to 7) behind the same
// function. The names are in the locale's own spelling and case
// ("vasárnap" in Hungarian, "Sunday" in English). When the locale services
// cannot give them, the English names stand in, so the call never fails.
//
// Safe to call from any thread; the names of the current default locale
// are kept until that locale changes.
#pragma once

#include <string>

namespace vexilo::types {

// The long name of weekday `index` in the locale's list, which starts with
// Sunday: 1 Sunday, 2 Monday, ... 7 Saturday. REQUIRES: 1 <= index <= 7.
std::u16string LongWeekdayName(int index);

}  // namespace vexilo::types
