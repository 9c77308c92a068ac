/*
 * Reads the local time and converts between calendar dates and day numbers. Both conversions work
 * on years that begin in March, grouped into 400-year eras of 146097 days, and kEpochShift moves
 * the result between the 1970 epoch and day 1.
 */
#include "core/platform/clock.h"

namespace vl {
namespace {

class SystemClockImpl : public Clock {
 public:
  LocalMoment Now() const override {
    LocalMoment m;
    return LocalMomentOf(std::time(nullptr)).value_or(m);
  }
};

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // January and February count to the previous year, which puts the leap day last.
  y -= m <= 2;
  // Division truncates toward zero; the adjustment makes it round down for negative years.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Day 1 is 0001-01-01.
const int64_t kEpochShift = 1 - DaysFromCivil(1, 1, 1);

}  // namespace

const Clock& SystemClock() {
  static const SystemClockImpl clock;
  return clock;
}

int32_t DayNumberFromCivil(CivilDate date) {
  return static_cast<int32_t>(DaysFromCivil(date.year, date.month, date.day) + kEpochShift);
}

CivilDate CivilFromDayNumber(int32_t day_number) {
  // Counts from 1 March of year 0: day 1 gives z = 306, hence month index 10 and 1 January of year
  // 1.
  int64_t z = day_number - kEpochShift + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (m <= 2);
  return {static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)};
}

int32_t TimeOfDay(const LocalMoment& m) {
  return m.hour * 3600 + m.minute * 60 + m.second;
}

Result<LocalMoment> LocalMomentOf(std::time_t t) {
  std::tm tm{};
  if (!::localtime_r(&t, &tm)) return MakeError(EOVERFLOW, "the time cannot be told");
  return LocalMoment{
      {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday}, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace vl
