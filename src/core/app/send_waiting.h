// `vendlink --send-waiting`: the requests waiting in the outbox (core/request/outbox.h) sent
// without a window, by the send method of the settings, for a timer that sends them at night. The
// run reads the settings and directories as a start does but changes nothing of the program's own
// (no shipped files placed, no work files cleared, no settings saved), so that it may run while
// the program is open; the outbox's lock keeps the two from sending the same request at once.
//
// Standard error says what happened, one line each ("vendlink: sent 6AVP-001.007 to Northwind
// Systems: confirmation number 714P0001.007", "vendlink: 6AVP-001.008 is still waiting: ...");
// the exit status sums it up (below). SIGTERM and SIGINT end the run as Cancel does: the request
// being sent stays waiting.
#pragma once

#include <cstdio>

#include "core/platform/prompter.h"
#include "core/transmission/modem_detection.h"
#include "core/transmission/transfer_client.h"

namespace vl {

inline constexpr int kWaitingAllSent = 0;      // every waiting request was sent, or none waited
inline constexpr int kWaitingSomeLeft = 1;     // at least one still waits (the reason was told)
inline constexpr int kWaitingCannotStart = 2;  // the folders or the database could not be used

struct WaitingRunOptions {
  bool verbose = false;  // the run's stages and progress lines too
  // Time-outs of the transfer client; pump, cancel and key are set by the run.
  TransferOptions transfer;
  DetectionOptions detection;
};

// → one of the exit statuses above. `pump` waits between polls (and tells a stop asked for).
int SendWaitingRequests(Pump& pump, std::FILE* err, const WaitingRunOptions& options = {});

// A pump for runs without a window: it sleeps, and tells Stopping() once SIGTERM or SIGINT came
// after InstallStopSignals().
class SleepPump : public Pump {
 public:
  void Wait(int milliseconds) override;
  void DispatchPending(int) override {}
  int64_t NowMs() override;
  bool Stopping() override;
  static void InstallStopSignals();
};

}  // namespace vl
