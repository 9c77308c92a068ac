/*
 * Simulates a dial-up modem between a pseudo-terminal and a TCP connection. Run is one loop: Pump
 * moves the call along, then the outgoing strings are written, then poll tells what to read.
 * Terminal bytes pass FromTerminal into dte_in_, and Pump carries them at the line's pace through
 * the noise into tcp_out_; the far end's bytes go the other way through line_in_ and dte_out_.
 * mode_ decides who gets the terminal's bytes and connected_ whether a call exists, so a call can
 * go on while the modem takes commands.
 */
#include "modem.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <thread>

namespace vl::modemsim {

Modem::Modem(PseudoTerminal& terminal, DialPlan plan, LineFaults faults)
    : terminal_(terminal),
      faults_(faults),
      commands_(*this),
      escape_(commands_),
      dialler_(std::move(plan)),
      noise_(faults.noise, faults.seed) {}

void Modem::ToTerminal(std::string_view bytes) {
  if (!hangup_) dte_out_.append(bytes.begin(), bytes.end());
}

void Modem::EndCall() {
  if (tcp_ >= 0) ::close(tcp_);
  tcp_ = -1;
  line_in_.clear();
  far_closed_ = false;
  connected_ = false;
  mode_ = Mode::kCommand;
}

void Modem::HangUp(bool by_command) {
  if (by_command && connected_)
    std::fprintf(stderr, "modemsim: hung up by ATH after %lld bytes\n", carried_);
  EndCall();
}

// EndCall comes before the result, so the modem is already in command mode with no call when NO
// CARRIER is told.
void Modem::CarrierLost(const char* why) {
  std::fprintf(stderr, "modemsim: call ended (%s) after %lld bytes\n", why, carried_);
  EndCall();
  commands_.Result(ResultCode::kNoCarrier, "NO CARRIER");
}

void Modem::GoOnline() {
  mode_ = Mode::kData;
  commands_.Connected(rate_);
}

std::optional<ResultCode> Modem::Dial(const std::string&) {
  // Every number leads to the service.
  auto refused = dialler_.Start();
  if (!refused) mode_ = Mode::kDialing;
  return refused;
}

bool Modem::SpeedMatches() const {
  return faults_.answer_at <= 0 || terminal_.TerminalRate() == faults_.answer_at;
}

void Modem::FromTerminal(const uint8_t* bytes, size_t n) {
  for (size_t k = 0; k < n; ++k) {
    const uint8_t b = bytes[k];
    // The mode is looked at for each byte, since a byte can change it: the key that stops the
    // dialling is swallowed, and the next one in the same read is handled as a command byte.
    if (mode_ == Mode::kData) {
      // The escape's characters go to the far end as well as to the detector.
      escape_.Feed(b);
      dte_in_.push_back(b);
      continue;
    }
    escape_.Heard();
    if (mode_ == Mode::kDialing) {
      // Any key stops the dialling.
      dialler_.Stop();
      mode_ = Mode::kCommand;
      commands_.Result(ResultCode::kNoCarrier, "NO CARRIER");
      continue;
    }
    if (!SpeedMatches()) continue;  // at another speed the modem hears only noise
    commands_.Type(b);
  }
}

void Modem::Pump() {
  if (mode_ == Mode::kDialing) {
    const Dialler::Progress p = dialler_.Poll(commands_.answer_wait_s());
    if (p.failed) {
      mode_ = Mode::kCommand;
      commands_.Result(*p.failed, *p.failed == ResultCode::kNoAnswer ? "NO ANSWER" : "NO CARRIER");
    } else if (p.socket >= 0) {
      tcp_ = p.socket;
      const int dte = terminal_.TerminalRate();
      // A set baud wins, then the terminal's rate, then 9600: with baud 0 and a terminal at 2400
      // the line runs at 2400.
      rate_ = faults_.baud > 0 ? faults_.baud : (dte > 0 ? dte : 9600);
      up_.Start(rate_);
      down_.Start(rate_);
      connected_ = true;
      carried_ = 0;
      escape_.Clear();
      mode_ = Mode::kData;
      std::fprintf(stderr, "modemsim: connected to %s:%s at %d bit/s\n",
                   dialler_.plan().host.c_str(), dialler_.plan().port.c_str(), rate_);
      commands_.Connected(rate_);
    }
  }
  // Only the mode changes here: the call stays up, and GoOnline can take it back to data mode.
  if (mode_ == Mode::kData && escape_.Complete()) {
    mode_ = Mode::kCommand;
    commands_.Result(ResultCode::kOk, "OK");
  }
  if (connected_) {
    for (size_t n = std::min(up_.Allowed(), dte_in_.size()); n > 0; --n) {
      tcp_out_ += static_cast<char>(noise_.Pass(dte_in_.front()));
      dte_in_.pop_front();
      up_.Used(1);
      ++carried_;
    }
    for (size_t n = std::min(down_.Allowed(), line_in_.size()); n > 0; --n) {
      // In command mode the far end's bytes are lost to the terminal, yet they use the line and
      // count in carried_.
      if (mode_ == Mode::kData) dte_out_ += static_cast<char>(noise_.Pass(line_in_.front()));
      line_in_.pop_front();
      down_.Used(1);
      ++carried_;
    }
    // Both directions count, and the check follows the loops, so more than drop_after bytes may
    // pass; 0 drops the call in the same Pump that connected it.
    if (faults_.drop_after >= 0 && carried_ >= faults_.drop_after) {
      dte_in_.clear();
      tcp_out_.clear();
      CarrierLost("line dropped");
      return;
    }
    // The call lasts until the bytes already received have gone down at the line's pace.
    if (far_closed_ && line_in_.empty()) {
      dte_in_.clear();
      tcp_out_.clear();
      CarrierLost("far end hung up");
    }
  } else {
    dte_in_.clear();
  }
}

int Modem::Run(const volatile std::sig_atomic_t& stop) {
  const int master = terminal_.fd();
  std::array<uint8_t, 4096> buffer{};
  while (!stop) {
    Pump();
    if (tcp_ >= 0 && !tcp_out_.empty()) {
      ssize_t n = ::send(tcp_, tcp_out_.data(), tcp_out_.size(), MSG_NOSIGNAL);
      if (n > 0) tcp_out_.erase(0, static_cast<size_t>(n));
    }
    if (hangup_) dte_out_.clear();
    if (!dte_out_.empty()) {
      ssize_t n = ::write(master, dte_out_.data(), dte_out_.size());
      if (n > 0) dte_out_.erase(0, static_cast<size_t>(n));
    }
    // Read only what the line can carry soon, so that a fast sender waits at its own port.
    const size_t room =
        rate_ > 0 ? std::max<size_t>(64, static_cast<size_t>(rate_ / 10 / 50)) : 4096;
    // At 9600 bit/s room is 9600 / 10 / 50 = 19, raised to 64; at 57600 it is 115.
    std::array<pollfd, 2> fds{};
    fds[0] = {master, static_cast<short>(dte_in_.size() < room ? POLLIN : 0), 0};
    if (!dte_out_.empty()) fds[0].events |= POLLOUT;
    nfds_t count = 1;
    // After the far end's close the socket would be readable at every poll, so it is left out
    // while Pump empties line_in_.
    if (tcp_ >= 0 && !far_closed_) {
      fds[1] = {tcp_, static_cast<short>(line_in_.size() < room ? POLLIN : 0), 0};
      if (!tcp_out_.empty()) fds[1].events |= POLLOUT;
      count = 2;
    }
    const bool busy =
        !dte_in_.empty() || !line_in_.empty() || mode_ == Mode::kDialing || escape_.Pending();
    // Queued bytes move only when Pump runs, so the loop waits no longer than 2 ms while there are
    // any.
    int wait = busy ? 2 : 100;
    if (hangup_) {
      // Nobody holds the port: look again in a moment rather than spin on the hang-up.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      fds[0].events = POLLIN;
      wait = 0;
    }
    if (::poll(fds.data(), count, wait) < 0) continue;
    const bool was_hangup = hangup_;
    // hangup_ follows each poll, and the clearing below runs only on the change, once for each
    // closing of the port.
    hangup_ = (fds[0].revents & POLLHUP) != 0;
    if (hangup_ && !was_hangup) {
      // The port was closed: DTR went down, which ends a call. What the terminal had written
      // and the modem had not taken yet is lost with it, as in a modem's buffer.
      if (connected_) CarrierLost("DTR dropped");
      while (::read(master, buffer.data(), buffer.size()) > 0) {
      }
      dte_in_.clear();
      dte_out_.clear();
      commands_.Clear();
      commands_.Reset();
      dialler_.Stop();
      mode_ = Mode::kCommand;
    }
    if (!hangup_ && (fds[0].revents & POLLIN)) {
      ssize_t n = ::read(master, buffer.data(), std::min(buffer.size(), room));
      if (n > 0) FromTerminal(buffer.data(), static_cast<size_t>(n));
    }
    if (count == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t n = ::recv(tcp_, buffer.data(), std::min(buffer.size(), room), 0);
      if (n > 0)
        line_in_.insert(line_in_.end(), buffer.begin(), buffer.begin() + n);
      else if (n == 0 || (errno != EAGAIN && errno != EINTR))
        far_closed_ = true;
    }
  }
  EndCall();
  return 0;
}

}  // namespace vl::modemsim
