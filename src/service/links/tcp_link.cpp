#include "service/links/tcp_link.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/transmission/frame.h"
#include "core/transmission/framed_channel.h"
#include "service/links/session_log.h"
#include "service/session/service_session.h"
#include "service/storage/storage.h"

namespace vl::service {
namespace {

using Clock = std::chrono::steady_clock;

bool SplitAddress(const std::string& address, std::string& host, std::string& port) {
  auto colon = address.rfind(':');
  if (colon == std::string::npos) return false;
  host = address.substr(0, colon);
  port = address.substr(colon + 1);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  return !port.empty();
}

// The peer's address without its port: what the limits per address count.
std::string PeerAddress(const sockaddr_storage& sa) {
  char host[NI_MAXHOST];
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0,
                  NI_NUMERICHOST) != 0)
    return "?";
  return host;
}

std::string PeerName(const sockaddr_storage& sa) {
  char host[NI_MAXHOST], serv[NI_MAXSERV];
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&sa), sizeof sa, host, sizeof host, serv,
                  sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return "?";
  return std::string(host) + ":" + serv;
}

bool IsLoopback(const sockaddr* sa) {
  if (sa->sa_family == AF_INET) {
    const uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr);
    return (ip >> 24) == 127;
  }
  if (sa->sa_family == AF_INET6) {
    const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr;
    return IN6_IS_ADDR_LOOPBACK(&a) || (IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127);
  }
  return false;
}

constexpr std::string_view kTextBusy =
    "The vendor service is busy. Please try again in a few minutes.";
constexpr std::string_view kTextBusyHere =
    "The vendor service is busy with other calls from this address. Please try again in a few "
    "minutes.";

// The TCP sessions at once: all of them, those that have not logged in yet, and of those the
// ones from each address.
class Slots {
 public:
  explicit Slots(const ServeOptions& options) : options_(options) {}

  struct Refusal {
    std::string_view text;  // for the peer
    std::string why;        // for the log
  };
  // A slot for a new session from `address`, or why there is none.
  std::optional<Refusal> Take(const std::string& address) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (total_ >= options_.max_connections) return Refusal{kTextBusy, "too many sessions"};
    if (unauthenticated_ >= options_.max_unauthenticated)
      return Refusal{kTextBusy, "too many sessions before the login"};
    int& here = per_address_[address];
    if (here >= options_.max_per_address)
      return Refusal{kTextBusyHere, "too many sessions from this address before the login"};
    ++here;
    ++unauthenticated_;
    ++total_;
    return std::nullopt;
  }
  // The session logged in: it counts only among all sessions from now on.
  void LoggedIn(const std::string& address) {
    std::lock_guard<std::mutex> lock(mutex_);
    Leave(address);
  }
  void Release(const std::string& address, bool logged_in) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!logged_in) Leave(address);
    --total_;
  }
  int total() {
    std::lock_guard<std::mutex> lock(mutex_);
    return total_;
  }

 private:
  void Leave(const std::string& address) {
    --unauthenticated_;
    auto it = per_address_.find(address);
    if (it != per_address_.end() && --it->second <= 0) per_address_.erase(it);
  }
  const ServeOptions& options_;
  std::mutex mutex_;
  int total_ = 0, unauthenticated_ = 0;
  std::map<std::string, int> per_address_;
};

// Lines about refused peers and sessions that ended before the login, which a peer can make as
// fast as it connects: one per address in each window, the rest counted and their number told
// when the window is over.
class RefusalLog {
 public:
  explicit RefusalLog(int window_ms) : window_(std::chrono::milliseconds(window_ms)) {}

  void Add(const std::string& address, const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto now = Clock::now();
    // Beyond this many addresses in one window, the rest share one count.
    const std::string key = peers_.size() < kMaxAddresses || peers_.contains(address)
                                ? address
                                : std::string("other addresses");
    auto it = peers_.find(key);
    if (it == peers_.end() || now - it->second.since >= window_) {
      if (it != peers_.end()) Tell(it->first, it->second);
      peers_[key] = Peer{now, 0};
      LogLine(line);
    } else {
      ++it->second.suppressed;
    }
  }
  // Tells the counts of the windows that are over; `all` at the end, every count.
  void Sweep(bool all = false) {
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

 private:
  static constexpr size_t kMaxAddresses = 4096;
  struct Peer {
    Clock::time_point since;
    int suppressed = 0;
  };
  void Tell(const std::string& address, const Peer& peer) {
    if (peer.suppressed == 0) return;
    LogLine("refused tcp " + address + ": " + std::to_string(peer.suppressed) +
            " more not logged in " +
            DurationText(static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(window_).count())));
  }
  const Clock::duration window_;
  std::mutex mutex_;
  std::map<std::string, Peer> peers_;
};

struct Connection {
  int fd = -1;
  std::string peer;     // address and port, for the log
  std::string address;  // what the limits count
};

struct TcpContext {
  const ServeOptions& options;
  const SigningKey& key;
  const std::atomic<bool>& stop;
  Slots slots;
  RefusalLog refusals;
};

