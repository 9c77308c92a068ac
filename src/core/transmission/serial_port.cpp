/*
 * Opens a serial device for one user at a time, sets it to raw 8-bit transfer and hands it back as
 * it was found. Open claims the device by flock, by a lock file holding the process id and by
 * TIOCEXCL, then saves the terminal settings; Close undoes this. Configure, the modem lines and
 * Flush act on an open port and otherwise fail or do nothing. Free functions translate rate codes
 * and bit rates into termios speeds.
 */
#include "core/transmission/serial_port.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/platform/paths.h"

namespace vl {
namespace {

// Index 0 is the code 65296 (hex FF10).
constexpr std::array<int, 24> kCodeRates = {110,   300, 600, 1200,   2400, 4800, 9600, 14400,
                                            19200, 0,   0,   38400,  0,    0,    0,    57600,
                                            0,     0,   0,   115200, 0,    0,    0,    256000};
constexpr uint16_t kFirstCode = 65296;

// Must stay in ascending order, since TermiosSpeed takes the first entry that is not below the
// wanted rate.
constexpr std::array<std::pair<int, speed_t>, 13> kSpeeds = {{{110, B110},
                                                              {300, B300},
                                                              {600, B600},
                                                              {1200, B1200},
                                                              {2400, B2400},
                                                              {4800, B4800},
                                                              {9600, B9600},
                                                              {19200, B19200},
                                                              {38400, B38400},
                                                              {57600, B57600},
                                                              {115200, B115200},
                                                              {230400, B230400},
                                                              {460800, B460800}}};

// "ttyS0" for /dev/ttyS0, "pts_3" for /dev/pts/3: the name lock files use for a device.
std::string LockName(const std::string& device) {
  // Links are resolved first, so that a device opened through an alias gets the same lock name. If
  // that fails, the name is used as given.
  char resolved[PATH_MAX];
  std::string path = ::realpath(device.c_str(), resolved) ? std::string(resolved) : device;
  if (path.rfind("/dev/", 0) == 0) path = path.substr(5);
  for (char& c : path)
    if (c == '/') c = '_';
  return "LCK.." + path;
}

bool ProcessAlive(pid_t pid) {
  // Signal 0 only tests for existence, and EPERM means the process exists but belongs to someone
  // else. The test for pid > 0 matters because kill addresses process groups with zero and
  // negative numbers.
  return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

// → true when this process holds the lock file afterwards, or no lock file can be kept there;
// false when a live process holds it.
bool TakeLockFile(const std::string& path, bool& taken) {
  taken = false;
  // The second round is for creating the file after a stale one was removed.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // O_EXCL makes checking and creating a single step, so two programs cannot both create the
    // file.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) {
      char text[16];
      int n = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
      bool ok = ::write(fd, text, static_cast<size_t>(n)) == n;
      ::close(fd);
      if (!ok) {
        ::unlink(path.c_str());
        // The port may still be used, but taken stays false because no lock file is left behind.
        return true;
      }
      taken = true;
      return true;
    }
    if (errno != EEXIST) return true;  // no lock files here (no directory, no permission)
    char text[32] = {};
    int rfd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (rfd < 0) return true;
    ssize_t n = ::read(rfd, text, sizeof text - 1);
    ::close(rfd);
    long pid = n > 0 ? std::strtol(text, nullptr, 10) : 0;
    // Our own process id counts as held too, which refuses a second SerialPort on the same device.
    if (pid == ::getpid() || ProcessAlive(static_cast<pid_t>(pid))) return false;
    ::unlink(path.c_str());  // stale: its process is gone
  }
  return true;
}

}  // namespace

int BitRateOfCode(uint16_t code) {
  // Lower values are the rate itself. Above them, 65302 is index 6 and gives 9600; gaps in the
  // table and codes outside it give 0.
  if (code < 65280) return code;
  if (code < kFirstCode || code >= kFirstCode + kCodeRates.size()) return 0;
  return kCodeRates[code - kFirstCode];
}

