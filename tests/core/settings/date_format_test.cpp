/*
 * Checks how dates, times and file stamps are written under conventions taken from the [intl]
 * section of WIN.INI or, where that section is absent, from the user's locale. The earlier tests
 * build a DateConventions value from text in memory and pass it to the formatting functions. The
 * CurrentDateConventionsTest cases write WIN.INI, call LoadDateConventions and use the overloads
 * that take no conventions, which read one process-wide set. That set, TZ and LC_ALL outlive a
 * single test, so scoped helpers or the fixture put them back.
 */
#include "core/settings/date_format.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <sys/time.h>

#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_home.h"

namespace vl {
namespace {

DateConventions Intl(const std::string& text) {
  return DateConventionsFromIntl(IniFile::FromText(text));
}

// TZ for one test; localtime_r reads TZ only through tzset.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const std::string& tz) : env_(std::in_place, "TZ", tz) { ::tzset(); }
  ~ScopedTimeZone() {
    // TZ has to be back before tzset reads it. Left to the member's own destructor, it would
    // change after this body, and the C library would keep the test's zone.
    env_.reset();
    ::tzset();
  }

 private:
  std::optional<test::ScopedEnv> env_;
};

// tm counts years from 1900 and months from 0. timegm ignores TZ, so the result is the same
// whatever zone is set; times before 1970 come out negative, 23:59 on 31 December 1969 as -60.
std::time_t Utc(int year, int month, int day, int hour, int minute) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  return ::timegm(&tm);
}

TEST(DateFormat, IntlSettingsShapeDatesAndTimes) {
  struct Case {
    const char* ini;
    const char* date_1996;  // 5 July 1996
    const char* date_96;    // 5 July 96: the initial pattern gives the year four digits
    const char* time_0905;
    const char* time_2359;
  } cases[] = {
      {"[intl]\n", "07/05/1996", "07/05/0096", "09:05", "23:59"},
      {"[intl]\nsShortDate=dd.MM.yy\nsDate=.\n", "05.07.1996", "05.07.96", "09:05", "23:59"},
      // Separators without a short date form do not reach the patterns.
      {"[intl]\nsDate=-\nsTime=.\n", "07/05/1996", "07/05/0096", "09:05", "23:59"},
      {"[intl]\nsDate=-\nsShortDate=\n", "07/05/1996", "07/05/0096", "09:05", "23:59"},
      {"[intl]\nsShortDate=M/d/yy\nsDate=-\nsTime=.\n", "07-05-1996", "07-05-96", "09.05", "23.59"},
      {"[intl]\nsShortDate=yyyy-MM-dd\nsDate=-\n", "1996-07-05", "96-07-05", "09:05", "23:59"},
      {"[intl]\nsShortDate=dd.MM.yy\n", "05/07/1996", "05/07/96", "09:05", "23:59"},
      // An unknown first letter keeps the order, but the patterns are still built.
      {"[intl]\nsShortDate=x\nsDate=-\n", "07-05-1996", "07-05-96", "09:05", "23:59"},
      {"[intl]\nsShortDate=d\nsDate=--x\nsTime=::\n", "05-07-1996", "05-07-96", "09:05", "23:59"},
      {"[intl]\nsShortDate=d\nsDate=%\nsTime=%s\n", "05%07%1996", "05%07%96", "09%05", "23%59"},
      {"[intl]\nsShortDate=d\nsDate=\nsTime=\n", "05/07/1996", "05/07/96", "09:05", "23:59"},
      {"[INTL]\nSSHORTDATE=D\nSDATE=.\n", "05.07.1996", "05.07.96", "09:05", "23:59"},
      {"[intl]\niTime=0\n", "07/05/1996", "07/05/0096", "09:05AM", "11:59PM"},
      {"[intl]\niTime=0\ns1159=vorm.\ns2359=nachmittags\n", "07/05/1996", "07/05/0096",
       "09:05vorm.", "11:59nachmi"},
      {"[intl]\niTime=0\ns1159=\ns2359=\n", "07/05/1996", "07/05/0096", "09:05", "11:59"},
      {"[intl]\niTime=2\n", "07/05/1996", "07/05/0096", "09:05", "23:59"},
      {"[intl]\niTime=abc\n", "07/05/1996", "07/05/0096", "09:05AM", "11:59PM"},
  };
  for (const auto& c : cases) {
    DateConventions conv = Intl(c.ini);
    EXPECT_EQ(FormatDate(conv, 5, 7, 1996), c.date_1996) << c.ini;
    EXPECT_EQ(FormatDate(conv, 5, 7, 96), c.date_96) << c.ini;
    EXPECT_EQ(FormatTime(conv, 9, 5), c.time_0905) << c.ini;
    EXPECT_EQ(FormatTime(conv, 23, 59), c.time_2359) << c.ini;
  }
}

