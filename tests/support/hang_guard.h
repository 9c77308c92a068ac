// For tests of code that once waited for ever (a FIFO opened for reading blocks until a writer
// comes): while a guard lives, SIGALRM ends the test program after `seconds`, so such a fault shows
// as a failed test run instead of a CI job that never ends.
#pragma once

#include <unistd.h>

namespace vl::test {

class HangGuard {
 public:
  explicit HangGuard(unsigned seconds = 20) { ::alarm(seconds); }
  ~HangGuard() { ::alarm(0); }
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;
};

}  // namespace vl::test
