/*
 * Opens listening sockets, renders peer addresses as text, and keeps the counts that limit
 * sessions and log lines per peer. In Slots a session enters through Take, leaves the counts
 * before the login through LoggedIn, and gives up its place in the total through Release, which
 * has to come once for each Take that succeeded. RefusalLog lets one line per address through in
 * each window and reports the rest as a number. Each of the two classes guards its state with its
 * own mutex, so several threads can share one object.
 */
#include "service/links/peer_limits.h"

#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "service/links/session_log.h"

namespace vl::service {

// The last colon divides the two, because an IPv6 host has colons of its own: "[::1]:8080" gives
// "::1" and "8080", and ":8080" gives an empty host.
bool SplitAddress(const std::string& address, std::string& host, std::string& port) {
  auto colon = address.rfind(':');
  if (colon == std::string::npos) return false;
  host = address.substr(0, colon);
  port = address.substr(colon + 1);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  return !port.empty();
}

bool IsLoopback(const sockaddr* sa) {
  if (sa->sa_family == AF_INET) {
    const uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr);
    return (ip >> 24) == 127;
  }
  if (sa->sa_family == AF_INET6) {
    const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr;
    // A mapped address carries its IPv4 part in bytes 12 to 15, so byte 12 is the first octet.
    return IN6_IS_ADDR_LOOPBACK(&a) || (IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127);
  }
  return false;
}

namespace {

socklen_t LengthOf(const sockaddr* sa) {
  return sa->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

}  // namespace

bool ResolveListenAddress(const std::string& address, sockaddr_storage& sa, std::string& error) {
  std::string host, port;
  if (!SplitAddress(address, host, port)) {
    error = "give HOST:PORT";
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* res = nullptr;
  // A null host together with AI_PASSIVE yields the wildcard address. Only the first result is
  // used below, even when a name resolves to several.
  if (getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &res) != 0 || !res) {
    error = "unknown address";
    return false;
  }
  sa = {};
  std::memcpy(&sa, res->ai_addr, std::min<size_t>(res->ai_addrlen, sizeof sa));
  freeaddrinfo(res);
  return true;
}

int ListenAt(const sockaddr_storage& sa, int backlog, int& port, std::string& error) {
  const auto* addr = reinterpret_cast<const sockaddr*>(&sa);
  int fd = ::socket(sa.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  if (fd < 0 || ::bind(fd, addr, LengthOf(addr)) != 0 || ::listen(fd, backlog) != 0) {
    // The reason is taken before close, which may change errno.
    error = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return -1;
  }
  // For a requested port 0 the kernel picks one, so the number is read back from the bound socket.
  sockaddr_storage local{};
  socklen_t len = sizeof local;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len);
  port = 0;
  if (local.ss_family == AF_INET)
    port = ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
  else if (local.ss_family == AF_INET6)
    port = ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port);
  return fd;
}

std::string PeerAddress(const sockaddr* sa) {
  char host[NI_MAXHOST];
  // Peers whose address cannot be rendered all become "?", and so share one count wherever this
  // text is the key.
  if (getnameinfo(sa, LengthOf(sa), host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) return "?";
  return host;
}

std::string PeerName(const sockaddr* sa) {
  char host[NI_MAXHOST], serv[NI_MAXSERV];
  if (getnameinfo(sa, LengthOf(sa), host, sizeof host, serv, sizeof serv,
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return "?";
  return std::string(host) + ":" + serv;
}

// The three limits are checked before anything is counted, so a refusal leaves the counts as they
// were. With a limit of 4 per address, a fifth session is refused until one of the four logs in or
// ends.
std::optional<Slots::Refusal> Slots::Take(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (total_ >= max_total_) return Refusal{Full::kService, kTextBusy, "too many sessions"};
  if (unauthenticated_ >= max_unauthenticated_)
    return Refusal{Full::kBeforeLogin, kTextBusy, "too many sessions before the login"};
  int& here = per_address_[address];
  if (here >= max_per_address_) {
    // The lookup above inserts a zero for a new address; with a limit of 0 that entry would
    // otherwise stay behind.
    if (here == 0) per_address_.erase(address);
    return Refusal{Full::kAddress, kTextBusyHere,
                   "too many sessions from this address before the login"};
  }
  ++here;
  ++unauthenticated_;
  ++total_;
  return std::nullopt;
}

void Slots::LoggedIn(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  Leave(address);
}

// The flag must say whether LoggedIn was already called for this session, since that call has done
// the Leave; a wrong value would take the session off twice or not at all.
void Slots::Release(const std::string& address, bool logged_in) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!logged_in) Leave(address);
  --total_;
}

int Slots::total() {
  std::lock_guard<std::mutex> lock(mutex_);
  return total_;
}

// Expects the caller to hold mutex_, which is not recursive. An address is dropped at zero, so the
// map holds just those with sessions before the login.
void Slots::Leave(const std::string& address) {
  --unauthenticated_;
  auto it = per_address_.find(address);
  if (it != per_address_.end() && --it->second <= 0) per_address_.erase(it);
}

void RefusalLog::Add(const std::string& address, const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto now = Clock::now();
  // Beyond this many addresses in one window, the rest share one count.
  const std::string key = peers_.size() < kMaxAddresses || peers_.contains(address)
                              ? address
                              : std::string("other addresses");
  auto it = peers_.find(key);
  if (it == peers_.end() || now - it->second.since >= window_) {
    // The old window's count is told before the entry is reset, or it would be lost.
    if (it != peers_.end()) Tell(it->first, it->second);
    peers_[key] = Peer{now, 0};
    LogLine(line);
  } else {
    ++it->second.suppressed;
  }
}

// An expired entry is erased, so the next line from that address is logged at once. Without this
// call, the count of an address that never returns would stay untold.
void RefusalLog::Sweep(bool all) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto now = Clock::now();
  for (auto it = peers_.begin(); it != peers_.end();) {
    if (!all && now - it->second.since < window_) {
      ++it;
      continue;
    }
    Tell(it->first, it->second);
    it = peers_.erase(it);
  }
}

void RefusalLog::Tell(const std::string& address, const Peer& peer) {
  if (peer.suppressed == 0) return;
  LogLine("refused " + link_ + " " + address + ": " + std::to_string(peer.suppressed) +
          " more not logged in " +
          DurationText(static_cast<int>(
              std::chrono::duration_cast<std::chrono::milliseconds>(window_).count())));
}

}  // namespace vl::service
