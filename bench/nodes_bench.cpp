// Small-package sends per second through the Internet link (plain HTTP on loopback, as behind
// nginx) on three set-ups, each a real service on a fresh state:
//
//   nodes_bench [--clients N] [--sends N] [--runs N]
//
//   sqlite    one node, the records in SQLite in its state directory
//   pg1       one node on a PostgreSQL 15 of the benchmark's own (initdb into /tmp)
//   pg3       three nodes on that PostgreSQL, the clients spread over them
//
// N clients (100) at once, each an installation of its own from a loopback address of its own,
// each sending N packages of about 5 KB (5), one session each (log in, send, log out). The goals:
// pg3 at least 2 x pg1, pg1 at least 0.8 x sqlite. Beside each rate, where the time went: the
// CPU seconds of the nodes and of PostgreSQL per request, and the statements on PostgreSQL per
// request with their mean time (the nodes' /metrics). Each figure is the median of --runs (3).
#include <arpa/inet.h>
#include <curl/curl.h>
#include <dirent.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/atomic_file.h"
#include "core/platform/paths.h"
#include "core/transmission/client_session.h"
#include "https_fixture.h"
#include "support/pg_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using vl::test::TempDir;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// /proc/PID/stat.
std::string StatOf(pid_t pid) {
  return vl::ReadWholeFile("/proc/" + std::to_string(pid) + "/stat").value_or("");
}

// User and system CPU seconds of a process, with those of its children that ended when asked.
double CpuSeconds(pid_t pid, bool ended_children = false) {
  const std::string text = StatOf(pid);
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i)
    fields >> skip;  // state .. cmajflt
  double utime = 0, stime = 0, cutime = 0, cstime = 0;
  fields >> utime >> stime >> cutime >> cstime;
  const double ticks = utime + stime + (ended_children ? cutime + cstime : 0);
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// CPU seconds of the benchmark's PostgreSQL: its postmaster and the processes it started (the
// backends of the nodes' connections among them), those alive now.
double CpuOfPostgres(const std::string& data_dir) {
  double total = 0;
  DIR* d = ::opendir("/proc");
  if (!d) return 0;
  pid_t postmaster = 0;
  { postmaster = std::atoi(vl::ReadWholeFile(data_dir + "/postmaster.pid").value_or("").c_str()); }
  while (dirent* e = ::readdir(d)) {
    const pid_t pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    const std::string text = StatOf(pid);
    const size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    fields >> state >> parent;
    if (pid == postmaster)
      total += CpuSeconds(pid, true);  // the backends of connections closed meanwhile
    else if (parent == postmaster)
      total += CpuSeconds(pid);
  }
  ::closedir(d);
  return total;
}

// A counter or sum of a node's /metrics.
double Metric(int port, const std::string& name) {
  CURL* curl = curl_easy_init();
  std::string out;
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/metrics";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char* p, size_t s, size_t n, void* to) {
        static_cast<std::string*>(to)->append(p, s * n);
        return s * n;
      });
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &out);
  curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  const size_t at = out.find("\n" + name + " ");
  return at == std::string::npos ? 0 : std::atof(out.c_str() + at + name.size() + 2);
}

struct Figures {
  double per_second = 0, node_cpu_ms = 0, pg_cpu_ms = 0, statements = 0, statement_ms = 0;
  int failed = 0;
};

