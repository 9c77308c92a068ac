// The start-up splash stays at least kSplashMinimumMs after it appeared, unless the user clicks it
// once the program is ready. The wait keeps the event loop turning.
#pragma once

#include <cstdint>
#include <functional>

#include "core/platform/prompter.h"

namespace vl {

inline constexpr int kSplashMinimumMs = 4000;

// Waits while fewer than kSplashMinimumMs have passed since `shown_at_ms` (the pump's clock) and
// `clicked` answers false.
void WaitForSplash(Pump& pump, int64_t shown_at_ms, const std::function<bool()>& clicked);

}  // namespace vl
