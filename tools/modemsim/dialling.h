// modemsim's dialling: what the exchange does with ATD (a dial tone or none, the far end busy or
// not answering, which the options ask for) and the call itself, a TCP connection to the vendor
// service that stands for the far modem.
#pragma once

#include <optional>
#include <string>

#include "hayes.h"
#include "line.h"

namespace vl::modemsim {

struct DialPlan {
  std::string host, port;  // where every number leads: the service
  bool busy = false, no_answer = false, no_dialtone = false;
};

class Dialler {
 public:
  explicit Dialler(DialPlan plan) : plan_(std::move(plan)) {}
  const DialPlan& plan() const { return plan_; }

  // ATD: the exchange's answer at once, or none: the number rings.
  std::optional<ResultCode> Start();
  bool Ringing() const { return ringing_; }
  // Any key stops the dialling.
  void Stop() { ringing_ = false; }

  // While it rings, after `answer_wait_s` (S7) of it: the far end answered (the connected
  // socket, non-blocking), or gave up (NO ANSWER, or NO CARRIER when the service cannot be
  // reached), or it rings on.
  struct Progress {
    int socket = -1;
    std::optional<ResultCode> failed;
  };
  Progress Poll(int answer_wait_s);

 private:
  DialPlan plan_;
  bool ringing_ = false;
  Clock::time_point started_{};
};

// A TCP connection to `host`:`port`, non-blocking and without Nagle's delay; -1 when none.
int ConnectTcp(const std::string& host, const std::string& port);

}  // namespace vl::modemsim