Figures Run(const std::string& database, vl::test::PgServer* server, int nodes, int clients,
            int sends) {
  std::vector<std::unique_ptr<TempDir>> roots;
  std::vector<std::unique_ptr<vl::test::HttpsService>> services;
  for (int n = 0; n < nodes; ++n) {
    roots.push_back(std::make_unique<TempDir>());
    std::vector<std::string> extra;
    if (!database.empty()) extra = {"--database", database};
    if (n > 0) {
      const std::string key =
          vl::ReadWholeFile(services[0]->service().state() + "service.key").value_or("");
      (void)vl::MakeDirectories(roots.back()->path() + "service");
      (void)vl::WriteFileAtomically(roots.back()->path() + "service/service.key", key);
    }
    services.push_back(std::make_unique<vl::test::HttpsService>(
        *roots.back(), vl::test::TestCa::Issued{}, extra, true));
  }
  TempDir work;
  std::vector<vl::InstallationIdentity> ids;
  std::vector<std::vector<std::string>> packages(static_cast<size_t>(clients));
  for (int i = 0; i < clients; ++i) {
    const std::string dir = work.path() + "c" + std::to_string(i) + "/";
    ids.push_back(vl::test::MakeIdentity(dir));
    for (int k = 0; k < sends; ++k)
      packages[static_cast<size_t>(i)].push_back(vl::test::ReadText(vl::test::MakePackage(
          dir, "P" + std::to_string(k) + ".QX_", 5000, static_cast<uint32_t>(i * 1000 + k))));
  }
  double node_cpu = 0, pg_cpu = server ? -CpuOfPostgres(server->directory() + "/data") : 0;
  for (auto& s : services)
    node_cpu -= CpuSeconds(s->service().pid());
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
      vl::test::HttpTestOptions o;
      o.base = services[static_cast<size_t>(i % nodes)]->Base("127.0.0.1");
      o.base.replace(0, 5, "http");
      o.from = from_text;
      o.tries = 1;
      for (int k = 0; k < sends; ++k) {
        bool sent = false;
        for (int attempt = 0; attempt < 200 && !sent; ++attempt) {
          vl::test::HttpTestChannel http(o);
          vl::ClientSession session(http, ids[static_cast<size_t>(i)], {});
          std::string error, number;
          if (!session.Login(error)) {
            if (http.last_status() != 503 && http.last_status() != 429) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
          }
          const std::string& p = packages[static_cast<size_t>(i)][static_cast<size_t>(k)];
          sent = session.SendFile('P', 7, "P.QX_",
                                  {reinterpret_cast<const uint8_t*>(p.data()), p.size()}, {},
                                  number, error);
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
  Figures f;
  f.per_second = done / std::chrono::duration<double>(Clock::now() - t).count();
  for (auto& s : services) {
    node_cpu += CpuSeconds(s->service().pid());
    f.statements += Metric(s->port(), "vendlink_storage_seconds_count");
    f.statement_ms += Metric(s->port(), "vendlink_storage_seconds_sum") * 1000;
  }
  if (server) pg_cpu += CpuOfPostgres(server->directory() + "/data");
  const double requests = std::max(1, done.load());
  f.node_cpu_ms = node_cpu * 1000 / requests;
  f.pg_cpu_ms = pg_cpu * 1000 / requests;
  f.statement_ms = f.statements > 0 ? f.statement_ms / f.statements : 0;
  f.statements /= requests;
  f.failed = failed;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  int clients = 100, sends = 5, runs = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const int value = std::atoi(argv[i + 1]);
    if (name == "--clients")
      clients = value;
    else if (name == "--sends")
      sends = value;
    else if (name == "--runs")
      runs = value;
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);
  vl::test::PgServer server;
  if (!server.ok()) {
    std::fprintf(stderr, "%s\n", server.error().c_str());
    return 1;
  }
  struct Setup {
    const char* name;
    bool pg;
    int nodes;
  } setups[] = {{"sqlite", false, 1}, {"pg1", true, 1}, {"pg3", true, 3}};
  std::printf("%d clients x %d sends of about 5 KB (median of %d)\n", clients, sends, runs);
  std::printf("%-7s %10s %12s %12s %12s %12s %7s\n", "setup", "requests/s", "node ms/req",
              "pg ms/req", "stmts/req", "ms/stmt", "failed");
  double rates[3] = {};
  int database = 0;
  for (size_t s = 0; s < std::size(setups); ++s) {
    std::vector<double> rate, node, pg, statements, statement_ms;
    int failed = 0;
    for (int r = 0; r < runs; ++r) {
      const std::string url =
          setups[s].pg ? server.NewDatabase("bench" + std::to_string(database++)) : "";
      if (setups[s].pg) {
        std::vector<std::string> argv_migrate = {VENDLINK_SERVICE_PATH, "migrate", "--database",
                                                 url};
        std::string out;
        if (vl::test::RunProgram(argv_migrate, &out) != 0) {
          std::fprintf(stderr, "migrate failed\n");
          return 1;
        }
      }
      const Figures f = Run(url, setups[s].pg ? &server : nullptr, setups[s].nodes, clients, sends);
      rate.push_back(f.per_second);
      node.push_back(f.node_cpu_ms);
      pg.push_back(f.pg_cpu_ms);
      statements.push_back(f.statements);
      statement_ms.push_back(f.statement_ms);
      failed += f.failed;
    }
    rates[s] = Median(rate);
    std::printf("%-7s %10.0f %12.2f %12.2f %12.1f %12.3f %7d\n", setups[s].name, rates[s],
                Median(node), Median(pg), Median(statements), Median(statement_ms), failed);
  }
  std::printf("pg1 / sqlite = %.2f (goal >= 0.8), pg3 / pg1 = %.2f (goal >= 2)\n",
              rates[0] > 0 ? rates[1] / rates[0] : 0, rates[1] > 0 ? rates[2] / rates[1] : 0);
  return 0;
}
