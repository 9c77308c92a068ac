// The Internet link against hostile clients over real TLS: clients that send their request head a
// byte a second, that post endless or crawling bodies, that send endless headers. Each comes from
// an address of its own in 127.0.0.0/8 (all of it is loopback), so that only the deadlines and the
// limits of memory, not the limit per address, stand between them and the service. An honest send
// still gets its number, and the service's memory, read from /proc, stays under a fixed bound.
#include <arpa/inet.h>
#include <gnutls/gnutls.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

#include "https_fixture.h"

namespace vl {
namespace {

using Clock = std::chrono::steady_clock;

long ResidentBytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6) * 1024;
  return -1;
}

// A TLS connection from `from` that sends what the test tells it, and notices when the service
// has closed it. Its certificate check is left out: a hostile client has no reason to check.
class TlsPeer {
 public:
  TlsPeer(int port, const std::string& from) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval t{2, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0)
      return;
    gnutls_certificate_allocate_credentials(&cred_);
    gnutls_init(&session_, GNUTLS_CLIENT);
    gnutls_set_default_priority(session_);
    gnutls_credentials_set(session_, GNUTLS_CRD_CERTIFICATE, cred_);
    gnutls_server_name_set(session_, GNUTLS_NAME_DNS, "localhost", 9);
    gnutls_transport_set_int(session_, fd_);
    gnutls_handshake_set_timeout(session_, 3000);
    int rc;
    do {
      rc = gnutls_handshake(session_);
    } while (rc < 0 && !gnutls_error_is_fatal(rc));
    ok_ = rc >= 0;
    opened_ = Clock::now();
  }
  ~TlsPeer() {
    if (session_) gnutls_deinit(session_);
    if (cred_) gnutls_certificate_free_credentials(cred_);
    if (fd_ >= 0) ::close(fd_);
  }
  TlsPeer(const TlsPeer&) = delete;
  TlsPeer& operator=(const TlsPeer&) = delete;

  bool ok() const { return ok_; }
  // False once the service has closed or cut the connection.
  bool Send(std::string_view bytes) {
    if (!ok_) return false;
    const ssize_t n = gnutls_record_send(session_, bytes.data(), bytes.size());
    if (n < 0) ok_ = false;
    return ok_;
  }
  int age_ms() const {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - opened_).count());
  }

 private:
  int fd_ = -1;
  gnutls_session_t session_ = nullptr;
  gnutls_certificate_credentials_t cred_ = nullptr;
  bool ok_ = false;
  Clock::time_point opened_;
};

