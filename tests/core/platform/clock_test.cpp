#include "core/platform/clock.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

TEST(Clock, DayNumbersAreConsecutiveAndRoundTrip) {
  EXPECT_EQ(DayNumberFromCivil({1, 1, 1}), 1);
  struct Case {
    CivilDate a, b;
    int gap;
  } cases[] = {
      {{1996, 2, 28}, {1996, 3, 1}, 2},   // leap year
      {{1900, 2, 28}, {1900, 3, 1}, 1},   // not a leap year
      {{2000, 2, 28}, {2000, 3, 1}, 2},   // leap year by the 400 rule
      {{1999, 12, 31}, {2000, 1, 1}, 1},  // a new century
      {{2038, 1, 19}, {2038, 1, 20}, 1},  // past a signed 32-bit time_t
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DayNumberFromCivil(c.b) - DayNumberFromCivil(c.a), c.gap) << c.a.year;
    EXPECT_EQ(CivilFromDayNumber(DayNumberFromCivil(c.a)), c.a);
    EXPECT_EQ(CivilFromDayNumber(DayNumberFromCivil(c.b)), c.b);
  }
  for (int32_t n = 700000; n < 760000; n += 37)
    EXPECT_EQ(DayNumberFromCivil(CivilFromDayNumber(n)), n);
}

TEST(Clock, TimeOfDayAndFixedClock) {
  FixedClock clock({{2026, 12, 20}, 23, 30, 5});
  // 82800 + 1800 + 5 = 84605 seconds since midnight.
  EXPECT_EQ(TimeOfDay(clock.Now()), 23 * 3600 + 30 * 60 + 5);
  EXPECT_EQ(clock.Now().date, (CivilDate{2026, 12, 20}));
}

}  // namespace
}  // namespace vl