// Hours above 12 lose 12 and the marker turns to PM at noon, so 13:00 is 01:00PM. Midnight is not
// turned into 12: 0:30 stays 00:30AM.
TEST(DateFormat, TwelveHourClock) {
  DateConventions conv = Intl("[intl]\niTime=0\n");
  struct Case {
    unsigned hour;
    unsigned minute;
    const char* want;
  } cases[] = {
      {9, 5, "09:05AM"},  {0, 30, "00:30AM"},  {0, 0, "00:00AM"},  {11, 59, "11:59AM"},
      {12, 0, "12:00PM"}, {12, 15, "12:15PM"}, {13, 0, "01:00PM"}, {23, 59, "11:59PM"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatTime(conv, c.hour, c.minute), c.want) << c.hour << ":" << c.minute;
  }
  EXPECT_EQ(FormatTime(Intl("[intl]\niTime=0\nsShortDate=d\nsTime=.\n"), 13, 5), "01.05PM");
}

TEST(DateFormat, DateTimeJoinsDateAndTimeWithOneSpace) {
  EXPECT_EQ(FormatDateTime(DateConventions{}, 5, 7, 1996, 9, 5), "07/05/1996 09:05");
  EXPECT_EQ(FormatDateTime(Intl("[intl]\nsShortDate=dd.MM.yy\nsDate=.\n"), 5, 7, 1996, 9, 5),
            "05.07.1996 09:05");
  EXPECT_EQ(FormatDateTime(Intl("[intl]\niTime=0\n"), 5, 7, 1996, 0, 30), "07/05/1996 00:30AM");
}

// POSIX zone strings count westward: EST5 is five hours behind UTC, so 01:00 on 5 July is still 4
// July there, while XYZ-3 is three hours ahead and moves 23:00 to 6 July. A null conv selects the
// initial conventions.
TEST(DateFormat, CalendarDateIsTheLocalDate) {
  const DateConventions german = Intl("[intl]\nsShortDate=dd.MM.yy\nsDate=.\n");
  struct Case {
    const char* tz;
    std::time_t t;
    const DateConventions* conv;
    const char* want;
  } cases[] = {
      {"UTC", Utc(1996, 7, 5, 1, 0), nullptr, "07/05/1996"},
      {"EST5", Utc(1996, 7, 5, 1, 0), nullptr, "07/04/1996"},
      {"XYZ-3", Utc(1996, 7, 5, 23, 0), nullptr, "07/06/1996"},
      {"UTC", Utc(1996, 7, 5, 1, 0), &german, "05.07.1996"},
      {"UTC", 0, nullptr, "01/01/1970"},
      // No local date for a time this far out.
      {"UTC", std::numeric_limits<std::time_t>::max(), nullptr, "00/00/0000"},
  };
  const DateConventions initial;
  for (const auto& c : cases) {
    ScopedTimeZone tz(c.tz);
    EXPECT_EQ(FormatCalendarDate(c.conv ? *c.conv : initial, c.t), c.want) << c.tz << " " << c.t;
  }
}

