// The modem that joins modemsim's parts: the terminal's bytes go to the command interpreter in
// command mode and over the line in a call; the far end's come back at the line's pace. Closing
// the terminal is DTR going down: it ends the call and loses what the modem had not carried yet.
#pragma once

#include <csignal>
#include <deque>
#include <string>

#include "dialling.h"
#include "hayes.h"
#include "line.h"

namespace vl::modemsim {

struct LineFaults {
  int baud = 0;               // the line's rate; 0: the terminal's
  double noise = 0;           // share of bytes damaged
  unsigned seed = 1;          // of the noise
  long long drop_after = -1;  // bytes carried before the line drops; -1: never
  int answer_at = 0;          // the only terminal speed the modem hears; 0: any
};

class Modem final : public ModemHost {
 public:
  Modem(PseudoTerminal& terminal, DialPlan plan, LineFaults faults);
  // Until `stop` is set.
  int Run(const volatile std::sig_atomic_t& stop);

  void ToTerminal(std::string_view bytes) override;
  bool InCall() const override { return connected_; }
  void HangUp(bool by_command) override;
  void GoOnline() override;
  std::optional<ResultCode> Dial(const std::string& number) override;

 private:
  enum class Mode { kCommand, kDialing, kData };

  void EndCall();
  void CarrierLost(const char* why);
  void FromTerminal(const uint8_t* bytes, size_t n);
  void Pump();
  bool SpeedMatches() const;

  PseudoTerminal& terminal_;
  LineFaults faults_;
  CommandInterpreter commands_;
  EscapeDetector escape_;
  Dialler dialler_;
  LineNoise noise_;
  Mode mode_ = Mode::kCommand;
  bool connected_ = false, far_closed_ = false, hangup_ = false;
  int tcp_ = -1;
  int rate_ = 0;
  std::deque<uint8_t> dte_in_, line_in_;  // waiting for the line
  std::string dte_out_, tcp_out_;         // ready to be written
  Pacer up_, down_;
  long long carried_ = 0;
};

}  // namespace vl::modemsim
