// Local calendar time and the day-number scheme that the sent-request log and [Last Check] share.
// Day numbers count days from 1 January of the year 1 (day 1) in the proleptic Gregorian calendar,
// so consecutive days differ by 1 and every date the program meets is positive. The time of day is
// seconds since local midnight. Code that asks "what is the time" takes a Clock, so that tests can
// hold the time still.
#pragma once

#include <cstdint>
#include <ctime>

#include "core/platform/result.h"

namespace vl {

struct CivilDate {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to 31
  bool operator==(const CivilDate&) const = default;
};

struct LocalMoment {
  CivilDate date;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalMoment Now() const = 0;
};

// The machine's clock in the local time zone.
const Clock& SystemClock();

// A clock that shows the moment it was set to.
class FixedClock : public Clock {
 public:
  explicit FixedClock(LocalMoment moment) : moment_(moment) {}
  LocalMoment Now() const override { return moment_; }
  void Set(LocalMoment moment) { moment_ = moment; }

 private:
  LocalMoment moment_;
};

int32_t DayNumberFromCivil(CivilDate date);
CivilDate CivilFromDayNumber(int32_t day_number);
// hour × 3600 + minute × 60 + second.
int32_t TimeOfDay(const LocalMoment& moment);
// The local moment of a time value (seconds since 1970); an error (EOVERFLOW) when it cannot be
// converted.
[[nodiscard]] Result<LocalMoment> LocalMomentOf(std::time_t t);

}  // namespace vl