// The hour has no leading zero, unlike the stamp of a missing file. Years from 1970 to 2038 are
// written out; 1969 and 2039 become 0000, while day, month and time stay.
TEST(DateFormat, FileDateStampIsTheModificationTimeInLocalTime) {
  test::TempDir dir;
  dir.Write("f", "x");
  const std::string path = dir / "f";
  struct Case {
    const char* tz;
    std::time_t mtime;
    const char* want;
  } cases[] = {
      {"UTC", Utc(1997, 3, 3, 9, 7), "03/03/1997 @ 9:07"},
      {"EST5", Utc(1997, 3, 3, 14, 7), "03/03/1997 @ 9:07"},
      {"UTC", Utc(2000, 1, 1, 0, 5), "01/01/2000 @ 0:05"},
      {"UTC", Utc(2001, 12, 31, 23, 59), "12/31/2001 @ 23:59"},
      {"UTC", Utc(1970, 1, 1, 0, 0), "01/01/1970 @ 0:00"},
      {"UTC", Utc(2038, 12, 31, 23, 59), "12/31/2038 @ 23:59"},
      {"UTC", Utc(2039, 1, 1, 0, 0), "01/01/0000 @ 0:00"},
      {"UTC", Utc(1969, 12, 31, 23, 59), "12/31/0000 @ 23:59"},
  };
  for (const auto& c : cases) {
    ScopedTimeZone tz(c.tz);
    // utimes takes the access time first and the modification time second; the stamp depends on
    // the second.
    const timeval times[2] = {{c.mtime, 0}, {c.mtime, 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
    EXPECT_EQ(FileDateStamp(path), c.want) << c.tz << " " << c.mtime;
  }
  EXPECT_EQ(FileDateStamp(dir / "missing"), "00/00/0000 @ 00:00");
}

// The texts are the date pattern, the time pattern, the 12-hour pattern and the two day-half
// markers. "%r" leads to the 12-hour pattern, whereas en_GB's "%T" leaves its own unused.
// Modifiers such as E, O, - and _ are skipped. The cut to six characters follows the conversion:
// "mañana" is seven bytes in UTF-8 but six in Windows-1252, so it stays whole.
TEST(DateFormat, LocaleTextsShapeDatesAndTimes) {
  struct Case {
    const char* name;
    LocaleTimeTexts texts;
    const char* date_1996;
    const char* time_0905;
    const char* time_2359;
  } cases[] = {
      {"C", {}, "07/05/1996", "09:05", "23:59"},
      {"en_US", {"%m/%d/%Y", "%r", "%I:%M:%S %p", "AM", "PM"}, "07/05/1996", "09:05AM", "11:59PM"},
      {"en_GB", {"%d/%m/%y", "%T", "%l:%M:%S %P %Z", "am", "pm"}, "05/07/1996", "09:05", "23:59"},
      {"de_DE", {"%d.%m.%Y", "%T", "", "", ""}, "05.07.1996", "09:05", "23:59"},
      {"ISO", {"%F", "%H.%M.%S", "", "", ""}, "1996-07-05", "09.05", "23.59"},
      {"%D", {"%D", "%R", "", "", ""}, "07/05/1996", "09:05", "23:59"},
      // Separators that are letters or lie beyond ASCII leave the defaults.
      {"ja_JP",
       {"%Y\u5e74%m\u6708%d\u65e5", "%H\u6642%M\u5206%S\u79d2", "%p%I\u6642%M\u5206%S\u79d2",
        "\u5348\u524d", "\u5348\u5f8c"},
       "1996/07/05",
       "09:05",
       "23:59"},
      {"modifiers", {"%Ed.%-m.%Oy", "%_Hh%M", "", "", ""}, "05.07.1996", "09:05", "23:59"},
      // UTF-8 texts become Windows-1252, cut to six characters.
      {"twelve",
       {"%e/%m/%Y", "%r", "%l.%M.%S %p", "ma\u00f1ana", "tardecita"},
       "05/07/1996",
       "09.05ma\xf1"
       "ana",
       "11.59tardec"},
  };
  for (const auto& c : cases) {
    DateConventions conv = DateConventionsFromLocale(c.texts);
    EXPECT_EQ(FormatDate(conv, 5, 7, 1996), c.date_1996) << c.name;
    EXPECT_EQ(FormatTime(conv, 9, 5), c.time_0905) << c.name;
    EXPECT_EQ(FormatTime(conv, 23, 59), c.time_2359) << c.name;
  }
  // Compares the whole value, since the formatted samples above could agree while a field differs.
  EXPECT_EQ(DateConventionsFromLocale(LocaleTimeTexts{}), DateConventions{});
}

TEST(DateFormat, IntlSectionWinsOverTheLocale) {
  const LocaleTimeTexts en_us{"%m/%d/%Y", "%r", "%I:%M:%S %p", "AM", "PM"};
  const DateConventions from_locale = DateConventionsFromLocale(en_us);
  // The locale has to differ from the initial conventions, or the comparisons below could not tell
  // which source was used.
  ASSERT_FALSE(from_locale.clock_24);
  EXPECT_EQ(ReadDateConventions(IniFile::FromText(""), en_us), from_locale);
  EXPECT_EQ(ReadDateConventions(IniFile::FromText("[windows]\nload=\n"), en_us), from_locale);
  // Even an empty [intl] section replaces the locale entirely: nothing of its 12-hour clock is
  // mixed in.
  EXPECT_EQ(ReadDateConventions(IniFile::FromText("[intl]\n"), en_us), DateConventions{});
  EXPECT_EQ(ReadDateConventions(IniFile::FromText("[intl]\nsShortDate=d\nsDate=.\n"), en_us),
            Intl("[intl]\nsShortDate=d\nsDate=.\n"));
}

TEST(DateFormat, UserLocaleCGivesTheInitialConventions) {
  for (const char* name : {"C", "POSIX", "C.UTF-8"}) {
    // LC_ALL takes precedence over LC_TIME and LANG, so the machine's own settings do not matter
    // here.
    test::ScopedEnv lc_all("LC_ALL", name);
    EXPECT_EQ(DateConventionsFromLocale(UserLocaleTimeTexts()), DateConventions{}) << name;
  }
}

// The process-wide set: each test starts from and leaves the initial conventions.
class CurrentDateConventionsTest : public ::testing::Test {
 protected:
  CurrentDateConventionsTest() { Reset(); }
  ~CurrentDateConventionsTest() override { Reset(); }
  // The destructor calls this while home_ still exists, perhaps with a WIN.INI the test wrote. A
  // separate home without that file, together with the C locale, makes the load yield the initial
  // conventions.
  static void Reset() {
    test::TempHome empty;
    test::ScopedEnv lc_all("LC_ALL", "C");
    LoadDateConventions();
  }
  // Writing alone changes nothing in the current set; LoadDateConventions has to follow.
  void WriteWinIni(const std::string& text) { home_.root().Write("windir/WIN.INI", text); }

  test::TempHome home_;
};

TEST_F(CurrentDateConventionsTest, LoadReadsIntlOfWinIni) {
  test::ScopedEnv lc_all("LC_ALL", "C");
  EXPECT_EQ(CurrentDateConventions(), DateConventions{});
  WriteWinIni("[windows]\nload=\n[intl]\nsShortDate=dd.MM.yy\nsDate=.\niTime=0\n");
  LoadDateConventions();
  EXPECT_EQ(FormatDate(5, 7, 1996), "05.07.1996");
  EXPECT_EQ(FormatTime(23, 59), "11:59PM");
  EXPECT_EQ(FormatDateTime(5, 7, 1996, 9, 5), "05.07.1996 09:05AM");
  ScopedTimeZone tz("UTC");
  EXPECT_EQ(FormatCalendarDate(Utc(1996, 7, 5, 12, 0)), "05.07.1996");
}

TEST_F(CurrentDateConventionsTest, InstalledLocalesApplyWithoutIntl) {
  struct Case {
    const char* locale;
    const char* date_1996;
    const char* time_1305;
  } cases[] = {
      {"en_US.UTF-8", "07/05/1996", "01:05PM"},
      {"en_GB.UTF-8", "05/07/1996", "13:05"},
      {"de_DE.UTF-8", "05.07.1996", "13:05"},
  };
  int tried = 0;
  for (const auto& c : cases) {
    locale_t probe = ::newlocale(LC_TIME_MASK, c.locale, nullptr);
    // newlocale returns null for a locale that is not installed, and that case is passed over.
    if (!probe) continue;
    ::freelocale(probe);
    ++tried;
    test::ScopedEnv lc_all("LC_ALL", c.locale);
    // Overwrites the [intl] section left by the previous round, which would otherwise win over
    // this locale.
    WriteWinIni("[windows]\nload=\n");
    LoadDateConventions();
    EXPECT_EQ(FormatDate(5, 7, 1996), c.date_1996) << c.locale;
    EXPECT_EQ(FormatTime(13, 5), c.time_1305) << c.locale;
    // iTime=1 alone brings back the initial conventions, even where the locale puts the day first.
    WriteWinIni("[intl]\niTime=1\n");
    LoadDateConventions();
    EXPECT_EQ(CurrentDateConventions(), DateConventions{}) << c.locale;
  }
  // Without this the test would pass having checked nothing.
  if (tried == 0) {
    GTEST_SKIP() << "none of en_US.UTF-8, en_GB.UTF-8, de_DE.UTF-8 is installed here; the "
                    "locale rules are covered by LocaleTextsShapeDatesAndTimes";
  }
}

}  // namespace
}  // namespace vl