speed_t TermiosSpeed(int bit_rate) {
  // Rounds up where there is no exact match: 14400 gives B19200. Zero, negative rates and those
  // above 460800 end at B0.
  for (const auto& [rate, speed] : kSpeeds)
    if (rate >= bit_rate && bit_rate > 0) return speed;
  return B0;
}

SerialPort::SerialPort(std::string lock_directory) : lock_directory_(std::move(lock_directory)) {}

SerialPort::~SerialPort() {
  Close();
}

PortOpen SerialPort::Open(const std::string& device, std::string& error) {
  Close();
  // O_NOCTTY keeps the device from becoming the controlling terminal; O_NONBLOCK keeps the open
  // from waiting for a carrier.
  int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return errno == EBUSY ? PortOpen::kInUse : PortOpen::kCannotOpen;
  }
  if (!::isatty(fd)) {
    ::close(fd);
    error = "not a serial device";
    return PortOpen::kCannotOpen;
  }
  // LOCK_NB refuses at once instead of waiting. Closing the descriptor releases the lock, so the
  // error paths below need no unlock.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    error = "in use by another program";
    return PortOpen::kInUse;
  }
  std::string lock =
      lock_directory_.empty() ? std::string() : JoinPath(lock_directory_, LockName(device));
  bool taken = false;
  if (!lock.empty() && !TakeLockFile(lock, taken)) {
    ::close(fd);
    error = "in use by another program";
    return PortOpen::kInUse;
  }
  // Remembered only when this object created the file, so Close does not remove another program's
  // lock.
  if (taken) lock_file_ = lock;
  ::ioctl(fd, TIOCEXCL);
  fd_ = fd;
  saved_ = ::tcgetattr(fd_, &original_) == 0;
  return PortOpen::kOpened;
}

bool SerialPort::Configure(int bit_rate) {
  speed_t speed = TermiosSpeed(bit_rate);
  termios t{};
  if (fd_ < 0 || speed == B0 || ::tcgetattr(fd_, &t) != 0) return false;
  ::cfmakeraw(&t);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
  // CLOCAL ignores the carrier line, so the port works before a connection stands.
  t.c_cflag |= CS8 | CREAD | CLOCAL | CRTSCTS;
  // Software flow control would swallow the data bytes 0x11 and 0x13, so pacing is left to
  // RTS/CTS.
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  t.c_iflag |= INPCK;
  t.c_cc[VSTART] = 0x11;
  t.c_cc[VSTOP] = 0x13;
  // With both at zero, a read returns at once with whatever has arrived, even nothing.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0) return false;
  if (::tcsetattr(fd_, TCSANOW, &t) != 0) return false;
  // tcsetattr succeeds if any one of the changes was made, so the speed is read back to confirm
  // it.
  termios check{};
  return ::tcgetattr(fd_, &check) == 0 && ::cfgetospeed(&check) == speed;
}

// Reports the speed the device really has: 19200 after Configure(14400). It gives 0 for a closed
// port or a speed not in the table.
int SerialPort::CurrentBitRate() const {
  termios t{};
  if (fd_ < 0 || ::tcgetattr(fd_, &t) != 0) return 0;
  speed_t s = ::cfgetospeed(&t);
  for (const auto& [rate, speed] : kSpeeds)
    if (speed == s) return rate;
  return 0;
}

void SerialPort::ModemLine(int line, bool on) {
  if (fd_ < 0) return;
  // A pseudo-terminal has no modem control lines: the call fails there, which is no error.
  ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line);
}

void SerialPort::SetDtr(bool on) {
  ModemLine(TIOCM_DTR, on);
}

void SerialPort::SetRts(bool on) {
  ModemLine(TIOCM_RTS, on);
}

void SerialPort::Flush(int queue) {
  if (fd_ >= 0) ::tcflush(fd_, queue);
}

void SerialPort::Close() {
  if (fd_ >= 0) {
    // DTR and the saved settings need the open descriptor, so they come before the close. The lock
    // file goes last, once the device is free.
    SetDtr(false);
    if (saved_) ::tcsetattr(fd_, TCSANOW, &original_);
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
  }
  if (!lock_file_.empty()) {
    ::unlink(lock_file_.c_str());
    lock_file_.clear();
  }
  saved_ = false;
}

}  // namespace vl
