// What the links that take connections from a network share: their addresses, the slots for
// sessions (all of them, those before the login, and of those the ones from each address), and
// the log of refused peers, which a peer can fill as fast as it connects.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "service/links/link_options.h"

namespace vl::service {

// "HOST:PORT" or "[V6]:PORT" → its parts; false when there is no port.
bool SplitAddress(const std::string& address, std::string& host, std::string& port);
// The address to listen on for "HOST:PORT" (an empty host: every address). False with `error`.
bool ResolveListenAddress(const std::string& address, sockaddr_storage& sa, std::string& error);
// A socket listening on `sa`, close-on-exec; → its descriptor and the port bound, or -1 with
// `error`.
int ListenAt(const sockaddr_storage& sa, int backlog, int& port, std::string& error);
// 127.0.0.0/8, ::1, and IPv4 loopback mapped into IPv6.
bool IsLoopback(const sockaddr* sa);
// The peer's address without its port (what the limits per address count), and with it (for
// the log).
std::string PeerAddress(const sockaddr* sa);
std::string PeerName(const sockaddr* sa);

inline constexpr std::string_view kTextBusy =
    "The vendor service is busy. Please try again in a few minutes.";
inline constexpr std::string_view kTextBusyHere =
    "The vendor service is busy with other calls from this address. Please try again in a few "
    "minutes.";

// Sessions at once: all of them, those that have not logged in yet, and of those the ones from
// each address.
class Slots {
 public:
  Slots(int total, int unauthenticated, int per_address)
      : max_total_(total), max_unauthenticated_(unauthenticated), max_per_address_(per_address) {}

  enum class Full { kService, kBeforeLogin, kAddress };
  struct Refusal {
    Full full;
    std::string_view text;  // for the peer
    std::string why;        // for the log
  };
  // A slot for a new session from `address`, or why there is none.
  std::optional<Refusal> Take(const std::string& address);
  // The session logged in: it counts only among all sessions from now on.
  void LoggedIn(const std::string& address);
  void Release(const std::string& address, bool logged_in);
  int total();

 private:
  void Leave(const std::string& address);
  const int max_total_, max_unauthenticated_, max_per_address_;
  std::mutex mutex_;
  int total_ = 0, unauthenticated_ = 0;
  std::map<std::string, int> per_address_;
};

// Lines about refused peers and sessions that ended before the login: one per address in each
// window, the rest counted and their number told when the window is over.
class RefusalLog {
 public:
  RefusalLog(std::string link, int window_ms)
      : link_(std::move(link)), window_(std::chrono::milliseconds(window_ms)) {}

  void Add(const std::string& address, const std::string& line);
  // Tells the counts of the windows that are over; `all` at the end, every count.
  void Sweep(bool all = false);

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr size_t kMaxAddresses = 4096;
  struct Peer {
    Clock::time_point since;
    int suppressed = 0;
  };
  void Tell(const std::string& address, const Peer& peer);
  const std::string link_;
  const Clock::duration window_;
  std::mutex mutex_;
  std::map<std::string, Peer> peers_;
};

}  // namespace vl::service
