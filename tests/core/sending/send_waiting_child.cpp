// `vendlink --send-waiting` without the rest of the program, for the test that kills it at random
// moments: the same call, in the home that VENDLINK_HOME and VENDLINK_WINDIR name. It prints
// "ready" once started, then exits with the run's status.
#include <cstdio>

#include "core/app/send_waiting.h"

int main() {
  std::printf("ready\n");
  std::fflush(stdout);
  vl::SleepPump pump;
  vl::WaitingRunOptions options;
  options.verbose = true;
  return vl::SendWaitingRequests(pump, stderr, options);
}
