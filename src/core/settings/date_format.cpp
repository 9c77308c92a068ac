/*
 * Turns day, month, year, hour and minute numbers into text by one set of conventions, and works
 * out those conventions. ReadDateConventions picks a single source: [intl] is read key by key,
 * while a locale's strftime formats are first split into fields, from which order, clock and
 * separators are deduced. LoadDateConventions stores the result behind Current(), which the short
 * overloads pass on to the full ones; before it has run they use the initial values. Formatting
 * takes separators from the two patterns only, so BuildPatterns must run for a new separator to
 * show. FileDateStamp uses no conventions.
 */
#include "core/settings/date_format.h"

#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>

#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "core/platform/clock.h"
#include "core/platform/codepage.h"
#include "core/settings/key_table.h"

namespace vl {
namespace {

// WIN.INI's own names: they belong to the system's regional settings, not to the program's
// key table.
constexpr std::string_view kIntl = "intl";
constexpr std::string_view kTimeSeparatorKey = "sTime";
constexpr std::string_view kDateSeparatorKey = "sDate";
constexpr std::string_view kMorningKey = "s1159";
constexpr std::string_view kAfternoonKey = "s2359";
constexpr std::string_view kClockKey = "iTime";
constexpr std::string_view kShortDateKey = "sShortDate";

constexpr std::string_view kMissingFileStamp = "00/00/0000 @ 00:00";

// No result can outgrow the limit: at most ten digits a number, one-character separators.
constexpr size_t kLongestNumber = 10;
constexpr size_t kLongestDate = 3 * kLongestNumber + 2;
constexpr size_t kLongestTime = 2 * kLongestNumber + 1 + kDayHalfTextLimit;
// 32 characters of date, a space and 27 of time make 60, well under the limit of 255.
static_assert(kLongestDate + 1 + kLongestTime <= kDateTextLimit);

DateConventions& Current() {
  // A local static is built at first use, so the initial values are there before
  // LoadDateConventions runs; loading assigns to the same object, and references handed out
  // earlier see the new values.
  static DateConventions current;
  return current;
}

void AppendNumber(std::string& out, unsigned n, int width) {
  char buf[16];
  // The width is a minimum: 7 at width 2 gives "07", and 2024 at width 2 still gives "2024".
  int len = std::snprintf(buf, sizeof buf, "%0*u", width, n);
  if (len > 0) out.append(buf, static_cast<size_t>(len));
}

// Joins the numbers in the order given; only the last one uses last_width. With '/' and 4, {3, 7,
// 2024} becomes "03/07/2024".
std::string ApplyPattern(const NumberPattern& p, std::initializer_list<unsigned> numbers) {
  std::string out;
  size_t i = 0;
  for (unsigned n : numbers) {
    bool last = ++i == numbers.size();
    AppendNumber(out, n, last ? p.last_width : 2);
    if (!last) out += p.separator;
  }
  return out;
}

// Once a short date form is given, the separators take effect in the patterns.
void BuildPatterns(DateConventions& c) {
  // With width 2 the day that ends a year-month-day date prints as "07", where the initial 4 would
  // give "0007"; a four-digit year is unaffected.
  c.date_pattern = {c.date_separator, 2};
  c.time_pattern = {c.time_separator, 2};
}

// --- The locale's strftime formats ---

// One conversion of a strftime format and the literal text just before it.
struct FormatField {
  char conversion;
  std::string text_before;
};

// What the composite conversions stand for; %r is the locale's own 12-hour form.
std::optional<std::string_view> Expansion(char conversion, const LocaleTimeTexts& texts) {
  switch (conversion) {
    case 'D':
      return "%m/%d/%y";
    case 'F':
      return "%Y-%m-%d";
    case 'R':
      return "%H:%M";
    case 'T':
      return "%H:%M:%S";
    case 'r':
      return texts.time_format_ampm;
    default:
      return std::nullopt;
  }
}

// Appends the fields of `format` to `fields`, calling itself for composite conversions. `literal`
// is shared by the levels, so text before a composite goes to the first field inside it: "on %D"
// gives the month with "on ", then the day and the year with "/" each.
void SplitFormat(std::string_view format, const LocaleTimeTexts& texts, int depth,
                 std::vector<FormatField>& fields, std::string& literal) {
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      literal += format[i];
      continue;
    }
    // Flags, width and the E/O modifiers do not change which field a conversion is.
    size_t j = i + 1;
    while (j < format.size() && std::string_view("_-0^#").find(format[j]) != std::string_view::npos)
      ++j;
    while (j < format.size() && format[j] >= '0' && format[j] <= '9')
      ++j;
    if (j < format.size() && (format[j] == 'E' || format[j] == 'O')) ++j;
    if (j >= format.size()) break;
    char conversion = format[j];
    i = j;
    if (conversion == '%') {
      literal += '%';
    } else if (auto expansion = Expansion(conversion, texts); expansion && depth < 2) {
      // The depth bound stops an expansion that names itself: a 12-hour form containing %r would
      // otherwise recurse without end. At depth 2 a composite is stored as a plain field, which
      // UnitOf calls kOther.
      SplitFormat(*expansion, texts, depth + 1, fields, literal);
    } else {
      fields.push_back({conversion, std::move(literal)});
      literal.clear();
    }
  }
}

