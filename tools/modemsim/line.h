// modemsim's line: the pseudo-terminal the program under test opens as its COM port, and the
// telephone line between the two modems: its pace (10 bits a byte at the line's rate) and its
// noise (bytes damaged at random, from a seed, so that a run can be repeated).
#pragma once

#include <termios.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace vl::modemsim {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t);

// The master side of a pseudo-terminal, reached by the program through a symbolic link.
class PseudoTerminal {
 public:
  PseudoTerminal() = default;
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // Makes the terminal and the link `link` to it. Only a link of our own is replaced, never
  // another file. False with `error`.
  [[nodiscard]] bool Open(const std::string& link, std::string& error);
  int fd() const { return master_; }
  const std::string& device() const { return device_; }
  // The speed the program set on its side, in bit/s; 0 when it is none of the usual ones.
  int TerminalRate() const;

 private:
  int master_ = -1;
  std::string link_, device_;
};

// The bit/s of a termios speed; 0 for one that is not listed.
int SpeedBits(speed_t speed);

// Lets bytes through at the line's rate: `rate` bit/s, 10 bits a byte.
class Pacer {
 public:
  void Start(int rate);
  // Bytes that may go now.
  size_t Allowed();
  void Used(size_t n) { credit_ -= static_cast<double>(n); }

 private:
  double per_ms_ = 1, credit_ = 0;
  Clock::time_point last_{};
};

// Damages a share `rate` (0 to 1) of the bytes: each one hit has a random bit pattern XORed in.
class LineNoise {
 public:
  LineNoise(double rate, unsigned seed) : rate_(rate), rng_(seed) {}
  uint8_t Pass(uint8_t b);

 private:
  double rate_;
  std::mt19937 rng_;
};

}  // namespace vl::modemsim
