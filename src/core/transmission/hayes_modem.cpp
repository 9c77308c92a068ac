/*
 * Drives a modem over an open file descriptor by writing commands and scanning the bytes that come
 * back for result lines. Command empties the shared buffer pending_, sends, and hands over to
 * WaitResult, which cuts the buffer into lines and lets ParseResultLine judge them. Bytes behind
 * an accepted line stay in pending_ for the next WaitResult. The waiting loops poll in slices of
 * at most kWaitSliceMs and ask hooks_.Idle() in between, so a cancel need not wait for the
 * deadline.
 */
#include "core/transmission/hayes_modem.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace vl {
namespace {

using Clock = std::chrono::steady_clock;

int LeftMs(Clock::time_point deadline) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

// On false, a line that was not blank has still overwritten answer.line and connect_rate, while
// result is untouched. After a time-out the answer may therefore hold the last unrecognised text.
bool ParseResultLine(std::string_view line, ModemAnswer& answer) {
  line = Trim(line);
  if (line.empty()) return false;
  answer.line = std::string(line);
  answer.connect_rate = 0;
  struct Word {
    std::string_view text;
    ModemResult result;
  };
  static constexpr Word kWords[] = {{"OK", ModemResult::kOk},
                                    {"RING", ModemResult::kRing},
                                    {"NO CARRIER", ModemResult::kNoCarrier},
                                    {"ERROR", ModemResult::kError},
                                    {"NO DIALTONE", ModemResult::kNoDialtone},
                                    {"NO DIAL TONE", ModemResult::kNoDialtone},
                                    {"BUSY", ModemResult::kBusy},
                                    {"NO ANSWER", ModemResult::kNoAnswer}};
  for (const Word& w : kWords) {
    if (line == w.text) {
      answer.result = w.result;
      return true;
    }
  }
  // The word must end after its seven letters, so "CONNECTED" is not taken. "CONNECT 9600" gives
  // 9600; a bare "CONNECT" gives 0 because atoi finds no digits.
  if (line.rfind("CONNECT", 0) == 0 && (line.size() == 7 || line[7] == ' ')) {
    answer.result = ModemResult::kConnect;
    answer.connect_rate = std::atoi(std::string(Trim(line.substr(7))).c_str());
    return true;
  }
  // The limit of two digits keeps longer numbers from passing as codes. "7" picks kBusy from the
  // table; "12" lies past its end and becomes kConnect, with the rate left at 0.
  bool digits = line.size() <= 2;
  for (char c : line)
    digits = digits && c >= '0' && c <= '9';
  if (!digits) return false;
  static constexpr ModemResult kNumeric[] = {
      ModemResult::kOk,         ModemResult::kConnect, ModemResult::kRing,
      ModemResult::kNoCarrier,  ModemResult::kError,   ModemResult::kConnect,
      ModemResult::kNoDialtone, ModemResult::kBusy,    ModemResult::kNoAnswer};
  int code = std::atoi(std::string(line).c_str());
  answer.result = code < 9 ? kNumeric[code] : ModemResult::kConnect;
  return true;
}

bool HayesModem::Send(std::string_view bytes, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // A write may take only part of the bytes, and the rest goes round again. The deadline and Idle
  // are consulted only when a write makes no progress.
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    if (LeftMs(deadline) <= 0 || !hooks_.Idle()) return false;
    pollfd pfd{fd_, POLLOUT, 0};
    ::poll(&pfd, 1, kWaitSliceMs);
  }
  return true;
}

ModemAnswer HayesModem::Command(std::string_view command, int timeout_ms) {
  // A result line left over from an earlier read would otherwise pass for the answer to this
  // command.
  pending_.clear();
  std::string line(command);
  line += '\r';
  if (!Send(line, timeout_ms)) {
    ModemAnswer a;
    a.result = ModemResult::kLineError;
    return a;
  }
  return WaitResult(timeout_ms);
}

ModemAnswer HayesModem::WaitResult(int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  ModemAnswer answer;
  for (;;) {
    // Whole lines first: the modem may have sent several in one read.
    size_t end;
    // Either character ends a line, so CR LF yields an extra empty line, which ParseResultLine
    // rejects. An unfinished line stays in pending_ until a later read completes it.
    while ((end = pending_.find_first_of("\r\n")) != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (line.rfind("AT", 0) == 0 || line.rfind("at", 0) == 0) continue;  // the echo
      if (ParseResultLine(line, answer)) return answer;
    }
    // Checked after the buffered lines, so a result already read is returned even when no time is
    // left.
    if (LeftMs(deadline) <= 0) {
      answer.result = ModemResult::kTimedOut;
      return answer;
    }
    if (!hooks_.Idle()) {
      answer.result = ModemResult::kCancelled;
      return answer;
    }
    pollfd pfd{fd_, POLLIN, 0};
    // A negative time-out would make poll wait without end, hence the floor of 0.
    int r = ::poll(&pfd, 1, std::min(kWaitSliceMs, std::max(0, LeftMs(deadline))));
    if (r > 0) {
      std::array<char, 256> buffer{};
      ssize_t n = ::read(fd_, buffer.data(), buffer.size());
      if (n > 0) {
        pending_.append(buffer.data(), static_cast<size_t>(n));
        if (pending_.size() > 4096) pending_.erase(0, pending_.size() - 4096);
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        answer.result = ModemResult::kLineError;
        return answer;
      }
    }
  }
}

bool HayesModem::Pause(int ms, bool* no_carrier) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  std::string tail;
  while (LeftMs(deadline) > 0) {
    if (!hooks_.Idle()) return false;
    pollfd pfd{fd_, POLLIN, 0};
    if (::poll(&pfd, 1, std::min(kWaitSliceMs, LeftMs(deadline))) > 0) {
      std::array<char, 256> buffer{};
      ssize_t n = ::read(fd_, buffer.data(), buffer.size());
      if (n <= 0) break;
      tail.append(buffer.data(), static_cast<size_t>(n));
      if (no_carrier && tail.find("NO CARRIER") != std::string::npos) *no_carrier = true;
      // The 16 bytes kept are more than the ten of "NO CARRIER", so the words are found even when
      // split over two reads.
      if (tail.size() > 64) tail.erase(0, tail.size() - 16);
    }
  }
  return true;
}

bool HayesModem::EscapeAndHangUp(int guard_ms, int timeout_ms, int drain_ms) {
  // The modem takes "+++" for the escape only between two guard times of silence, so that the
  // same bytes inside the data never hang up the line.
  bool gone = false;
  if (!Pause(drain_ms + guard_ms, &gone)) return false;
  // The far end hung up meanwhile: the modem is in command mode already.
  if (gone) return Command("ATH", timeout_ms).result == ModemResult::kOk;
  if (!Send("+++", timeout_ms)) return false;
  pending_.clear();
  // A time-out here does not stop the hang-up: "ATH" is still sent, and its OK decides the
  // outcome.
  ModemAnswer escaped = WaitResult(guard_ms + timeout_ms);
  if (escaped.result == ModemResult::kCancelled || escaped.result == ModemResult::kLineError)
    return false;
  return Command("ATH", timeout_ms).result == ModemResult::kOk;
}

}  // namespace vl
