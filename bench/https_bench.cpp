// The Internet link's figures, over the real service on loopback with real TLS (a CA and a
// certificate made with openssl):
//
//   https_bench [--only bulk|crowd] [--megabytes N] [--clients N] [--sends N] [--runs N]
//
//   bulk   N MB (10) sent up in a request package and fetched down in a reply by the session
//          protocol over HTTPS (sealed pieces of 256 KiB, one request each, on one kept
//          connection), against curl moving the same bytes to the same server: the same sealed
//          piece posted again and again as the retry of a message the service answered, which
//          it answers from memory without handling it (up), and the retry of a get whose answer
//          is a piece of the reply (down). The goal: at most 1.25 x curl's time.
//   crowd  N clients (100) at once, each an installation of its own from a loopback address of
//          its own, each sending N small packages (5), one session each (log in, send, log out),
//          over HTTPS and over the TCP link that the modem line reaches; requests per second and
//          the service's peak resident memory. The goal: HTTPS at least the TCP link's rate.
//
// Figures go to standard output, each the median of --runs (3).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/diagnostics/appended_part.h"
#include "core/platform/atomic_file.h"
#include "core/platform/paths.h"
#include "core/transmission/client_session.h"
#include "core/transmission/framed_channel.h"
#include "https_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
using vl::test::TempDir;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

long StatusKb(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  return -1;
}

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// A request package of about `bytes`: a small one whose appended part is a file of that size
// (sections hold at most 64 KiB each, the appended part any size).
std::string BigPackage(const std::string& dir, const std::string& name, size_t bytes,
                       uint32_t seed) {
  const std::string path = vl::test::MakePackage(dir, name, 5000, seed);
  const std::vector<uint8_t> filler = vl::test::SeededBytes(bytes, seed);
  const std::string part = dir + name + ".part";
  vl::PartRequest request;
  request.product = "NetWidget";
  request.vendor = "Northwind Systems";
  if (!vl::WriteFileAtomically(part, std::string(filler.begin(), filler.end())) ||
      vl::AppendPart(path, part, request, std::nullopt) != vl::AppendResult::kDone)
    return {};
  return path;
}

// curl posting `body` `times` times to `url` on one connection; → its seconds, or -1.
double CurlPosts(const std::string& ca, const std::string& body_file, const std::string& url,
                 size_t times) {
  std::vector<std::string> argv{"/usr/bin/curl",
                                "-sS",
                                "-w",
                                "%{http_code}\n",
                                "--noproxy",
                                "*",
                                "--cacert",
                                ca,
                                "-H",
                                "Expect:",
                                "-H",
                                "Content-Type: application/octet-stream",
                                "--data-binary",
                                "@" + body_file,
                                "-o",
                                "/dev/null"};
  // Every answer but the first would go to standard output: each URL gets its own -o.
  argv.push_back(url);
  for (size_t i = 1; i < times; ++i)
    argv.insert(argv.end(), {"-o", "/dev/null", url});
  const auto t = Clock::now();
  std::string out, err;
  const int rc = vl::test::RunProgram(argv, &out, &err);
  if (rc != 0 || out.find_first_not_of("200\n") != std::string::npos) {
    std::fprintf(stderr, "curl (%d) %s: %s %s\n", rc, url.c_str(), err.c_str(),
                 out.substr(0, 200).c_str());
    return -1;
  }
  return Seconds(t);
}

