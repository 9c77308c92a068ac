// Serial ports over termios, for the modem: open with a lock, raw 8N1 at a rate, modem lines.
//
// A port is in use when another process holds it: a UUCP lock file "LCK..<device>" with a live
// process number in the lock directory (the convention of Linux serial programs; skipped when the
// directory cannot be written), an flock on the device, or TIOCEXCL set by its holder. The lock
// file holds the process number as ten characters and a line feed.
#pragma once

#include <termios.h>

#include <cstdint>
#include <string>

namespace vl {

// The Windows communications rate codes that the settings store (65280 plus an index), as bit
// rates: 65299 1200, 65300 2400, 65302 9600, 65303 14400, 65304 19200, 65307 38400, 65311 57600,
// 65315 115200, and the other codes of that family. A value below 65280 is a rate in bit/s. 0
// when the code names no rate.
int BitRateOfCode(uint16_t code);

// The termios speed for a bit rate: the standard one, or the next faster for a rate termios does
// not have (14400 runs at 19200). B0 when there is none.
speed_t TermiosSpeed(int bit_rate);

enum class PortOpen { kOpened, kCannotOpen, kInUse };

class SerialPort {
 public:
  explicit SerialPort(std::string lock_directory = "/run/lock");
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens `device` non-blocking and takes it for this process. `error` says why not.
  PortOpen Open(const std::string& device, std::string& error);
  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // Raw 8 data bits, no parity, 1 stop bit, receiver on, modem status lines ignored for opening,
  // RTS/CTS flow control, no XON/XOFF (XON 0x11, XOFF 0x13), parity checking flag on. False when
  // the rate has no termios speed or the line does not take the settings.
  bool Configure(int bit_rate);
  // The line's speed as termios has it (bit/s), 0 when it cannot be read.
  int CurrentBitRate() const;

  // DTR and RTS. Devices without modem control lines (a pseudo-terminal) ignore this.
  void SetDtr(bool on);
  void SetRts(bool on);
  // TCIFLUSH, TCOFLUSH or TCIOFLUSH.
  void Flush(int queue);

  // The old settings back, DTR down, lock released, descriptor closed.
  void Close();

 private:
  void ModemLine(int line, bool on);
  std::string lock_directory_;
  std::string lock_file_;
  int fd_ = -1;
  bool saved_ = false;
  termios original_{};
};

}  // namespace vl
