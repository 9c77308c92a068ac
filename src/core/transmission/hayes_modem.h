// Talking to a Hayes-compatible modem in command mode: commands, result codes, dialling and
// hanging up. Result codes are read in their verbose form ("CONNECT 9600") and their numeric form
// (ATV0: 0 OK, 1 and 5 and above CONNECT, 2 RING, 3 NO CARRIER, 4 ERROR, 6 NO DIALTONE, 7 BUSY,
// 8 NO ANSWER). The modem's echo of a command and information lines (ATI) are skipped.
#pragma once

#include <string>
#include <string_view>

#include "core/transmission/wait_hooks.h"

namespace vl {

enum class ModemResult {
  kOk,
  kConnect,
  kRing,
  kNoCarrier,
  kError,
  kNoDialtone,
  kBusy,
  kNoAnswer,
  kTimedOut,   // no result code in time
  kCancelled,  // the wait hooks said stop
  kLineError,  // the device failed
};

struct ModemAnswer {
  ModemResult result = ModemResult::kTimedOut;
  std::string line;      // the result line as the modem sent it
  int connect_rate = 0;  // CONNECT's rate, 0 when it named none
};

// The result code of one line, or nothing when the line is not a result code.
bool ParseResultLine(std::string_view line, ModemAnswer& answer);

class HayesModem {
 public:
  HayesModem(int fd, WaitHooks hooks) : fd_(fd), hooks_(std::move(hooks)) {}

  // Sends `command` and a carriage return, then waits for a result code.
  ModemAnswer Command(std::string_view command, int timeout_ms);
  // Waits for the next result code.
  ModemAnswer WaitResult(int timeout_ms);
  // From data mode to command mode: `guard_ms` of silence (after `drain_ms` for bytes still on
  // their way to the modem), "+++", `guard_ms` of silence; then "ATH". True when the modem said OK
  // to the hang-up.
  bool EscapeAndHangUp(int guard_ms, int timeout_ms, int drain_ms = 0);
  // Silence on the line for `ms`, throwing away what comes; `no_carrier` (when given) is set when
  // what came holds the modem's NO CARRIER.
  bool Pause(int ms, bool* no_carrier = nullptr);

 private:
  bool Send(std::string_view bytes, int timeout_ms);
  std::string pending_;
  int fd_;
  WaitHooks hooks_;
};

}  // namespace vl