std::vector<FormatField> SplitFormat(std::string_view format, const LocaleTimeTexts& texts) {
  std::vector<FormatField> fields;
  std::string literal;
  SplitFormat(format, texts, 0, fields, literal);
  return fields;
}

enum class Unit { kDay, kMonth, kYear, kHour24, kHour12, kMinute, kOther };

// Sorts conversions by what they state, not how they print: month names count as months and
// two-digit years as years, since only order, clock and separators are drawn from them. Weekdays,
// seconds and the AM/PM mark fall to kOther.
Unit UnitOf(char conversion) {
  switch (conversion) {
    case 'd':
    case 'e':
      return Unit::kDay;
    case 'm':
    case 'b':
    case 'B':
    case 'h':
      return Unit::kMonth;
    case 'y':
    case 'Y':
    case 'C':
    case 'g':
    case 'G':
      return Unit::kYear;
    case 'H':
    case 'k':
      return Unit::kHour24;
    case 'I':
    case 'l':
      return Unit::kHour12;
    case 'M':
      return Unit::kMinute;
    default:
      return Unit::kOther;
  }
}

bool IsDateUnit(Unit p) {
  return p == Unit::kDay || p == Unit::kMonth || p == Unit::kYear;
}
bool IsHourUnit(Unit p) {
  return p == Unit::kHour24 || p == Unit::kHour12;
}

// A separator the conventions can hold as one character: ASCII punctuation or a space. Letters
// ("%Hh%M") and characters beyond ASCII ("%Y年%m月") leave the default in place.
std::optional<char> SeparatorOf(std::string_view text) {
  if (text.empty()) return std::nullopt;
  char c = text.front();
  bool letter_or_digit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  if (c < ' ' || c > '~' || letter_or_digit) return std::nullopt;
  return c;
}

std::string DayHalfText(std::string_view utf8) {
  // Converted before the cut, so that the limit counts one-byte Windows-1252 characters and cannot
  // split a UTF-8 sequence.
  return Utf8ToCp1252(utf8).substr(0, kDayHalfTextLimit);
}

}  // namespace

