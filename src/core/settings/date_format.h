// Date and time texts. Dates and times shown to the user follow one set of conventions for the
// whole run, read once at start from [intl] of WIN.INI, or from the user's locale (LC_TIME) when
// WIN.INI has no [intl] section. The file date stamp is one fixed form, whatever the conventions.
//
// Every function that formats by the conventions comes twice: with an explicit DateConventions,
// and without, using the process-wide set that LoadDateConventions fills.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>

#include "core/settings/profile.h"

namespace vl {

// Longest text any function here returns.
inline constexpr size_t kDateTextLimit = 255;
// The morning and afternoon texts are kept to this many characters.
inline constexpr size_t kDayHalfTextLimit = 6;

enum class DateOrder { kMonthDayYear = 0, kDayMonthYear = 1, kYearMonthDay = 2 };

// Numbers joined by one separator, each printed in decimal with at least two digits, the last
// one with at least `last_width`: the patterns "%02u/%02u/%04u" (date) and "%02u:%02u" (time).
// The separator is kept as a character, never spliced into a printf format, since it comes from
// outside input.
struct NumberPattern {
  char separator = '/';
  int last_width = 2;
  bool operator==(const NumberPattern&) const = default;
};

struct DateConventions {
  char time_separator = ':';
  char date_separator = '/';
  std::string morning = "AM";
  std::string afternoon = "PM";
  bool clock_24 = true;
  DateOrder order = DateOrder::kMonthDayYear;
  // The separators reach the patterns only when the short date form is given; until then the
  // patterns keep these initial values.
  NumberPattern date_pattern{'/', 4};
  NumberPattern time_pattern{':', 2};
  bool operator==(const DateConventions&) const = default;
};

// What a locale's LC_TIME says, as nl_langinfo gives it (UTF-8 in the usual locales). The
// initial values are the C locale's.
struct LocaleTimeTexts {
  std::string date_format = "%m/%d/%y";          // D_FMT
  std::string time_format = "%H:%M:%S";          // T_FMT
  std::string time_format_ampm = "%I:%M:%S %p";  // T_FMT_AMPM, what %r stands for
  std::string am = "AM";                         // AM_STR
  std::string pm = "PM";                         // PM_STR
};

// The conventions [intl] of `win_ini` gives (the initial values for what it leaves out).
DateConventions DateConventionsFromIntl(const IniFile& win_ini);
// The conventions a locale's texts give: separators, order, clock and the morning and afternoon
// texts (converted to Windows-1252). A locale that says what the initial values say (the C
// locale) gives exactly the initial values.
DateConventions DateConventionsFromLocale(const LocaleTimeTexts& texts);
// The LC_TIME texts of the user's locale (LC_ALL, LC_TIME, LANG); the C locale's when that locale
// cannot be loaded. The program's own locale is left as it is.
LocaleTimeTexts UserLocaleTimeTexts();
// [intl] of `win_ini` when it has that section, else the locale's conventions.
DateConventions ReadDateConventions(const IniFile& win_ini, const LocaleTimeTexts& locale);

// Fills the process-wide conventions from WIN.INI in the Windows directory and the user's locale.
// Called once at start.
void LoadDateConventions();
// The process-wide conventions (the initial values until LoadDateConventions runs).
const DateConventions& CurrentDateConventions();

std::string FormatDate(const DateConventions& c, unsigned day, unsigned month, unsigned year);
std::string FormatTime(const DateConventions& c, unsigned hour, unsigned minute);
// FormatDate, one space, FormatTime.
std::string FormatDateTime(const DateConventions& c, unsigned day, unsigned month, unsigned year,
                           unsigned hour, unsigned minute);
// FormatDate of the local calendar date of `t`; the date 0/0/0 when `t` has no local date.
std::string FormatCalendarDate(const DateConventions& c, std::time_t t);

std::string FormatDate(unsigned day, unsigned month, unsigned year);
std::string FormatTime(unsigned hour, unsigned minute);
std::string FormatDateTime(unsigned day, unsigned month, unsigned year, unsigned hour,
                           unsigned minute);
std::string FormatCalendarDate(std::time_t t);

// The file's last modification time in local time, "%02d/%02d/%04d @ %d:%02d" (month, day, year,
// hour, minute); a year before 1970 or after 2038 prints as 0000. "00/00/0000 @ 00:00" when the
// file cannot be examined.
std::string FileDateStamp(const std::string& path);

}  // namespace vl
