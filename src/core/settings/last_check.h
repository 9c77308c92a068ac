// [Last Check] of the SettingsFile: when the vendor service was last called successfully, as a day
// number (core/platform/clock.h) and seconds since midnight. 0 or absent means "never".
#pragma once

#include <cstdint>

#include "core/platform/clock.h"
#include "core/platform/result.h"

namespace vl {

struct LastCheck {
  int32_t date = 0;
  int32_t time = 0;
};

LastCheck LoadLastCheck();
// Writes Date and Time for the clock's present moment.
[[nodiscard]] Status SaveLastCheck(const Clock& clock = SystemClock());

}  // namespace vl