DateConventions DateConventionsFromIntl(const IniFile& win_ini) {
  DateConventions c;
  auto get = [&](std::string_view key) { return win_ini.Get(kIntl, key); };
  // An empty separator has no first character; the default stands.
  if (auto v = get(kTimeSeparatorKey); v && !v->empty()) c.time_separator = v->front();
  if (auto v = get(kDateSeparatorKey); v && !v->empty()) c.date_separator = v->front();
  if (auto v = get(kMorningKey)) c.morning = v->substr(0, kDayHalfTextLimit);
  if (auto v = get(kAfternoonKey)) c.afternoon = v->substr(0, kDayHalfTextLimit);
  if (auto v = get(kClockKey)) c.clock_24 = ProfileNumberOf(*v) != 0;

  auto short_date = get(kShortDateKey);
  // Without a short date form the separators read above stay in their fields but do not reach the
  // patterns: with `sDate` "-" alone, dates keep '/'.
  if (!short_date || short_date->empty()) return c;
  // Only the first letter sets the order; "d.M.yy" gives day, month, year. The separators inside
  // the form are not used, and an unknown letter keeps the initial order yet still builds the
  // patterns.
  switch (short_date->front()) {
    case 'D':
    case 'd':
      c.order = DateOrder::kDayMonthYear;
      break;
    case 'M':
    case 'm':
      c.order = DateOrder::kMonthDayYear;
      break;
    case 'Y':
    case 'y':
      c.order = DateOrder::kYearMonthDay;
      break;
    default:
      break;
  }
  BuildPatterns(c);
  return c;
}

DateConventions DateConventionsFromLocale(const LocaleTimeTexts& texts) {
  DateConventions c;
  std::vector<FormatField> date_fields;
  // Dropping the other fields keeps a weekday out of the order: "%a %d %b %Y" leaves day, month
  // and year, with the space before the month as the separator.
  for (auto& f : SplitFormat(texts.date_format, texts)) {
    if (IsDateUnit(UnitOf(f.conversion))) date_fields.push_back(std::move(f));
  }
  if (!date_fields.empty()) {
    switch (UnitOf(date_fields.front().conversion)) {
      case Unit::kDay:
        c.order = DateOrder::kDayMonthYear;
        break;
      case Unit::kYear:
        c.order = DateOrder::kYearMonthDay;
        break;
      default:
        c.order = DateOrder::kMonthDayYear;
        break;
    }
  }
  if (date_fields.size() >= 2) {
    if (auto sep = SeparatorOf(date_fields[1].text_before)) c.date_separator = *sep;
  }

  auto time_fields = SplitFormat(texts.time_format, texts);
  for (size_t i = 0; i < time_fields.size(); ++i) {
    Unit unit = UnitOf(time_fields[i].conversion);
    if (!IsHourUnit(unit)) continue;
    c.clock_24 = unit == Unit::kHour24;
    // The text before the minute counts only when the minute is the next field after the hour.
    // "%I:%M:%S %p" gives a 12-hour clock and ':'.
    if (i + 1 < time_fields.size() && UnitOf(time_fields[i + 1].conversion) == Unit::kMinute) {
      if (auto sep = SeparatorOf(time_fields[i + 1].text_before)) c.time_separator = *sep;
    }
    break;
  }

  c.morning = DayHalfText(texts.am);
  c.afternoon = DayHalfText(texts.pm);

  // A locale always states a short date form, so it acts as [intl] with `sShortDate` would;
  // one that states the initial form changes nothing, and the year keeps its four digits.
  const DateConventions initial;
  // The clock and the morning and afternoon texts are left out of the comparison because the
  // patterns do not hold them.
  if (c.order != initial.order || c.date_separator != initial.date_separator ||
      c.time_separator != initial.time_separator) {
    BuildPatterns(c);
  }
  return c;
}

LocaleTimeTexts UserLocaleTimeTexts() {
  LocaleTimeTexts texts;
  // A locale object of its own, so that the program's global locale stays as it is.
  locale_t loc = ::newlocale(LC_TIME_MASK, "", nullptr);
  if (!loc) return texts;
  // nl_langinfo_l returns pointers that may not outlive the locale object, so the texts are copied
  // into strings before it is freed.
  texts.date_format = ::nl_langinfo_l(D_FMT, loc);
  texts.time_format = ::nl_langinfo_l(T_FMT, loc);
  texts.time_format_ampm = ::nl_langinfo_l(T_FMT_AMPM, loc);
  texts.am = ::nl_langinfo_l(AM_STR, loc);
  texts.pm = ::nl_langinfo_l(PM_STR, loc);
  ::freelocale(loc);
  return texts;
}

