// A pump for tests that talk to real processes: the program's clock runs as it does, but its waits
// pass ten times faster, so that the connection runs' stage waits do not drag the tests out while
// the far end still has real time to answer. The hooks let a test act at each wait and each
// dispatch (a GUI test hands the window's events on there).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "core/platform/prompter.h"

namespace vl::test {

class FastPump : public Pump {
 public:
  void Wait(int ms) override {
    offset_ms_ += ms - ms / 10;
    if (on_dispatch) on_dispatch();
    std::this_thread::sleep_for(std::chrono::microseconds(ms * 100));
    if (on_wait) on_wait();
  }
  void DispatchPending(int) override {
    if (on_dispatch) on_dispatch();
  }
  int64_t NowMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
               .count() +
           offset_ms_;
  }
  std::function<void()> on_wait;
  std::function<void()> on_dispatch;

 private:
  int64_t offset_ms_ = 0;
};

}  // namespace vl::test