bool Bulk(int megabytes, int runs) {
  TempDir root;
  vl::test::TestCa ca(root.path() + "ca", "Vendlink Bench CA");
  vl::test::HttpsService https(root, ca.Issue("server", "localhost", 30, 1));
  const auto identity = vl::test::MakeIdentity(root.path() + "client");
  vl::test::HttpTestOptions o;
  o.base = https.Base();
  o.ca_file = ca.certificate();
  o.timeout_ms = 300000;
  o.tries = 1;
  std::vector<double> up, down, curl_up, curl_down;
  const size_t bytes = static_cast<size_t>(megabytes) << 20;
  for (int run = 0; run < runs; ++run) {
    const std::string package = BigPackage(root.path(), "P" + std::to_string(run) + ".QX_", bytes,
                                           static_cast<uint32_t>(run + 1));
    const std::string content = vl::test::ReadText(package);
    std::string error, number;
    {
      vl::test::HttpTestChannel channel(o);
      vl::ClientSession session(channel, identity, {});
      if (!session.Login(error)) return std::fprintf(stderr, "login: %s\n", error.c_str()), false;
      auto t = Clock::now();
      if (!session.SendFile('P', 7, "P.QX_", Bytes(content), {}, number, error))
        return std::fprintf(stderr, "send: %s\n", error.c_str()), false;
      up.push_back(Seconds(t));
      const std::vector<uint8_t> attachment = vl::test::SeededBytes(bytes, 50 + run);
      root.Write("answer.txt", "Here it is.");
      if (!vl::WriteFileAtomically(root.path() + "big.bin",
                                   std::string(attachment.begin(), attachment.end())) ||
          https.service().Admin({"reply", number, "--text", root.path() + "answer.txt", "--attach",
                                 root.path() + "big.bin"}) != 0)
        return false;
      size_t got = 0;
      t = Clock::now();
      if (!session.Get(
              'C', number, 7,
              [&](std::span<const uint8_t> b) {
                got += b.size();
                return true;
              },
              {}, error))
        return std::fprintf(stderr, "get: %s\n", error.c_str()), false;
      down.push_back(Seconds(t));
      session.Bye();
      // curl up: a session whose last message answered is a whole sealed piece, posted again
      // as many times as the package has pieces.
      const std::string other = BigPackage(root.path(), "Q" + std::to_string(run) + ".QX_", bytes,
                                           static_cast<uint32_t>(run + 100));
      const std::string other_content = vl::test::ReadText(other);
      vl::test::HttpTestOptions cut = o;
      cut.cut_after = 4;  // the hello, the login, the file start, the first piece
      vl::test::HttpTestChannel piece_channel(cut);
      vl::ClientSession piece_session(piece_channel, identity, {});
      std::string ignored;
      if (!piece_session.Login(error)) return false;
      (void)piece_session.SendFile('P', 7, "Q.QX_", Bytes(other_content), {}, ignored, error);
      const std::string piece_file = root.path() + "piece.bin";
      if (!vl::WriteFileAtomically(piece_file, std::string(piece_channel.last_sent().begin(),
                                                           piece_channel.last_sent().end())))
        return false;
      const size_t pieces = (content.size() + vl::kPieceSize - 1) / vl::kPieceSize;
      const std::string url = o.base + "/session/" + piece_channel.session() + "/" +
                              std::to_string(piece_channel.seq());
      curl_up.push_back(CurlPosts(ca.certificate(), piece_file, url, pieces));
      // curl down: a session whose last message answered is a get of the reply's first piece.
      vl::test::HttpTestOptions get_cut = o;
      get_cut.cut_after = 3;  // the hello, the login, the first get
      vl::test::HttpTestChannel get_channel(get_cut);
      vl::ClientSession get_session(get_channel, identity, {});
      if (!get_session.Login(error)) return false;
      (void)get_session.Get(
          'C', number, 7, [](std::span<const uint8_t>) { return true; }, {}, error);
      const std::string get_file = root.path() + "get.bin";
      if (!vl::WriteFileAtomically(get_file, std::string(get_channel.last_sent().begin(),
                                                         get_channel.last_sent().end())))
        return false;
      const size_t answers = (got + vl::kPieceSize - 1) / vl::kPieceSize;
      curl_down.push_back(CurlPosts(
          ca.certificate(), get_file,
          o.base + "/session/" + get_channel.session() + "/" + std::to_string(get_channel.seq()),
          answers));
    }
  }
  const double u = Median(up), d = Median(down), cu = Median(curl_up), cd = Median(curl_down);
  std::printf("bulk %d MB over HTTPS (median of %d)\n", megabytes, runs);
  std::printf("  up    session %.3f s  curl %.3f s  ratio %.2f  (%.0f MB/s)\n", u, cu, u / cu,
              megabytes / u);
  std::printf("  down  session %.3f s  curl %.3f s  ratio %.2f  (%.0f MB/s)\n", d, cd, d / cd,
              megabytes / d);
  return cu > 0 && cd > 0;
}

// A logged-in session of `identity` over the TCP link from `from`; empty when the service was
// busy (the caller tries again) or failed (`failed` set).
struct TcpLink {
  int fd = -1;
  std::unique_ptr<vl::FramedChannel> channel;
  ~TcpLink() {
    if (channel) channel->Close();
    if (fd >= 0) ::close(fd);
  }
};