// Connections that get no slot, answered by the accepting thread itself, so that a crowd of them
// costs no threads: each one's first message (the hello) is acknowledged and answered with error 7
// and a release. One that sends no whole message within the hello's time is only closed.
class Refusals {
 public:
  explicit Refusals(int wait_ms) : wait_(std::chrono::milliseconds(wait_ms)) {}
  ~Refusals() {
    for (auto& p : pending_)
      ::close(p->fd);
  }
  void Add(int fd, std::string_view text) {
    if (pending_.size() >= kMaxPending) {
      ::close(fd);
      return;
    }
    auto p = std::make_unique<Pending>();
    Pending* raw = p.get();
    p->fd = fd;
    p->until = Clock::now() + wait_;
    p->answer = EncodeMessage(MakeError(ErrorCode::kBusy, std::string(text)));
    p->decoder = std::make_unique<FrameDecoder>([raw](FrameEvent&& e) {
      if (e.kind == FrameEvent::kFrame && e.frame.type == FrameType::kData &&
          (e.frame.flags & kFrameLast))
        raw->next = static_cast<uint8_t>(e.frame.sequence + 1);
    });
    pending_.push_back(std::move(p));
  }
  // Appends the descriptors to wait on.
  void Fill(std::vector<pollfd>& fds) const {
    for (const auto& p : pending_)
      fds.push_back({p->fd, POLLIN, 0});
  }
  // Reads what came (`fds` as Fill left them, from `first`), answers whole hellos and gives up
  // the ones whose time is over.
  void Work(const std::vector<pollfd>& fds, size_t first) {
    const auto now = Clock::now();
    for (size_t i = 0; i < pending_.size(); ++i) {
      Pending& p = *pending_[i];
      const short revents = first + i < fds.size() ? fds[first + i].revents : 0;
      bool done = false;
      if (revents & (POLLIN | POLLHUP | POLLERR)) {
        std::array<uint8_t, 2048> buffer{};
        ssize_t n = ::read(p.fd, buffer.data(), buffer.size());
        if (n > 0)
          p.decoder->Feed(std::span<const uint8_t>(buffer).first(static_cast<size_t>(n)));
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
          done = true;
      }
      if (!done && p.next) {
        const ByteVector bytes = RefusalBytes(*p.next, p.answer);
        // A fresh connection's buffer takes these few bytes at once; nothing waits for more.
        ::send(p.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        done = true;
      }
      if (done || now >= p.until) {
        ::close(p.fd);
        p.fd = -1;
      }
    }
    std::erase_if(pending_, [](const auto& p) { return p->fd < 0; });
  }

 private:
  static constexpr size_t kMaxPending = 256;
  struct Pending {
    int fd = -1;
    Clock::time_point until;
    ByteVector answer;
    std::optional<uint8_t> next;  // set once a whole message came: the frame to acknowledge to
    std::unique_ptr<FrameDecoder> decoder;
  };
  const Clock::duration wait_;
  std::vector<std::unique_ptr<Pending>> pending_;
};

// One session on a connection; → whether it logged in.
bool Converse(const Connection& c, TcpContext& tcp) {
  const ServeOptions& options = tcp.options;
  const auto started = Clock::now();
  FramedChannelOptions fo;
  fo.give_up_ms = std::max(options.session_timeout_ms, 10000);
  fo.stall_ms = options.stall_ms;
  fo.keep_going = [&tcp] { return !tcp.stop.load(); };
  FramedChannel channel(c.fd, fo);
  // The state is opened once a hello has come: a connection that sends none costs no database.
  std::unique_ptr<Storage> state;
  std::unique_ptr<ServiceSession> session;
  std::string result;  // what went wrong on this side of the session, for the log
  int handled = 0;     // messages: the first is the hello, the second the login
  bool logged_in = false;
  auto stage_ends = started + std::chrono::milliseconds(options.hello_ms);
  auto timed_out = [&] {
    return handled == 0
               ? "timed out: no hello within " + DurationText(options.hello_ms)
               : "timed out: no login within " + DurationText(options.login_ms) + " of the hello";
  };
  auto too_large = [&] {
    result = "refused: " + channel.LastProblem();
    // After the login an error would have to be sealed; such a peer is only closed.
    if (!logged_in)
      channel.Refuse(EncodeMessage(MakeError(ErrorCode::kTooLarge, std::string(kTextTooLong))));
  };
  for (bool go_on = true; go_on;) {
    // The first message is a hello.
    channel.SetReceiveLimit(session ? session->receive_limit() : kMaxClearMessage);
    channel.SetDeadline(logged_in ? Clock::time_point::max() : stage_ends);
    ByteVector message;
    ChannelStatus s = channel.Receive(message, options.session_timeout_ms, {});
    if (s == ChannelStatus::kTooLarge) {
      too_large();
      break;
    }
    if (s != ChannelStatus::kOk) {
      result = s == ChannelStatus::kTimedOut && !logged_in ? timed_out()
                                                           : "link: " + channel.LastProblem();
      break;
    }
    if (!session) {
      std::string error;
      state = OpenStorage(options.state_dir, error);
      if (!state) {
        result = "state: " + error;
        channel.Refuse(EncodeMessage(
            MakeError(ErrorCode::kServiceFailure, "The vendor service cannot serve now.")));
        break;
      }
      session = std::make_unique<ServiceSession>(*state, tcp.key);
    }
    std::vector<ByteVector> answers;
    go_on = session->Handle(message, answers);
    if (++handled == 1) stage_ends = Clock::now() + std::chrono::milliseconds(options.login_ms);
    if (!logged_in && session->summary().logged_in) {
      logged_in = true;
      tcp.slots.LoggedIn(c.address);
      channel.SetDeadline(Clock::time_point::max());
    } else if (!logged_in) {
      channel.SetDeadline(stage_ends);
    }
    if (session->line_rate() > 0) channel.HintLineRate(static_cast<int>(session->line_rate()));
    for (const ByteVector& a : answers) {
      s = channel.Send(a, {});
      if (s != ChannelStatus::kOk) {
        if (s == ChannelStatus::kTooLarge) too_large();
        if (s == ChannelStatus::kTimedOut && !logged_in) result = timed_out();
        go_on = false;
        break;
      }
    }
  }
  channel.Close();
  SessionSummary summary = session ? session->summary() : SessionSummary{};
  if (!result.empty() && summary.result == "ended early") summary.result = result;
  ::close(c.fd);
  const std::string line =
      DescribeSession(summary, "tcp " + c.peer, SecondsSince(started), &channel.stats());
  if (logged_in)
    LogLine(line);
  else
    tcp.refusals.Add(c.address, line);
  return logged_in;
}

void RunConnection(const Connection& c, TcpContext& tcp) {
  const bool logged_in = Converse(c, tcp);
  // Last: once every slot is free, the service may end.
  tcp.slots.Release(c.address, logged_in);
}

}  // namespace