DateConventions ReadDateConventions(const IniFile& win_ini, const LocaleTimeTexts& locale) {
  // The sources are never mixed: an [intl] section with no keys still gives the initial values,
  // not the locale's.
  return win_ini.HasSection(kIntl) ? DateConventionsFromIntl(win_ini)
                                   : DateConventionsFromLocale(locale);
}

void LoadDateConventions() {
  Current() = ReadDateConventions(IniFile::Load(ProfilePath(key::kWinIni)), UserLocaleTimeTexts());
}

const DateConventions& CurrentDateConventions() {
  return Current();
}

std::string FormatDate(const DateConventions& c, unsigned day, unsigned month, unsigned year) {
  switch (c.order) {
    case DateOrder::kDayMonthYear:
      return ApplyPattern(c.date_pattern, {day, month, year});
    case DateOrder::kYearMonthDay:
      return ApplyPattern(c.date_pattern, {year, month, day});
    case DateOrder::kMonthDayYear:
      break;
  }
  return ApplyPattern(c.date_pattern, {month, day, year});
}

std::string FormatTime(const DateConventions& c, unsigned hour, unsigned minute) {
  if (c.clock_24) return ApplyPattern(c.time_pattern, {hour, minute});
  if (hour < 12) return ApplyPattern(c.time_pattern, {hour, minute}) + c.morning;
  // Noon stays 12 and 13 becomes 1, so 13:05 gives "01:05PM" with the initial texts. Hours below
  // 12 took the branch above unchanged.
  unsigned shown = hour == 12 ? 12 : hour - 12;
  return ApplyPattern(c.time_pattern, {shown, minute}) + c.afternoon;
}

std::string FormatDateTime(const DateConventions& c, unsigned day, unsigned month, unsigned year,
                           unsigned hour, unsigned minute) {
  return FormatDate(c, day, month, year) + ' ' + FormatTime(c, hour, minute);
}

std::string FormatCalendarDate(const DateConventions& c, std::time_t t) {
  const Result<LocalMoment> moment = LocalMomentOf(t);
  if (!moment) return FormatDate(c, 0, 0, 0);
  const LocalMoment& m = *moment;
  return FormatDate(c, static_cast<unsigned>(m.date.day), static_cast<unsigned>(m.date.month),
                    static_cast<unsigned>(m.date.year));
}

std::string FormatDate(unsigned day, unsigned month, unsigned year) {
  return FormatDate(Current(), day, month, year);
}

std::string FormatTime(unsigned hour, unsigned minute) {
  return FormatTime(Current(), hour, minute);
}

std::string FormatDateTime(unsigned day, unsigned month, unsigned year, unsigned hour,
                           unsigned minute) {
  return FormatDateTime(Current(), day, month, year, hour, minute);
}

std::string FormatCalendarDate(std::time_t t) {
  return FormatCalendarDate(Current(), t);
}

std::string FileDateStamp(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::string(kMissingFileStamp);
  const Result<LocalMoment> moment = LocalMomentOf(st.st_mtime);
  if (!moment) return std::string(kMissingFileStamp);
  const LocalMoment& m = *moment;
  // The years 1970 and 2038 themselves still print; outside them only the year turns to 0000,
  // while month, day and time stay.
  int year = m.date.year < 1970 || m.date.year > 2038 ? 0 : m.date.year;
  char buf[64];
  int len = std::snprintf(buf, sizeof buf, "%02d/%02d/%04d @ %d:%02d", m.date.month, m.date.day,
                          year, m.hour, m.minute);
  return len > 0 ? std::string(buf, static_cast<size_t>(len)) : std::string(kMissingFileStamp);
}

}  // namespace vl
