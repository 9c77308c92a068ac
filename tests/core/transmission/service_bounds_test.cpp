// The vendor service against hostile clients over real sockets: clients that never log in and
// stream large frames, that trickle their bytes, that open many sessions from one address; and
// what serve refuses to listen on and how often it logs refused peers. The service is the real
// process; its memory is read from /proc. Clients come from addresses of their own in
// 127.0.0.0/8 (all of it is loopback), so that the limits per address can be met.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

#include "core/platform/paths.h"
#include "core/transmission/client_session.h"
#include "core/transmission/frame.h"
#include "core/transmission/protocol.h"
#include "core/transmission/session_crypto.h"
#include "core/transmission/transfer_client.h"
#include "service/session/service_session.h"
#include "service/storage/storage.h"
#include "support/result_assert.h"
#include "support/transfer_fixture.h"

namespace vl {
namespace {

using Clock = std::chrono::steady_clock;
using test::ClientHome;
using test::ModemSim;
using test::Service;
using test::TempDir;

int MsSince(Clock::time_point t) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// Waits up to `ms` for `done`, looking every 10 ms.
template <typename F>
bool Await(F done, int ms) {
  const auto start = Clock::now();
  while (!done()) {
    if (MsSince(start) > ms) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The service's resident memory in bytes, from /proc.
long ResidentBytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6) * 1024;
  return -1;
}

ByteVector HelloBytes() {
  Message h;
  h.type = MessageType::kHello;
  RandomBytes(h.hello.installation);
  h.hello.ephemeral_key = MakeEphemeralKey().public_key;
  h.hello.program = "hostile test client";
  return EncodeMessage(h);
}

ByteVector DataFrame(uint8_t sequence, const ByteVector& payload, bool last, int parity = 8) {
  ByteVector out;
  EncodeFrame(Frame{FrameType::kData, sequence, last ? kFrameLast : uint8_t{0}, payload}, parity,
              out);
  return out;
}

// A TCP connection to the service from `from`, written by hand. What the service sends is read
// into whole messages; nothing of it is acknowledged.
class Raw {
 public:
  Raw(int port, const std::string& from) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    connected_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                 ::connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0;
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    opened_ = Clock::now();
  }
  ~Raw() { Close(); }
  Raw(const Raw&) = delete;
  Raw& operator=(const Raw&) = delete;

  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool connected() const { return connected_; }
  // False once the service has closed the connection (or within `ms` it took nothing).
  bool Write(std::span<const uint8_t> bytes, int ms = 1000) {
    const auto start = Clock::now();
    for (size_t at = 0; at < bytes.size();) {
      ssize_t n = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n > 0) {
        at += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
      Read(0);
      if (closed_ || MsSince(start) > ms) return false;
      pollfd p{fd_, POLLOUT, 0};
      ::poll(&p, 1, 10);
    }
    return true;
  }
  // Reads what is there, waiting up to `ms` for something.
  void Read(int ms) {
    pollfd p{fd_, POLLIN, 0};
    if (closed_ || ::poll(&p, 1, ms) <= 0) return;
    uint8_t buffer[8192];
    for (;;) {
      ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n > 0) {
        decoder_.Feed(std::span<const uint8_t>(buffer, static_cast<size_t>(n)));
        continue;
      }
      if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        closed_ = true;
        closed_after_ms_ = MsSince(opened_);
      }
      return;
    }
  }
  // Reads until the service has closed the connection, for up to `ms`.
  bool AwaitClose(int ms) {
    const auto start = Clock::now();
    while (!closed_ && MsSince(start) <= ms)
      Read(20);
    return closed_;
  }
  // Reads until a message has come, for up to `ms`; → the first one.
  std::optional<Message> AwaitMessage(int ms) {
    const auto start = Clock::now();
    while (messages_.empty() && !closed_ && MsSince(start) <= ms)
      Read(20);
    if (messages_.empty()) return std::nullopt;
    return DecodeMessage(messages_.front(), false);
  }
  bool closed() const { return closed_; }
  int closed_after_ms() const { return closed_after_ms_; }
  // Every message that came, decoded (nothing for one that is no message).
  std::vector<std::optional<Message>> Messages() const {
    std::vector<std::optional<Message>> out;
    for (const ByteVector& m : messages_)
      out.push_back(DecodeMessage(m, false));
    return out;
  }

 private:
  void OnFrame(FrameEvent&& e) {
    if (e.kind != FrameEvent::kFrame || e.frame.type != FrameType::kData) return;
    partial_.insert(partial_.end(), e.frame.payload.begin(), e.frame.payload.end());
    if (e.frame.flags & kFrameLast) {
      messages_.push_back(partial_);
      partial_.clear();
    }
  }
  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
  int closed_after_ms_ = -1;
  Clock::time_point opened_;
  FrameDecoder decoder_{[this](FrameEvent&& e) { OnFrame(std::move(e)); }};
  ByteVector partial_;
  std::vector<ByteVector> messages_;
};