std::unique_ptr<TcpLink> ConnectTcp(int port, in_addr_t from) {
  auto link = std::make_unique<TcpLink>();
  link->fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(from);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(link->fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(link->fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
    return nullptr;
  ::fcntl(link->fd, F_SETFL, ::fcntl(link->fd, F_GETFL) | O_NONBLOCK);
  vl::FramedChannelOptions o;
  o.give_up_ms = 60000;
  link->channel = std::make_unique<vl::FramedChannel>(link->fd, o);
  return link;
}

struct CrowdFigures {
  double per_second = 0;
  long peak_kb = 0;
  int failed = 0;
};

CrowdFigures Crowd(bool https_link, int clients, int sends) {
  TempDir root;
  vl::test::TestCa ca(root.path() + "ca", "Vendlink Bench CA");
  vl::test::HttpsService https(root, ca.Issue("server", "localhost", 30, 1));
  // Every client has its keys and packages ready before the clock starts.
  std::vector<vl::InstallationIdentity> ids;
  std::vector<std::vector<std::string>> packages(static_cast<size_t>(clients));
  for (int i = 0; i < clients; ++i) {
    const std::string dir = root.path() + "c" + std::to_string(i) + "/";
    ids.push_back(vl::test::MakeIdentity(dir));
    for (int k = 0; k < sends; ++k)
      packages[static_cast<size_t>(i)].push_back(vl::test::ReadText(vl::test::MakePackage(
          dir, "P" + std::to_string(k) + ".QX_", 5000, static_cast<uint32_t>(i * 1000 + k))));
  }
  std::atomic<int> done{0}, failed{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i) {
    threads.emplace_back([&, i] {
      while (!go)
        std::this_thread::yield();
      const in_addr_t from = (127u << 24) | (20u << 16) | static_cast<in_addr_t>(1 + i);
      char from_text[INET_ADDRSTRLEN];
      const in_addr a{htonl(from)};
      ::inet_ntop(AF_INET, &a, from_text, sizeof from_text);
      for (int k = 0; k < sends; ++k) {
        bool sent = false;
        for (int attempt = 0; attempt < 200 && !sent; ++attempt) {
          std::string error, number;
          std::unique_ptr<vl::test::HttpTestChannel> http;
          std::unique_ptr<TcpLink> tcp;
          vl::MessageChannel* channel = nullptr;
          if (https_link) {
            vl::test::HttpTestOptions o;
            o.base = https.Base();
            o.ca_file = ca.certificate();
            o.from = from_text;
            o.tries = 1;
            http = std::make_unique<vl::test::HttpTestChannel>(o);
            channel = http.get();
          } else {
            tcp = ConnectTcp(https.service().port(), from);
            if (!tcp) break;
            channel = tcp->channel.get();
          }
          vl::ClientSession session(*channel, ids[static_cast<size_t>(i)], {});
          if (!session.Login(error)) {
            // A busy service is tried again after a pause, as a user would.
            const bool busy = error.find("busy") != std::string::npos ||
                              (http && (http->last_status() == 503 || http->last_status() == 429));
            if (!busy) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
          }
          const std::string& p = packages[static_cast<size_t>(i)][static_cast<size_t>(k)];
          sent = session.SendFile('P', 7, "P.QX_", Bytes(p), {}, number, error);
          session.Bye();
          if (!sent) break;
        }
        (sent ? done : failed)++;
      }
    });
  }
  const auto t = Clock::now();
  go = true;
  for (auto& th : threads)
    th.join();
  CrowdFigures f;
  f.per_second = done / Seconds(t);
  f.peak_kb = StatusKb(https.service().pid(), "VmHWM");
  f.failed = failed;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  std::string only;
  int megabytes = 10, clients = 100, sends = 5, runs = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--only")
      only = value;
    else if (name == "--megabytes")
      megabytes = std::atoi(value.c_str());
    else if (name == "--clients")
      clients = std::atoi(value.c_str());
    else if (name == "--sends")
      sends = std::atoi(value.c_str());
    else if (name == "--runs")
      runs = std::atoi(value.c_str());
  }
  bool ok = true;
  if (only.empty() || only == "bulk") ok = Bulk(megabytes, runs) && ok;
  if (only.empty() || only == "crowd") {
    std::vector<double> https_rate, tcp_rate;
    long https_peak = 0, tcp_peak = 0;
    int failures = 0;
    for (int run = 0; run < runs; ++run) {
      const CrowdFigures h = Crowd(true, clients, sends);
      const CrowdFigures t = Crowd(false, clients, sends);
      https_rate.push_back(h.per_second);
      tcp_rate.push_back(t.per_second);
      https_peak = std::max(https_peak, h.peak_kb);
      tcp_peak = std::max(tcp_peak, t.peak_kb);
      failures += h.failed + t.failed;
    }
    std::printf("crowd %d clients x %d sends (median of %d)\n", clients, sends, runs);
    std::printf("  https  %.0f requests/s  peak %ld MB\n", Median(https_rate), https_peak / 1024);
    std::printf("  tcp    %.0f requests/s  peak %ld MB\n", Median(tcp_rate), tcp_peak / 1024);
    std::printf("  ratio  %.2f  failed sends %d\n", Median(https_rate) / Median(tcp_rate),
                failures);
    ok = ok && failures == 0;
  }
  return ok ? 0 : 1;
}
