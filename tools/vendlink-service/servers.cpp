#include "servers.h"

#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "core/platform/paths.h"
#include "core/transmission/frame.h"
#include "core/transmission/framed_channel.h"
#include "core/transmission/spool_channel.h"
#include "service_session.h"
#include "service_state.h"

namespace vl::service {
namespace {

using Clock = std::chrono::steady_clock;

// A function-local static is built on first use, and safely so when several threads make the first
// call together.
std::mutex& LogMutex() {
  static std::mutex m;
  return m;
}

// Makes the one-line summary of a session. `line` is null for spool sessions, which have no frame
// counters, and a missing installation shows as "-".
std::string Describe(const SessionSummary& s, const std::string& link, double seconds,
                     const FramedChannelStats* line = nullptr) {
  std::string text = "session " + link;
  text += " installation=" + (s.installation.empty() ? std::string("-") : s.installation);
  if (s.enrolled) text += " enrolled";
  text += " result=\"" + s.result + "\"";
  if (!s.received.empty()) {
    text += " received=";
    for (size_t i = 0; i < s.received.size(); ++i)
      text += (i ? "," : "") + s.received[i];
  }
  text += " replies=" + std::to_string(s.replies);
  text += " updates=" + std::to_string(s.updates);
  text += " bytes_in=" + std::to_string(s.bytes_in);
  if (line)
    text += " frames=" + std::to_string(line->frames_sent) +
            " resent=" + std::to_string(line->retransmissions) +
            " lost=" + std::to_string(line->frames_lost) +
            " corrected=" + std::to_string(line->bytes_corrected);
  char secs[32];
  std::snprintf(secs, sizeof secs, " seconds=%.1f", seconds);
  return text + secs;
}

double SecondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// Splits at the last colon, so "[::1]:7000" gives host "::1" and port "7000" once the brackets are
// off. ":7000" gives an empty host, which ServeTcp turns into listening on the wildcard address.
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

// The numeric flags avoid name lookups, which could hold up the accept loop that calls this.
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

std::string DurationText(int ms) {
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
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
  ServiceState state;
  ServiceSession session(state, tcp.key);
  bool state_open = false;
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
    channel.SetReceiveLimit(session.receive_limit());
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
    if (!state_open) {
      std::string error;
      if (!state.Open(options.state_dir, error)) {
        result = "state: " + error;
        channel.Refuse(EncodeMessage(
            MakeError(ErrorCode::kServiceFailure, "The vendor service cannot serve now.")));
        break;
      }
      state_open = true;
    }
    std::vector<ByteVector> answers;
    go_on = session.Handle(message, answers);
    if (++handled == 1) stage_ends = Clock::now() + std::chrono::milliseconds(options.login_ms);
    if (!logged_in && session.summary().logged_in) {
      logged_in = true;
      tcp.slots.LoggedIn(c.address);
      channel.SetDeadline(Clock::time_point::max());
    } else if (!logged_in) {
      channel.SetDeadline(stage_ends);
    }
    if (session.line_rate() > 0) channel.HintLineRate(static_cast<int>(session.line_rate()));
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
  SessionSummary summary = session.summary();
  if (!result.empty() && summary.result == "ended early") summary.result = result;
  ::close(c.fd);
  const std::string line =
      Describe(summary, "tcp " + c.peer, SecondsSince(started), &channel.stats());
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

// One client's progress through the spool. `expected` is the number of the next message to take,
// `answered` the number the next reply file gets, and `last` the time of the latest message taken,
// from which the timeout counts.
struct SpoolSession {
  std::unique_ptr<ServiceSession> session;
  uint32_t expected = 0;
  uint32_t answered = 0;
  Clock::time_point started{}, last{};
};

void RemoveSessionFiles(const std::string& dir, const std::string& session) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    auto parsed = ParseSpoolFileName(e->d_name);
    if (parsed && parsed->session == session) ::unlink(JoinPath(dir, e->d_name).c_str());
  }
  ::closedir(d);
}

// Files of no live session, older than `age`: what crashed clients and restarts leave behind.
void RemoveStaleFiles(const std::string& dir, const std::map<std::string, SpoolSession>& live,
                      int age_ms) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  const std::time_t now = std::time(nullptr);
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    auto parsed = ParseSpoolFileName(name);
    bool temp = IsSpoolTemporaryName(name);
    if (!parsed && !temp) continue;
    if (parsed && live.contains(parsed->session)) continue;
    struct stat st {};
    std::string path = JoinPath(dir, std::string(name));
    if (::lstat(path.c_str(), &st) == 0 && (now - st.st_mtime) * 1000 > age_ms)
      ::unlink(path.c_str());
  }
  ::closedir(d);
}

}  // namespace

