// modemsim's command interpreter: the Hayes commands a program sends in command mode, the
// S-registers and the result codes, and the escape from data mode ("+++" between two guard times
// of silence).
//
// Commands: AT, ATZ, AT&F, ATE0/1, ATV0/1, ATQ0/1, ATI, ATH, ATO, ATA, ATD[T|P]number, Sn=v,
// Sn?, and any other basic or & command with OK. S7 is the wait for an answer in seconds, S12 the
// escape guard time in fiftieths of a second.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "line.h"

namespace vl::modemsim {

// The result codes, by their numbers in the short form (ATV0).
enum class ResultCode {
  kOk = 0,
  kConnect = 1,
  kNoCarrier = 3,
  kError = 4,
  kNoDialtone = 6,
  kBusy = 7,
  kNoAnswer = 8,
  kConnectFast = 13,  // CONNECT at 9600 bit/s or more
};

// What a command asks of the modem around the interpreter.
class ModemHost {
 public:
  virtual ~ModemHost() = default;
  // Bytes for the terminal: echo, results, ATI and Sn? answers.
  virtual void ToTerminal(std::string_view bytes) = 0;
  virtual bool InCall() const = 0;
  // ATH, ATZ: the call, if any, ends.
  virtual void HangUp(bool by_command) = 0;
  // ATO: back to data mode in the call there is.
  virtual void GoOnline() = 0;
  // ATD: the exchange's answer at once (NO DIALTONE, BUSY), or none while the number rings.
  virtual std::optional<ResultCode> Dial(const std::string& number) = 0;
};

class CommandInterpreter {
 public:
  explicit CommandInterpreter(ModemHost& host) : host_(host) { Reset(); }

  // The settings a modem starts with (ATZ, AT&F, DTR dropped).
  void Reset();
  // The characters the terminal typed in command mode: echoed, and a command run at each CR.
  void Type(uint8_t c);
  // Drops a half-typed command.
  void Clear() { typed_.clear(); }
  // One command line, without its CR.
  void Execute(const std::string& line);
  // A result in the form ATV and ATQ ask for.
  void Result(ResultCode code, std::string_view text);
  void Connected(int rate);

  int answer_wait_s() const { return s_[7]; }
  int guard_ms() const { return s_[12] * 20; }

 private:
  ModemHost& host_;
  std::array<int, 40> s_{};
  bool echo_ = true, verbose_ = true, quiet_ = false;
  std::string typed_;
};

// "+++" in data mode: each "+" within the guard time of the one before, the first after a guard
// time of silence, and another guard time of silence after the third.
class EscapeDetector {
 public:
  explicit EscapeDetector(const CommandInterpreter& modem) : modem_(modem) {}
  // A byte from the terminal in data mode.
  void Feed(uint8_t b);
  // A byte from the terminal in command mode: silence counts from it too.
  void Heard() { last_byte_ = Clock::now(); }
  // Three "+" are waiting for the guard time after them.
  bool Pending() const { return pluses_ == 3; }
  // The escape is complete: back to command mode.
  bool Complete();
  void Clear() { pluses_ = 0; }

 private:
  const CommandInterpreter& modem_;
  int pluses_ = 0;
  Clock::time_point last_byte_ = Clock::now(), plus_at_{};
};

}  // namespace vl::modemsim
