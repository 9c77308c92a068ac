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
#include "service/links/peer_limits.h"
#include "service/links/session_log.h"
#include "service/session/service_session.h"
#include "service/storage/service_metrics.h"
#include "service/storage/storage.h"

namespace vl::service {
namespace {

using Clock = std::chrono::steady_clock;

struct Connection {
  int fd = -1;
  std::string peer;     // address and port, for the log
  std::string address;  // what the limits count
};

struct TcpContext {
  const ServeOptions& options;
  const SigningKey& key;
  PartialUploads& partials;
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
      ServiceMetrics::CountSession(LinkKind::kTcp);
      session = std::make_unique<ServiceSession>(*state, tcp.key,
                                                 SessionLimits{kMaxPackageSize, &tcp.partials});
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
              PartialUploads& partials, const std::atomic<bool>& stop,
              const std::function<void(int)>& bound) {
  sockaddr_storage where{};
  std::string error;
  if (!ResolveListenAddress(address, where, error)) {
    LogLine("cannot listen on " + address + ": " + error);
    return false;
  }
  if (!IsLoopback(reinterpret_cast<const sockaddr*>(&where))) {
    if (!options.insecure_tcp) {
      LogLine("will not listen on " + address +
              ": it is not a loopback address, and TCP here has no TLS, so the clear part of "
              "every session (installations, logins) and the service itself would be open to "
              "the network; give --insecure-tcp to serve it all the same");
      return false;
    }
    LogLine("serving TCP on " + address + " without TLS (--insecure-tcp)");
  }
  int bound_port = 0;
  const int listener = ListenAt(where, 64, bound_port, error);
  if (listener < 0) {
    LogLine("cannot listen on " + address + ": " + error);
    return false;
  }
  if (bound) bound(bound_port);

  TcpContext tcp{
      options,
      key,
      partials,
      stop,
      Slots(options.max_connections, options.max_unauthenticated, options.max_per_address),
      RefusalLog("tcp", options.refusal_log_ms)};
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
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    const auto* peer_sa = reinterpret_cast<const sockaddr*>(&peer);
    Connection c{fd, PeerName(peer_sa), PeerAddress(peer_sa)};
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