namespace {
std::atomic<bool> g_verbose_log{false};
}  // namespace

void SetVerboseLog(bool verbose) {
  g_verbose_log = verbose;
}

void LogDetail(const std::string& line) {
  if (g_verbose_log) LogLine(line);
}

// The lock keeps lines from different threads whole, and the flush makes each one visible at once.
void LogLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(LogMutex());
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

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

bool ServeSpool(const std::string& send_dir, const std::string& reply_dir,
                const ServeOptions& options, const SigningKey& key, const std::atomic<bool>& stop) {
  ServiceState state;
  std::string error;
  if (!state.Open(options.state_dir, error)) {
    LogLine("cannot open the state: " + error);
    return false;
  }
  for (const std::string& dir : {send_dir, reply_dir}) {
    if (std::string why = SpoolDirectoryProblem(dir); !why.empty()) {
      LogLine("cannot serve the spool: " + dir + ": " + why);
      return false;
    }
  }
  int notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (notify >= 0 &&
      ::inotify_add_watch(notify, send_dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
    ::close(notify);
    notify = -1;
  }
  std::map<std::string, SpoolSession> sessions;
  auto end_session = [&](std::map<std::string, SpoolSession>::iterator it, const std::string& why) {
    SessionSummary s = it->second.session->summary();
    if (!why.empty() && s.result == "ended early") s.result = why;
    LogLine(Describe(s, "lan " + it->first.substr(0, 8), SecondsSince(it->second.started)));
    RemoveSessionFiles(send_dir, it->first);
    return sessions.erase(it);
  };
  // What was passed over under a message's name (a directory, a link, a file that cannot be
  // read or deleted), by the inode it had: told once, and looked at again only when something
  // else takes the name. Trying it at every turn would spin and fill the log.
  std::map<std::string, ino_t> passed_over;
  auto pass_over = [&](const std::string& name, ino_t inode, const std::string& why) {
    passed_over[name] = inode;
    LogLine("spool: passed over " + JoinPath(send_dir, name) + ": " + why);
  };
  auto last_sweep = Clock::now();
  while (!stop.load()) {
    // Every spool file, in session and number order.
    struct Entry {
      std::string name;
      SpoolName parsed;
      ino_t inode;
    };
    std::vector<Entry> files;
    if (DIR* d = ::opendir(send_dir.c_str())) {
      std::map<std::string, ino_t> still_there;
      while (dirent* e = ::readdir(d)) {
        auto parsed = ParseSpoolFileName(e->d_name);
        // The inode as lstat tells it: some file systems give readdir another number.
        struct stat st {};
        if (!parsed || ::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (auto it = passed_over.find(e->d_name);
            it != passed_over.end() && it->second == st.st_ino) {
          still_there.insert(*it);
          continue;
        }
        files.push_back({e->d_name, *parsed, st.st_ino});
      }
      ::closedir(d);
      passed_over = std::move(still_there);
    }
    std::sort(files.begin(), files.end(), [](const Entry& a, const Entry& b) {
      return std::tie(a.parsed.session, a.parsed.number) <
             std::tie(b.parsed.session, b.parsed.number);
    });
    bool worked = false;
    for (const auto& [name, parsed, inode] : files) {
      auto it = sessions.find(parsed.session);
      if (it == sessions.end() && parsed.number != 0)
        continue;  // a stale file; the sweep removes it
      const std::string path = JoinPath(send_dir, name);
      if (it != sessions.end() && parsed.number < it->second.expected) {
        ::unlink(path.c_str());
        continue;
      }
      if (it != sessions.end() && parsed.number != it->second.expected) continue;
      ByteVector message;
      std::string why;
      // A new session's first message is a hello.
      const size_t limit =
          it == sessions.end() ? kMaxClearMessage : it->second.session->receive_limit();
      SpoolRead r = TakeSpoolFile(path, message, &why, limit);
      if (r == SpoolRead::kAbsent) continue;
      if (r == SpoolRead::kSkipped) {
        pass_over(name, inode, why);
        continue;
      }
      if (it == sessions.end()) {
        SpoolSession fresh;
        fresh.session = std::make_unique<ServiceSession>(state, key);
        fresh.started = fresh.last = Clock::now();
        it = sessions.emplace(parsed.session, std::move(fresh)).first;
        LogDetail("session lan " + parsed.session.substr(0, 8) + " begins");
      }
      SpoolSession& s = it->second;
      ++s.expected;
      s.last = Clock::now();
      if (r == SpoolRead::kDamaged) {
        end_session(it, "damaged message file");
        // One that could not be deleted would be taken again at every turn.
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0)
          pass_over(name, st.st_ino, why);
        else
          worked = true;
        continue;
      }
      worked = true;
      if (r == SpoolRead::kTooLarge) {
        // After the login an error would have to be sealed; such a session only ends.
        std::string problem;
        if (!s.session->summary().logged_in &&
            !WriteSpoolFile(
                reply_dir, SpoolFileName(parsed.session, s.answered++),
                EncodeMessage(MakeError(ErrorCode::kTooLarge, std::string(kTextTooLong))), {},
                problem))
          LogLine("cannot write to " + reply_dir + ": " + problem);
        end_session(it, "refused: a message file longer than " + std::to_string(limit) + " bytes");
        continue;
      }
      std::vector<ByteVector> answers;
      bool go_on = s.session->Handle(message, answers);
      for (const ByteVector& a : answers) {
        std::string problem;
        if (!WriteSpoolFile(reply_dir, SpoolFileName(parsed.session, s.answered++), a, {},
                            problem)) {
          go_on = false;
          LogLine("cannot write to " + reply_dir + ": " + problem);
        }
      }
      if (!go_on) end_session(it, "");
    }
    if (SecondsSince(last_sweep) * 1000 > options.session_timeout_ms / 4 + 1000) {
      last_sweep = Clock::now();
      for (auto it = sessions.begin(); it != sessions.end();) {
        if (SecondsSince(it->second.last) * 1000 > options.session_timeout_ms)
          it = end_session(it, "timed out");
        else
          ++it;
      }
      RemoveStaleFiles(send_dir, sessions, options.session_timeout_ms);
      RemoveStaleFiles(reply_dir, sessions, 2 * options.session_timeout_ms);
    }
    if (worked) continue;
    // Short waits, so that a stop is seen at once; the directory is read again after
    // spool_poll_ms at the latest.
    if (notify >= 0) {
      pollfd pfd{notify, POLLIN, 0};
      if (::poll(&pfd, 1, std::min(options.spool_poll_ms, 100)) > 0) {
        std::array<char, 4096> events{};
        while (::read(notify, events.data(), events.size()) > 0) {
        }
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(options.spool_poll_ms, 100)));
    }
  }
  while (!sessions.empty())
    end_session(sessions.begin(), "service stopped");
  if (notify >= 0) ::close(notify);
  return true;
}

}  // namespace vl::service