void ExpectError(const std::optional<Message>& m, ErrorCode code, const std::string& text) {
  ASSERT_TRUE(m) << "no message";
  ASSERT_EQ(m->type, MessageType::kError);
  EXPECT_EQ(m->error.code, code);
  EXPECT_EQ(m->error.text, text);
}

constexpr const char* kBusy = "The vendor service is busy. Please try again in a few minutes.";
constexpr const char* kBusyHere =
    "The vendor service is busy with other calls from this address. Please try again in a few "
    "minutes.";
constexpr const char* kTooLarge = "The vendor service takes no message that long here.";

// A modem call that sends one package; → the confirmation number, or the failure's text after
// "failed: ".
std::string SendByModem(const TempDir& root, const ClientHome& home, const std::string& package) {
  TransferClient c(test::TestOptions(root));
  c.HcSetProgramIni(home.client_ini);
  c.HcSetCallerIni(home.settings);
  uint32_t h = 0;
  if (!c.HcInitiateLogin(
          nullptr, "555-0100", 0, [](void*, int, const std::string&) { return 1; }, &h))
    return "failed: " + c.last_failure();
  std::array<char, kConfirmationBufferSize> conf{};
  const bool sent = c.HcSendFile(h, 'P', package, 7, conf) == 1;
  std::string failure = c.last_failure();
  c.HcLogout(&h);
  return sent ? std::string(conf.data()) : "failed: " + failure;
}

