#include "line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace vl::modemsim {

double MsSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

PseudoTerminal::~PseudoTerminal() {
  if (!link_.empty()) ::unlink(link_.c_str());
  if (master_ >= 0) ::close(master_);
}

bool PseudoTerminal::Open(const std::string& link, std::string& error) {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    error = std::string("pseudo-terminal: ") + std::strerror(errno);
    return false;
  }
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  device_ = ::ptsname(master_);
  struct stat st {};
  if (::lstat(link.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      error = link + " exists and is not a link";
      return false;
    }
    ::unlink(link.c_str());
  }
  if (::symlink(device_.c_str(), link.c_str()) != 0) {
    error = "--link: " + std::string(std::strerror(errno));
    return false;
  }
  link_ = link;
  return true;
}

int PseudoTerminal::TerminalRate() const {
  termios t{};
  return ::tcgetattr(master_, &t) == 0 ? SpeedBits(cfgetospeed(&t)) : 0;
}

int SpeedBits(speed_t speed) {
  static const std::pair<speed_t, int> kSpeeds[] = {
      {B110, 110},       {B300, 300},       {B600, 600},      {B1200, 1200},   {B2400, 2400},
      {B4800, 4800},     {B9600, 9600},     {B19200, 19200},  {B38400, 38400}, {B57600, 57600},
      {B115200, 115200}, {B230400, 230400}, {B460800, 460800}};
  for (const auto& [s, bits] : kSpeeds)
    if (s == speed) return bits;
  return 0;
}

void Pacer::Start(int rate) {
  per_ms_ = rate / 10000.0;
  credit_ = 0;
  last_ = Clock::now();
}

size_t Pacer::Allowed() {
  auto now = Clock::now();
  credit_ += std::chrono::duration<double, std::milli>(now - last_).count() * per_ms_;
  last_ = now;
  credit_ = std::min(credit_, std::max(2.0, per_ms_ * 20));
  return static_cast<size_t>(credit_);
}

uint8_t LineNoise::Pass(uint8_t b) {
  if (rate_ > 0 && std::uniform_real_distribution<double>(0, 1)(rng_) < rate_)
    b ^= static_cast<uint8_t>(1 + rng_() % 255);
  return b;
}

}  // namespace vl::modemsim
