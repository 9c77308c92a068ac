// Many installations sending small packages at once, over the LAN spool and, the peer, over TCP
// to the same real vendlink-service process: requests per second, the 99th percentile of a
// request's time, and the service's CPU time per request.
//
//   spool_load [--clients N,N,...] [--seconds S] [--size BYTES] [--only tcp|spool]
//
// A request is a whole session as an installation makes it: log in, send one package (each one
// different, so the service stores every one), say goodbye. Each client runs requests one after
// the other for S seconds; both links speak the same messages through the same ClientSession,
// only the channel differs (a FramedChannel on a TCP connection, a SpoolChannel in the spool).
// Every client logs in once before the clock starts, so that the enrolments are not timed. Over
// TCP each client comes from a loopback address of its own (the service takes only a few
// sessions from one address), and a login the service is too busy for is tried again after
// 20 ms and counts in that request's time.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/paths.h"
#include "core/transmission/client_session.h"
#include "core/transmission/framed_channel.h"
#include "core/transmission/spool_channel.h"
#include "support/temp_home.h"
#include "timing.h"
#include "transfer_fixture.h"

namespace vl::bench {
namespace {

enum class Link { kTcp, kSpool };

// utime + stime of a process, in seconds.
double CpuSeconds(pid_t pid) {
  std::string text(1024, '\0');
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  const ssize_t n = fd < 0 ? -1 : ::read(fd, text.data(), text.size());
  if (fd >= 0) ::close(fd);
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i)  // state .. cmajflt
    fields >> skip;
  double utime = 0, stime = 0;
  fields >> utime >> stime;
  return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

int TcpConnection(int port, in_addr_t from) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(from);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  // Each message is a few small frames, and its answer waits for them: without this, a delayed
  // acknowledgement holds every exchange back by tens of milliseconds.
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

struct Client {
  int index = 0;
  InstallationIdentity identity;
  std::vector<std::vector<uint8_t>> packages;
  size_t next = 0;
  std::vector<double> seconds;  // of each request
  int failed = 0;
  std::string failure;
};

// One session; false when it failed. `busy` is set when the service was too busy to take it.
bool OneSession(Link link, const test::Service& service, Client& c, bool send, bool& busy) {
  busy = false;
  std::unique_ptr<MessageChannel> channel;
  int fd = -1;
  if (link == Link::kTcp) {
    fd = TcpConnection(service.port(), INADDR_LOOPBACK + 0x100 + static_cast<in_addr_t>(c.index));
    if (fd < 0) {
      c.failure = "cannot connect";
      return false;
    }
    FramedChannelOptions o;
    o.give_up_ms = 60000;
    channel = std::make_unique<FramedChannel>(fd, o);
  } else {
    channel = std::make_unique<SpoolChannel>(service.send_dir(), service.reply_dir(),
                                             NewSpoolSession(), SpoolChannelOptions{});
  }
  ClientSessionOptions options;
  options.response_timeout_ms = 60000;
  options.program = "spool_load";
  ClientSession session(*channel, c.identity, options);
  std::string error, confirmation;
  bool ok = session.Login(error);
  if (!ok) busy = error.find("busy") != std::string::npos;
  if (ok && send) {
    const std::vector<uint8_t>& package = c.packages[c.next++ % c.packages.size()];
    ok = session.SendFile('P', 7, "P.QX_", package, {}, confirmation, error);
  }
  if (ok) session.Bye();
  channel->Close();
  channel.reset();
  if (fd >= 0) ::close(fd);
  if (!ok && !busy) c.failure = error;
  return ok;
}

struct Figures {
  double per_second = 0, p99 = 0, median = 0, cpu_ms = 0;
  int requests = 0, failed = 0;
};

Figures Run(Link link, int clients, double seconds, size_t size) {
  test::TempDir root;
  test::Service service(root, 120);
  std::vector<std::unique_ptr<Client>> all;
  for (int i = 0; i < clients; ++i) {
    auto c = std::make_unique<Client>();
    c->index = i;
    const std::string keys = root.path() + "keys" + std::to_string(i);
    const Status made = MakeDirectories(keys);
    const Status loaded = made ? LoadOrCreateIdentity(keys, c->identity) : made;
    if (!loaded) {
      std::fprintf(stderr, "spool_load: %s: %s\n", keys.c_str(), loaded.message().c_str());
      std::exit(1);
    }
    // Enough different packages that none repeats within a run.
    for (uint32_t k = 0; k < 48; ++k) {
      const std::string path = test::MakePackage(root.path(), "P" + std::to_string(i) + ".QX_",
                                                 size, static_cast<uint32_t>(i) * 1000 + k);
      const std::string text = test::ReadText(path);
      c->packages.emplace_back(text.begin(), text.end());
    }
    all.push_back(std::move(c));
  }
  std::atomic<bool> stop{false};
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (auto& c : all)
    threads.emplace_back([&, client = c.get()] {
      bool busy = false;
      // The enrolment, untimed; a busy service is asked again.
      for (int attempt = 0; attempt < 500; ++attempt) {
        if (OneSession(link, service, *client, false, busy) || !busy) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      ++ready;
      while (!go)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      while (!stop) {
        const Clock::time_point start = Clock::now();
        bool ok = false;
        for (int attempt = 0; attempt < 500 && !stop; ++attempt) {
          ok = OneSession(link, service, *client, true, busy);
          if (ok || !busy) break;
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (ok)
          client->seconds.push_back(Seconds(Clock::now() - start));
        else if (!stop)
          ++client->failed;
      }
    });
  while (ready < clients)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const double cpu_before = CpuSeconds(service.pid());
  const Clock::time_point start = Clock::now();
  go = true;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  const double cpu = CpuSeconds(service.pid()) - cpu_before;
  for (auto& t : threads)
    t.join();
  const double wall = Seconds(Clock::now() - start);
  std::vector<double> times;
  Figures f;
  for (const auto& c : all) {
    times.insert(times.end(), c->seconds.begin(), c->seconds.end());
    f.failed += c->failed;
    if (c->failed) std::fprintf(stderr, "  client %d: %s\n", c->index, c->failure.c_str());
  }
  std::sort(times.begin(), times.end());
  f.requests = static_cast<int>(times.size());
  f.per_second = f.requests / wall;
  f.median = Median(times);
  f.p99 = times.empty() ? 0 : times[std::min(times.size() - 1, times.size() * 99 / 100)];
  f.cpu_ms = f.requests ? cpu * 1e3 / f.requests : 0;
  return f;
}

}  // namespace
}  // namespace vl::bench

int main(int argc, char** argv) {
  using namespace vl::bench;
  std::vector<int> counts{10, 100};
  double seconds = 10;
  size_t size = 4000;
  std::string only;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string w = argv[i];
    if (w == "--clients") {
      counts.clear();
      for (const char* p = argv[i + 1]; *p;) {
        counts.push_back(std::max(1, std::atoi(p)));
        while (*p && *p != ',')
          ++p;
        if (*p) ++p;
      }
    } else if (w == "--seconds") {
      seconds = std::max(1.0, std::atof(argv[i + 1]));
    } else if (w == "--only") {
      only = argv[i + 1];
    } else if (w == "--size") {
      size = static_cast<size_t>(std::max(100, std::atoi(argv[i + 1])));
    } else {
      std::fprintf(stderr,
                   "usage: spool_load [--clients N,N,...] [--seconds S] [--size BYTES] "
                   "[--only tcp|spool]\n");
      return 2;
    }
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("%-6s %7s %9s %9s %9s %12s %7s\n", "link", "clients", "req/s", "median", "p99",
              "service CPU", "failed");
  bool ok = true;
  for (int clients : counts)
    for (Link link : {Link::kTcp, Link::kSpool}) {
      if (!only.empty() && only != (link == Link::kTcp ? "tcp" : "spool")) continue;
      const Figures f = Run(link, clients, seconds, size);
      std::printf("%-6s %7d %9.0f %6.1f ms %6.1f ms %7.2f ms/req %7d\n",
                  link == Link::kTcp ? "tcp" : "spool", clients, f.per_second, f.median * 1e3,
                  f.p99 * 1e3, f.cpu_ms, f.failed);
      ok = ok && f.failed == 0 && f.requests > 0;
    }
  return ok ? 0 : 1;
}
