// What a blocking call of the transmission does while it waits: let the program handle its
// events (the pump) and ask whether to go on (cancel). Waits are cut into slices of at most
// kWaitSliceMs, so a cancel is seen within a tenth of a second.
#pragma once

#include <functional>

#include "core/platform/prompter.h"

namespace vl {

inline constexpr int kWaitSliceMs = 50;

struct WaitHooks {
  Pump* pump = nullptr;
  std::function<bool()> keep_going;

  // Handles pending events; false when the caller wants to stop.
  bool Idle() const {
    if (pump) pump->DispatchPending(16);
    return !keep_going || keep_going();
  }
};

}  // namespace vl