TEST(HttpsBounds, AnHonestSendGetsItsNumberWhileHostileClientsCrowdTheService) {
  signal(SIGPIPE, SIG_IGN);
  constexpr int kHeadMs = 2000;
  // Under AddressSanitizer freed memory waits in a quarantine (256 MB by default): the
  // sanitizer's memory, not the service's, so the service measured here keeps a small one.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string options = asan && *asan ? std::string(asan) + ":" : std::string();
  test::ScopedEnv quarantine("ASAN_OPTIONS", options + "quarantine_size_mb=4");
  test::TempDir root;
  test::TestCa ca(root.path() + "ca", "Vendlink Test CA");
  test::HttpsService https(root, ca.Issue("server", "localhost", 30, 1),
                           {"--testing-limits", "http-head-ms=" + std::to_string(kHeadMs) +
                                                    ",http-body-grace-ms=1000,http-min-rate=1024"});
  const int port = https.port();
  std::atomic<bool> stop{false};
  std::atomic<long> peak{0};
  // A slow head's connection closed by the service: it can only have been cut, since the head
  // would take minutes at its pace. The youngest age at which one was seen closed shows that the
  // cut never comes before the head's time is up.
  std::atomic<int> heads_cut{0}, connections{0};
  std::atomic<int> youngest_cut_ms{1 << 30};
  auto address = [](int group, int i) {
    return "127.0." + std::to_string(10 + group) + "." + std::to_string(1 + i);
  };
  // Every loop below ends when `stop` is set, and the test sets it within a bounded time.
  auto run = [&](int group, int count, auto&& start, auto&& step, int pause_ms) {
    std::vector<std::unique_ptr<TlsPeer>> peers(static_cast<size_t>(count));
    std::vector<size_t> sent(static_cast<size_t>(count), 0);
    while (!stop) {
      for (int i = 0; i < count && !stop; ++i) {
        auto& p = peers[static_cast<size_t>(i)];
        if (!p || !p->ok()) {
          if (p && p->ok() == false && group == 0 && sent[static_cast<size_t>(i)] > 0) {
            ++heads_cut;
            youngest_cut_ms = std::min(youngest_cut_ms.load(), p->age_ms());
          }
          p = std::make_unique<TlsPeer>(port, address(group, i));
          ++connections;
          sent[static_cast<size_t>(i)] = 0;
          if (p->ok()) p->Send(start(i));
          continue;
        }
        p->Send(step(i, sent[static_cast<size_t>(i)]++));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    }
  };
  const std::string head =
      "POST /vendlink/session HTTP/1.1\r\nHost: localhost\r\nContent-Length: "
      "100\r\nContent-Type: application/octet-stream\r\n\r\n";
  // 150 clients that send their request head a byte a second.
  std::thread slow([&] {
    run(
        0, 150, [&](int) { return head.substr(0, 1); },
        [&](int, size_t n) { return head.substr((n + 1) % head.size(), 1); }, 1000);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // 20 that post endless bodies: a length beyond any message, a chunked body, and a body of an
  // allowed length that crawls.
  std::string chunk(4096, 'x');
  std::thread bodies([&] {
    run(
        1, 20,
        [&](int i) -> std::string {
          const std::string start = "POST /vendlink/session HTTP/1.1\r\nHost: localhost\r\n";
          if (i % 3 == 0) return start + "Content-Length: 1000000000000\r\n\r\n";
          if (i % 3 == 1) return start + "Transfer-Encoding: chunked\r\n\r\n";
          return start + "Content-Length: 1000\r\n\r\n";
        },
        [&](int i, size_t) -> std::string {
          if (i % 3 == 0) return chunk;
          if (i % 3 == 1) return "1000\r\n" + chunk + "\r\n";
          return "x";
        },
        20);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // 10 that send endless headers.
  std::string filler = "X-Filler: " + std::string(1000, 'a') + "\r\n";
  std::thread headers([&] {
    run(
        2, 10, [&](int) { return std::string("GET /vendlink/session HTTP/1.1\r\n"); },
        [&](int, size_t) { return filler; }, 5);
  });
  std::thread watch([&] {
    while (!stop) {
      peak = std::max(peak.load(), ResidentBytes(https.service().pid()));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  // Let the crowd reach the deadlines once before the honest client comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(kHeadMs + 2500));

  const auto identity = test::MakeIdentity(root.path() + "client");
  const std::string package = test::MakePackage(root.path(), "P.QX_", 300000);
  test::HttpTestOptions o;
  o.base = https.Base();
  o.ca_file = ca.certificate();
  o.timeout_ms = 20000;
  std::string error;
  const auto started = Clock::now();
  const std::string number = test::SendOverHttps(o, identity, package, &error);
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  stop = true;
  for (std::thread* t : {&slow, &bodies, &headers, &watch})
    t->join();

  ASSERT_FALSE(number.empty()) << error << "\n" << https.service().Log();
  EXPECT_EQ(test::ReadText(https.service().state() + "packages/" + number),
            test::ReadText(package));
  EXPECT_LT(peak.load(), 300L << 20) << "the service grew to " << (peak.load() >> 20) << " MB";
  EXPECT_GT(heads_cut.load(), 0) << "no slow head was cut";
  EXPECT_GE(youngest_cut_ms.load(), kHeadMs - 100) << "a head was cut before its time was up";
  RecordProperty("honest_send_seconds", std::to_string(seconds));
  RecordProperty("service_peak_mb", std::to_string(peak.load() >> 20));
  RecordProperty("hostile_connections", std::to_string(connections.load()));
}

}  // namespace
}  // namespace vl