bool ServeTcp(const std::string& address, const ServeOptions& options, const SigningKey& key,
              const std::atomic<bool>& stop, const std::function<void(int)>& bound) {
  std::string host, port;
  if (!SplitAddress(address, host, port)) {
    LogLine("cannot listen on " + address + ": give HOST:PORT");
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* res = nullptr;
  if (getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &res) != 0 || !res) {
    LogLine("cannot listen on " + address + ": unknown address");
    return false;
  }
  if (!IsLoopback(res->ai_addr)) {
    if (!options.insecure_tcp) {
      freeaddrinfo(res);
      LogLine("will not listen on " + address +
              ": it is not a loopback address, and TCP here has no TLS, so the clear part of "
              "every session (installations, logins) and the service itself would be open to "
              "the network; give --insecure-tcp to serve it all the same");
      return false;
    }
    LogLine("serving TCP on " + address + " without TLS (--insecure-tcp)");
  }
  int listener = ::socket(res->ai_family, res->ai_socktype | SOCK_CLOEXEC, res->ai_protocol);
  int yes = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  bool ok = listener >= 0 && ::bind(listener, res->ai_addr, res->ai_addrlen) == 0 &&
            ::listen(listener, 64) == 0;
  freeaddrinfo(res);
  if (!ok) {
    LogLine("cannot listen on " + address + ": " + std::strerror(errno));
    if (listener >= 0) ::close(listener);
    return false;
  }
  sockaddr_storage local{};
  socklen_t len = sizeof local;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&local), &len);
  int bound_port = 0;
  if (local.ss_family == AF_INET)
    bound_port = ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
  else if (local.ss_family == AF_INET6)
    bound_port = ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port);
  if (bound) bound(bound_port);

  TcpContext tcp{options, key, stop, Slots(options), RefusalLog(options.refusal_log_ms)};
  // A refused caller has the time an admitted one has for its hello: on a modem line it may come
  // only after the modems have trained.
  Refusals refused(options.hello_ms);
  std::vector<pollfd> fds;
  while (!stop.load()) {
    fds.assign(1, pollfd{listener, POLLIN, 0});
    refused.Fill(fds);
    ::poll(fds.data(), fds.size(), 50);
    tcp.refusals.Sweep();
    refused.Work(fds, 1);
    if (!(fds[0].revents & POLLIN)) continue;
    sockaddr_storage peer{};
    socklen_t plen = sizeof peer;
    int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &plen,
                       SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) continue;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    Connection c{fd, PeerName(peer), PeerAddress(peer)};
    if (auto refusal = tcp.slots.Take(c.address)) {
      tcp.refusals.Add(c.address,
                       "session tcp " + c.peer + " result=\"refused: " + refusal->why + "\"");
      refused.Add(fd, refusal->text);
      continue;
    }
    LogDetail("connection tcp " + c.peer);
    std::thread(RunConnection, std::move(c), std::ref(tcp)).detach();
  }
  ::close(listener);
  // Sessions in progress see the stop within a turn of their channel.
  while (tcp.slots.total() > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  tcp.refusals.Sweep(true);
  return true;
}

}  // namespace vl::service