// Reads the service's memory every few milliseconds while it lives; `over` is set once it passes
// `bound`, so that the clients can stop before the machine suffers.
struct MemoryWatch {
  MemoryWatch(pid_t pid, long bound) {
    thread = std::thread([this, pid, bound] {
      while (!stop) {
        const long rss = ResidentBytes(pid);
        peak = std::max(peak.load(), rss);
        if (rss > bound) over = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  ~MemoryWatch() {
    stop = true;
    thread.join();
  }
  std::atomic<bool> stop{false}, over{false};
  std::atomic<long> peak{0};
  std::thread thread;
};

class ServiceBounds : public ::testing::Test {
 protected:
  TempDir root_;
};

TEST_F(ServiceBounds, ClientsThatStreamLargeFramesBeforeTheLoginAreRefusedAndMemoryStaysBounded) {
  // Under AddressSanitizer freed memory waits in a quarantine (256 MB by default) before it is
  // used again: the sanitizer's memory, not the service's, so the service measured here keeps a
  // small one. Without the sanitizer the setting means nothing.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string options = asan && *asan ? std::string(asan) + ":" : std::string();
  test::ScopedEnv quarantine("ASAN_OPTIONS", options + "quarantine_size_mb=4");
  Service service(root_, 5, {"--testing-limits", "hello-ms=3000,login-ms=3000"});
  const std::string link = root_.path() + "COM1";
  ModemSim modem(root_, link, service.port(), {"--baud", "115200"});
  ClientHome home(root_, "a", service, link);
  const std::string package = test::MakePackage(home.temp, "6AVP-001.007", 20000);
  const long idle = ResidentBytes(service.pid());
  constexpr long kBound = 100L << 20;
  MemoryWatch watch(service.pid(), kBound);

  // Three kinds of flood, each from an address of its own: one message that never ends, whole
  // messages of 64 KiB one after the other, and a proper hello followed by an endless message.
  enum Kind { kEndless, kWhole, kAfterHello };
  std::atomic<bool> stop{false};
  struct Flooder {
    Kind kind;
    std::string from;
    std::atomic<int> connections{0}, refused{0};
    std::string last;  // what came on the last connection that was not refused as it should be
    std::thread thread;
  };
  std::vector<std::unique_ptr<Flooder>> flooders;
  for (int i = 0; i < 6; ++i) {
    auto f = std::make_unique<Flooder>();
    f->kind = static_cast<Kind>(i % 3);
    f->from = "127.0.5." + std::to_string(i + 1);
    flooders.push_back(std::move(f));
  }
  const ByteVector payload = test::SeededBytes(1024, 9);
  for (auto& f : flooders) {
    f->thread = std::thread([&, f = f.get()] {
      // Each flooder comes back as soon as it is refused, until the honest call is over: at
      // most 1000 times, 64 MiB each.
      for (int round = 0; round < 1000 && !stop && !watch.over; ++round) {
        Raw raw(service.port(), f->from);
        if (!raw.connected()) break;
        ++f->connections;
        uint8_t seq = 0;
        if (f->kind == kAfterHello) raw.Write(DataFrame(seq++, HelloBytes(), true));
        for (long n = 0; n < 64L << 20 && !watch.over; n += 1024) {
          const bool last = f->kind == kWhole && seq % 64 == 63;
          if (!raw.Write(DataFrame(seq++, payload, last, 0))) break;
        }
        raw.AwaitClose(5000);
        // Error 8, then the end; where there was a hello, the challenge may come first (when
        // the flood behind the hello had not yet passed the limit as the hello was taken).
        auto messages = raw.Messages();
        const size_t most = f->kind == kAfterHello ? 2 : 1;
        const bool refused = raw.closed() && !messages.empty() && messages.size() <= most &&
                             messages.back() && messages.back()->type == MessageType::kError &&
                             messages.back()->error.code == ErrorCode::kTooLarge &&
                             messages.back()->error.text == kTooLarge;
        if (refused)
          ++f->refused;
        else
          f->last =
              std::to_string(messages.size()) + " messages, " + (raw.closed() ? "closed" : "open");
      }
    });
  }
  // An honest client calls meanwhile and gets its confirmation number.
  const std::string number = SendByModem(root_, home, package);
  stop = true;
  for (auto& f : flooders)
    f->thread.join();
  EXPECT_FALSE(watch.over) << "the service grew from " << idle << " bytes to " << watch.peak
                           << ", past " << kBound;
  EXPECT_EQ(number.size(), 12u) << number;
  EXPECT_EQ(number[3], 'P') << number;
  for (auto& f : flooders) {
    EXPECT_GT(f->connections.load(), 0) << f->from;
    EXPECT_EQ(f->refused.load(), f->connections.load())
        << f->from << ": refused with error 8 and closed each time; not so once: " << f->last;
  }
}

TEST_F(ServiceBounds, SlowClientsLoseTheirSlotsAtTheDeadlineAndHonestOnesGetIn) {
  constexpr int kHelloMs = 3000;
  Service service(root_, 5, {"--testing-limits", "hello-ms=3000,login-ms=3000"});
  const std::string link = root_.path() + "COM1";
  ModemSim modem(root_, link, service.port(), {"--baud", "115200"});
  ClientHome home(root_, "a", service, link);
  const std::string package = test::MakePackage(home.temp, "6AVP-001.007", 9000);

  // 64 connections, four from each of 16 addresses, that send a hello one byte at a time, a byte
  // every 50 ms on each: the whole hello would take five seconds, longer than its deadline.
  std::vector<std::unique_ptr<Raw>> slow;
  for (int i = 0; i < 64; ++i) {
    slow.push_back(std::make_unique<Raw>(service.port(), "127.0.6." + std::to_string(i / 4 + 1)));
    ASSERT_TRUE(slow.back()->connected());
  }
  const ByteVector hello = DataFrame(0, HelloBytes(), true);
  std::thread trickle([&] {
    for (size_t at = 0; at < hello.size(); ++at) {
      bool open = false;
      for (auto& r : slow) {
        r->Read(0);
        if (r->closed()) continue;
        open = true;
        r->Write(std::span<const uint8_t>(hello).subspan(at, 1), 0);
      }
      if (!open) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the slow client's pace
    }
  });
  // An honest client calls until it gets in: at first the slots before the login are taken.
  const auto start = Clock::now();
  std::string number, first_failure;
  for (int attempt = 0; attempt < 200 && MsSince(start) < kHelloMs + 10000; ++attempt) {
    number = SendByModem(root_, home, package);
    if (number.rfind("failed: ", 0) != 0) break;
    if (first_failure.empty()) first_failure = number;
  }
  const int honest_ms = MsSince(start);
  trickle.join();
  EXPECT_EQ(number.size(), 12u) << number;
  EXPECT_EQ(first_failure, std::string("failed: ") + kBusy);
  EXPECT_LT(honest_ms, kHelloMs + 8000);
  int held_to_the_deadline = 0;
  for (auto& r : slow) {
    ASSERT_TRUE(r->AwaitClose(std::max(0, kHelloMs + 3000 - MsSince(start))))
        << "a slow connection kept its slot";
    EXPECT_LE(r->closed_after_ms(), kHelloMs + 3000);
    if (r->closed_after_ms() >= kHelloMs - 100) ++held_to_the_deadline;
  }
  EXPECT_GE(held_to_the_deadline, 48) << "those let in keep their slot until the deadline";
}

TEST_F(ServiceBounds, EachStageBeforeTheLoginHasItsOwnDeadline) {
  constexpr int kHelloMs = 800, kLoginMs = 1600;
  Service service(root_, 30, {"--testing-limits", "hello-ms=800,login-ms=1600"});
  struct Case {
    const char* from;
    bool hello;  // sent whole at once; then the rest trickles
    int closed_at_least_ms;
    const char* logged;
  } cases[] = {
      {"127.0.9.1", false, kHelloMs, "result=\"timed out: no hello within 800 ms\""},
      {"127.0.9.2", true, kLoginMs, "result=\"timed out: no login within 1600 ms of the hello\""},
  };
  for (const Case& c : cases) {
    Raw raw(service.port(), c.from);
    ASSERT_TRUE(raw.connected());
    // The login's own bytes do not matter: no login comes whole in time.
    const ByteVector trickled = DataFrame(c.hello ? 1 : 0, ByteVector(200, 'L'), true);
    if (c.hello) {
      ASSERT_TRUE(raw.Write(DataFrame(0, HelloBytes(), true)));
    }
    for (size_t at = 0; at < trickled.size() && !raw.closed(); ++at) {
      raw.Write(std::span<const uint8_t>(trickled).subspan(at, 1), 0);
      raw.Read(40);  // the slow client's pace
    }
    ASSERT_TRUE(raw.AwaitClose(3000)) << c.from;
    EXPECT_GE(raw.closed_after_ms(), c.closed_at_least_ms) << c.from;
    EXPECT_LE(raw.closed_after_ms(), c.closed_at_least_ms + 2500) << c.from;
    auto messages = raw.Messages();
    ASSERT_EQ(messages.size(), c.hello ? 1u : 0u) << c.from;
    if (c.hello) {
      ASSERT_TRUE(messages[0]);
      EXPECT_EQ(messages[0]->type, MessageType::kChallenge);
    }
    EXPECT_TRUE(Await([&] { return service.Log().find(c.logged) != std::string::npos; }, 3000))
        << service.Log();
  }
}

TEST_F(ServiceBounds, SessionsBeforeTheLoginAreCappedPerAddressAndBusyPeersAreTold) {
  Service service(root_, 30, {"--per-address", "2"});
  const std::string link = root_.path() + "COM1";
  ModemSim modem(root_, link, service.port(), {"--baud", "115200"});
  ClientHome home(root_, "a", service, link);
  // A session that has logged in does not count among those before the login.
  TransferClient client(test::TestOptions(root_));
  client.HcSetProgramIni(home.client_ini);
  client.HcSetCallerIni(home.settings);
  uint32_t h = 0;
  ASSERT_EQ(client.HcInitiateLogin(
                nullptr, "555-0100", 0, [](void*, int, const std::string&) { return 1; }, &h),
            1)
      << client.last_failure();
  const ByteVector hello = DataFrame(0, HelloBytes(), true);
  auto first = std::make_unique<Raw>(service.port(), "127.0.0.1");  // silent
  Raw second(service.port(), "127.0.0.1");
  ASSERT_TRUE(second.Write(hello));
  auto challenge = second.AwaitMessage(3000);
  ASSERT_TRUE(challenge && challenge->type == MessageType::kChallenge);
  // A third before the login from the same address is told, and closed.
  Raw third(service.port(), "127.0.0.1");
  ASSERT_TRUE(third.Write(hello));
  ExpectError(third.AwaitMessage(3000), ErrorCode::kBusy, kBusyHere);
  EXPECT_TRUE(third.AwaitClose(3000));
  // Another address is let in.
  Raw other(service.port(), "127.0.7.2");
  ASSERT_TRUE(other.Write(hello));
  challenge = other.AwaitMessage(3000);
  EXPECT_TRUE(challenge && challenge->type == MessageType::kChallenge);
  // A slot that is given back is there for the next.
  first.reset();
  bool let_in = false;
  for (int attempt = 0; attempt < 50 && !let_in; ++attempt) {
    Raw again(service.port(), "127.0.0.1");
    if (!again.Write(hello)) continue;
    auto m = again.AwaitMessage(3000);
    let_in = m && m->type == MessageType::kChallenge;
  }
  EXPECT_TRUE(let_in);
  EXPECT_EQ(client.HcLogout(&h), 1);
}

TEST_F(ServiceBounds, TcpIsServedOnLoopbackOnlyUnlessAskedFor) {
  struct Case {
    const char* address;
    bool served;
  } cases[] = {
      {"0.0.0.0:0", false},
      {"[::]:0", false},
      {":0", false},
      {"127.0.0.2:0", true},
  };
  for (const Case& c : cases) {
    const std::string port_file = root_.path() + "port";
    ::unlink(port_file.c_str());
    const std::vector<std::string> argv{VENDLINK_SERVICE_PATH,  "serve",  "--state",
                                        root_.path() + "state", "--tcp",  c.address,
                                        "--port-file",          port_file};
    if (c.served) {
      test::Process serve(argv, root_.path() + "serve.log");
      EXPECT_TRUE(test::WaitForPath(port_file)) << c.address;
      EXPECT_EQ(serve.Stop(), 0) << c.address;
      continue;
    }
    std::string out, err;
    EXPECT_EQ(test::RunProgram(argv, &out, &err), 1) << c.address;
    EXPECT_NE(err.find("will not listen on " + std::string(c.address) +
                       ": it is not a loopback address, and TCP here has no TLS"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("give --insecure-tcp to serve it all the same"), std::string::npos) << err;
    EXPECT_FALSE(FileExists(port_file)) << c.address;
  }
}

TEST_F(ServiceBounds, RefusedPeersAreLoggedOncePerAddressInAWindowAndTheRestCounted) {
  Service service(root_, 30, {"--per-address", "1", "--testing-limits", "refusal-log-ms=2000"});
  // Each address's one slot before the login is taken.
  Raw hold_a(service.port(), "127.0.8.1"), hold_b(service.port(), "127.0.8.2");
  const ByteVector hello = DataFrame(0, HelloBytes(), true);
  auto refuse = [&](const std::string& from) {
    Raw refused(service.port(), from);
    ASSERT_TRUE(refused.Write(hello));
    ExpectError(refused.AwaitMessage(3000), ErrorCode::kBusy, kBusyHere);
    EXPECT_TRUE(refused.AwaitClose(3000));
  };
  for (int i = 0; i < 10; ++i)
    refuse("127.0.8.1");
  refuse("127.0.8.2");
  EXPECT_TRUE(Await(
      [&] {
        return service.Log().find("refused tcp 127.0.8.1: 9 more not logged in 2 s") !=
               std::string::npos;
      },
      6000))
      << service.Log();
  auto count = [&](const std::string& address) {
    const std::string log = service.Log();
    const std::string line = "session tcp " + address + ":";
    int n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
      if (log.substr(at, log.find('\n', at) - at).find("refused: too many sessions") !=
          std::string::npos)
        ++n;
    return n;
  };
  EXPECT_EQ(count("127.0.8.1"), 1) << service.Log();
  EXPECT_EQ(count("127.0.8.2"), 1) << service.Log();
  EXPECT_EQ(service.Log().find("refused tcp 127.0.8.2"), std::string::npos) << service.Log();
}

// A channel that hands each message straight to a session of the service, so that the real
// client's login is measured against the limits the service sets at each stage.
class SessionChannel : public MessageChannel {
 public:
  explicit SessionChannel(service::ServiceSession& session) : session_(session) {}
  ChannelStatus Send(std::span<const uint8_t> message, const ByteProgress&) override {
    seen.emplace_back(message.size(), session_.receive_limit());
    if (message.size() > session_.receive_limit()) return ChannelStatus::kTooLarge;
    std::vector<ByteVector> answers;
    session_.Handle(message, answers);
    for (ByteVector& a : answers)
      answers_.push_back(std::move(a));
    return ChannelStatus::kOk;
  }
  ChannelStatus Receive(std::vector<uint8_t>& message, int, const ByteProgress&) override {
    if (answers_.empty()) return ChannelStatus::kLost;
    message = std::move(answers_.front());
    answers_.erase(answers_.begin());
    return ChannelStatus::kOk;
  }
  void Close() override {}
  std::string LastProblem() const override { return {}; }
  std::vector<std::pair<size_t, size_t>> seen;  // each message's size and the limit it met

 private:
  service::ServiceSession& session_;
  std::vector<ByteVector> answers_;
};

TEST(ServiceLimits, TheLongestHelloAndLoginFitTheLimitsOfTheirStages) {
  TempDir dir;
  SigningKey key;
  InstallationIdentity identity;
  std::string error;
  const auto state = service::OpenStorage(dir / "state", error);
  ASSERT_TRUE(state) << error;
  ASSERT_TRUE(test::Worked(LoadOrCreateSigningKey(state->directory(), key)));
  ASSERT_TRUE(test::Worked(LoadOrCreateIdentity(dir.path(), identity)));
  ClientSessionOptions options;
  options.program = std::string(255, 'p');  // the longest a hello carries
  options.line_rate = 1200;
  // The first login enrols, the second is a plain one.
  for (int login = 0; login < 2; ++login) {
    service::ServiceSession session(*state, key);
    SessionChannel channel(session);
    ClientSession client(channel, identity, options);
    ASSERT_TRUE(client.Login(error)) << error;
    ASSERT_GE(channel.seen.size(), 2u);
    for (size_t i = 0; i < channel.seen.size(); ++i) {
      EXPECT_LE(channel.seen[i].first, channel.seen[i].second) << "message " << i;
      EXPECT_LE(channel.seen[i].second, 1024u) << "before the login, message " << i;
    }
    EXPECT_EQ(session.receive_limit(), kMaxMessageSize) << "after the login";
  }
}

}  // namespace
}  // namespace vl
