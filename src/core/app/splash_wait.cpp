#include "core/app/splash_wait.h"

#include <algorithm>

namespace vl {

void WaitForSplash(Pump& pump, int64_t shown_at_ms, const std::function<bool()>& clicked) {
  // Short slices, so that a click ends the wait at once.
  constexpr int64_t kSliceMs = 20;
  for (;;) {
    int64_t left = kSplashMinimumMs - (pump.NowMs() - shown_at_ms);
    if (left <= 0 || clicked()) return;
    pump.Wait(static_cast<int>(std::min(left, kSliceMs)));
  }
}

}  // namespace vl
