// The transfer figures, measured over the real programs: the transfer client against a
// vendlink-service process, over modemsim's line at its real rate and over the LAN spool.
//
//   transfer_bench [--only rate|noise|line|sessions|parallel|memory] [--rate 9600|115200]
//                  [--sessions N] [--installations N] [--megabytes N]
//                  [--seeds N] [--noise RATE] [--kilobytes N] [--jobs N] [--zmodem-seeds N]
//
//   rate       a 200 KB package sent, and a 200 KB reply fetched, at 9600 and 115200 bit/s:
//              payload bytes × 10 bits over the time of the call, beside the line's rate
//   noise      the same with 1 % of the bytes corrupted in both directions; every byte checked
//   line       the line's efficiency over seeds of the noise: for each rate (9600, 115200) and
//              noise (0, 0.1 %, 1 %, or --noise), --seeds runs of a package of --kilobytes sent
//              and a reply as long fetched, --jobs of them at once, each in a process of its
//              own; the time of every 8 KB, so that a stretch at another pace shows (SLOW: 16 KB
//              or more in a row at 1.6 times the pace that a quarter of the stretches beat);
//              medians beside the ceiling (the share of bytes the noise leaves whole); and ZMODEM
//              (lrzsz's sz and rz, when installed) sending a file as long over the same line, for
//              --zmodem-seeds seeds, given twice the ceiling's time and a minute
//   sessions   N sessions (log in, ask for UPDATES.VER, log out) over each link, one after the
//              other; a session that takes more than a minute counts as a hang and ends the run
//   parallel   N installations sending at once over the LAN spool; every request is stored once
//   memory     64 installations logged in over TCP at once (the service's limit): half send a
//              file of N MiB (16, the largest package) in pieces as fast as the service takes
//              them, half fetch a reply of N MiB; the service's peak resident memory
//
// The figures go to standard output. It takes some minutes: 200 KB at 9600 bit/s alone is more
// than three and a half.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/platform/atomic_file.h"
#include "core/transmission/framed_channel.h"
#include "core/transmission/session_crypto.h"
#include "core/transmission/transfer_client.h"
#include "support/temp_home.h"
#include "support/transfer_fixture.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using vl::test::ClientHome;
using vl::test::ModemSim;
using vl::test::Service;
using vl::test::TempDir;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// Builds a client with the test options of root and the two settings files of home. The timeout
// covers waiting for a response; dialling has its own fixed limit of 10 s.
std::unique_ptr<vl::TransferClient> Client(const TempDir& root, const ClientHome& home,
                                           int timeout_ms = 60000) {
  vl::TransferOptions o = vl::test::TestOptions(root);
  o.response_timeout_ms = timeout_ms;
  o.dial_timeout_ms = 10000;
  auto c = std::make_unique<vl::TransferClient>(o);
  c->HcSetProgramIni(home.client_ini);
  c->HcSetCallerIni(home.settings);
  return c;
}

void SetRate(const TempDir& root, const std::string& name, int rate) {
  // The Baud entry takes a code, not the rate itself. A rate other than 9600 gets the code used
  // for 115200.
  const char* code = rate == 9600 ? "65302" : "65315";
  root.Write(name + "/CLIENT.INI",
             std::string("[Client]\nDial=555-0100\nPort=COM1\nBaud=") + code + "\nInit=ATS12=5\n");
}

// Fills n bytes with printable characters from ' ' (32) to 'y' (121). The same seed gives the same
// text, so runs carry equal payloads.
std::string Noise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string out(n, ' ');
  for (char& ch : out)
    ch = static_cast<char>(' ' + rng() % 90);
  return out;
}

constexpr size_t kStretch = 8 * 1024;

// One transfer over the modem line: its payload, its time and the time of each 8 KB of it.
struct Leg {
  bool ok = false;
  size_t bytes = 0;
  double seconds = 0;
  std::vector<double> stretches;
  std::string failure;
  std::string service_line;  // the service's session line: frames, resent, lost, corrected

  double Efficiency(int rate) const {
    return seconds > 0 ? static_cast<double>(bytes) * 10 / seconds / rate : 0;
  }
};

// Times the blocks that the client's progress callback reports, 8 KB at a time.
class StretchClock {
 public:
  void Start(int code) {
    code_ = code;
    blocks_ = 0;
    last_ = Clock::now();
    stretches_.clear();
  }
  void See(int code) {
    if (code != code_ || ++blocks_ % (kStretch / vl::kProgressBlock) != 0) return;
    const auto now = Clock::now();
    stretches_.push_back(std::chrono::duration<double>(now - last_).count());
    last_ = now;
  }
  std::vector<double> Take() { return std::move(stretches_); }

 private:
  int code_ = 0;
  uint64_t blocks_ = 0;
  Clock::time_point last_{};
  std::vector<double> stretches_;
};

struct Legs {
  Leg send, get;
  double session_s = 0;  // the sending session: dial, login, send, log-out
};

// A package of about `kilobytes` sent and a reply as long fetched at `rate`, with `noise` from
// `seed` on the line both ways; every byte checked.
Legs RunLegs(int rate, double noise, uint32_t seed, size_t kilobytes) {
  Legs legs;
  TempDir root;
  Service service(root, 600);
  const std::string link = root.path() + "COM1";
  std::vector<std::string> args{"--baud", std::to_string(rate), "--seed", std::to_string(seed)};
  if (noise > 0) args.insert(args.end(), {"--noise", std::to_string(noise)});
  ModemSim modem(root, link, service.port(), args);
  ClientHome home(root, "home", service, link);
  SetRate(root, "home", rate);
  const std::string package = vl::test::MakePackage(home.temp, "BENCH.QX_", kilobytes * 1024, 5);
  const std::string package_bytes = vl::test::ReadText(package);
  legs.send.bytes = package_bytes.size();

  StretchClock clock;
  vl::TransferCallback callback = [&clock](void*, int code, const std::string&) {
    clock.See(code);
    return 1;
  };
  auto c = Client(root, home);
  uint32_t h = 0;
  const auto session = Clock::now();
  if (!c->HcInitiateLogin(nullptr, "555-0100", 0, callback, &h)) {
    legs.send.failure = "login: " + c->last_failure();
    return legs;
  }
  std::array<char, vl::kConfirmationBufferSize> conf{};
  clock.Start(vl::kProgressBlockSent);
  auto t0 = Clock::now();
  const bool sent = c->HcSendFile(h, 'P', package, 7, conf);
  legs.send.seconds = Seconds(t0);
  legs.send.stretches = clock.Take();
  if (!sent) legs.send.failure = c->last_failure();
  c->HcLogout(&h);
  legs.session_s = Seconds(session);
  const std::string number = conf.data();
  legs.send.ok =
      sent && vl::test::ReadText(service.state() + "packages/" + number) == package_bytes;
  if (!sent) return legs;

  root.Write("answer.txt", Noise(kilobytes * 1024, 3));
  std::string err;
  if (service.Admin({"reply", number, "--text", root.path() + "answer.txt", "--status", "closed"},
                    nullptr, &err) != 0) {
    legs.get.failure = "reply: " + err;
    return legs;
  }
  const std::string stored = vl::test::ReadText(service.state() + "replies/1.rpl");
  uint32_t size = 0;
  if (!c->HcInitiateLogin(nullptr, "555-0100", 0, callback, &h) ||
      !c->HcCheckFileExist(h, 'C', number, 7, &size)) {
    legs.get.failure = "login: " + c->last_failure();
    return legs;
  }
  legs.get.bytes = size;
  clock.Start(vl::kProgressBlockReceived);
  t0 = Clock::now();
  const bool got = c->HcGetFile(h, 'C', number, 7);
  legs.get.seconds = Seconds(t0);
  legs.get.stretches = clock.Take();
  if (!got) legs.get.failure = c->last_failure();
  c->HcLogout(&h);
  legs.get.ok = got && vl::test::ReadText(home.temp + number) == stored;
  // The service's session lines, one for each call, carry the line's statistics.
  const std::string log = service.Log();
  std::vector<std::string> lines;
  for (size_t at = log.find("session tcp"); at != std::string::npos;
       at = log.find("session tcp", at + 1))
    lines.push_back(log.substr(at, log.find('\n', at) - at));
  if (!lines.empty()) legs.send.service_line = lines.front();
  if (lines.size() > 1) legs.get.service_line = lines[1];
  return legs;
}

// One package up and one reply down at `rate`, with `noise`; prints a line for each.
bool RateRun(int rate, double noise) {
  const Legs legs = RunLegs(rate, noise, 11, 200);
  auto line = [&](const char* what, const Leg& leg) {
    const double bits = leg.seconds > 0 ? static_cast<double>(leg.bytes) * 10 / leg.seconds : 0;
    std::printf("  %-7s %7zu bytes  %7.1f s  %8.0f bit/s  %5.1f %% of %d bit/s  %s%s\n", what,
                leg.bytes, leg.seconds, bits, 100 * bits / rate, rate,
                leg.ok ? "byte-identical" : "FAILED",
                leg.failure.empty() ? "" : (" (" + leg.failure + ")").c_str());
  };
  line("send", legs.send);
  std::printf("          whole session %.1f s (dial, login, send, log-out)\n", legs.session_s);
  if (!legs.send.ok) return false;
  line("get", legs.get);
  for (const std::string* l : {&legs.send.service_line, &legs.get.service_line})
    if (!l->empty()) std::printf("          %s\n", l->c_str());
  return legs.send.ok && legs.get.ok;
}

// --- ZMODEM over the same line ---------------------------------------------------------------

// A program with `in` as its standard input (none: −1), `out` as its output, its standard error
// to `log`, started in `dir`.
pid_t Spawn(const std::vector<std::string>& argv, int in, int out, const std::string& log,
            const std::string& dir = "") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

bool HaveZmodem() {
  return ::access("/usr/bin/sz", X_OK) == 0 && ::access("/usr/bin/rz", X_OK) == 0;
}

speed_t TermSpeed(int rate) {
  return rate == 9600 ? B9600 : B115200;
}

// sz sends a file of `kilobytes` (random bytes) through modemsim to rz behind a TCP listener, as
// the service sits behind the modem pool. A transfer not done within `cap_s` is stopped: `bytes`
// then tells how much rz had written.
Leg ZmodemLeg(int rate, double noise, uint32_t seed, size_t kilobytes, double cap_s) {
  Leg leg;
  TempDir root;
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 1) ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    leg.failure = "no listener";
    return leg;
  }
  const std::string link = root.path() + "COM1";
  std::vector<std::string> args{"--baud", std::to_string(rate), "--seed", std::to_string(seed)};
  if (noise > 0) args.insert(args.end(), {"--noise", std::to_string(noise)});
  ModemSim modem(root, link, ntohs(a.sin_port), args);
  const int tty = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios t{};
  ::tcgetattr(tty, &t);
  ::cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  ::cfsetspeed(&t, TermSpeed(rate));
  ::tcsetattr(tty, TCSANOW, &t);
  const std::string dial = "ATDT5550100\r";
  if (::write(tty, dial.data(), dial.size()) != static_cast<ssize_t>(dial.size())) {
    leg.failure = "dial";
    return leg;
  }
  std::string heard;
  const auto dialled = Clock::now();
  while (heard.find("CONNECT") == std::string::npos ||
         heard.find('\n', heard.find("CONNECT")) == std::string::npos) {
    pollfd p{tty, POLLIN, 0};
    char buffer[256];
    if (Seconds(dialled) > 10) {
      leg.failure = "no CONNECT";
      return leg;
    }
    if (::poll(&p, 1, 100) > 0) {
      const ssize_t n = ::read(tty, buffer, sizeof buffer);
      if (n > 0) heard.append(buffer, static_cast<size_t>(n));
    }
  }
  pollfd p{listener, POLLIN, 0};
  const int line =
      ::poll(&p, 1, 10000) > 0 ? ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
  ::close(listener);
  if (line < 0) {
    leg.failure = "no call";
    return leg;
  }
  const std::vector<uint8_t> data = vl::test::SeededBytes(kilobytes * 1024, seed);
  root.Write("Z.BIN", std::string(data.begin(), data.end()));
  leg.bytes = data.size();
  const std::string received = root.path() + "recv/";
  ::mkdir(received.c_str(), 0700);
  const pid_t rz = Spawn({"/usr/bin/rz", "-y", "-q"}, line, line, root.path() + "rz.log", received);
  const auto t0 = Clock::now();
  const pid_t sz =
      Spawn({"/usr/bin/sz", "-q", root.path() + "Z.BIN"}, tty, tty, root.path() + "sz.log");
  int rz_status = -1, sz_status = -1;
  bool rz_done = rz < 0, sz_done = sz < 0;
  // The time is taken when the whole file is at the far end: rz writes it as it comes. Closing
  // the session afterwards (ZFIN, "OO") sometimes waits on a time-out of half a minute, as the
  // log-out is not timed for the transfer client either.
  const std::string got_path = received + "Z.BIN";
  auto complete_at = Clock::time_point::max();
  while (!(rz_done && sz_done) && Seconds(t0) < cap_s &&
         (complete_at == Clock::time_point::max() || Seconds(complete_at) < 40)) {
    struct stat st {};
    if (complete_at == Clock::time_point::max() && ::stat(got_path.c_str(), &st) == 0 &&
        static_cast<size_t>(st.st_size) == data.size()) {
      complete_at = Clock::now();
      leg.seconds = Seconds(t0);
    }
    if (!rz_done && ::waitpid(rz, &rz_status, WNOHANG) == rz) rz_done = true;
    if (!sz_done && ::waitpid(sz, &sz_status, WNOHANG) == sz) sz_done = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (auto [pid, done, status] : {std::tuple{rz, rz_done, &rz_status}, {sz, sz_done, &sz_status}})
    if (!done && pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, status, 0);
    }
  ::close(line);
  ::close(tty);
  const std::string got = vl::test::ReadText(got_path);
  leg.ok = complete_at != Clock::time_point::max() && got == std::string(data.begin(), data.end());
  if (!leg.ok) {
    leg.failure = rz_done ? "rz failed" : "not done";
    leg.seconds = cap_s;
    leg.bytes = got.size();
  }
  return leg;
}

// --- The line's efficiency over seeds ---------------------------------------------------------

// A leg as one line of text, for the process that runs the legs to hand it to the one that
// reports.
void PrintLeg(const char* what, const Leg& leg) {
  std::printf("leg %s %d %zu %.3f", what, leg.ok ? 1 : 0, leg.bytes, leg.seconds);
  for (double s : leg.stretches)
    std::printf(" %.3f", s);
  std::printf("\n");
  if (!leg.failure.empty()) std::printf("failure %s: %s\n", what, leg.failure.c_str());
  if (!leg.service_line.empty()) std::printf("service %s\n", leg.service_line.c_str());
}

struct Job {
  int rate = 0;
  double noise = 0;
  uint32_t seed = 0;
  bool zmodem = false;
  std::string output;
  pid_t pid = -1;
  std::vector<std::pair<std::string, Leg>> legs;  // "send", "get", "zmodem", as they came
};

void ParseJob(Job& job) {
  std::istringstream in(vl::test::ReadText(job.output));
  Leg* last = nullptr;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string kind, what;
    words >> kind;
    if (kind == "leg") {
      int ok = 0;
      Leg leg;
      words >> what >> ok >> leg.bytes >> leg.seconds;
      leg.ok = ok != 0;
      for (double s; words >> s;)
        leg.stretches.push_back(s);
      job.legs.emplace_back(what, leg);
      last = &job.legs.back().second;
    } else if (kind == "failure" && last) {
      last->failure = line.substr(line.find(": ") + 2);
    } else if (kind == "service" && last) {
      last->service_line = line.substr(8);
    }
  }
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// 32 KB at a time: the time of each four 8 KB stretches in a row. A frame held back by one lost
// before it arrives with it, so a single stretch may take twice its time and the next one none.
std::vector<double> Spans(const std::vector<double>& stretches) {
  std::vector<double> spans;
  for (size_t i = 0; i + 4 <= stretches.size(); ++i)
    spans.push_back(stretches[i] + stretches[i + 1] + stretches[i + 2] + stretches[i + 3]);
  return spans;
}

// The pace of a transfer's steady part, per 8 KB: of the 32 KB spans, the one a quarter of them
// beat.
double UsualStretch(const std::vector<double>& stretches) {
  std::vector<double> spans = Spans(stretches);
  if (spans.empty()) return Median(stretches);
  std::sort(spans.begin(), spans.end());
  return spans[spans.size() / 4] / 4;
}

// The longest part of a transfer whose 32 KB spans each took at least 1.6 times the usual pace,
// in KB, and its pace against the usual one.
std::pair<size_t, double> SlowStretch(const std::vector<double>& stretches) {
  const double usual = UsualStretch(stretches);
  const std::vector<double> spans = Spans(stretches);
  size_t best = 0, run = 0, best_end = 0;
  for (size_t i = 0; i < spans.size(); ++i) {
    run = usual > 0 && spans[i] >= 1.6 * 4 * usual ? run + 1 : 0;
    if (run > best) {
      best = run;
      best_end = i;
    }
  }
  if (best == 0) return {0, 0};
  // The spans overlap: `best` of them in a row cover best + 3 stretches.
  double sum = 0;
  for (size_t i = best_end + 1 - best; i < best_end + 4; ++i)
    sum += stretches[i];
  return {(best + 3) * kStretch / 1024, sum / static_cast<double>(best + 3) / usual};
}

std::string Field(const std::string& line, const std::string& name) {
  const size_t at = line.find(" " + name + "=");
  if (at == std::string::npos) return "-";
  const size_t from = at + name.size() + 2;
  return line.substr(from, line.find(' ', from) - from);
}

std::string NoiseText(double noise) {
  char text[16];
  std::snprintf(text, sizeof text, "%g %%", noise * 100);
  return text;
}

bool LineEfficiency(const std::vector<int>& rates, const std::vector<double>& noises, int seeds,
                    size_t kilobytes, int jobs_at_once, int zmodem_seeds) {
  const bool zmodem = zmodem_seeds > 0 && HaveZmodem();
  if (zmodem_seeds > 0 && !zmodem) std::printf("  ZMODEM: lrzsz (sz, rz) is not installed\n");
  char self[4096] = {};
  if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return false;
  TempDir outputs;
  std::vector<Job> jobs;
  for (int rate : rates)
    for (double noise : noises)
      for (int seed = 1; seed <= std::max(seeds, zmodem ? zmodem_seeds : 0); ++seed)
        for (bool z : {false, true}) {
          if ((z && (!zmodem || seed > zmodem_seeds)) || (!z && seed > seeds)) continue;
          Job job;
          job.rate = rate;
          job.noise = noise;
          job.seed = static_cast<uint32_t>(seed);
          job.zmodem = z;
          job.output = outputs.path() + std::to_string(jobs.size()) + ".txt";
          jobs.push_back(std::move(job));
        }
  // The slow legs first, so that the runs at once end together.
  std::stable_sort(jobs.begin(), jobs.end(), [](const Job& x, const Job& y) {
    return std::pair(x.rate, !x.zmodem) < std::pair(y.rate, !y.zmodem);
  });
  size_t next = 0, running = 0, finished = 0;
  while (finished < jobs.size()) {
    while (running < static_cast<size_t>(jobs_at_once) && next < jobs.size()) {
      Job& job = jobs[next++];
      char noise[32];
      std::snprintf(noise, sizeof noise, "%g", job.noise);
      const int out =
          ::open(job.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
      job.pid = Spawn({self, job.zmodem ? "--zmodem-leg" : "--leg", std::to_string(job.rate), noise,
                       std::to_string(job.seed), std::to_string(kilobytes)},
                      -1, out, job.output);
      ::close(out);
      ++running;
    }
    int status = 0;
    const pid_t done = ::wait(&status);
    if (done < 0) break;
    for (Job& job : jobs)
      if (job.pid == done) {
        job.pid = -1;
        ParseJob(job);
        --running;
        ++finished;
      }
  }

  bool ok = true;
  for (const Job& job : jobs) {
    for (const auto& [what, leg] : job.legs) {
      const auto [slow_kb, pace] = SlowStretch(leg.stretches);
      std::printf("  %6d bit/s  noise %-7s seed %2u  %-6s %5.1f %%  %6.1f s", job.rate,
                  NoiseText(job.noise).c_str(), job.seed, what.c_str(),
                  100 * leg.Efficiency(job.rate), leg.seconds);
      if (!leg.stretches.empty())
        std::printf("  8 KB in %.2f s (slowest %.2f s)", UsualStretch(leg.stretches),
                    *std::max_element(leg.stretches.begin(), leg.stretches.end()));
      if (slow_kb > 0) std::printf("  SLOW: %zu KB at %.2f× that pace", slow_kb, pace);
      if (!leg.service_line.empty())
        std::printf("  service: resent %s lost %s", Field(leg.service_line, "resent").c_str(),
                    Field(leg.service_line, "lost").c_str());
      if (!leg.ok) std::printf("  %s", leg.failure.empty() ? "FAILED" : leg.failure.c_str());
      std::printf("\n");
      if (!leg.ok && what != "zmodem") ok = false;
    }
    if (job.legs.empty()) {
      std::printf("  %6d bit/s  noise %-7s seed %2u  no result:\n%s", job.rate,
                  NoiseText(job.noise).c_str(), job.seed, vl::test::ReadText(job.output).c_str());
      ok = false;
    }
  }
  std::printf(
      "\n| line | noise | send, median | fetch, median | ceiling | ZMODEM, median | slow "
      "stretches |\n|---|---|---|---|---|---|---|\n");
  for (int rate : rates)
    for (double noise : noises) {
      std::map<std::string, std::vector<double>> figures;
      int slow = 0, legs = 0;
      size_t zmodem_done = 0, zmodem_runs = 0;
      for (const Job& job : jobs) {
        if (job.rate != rate || job.noise != noise) continue;
        for (const auto& [what, leg] : job.legs) {
          figures[what].push_back(100 * leg.Efficiency(rate));
          if (what == "zmodem") {
            ++zmodem_runs;
            zmodem_done += leg.ok;
          } else {
            ++legs;
            slow += SlowStretch(leg.stretches).first > 0;
          }
        }
      }
      auto cell = [&](const std::string& what) {
        char text[64];
        if (figures[what].empty()) return std::string("—");
        std::snprintf(text, sizeof text, "%.1f %%", Median(figures[what]));
        return std::string(text);
      };
      std::string z = cell("zmodem");
      if (zmodem_runs > zmodem_done)
        z += " (" + std::to_string(zmodem_runs - zmodem_done) + " of " +
             std::to_string(zmodem_runs) + " not done in time)";
      std::printf("| %d bit/s | %s | %s | %s | %.1f %% | %s | %d of %d |\n", rate,
                  NoiseText(noise).c_str(), cell("send").c_str(), cell("get").c_str(),
                  100 * (1 - noise), z.c_str(), slow, legs);
    }
  return ok;
}

// One client object and one home serve all the sessions, so anything a session leaves behind is
// carried into the next. For the LAN no modem process is started, and the login is given an empty
// telephone number.
bool Sessions(int count, bool lan) {
  TempDir root;
  Service service(root, 60);
  const std::string link = root.path() + "COM1";
  std::unique_ptr<ModemSim> modem;
  if (!lan)
    modem = std::make_unique<ModemSim>(root, link, service.port(),
                                       std::vector<std::string>{"--baud", "115200"});
  ClientHome home(root, "home", service, link);
  // A shorter response timeout than the default 60 s, so that an unanswered request can fail well
  // before the one-minute limit for a hang.
  auto c = Client(root, home, 20000);
  int failed = 0;
  double slowest = 0;
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    const auto t = Clock::now();
    // Cleared for each round, so that the log-out below is tied to this round's login. A session
    // that logged in but failed the file check is still logged out.
    uint32_t h = 0, size = 0;
    bool ok = c->HcInitiateLogin(nullptr, lan ? "" : "555-0100", 0, {}, &h) &&
              c->HcCheckFileExist(h, 'U', "UPDATES.VER", 1, &size);
    if (h) c->HcLogout(&h);
    if (!ok) {
      ++failed;
      // Failures do not stop the loop, but only the first three are printed, so a dead link does
      // not fill the output with a thousand lines.
      if (failed <= 3) std::printf("  session %d failed: %s\n", i + 1, c->last_failure().c_str());
    }
    // Includes the log-out, which may also wait on the other side.
    const double s = Seconds(t);
    slowest = std::max(slowest, s);
    if (s > 60) {
      std::printf("  session %d took %.0f s: a hang\n", i + 1, s);
      return false;
    }
  }
  const double total = Seconds(start);
  std::printf("  %-5s %d sessions in %.1f s (%.0f ms each, slowest %.0f ms), %d failed\n",
              lan ? "LAN" : "modem", count, total, 1000 * total / count, 1000 * slowest, failed);
  return failed == 0;
}

bool Parallel(int installations) {
  TempDir root;
  Service service(root, 120);
  // Held by pointer so that each home keeps its address while the vector grows.
  std::vector<std::unique_ptr<ClientHome>> homes;
  std::vector<std::string> packages;
  for (int i = 0; i < installations; ++i) {
    homes.push_back(std::make_unique<ClientHome>(root, "h" + std::to_string(i), service, "-"));
    packages.push_back(
        vl::test::MakePackage(homes.back()->temp, "P.QX_", 20000, static_cast<uint32_t>(i)));
  }
  // Sized before the threads start: each thread writes only the elements at its own index and
  // nothing reallocates, so no lock is needed. A number left empty marks a failed installation in
  // the count below.
  std::vector<std::string> numbers(static_cast<size_t>(installations));
  std::vector<std::string> failures(static_cast<size_t>(installations));
  // The packages are already built, so the time covers starting the threads, creating the clients,
  // and the sessions themselves.
  const auto start = Clock::now();
  std::vector<std::thread> threads;
  // The index is captured by value, since the loop changes i while the threads run. The rest is
  // captured by reference, which holds because the threads are joined before this function
  // returns.
  for (int i = 0; i < installations; ++i)
    threads.emplace_back([&, i] {
      const size_t k = static_cast<size_t>(i);
      auto c = Client(root, *homes[k]);
      uint32_t h = 0;
      std::array<char, vl::kConfirmationBufferSize> conf{};
      if (c->HcInitiateLogin(nullptr, "", 0, {}, &h) && c->HcSendFile(h, 'P', packages[k], 7, conf))
        numbers[k] = conf.data();
      else
        failures[k] = c->last_failure();
      // Reached after a failed send as well, so a session that was opened is closed in either
      // case.
      if (h) c->HcLogout(&h);
    });
  // The results may be read only after these joins; until then the threads may still be writing
  // them.
  for (auto& t : threads)
    t.join();
  const double total = Seconds(start);
  std::set<std::string> distinct;
  int stored = 0, failed = 0;
  for (int i = 0; i < installations; ++i) {
    const size_t k = static_cast<size_t>(i);
    if (numbers[k].empty()) {
      ++failed;
      std::printf("  installation %d failed: %s\n", i, failures[k].c_str());
      continue;
    }
    distinct.insert(numbers[k]);
    if (vl::test::ReadText(service.state() + "packages/" + numbers[k]) ==
        vl::test::ReadText(packages[k]))
      ++stored;
  }
  // Counted from the directory and not from the confirmations, so it also shows a package the
  // service stored without any client holding its number.
  const size_t in_state = vl::test::ListDirectory(service.state() + "packages").size();
  std::printf(
      "  %d installations at once: %.1f s, %zu distinct numbers, %d stored intact, %zu "
      "packages in the state, %d failed\n",
      installations, total, distinct.size(), stored, in_state, failed);
  // The two counts catch different errors. With 50 installations, a number given out twice leaves
  // 49 distinct numbers, and a package stored a second time under another number leaves 51 in the
  // state.
  return failed == 0 && distinct.size() == static_cast<size_t>(installations) &&
         in_state == static_cast<size_t>(installations);
}

// A kilobyte figure of /proc/PID/status ("VmHWM", "VmRSS").
long StatusKb(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  return -1;
}

// One installation logged in by hand over a TCP connection, as the modem line reaches the
// service, from a loopback address of its own (`from`, in 127.0.0.0/8): the service lets only a
// few sessions per address log in at once. A session the service is too busy to take tries
// again, as a user would, up to 100 times.
class TcpSession {
 public:
  TcpSession(int port, const std::string& key_dir, in_addr_t from) {
    for (int attempt = 0; attempt < 100 && !ok(); ++attempt) {
      if (!LogIn(port, key_dir, from)) return;
    }
  }
  ~TcpSession() { Drop(); }
  bool ok() const { return envelope_ != nullptr; }
  std::optional<vl::Message> Exchange(const vl::Message& m) {
    vl::ByteVector answer;
    if (channel_->Send(envelope_->Seal(vl::EncodeMessage(m)), {}) != vl::ChannelStatus::kOk ||
        channel_->Receive(answer, 60000, {}) != vl::ChannelStatus::kOk)
      return std::nullopt;
    auto outer = vl::DecodeMessage(answer, false);
    auto inner = outer ? envelope_->Open(*outer) : std::nullopt;
    return inner ? vl::DecodeMessage(*inner, true) : std::nullopt;
  }

 private:
  void Drop() {
    if (channel_) channel_->Close();
    channel_.reset();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // False when it failed for another reason than a busy service.
  bool LogIn(int port, const std::string& key_dir, in_addr_t from) {
    Drop();
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(from);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
      return false;
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    vl::FramedChannelOptions o;
    o.give_up_ms = 60000;
    channel_ = std::make_unique<vl::FramedChannel>(fd_, o);
    vl::InstallationIdentity id;
    if (!vl::LoadOrCreateIdentity(key_dir, id)) return false;
    vl::EphemeralKey ephemeral = vl::MakeEphemeralKey();
    vl::Message hello;
    hello.type = vl::MessageType::kHello;
    hello.hello.installation = id.id;
    hello.hello.ephemeral_key = ephemeral.public_key;
    const vl::ByteVector hello_bytes = vl::EncodeMessage(hello);
    vl::ByteVector challenge_bytes, welcome;
    if (channel_->Send(hello_bytes, {}) != vl::ChannelStatus::kOk ||
        channel_->Receive(challenge_bytes, 60000, {}) != vl::ChannelStatus::kOk)
      return false;
    auto c = vl::DecodeMessage(challenge_bytes, false);
    if (c && c->type == vl::MessageType::kError && c->error.code == vl::ErrorCode::kBusy) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a user's patience, shortened
      return true;
    }
    vl::Key32 shared{};
    if (!c || c->type != vl::MessageType::kChallenge ||
        !vl::SharedSecret(ephemeral, c->challenge.ephemeral_key, shared))
      return false;
    const vl::Key32 t = vl::Transcript(hello_bytes, challenge_bytes);
    vl::Message login;
    login.type = vl::MessageType::kLogin;
    login.login.enrol = !c->challenge.known;
    login.login.public_key = id.public_key;
    login.login.signature = vl::SignLogin(id, t);
    if (channel_->Send(vl::EncodeMessage(login), {}) != vl::ChannelStatus::kOk ||
        channel_->Receive(welcome, 60000, {}) != vl::ChannelStatus::kOk)
      return false;
    envelope_ = std::make_unique<vl::Envelope>(shared, t, true);
    auto w = vl::DecodeMessage(welcome, false);
    if (!w || !envelope_->Open(*w)) envelope_.reset();
    return ok();
  }

 private:
  int fd_ = -1;
  std::unique_ptr<vl::FramedChannel> channel_;
  std::unique_ptr<vl::Envelope> envelope_;
};

bool Memory(int installations, int megabytes) {
  TempDir root;
  Service service(root, 120);
  const uint32_t size = static_cast<uint32_t>(megabytes) << 20;
  // A reply of that size for one request, fetched by the fetching half.
  ClientHome home(root, "home", service, "-");
  auto c = Client(root, home);
  uint32_t h = 0;
  std::array<char, vl::kConfirmationBufferSize> conf{};
  const std::string package = vl::test::MakePackage(home.temp, "P.QX_", 4000, 1);
  if (!c->HcInitiateLogin(nullptr, "", 0, {}, &h) || !c->HcSendFile(h, 'P', package, 7, conf)) {
    std::printf("  the first send failed: %s\n", c->last_failure().c_str());
    return false;
  }
  c->HcLogout(&h);
  const std::string number = conf.data();
  const std::vector<uint8_t> noise = vl::test::SeededBytes(size, 2);
  root.Write("big.bin", std::string(noise.begin(), noise.end()));
  root.Write("answer.txt", "Here it is.\r\n");
  std::string err;
  if (service.Admin({"reply", number, "--text", root.path() + "answer.txt", "--attach",
                     root.path() + "big.bin"},
                    nullptr, &err) != 0) {
    std::printf("  reply failed: %s\n", err.c_str());
    return false;
  }
  const long before = StatusKb(service.pid(), "VmRSS");
  std::atomic<int> failed{0};
  std::atomic<uint64_t> moved{0};
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  for (int i = 0; i < installations; ++i)
    threads.emplace_back([&, i] {
      // Every other one fetches the reply, as that installation; the others send.
      const bool fetcher = i % 2 == 1;
      TempDir keys;
      TcpSession s(service.port(), fetcher ? home.dir : keys.path(),
                   INADDR_LOOPBACK + 0x100 + static_cast<in_addr_t>(i));
      if (!s.ok()) {
        ++failed;
        return;
      }
      if (fetcher) {
        uint32_t offset = 0, total = 1;
        while (offset < total) {
          vl::Message get;
          get.type = vl::MessageType::kGet;
          get.query = {'C', 7, offset, number};
          auto answer = s.Exchange(get);
          if (!answer || answer->type != vl::MessageType::kFilePiece ||
              answer->piece.data.empty()) {
            ++failed;
            return;
          }
          total = answer->piece.total;
          offset += static_cast<uint32_t>(answer->piece.data.size());
          moved += answer->piece.data.size();
        }
        return;
      }
      // Data that is no package: the service takes all of it before it can tell.
      const std::vector<uint8_t> data = vl::test::SeededBytes(size, static_cast<uint32_t>(i + 10));
      vl::Message start_message;
      start_message.type = vl::MessageType::kFileStart;
      start_message.start = {'P', 7, vl::Blake2b(data), size, "P.QX_"};
      auto answer = s.Exchange(start_message);
      for (uint32_t offset = 0;
           answer && answer->type == vl::MessageType::kDone && offset < size;) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(vl::kPieceSize, size - offset));
        vl::Message piece;
        piece.type = vl::MessageType::kPiece;
        piece.piece.offset = offset;
        piece.piece.data.assign(data.begin() + offset, data.begin() + offset + n);
        answer = s.Exchange(piece);
        offset += n;
        moved += n;
      }
      // The last piece is answered with the package's refusal.
      if (!answer || answer->type != vl::MessageType::kError) ++failed;
    });
  long peak_seen = 0;
  std::atomic<bool> done{false};
  std::thread sampler([&] {
    while (!done) {
      peak_seen = std::max(peak_seen, StatusKb(service.pid(), "VmRSS"));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  for (auto& t : threads)
    t.join();
  done = true;
  sampler.join();
  const double total = Seconds(start);
  const long hwm = StatusKb(service.pid(), "VmHWM");
  std::printf(
      "  %d sessions, %d MiB each way in pieces of %zu KiB: %.1f s, %.0f MiB moved, %d "
      "failed\n  service resident memory: %ld MiB before, %ld MiB at most while they ran "
      "(peak of the process %ld MiB)\n",
      installations, megabytes, vl::kPieceSize / 1024, total,
      static_cast<double>(moved.load()) / (1 << 20), failed.load(), before / 1024, peak_seen / 1024,
      hwm / 1024);
  return failed == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure shows as soon as it is measured
  std::string only;
  int sessions = 1000, installations = 50, only_rate = 0, megabytes = 16;
  int seeds = 5, jobs = 6, zmodem_seeds = 3;
  size_t kilobytes = 200;
  std::vector<double> noises = {0, 0.001, 0.01};
  // The legs of the line's efficiency, each in a process of its own (see LineEfficiency).
  if (argc == 6 && (std::string(argv[1]) == "--leg" || std::string(argv[1]) == "--zmodem-leg")) {
    const int rate = std::atoi(argv[2]);
    const double noise = std::atof(argv[3]);
    const auto seed = static_cast<uint32_t>(std::atoi(argv[4]));
    const auto kb = static_cast<size_t>(std::atoi(argv[5]));
    if (std::string(argv[1]) == "--zmodem-leg") {
      // Twice the time the ceiling allows, and a minute: ZMODEM on a noisy line may never end.
      const double cap_s = 2 * static_cast<double>(kb) * 1024 * 10 / rate / (1 - noise) + 60;
      PrintLeg("zmodem", ZmodemLeg(rate, noise, seed, kb, cap_s));
      return 0;
    }
    const Legs legs = RunLegs(rate, noise, seed, kb);
    PrintLeg("send", legs.send);
    if (legs.send.ok) PrintLeg("get", legs.get);
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    std::string w = argv[i];
    if (w == "--only" && i + 1 < argc)
      only = argv[++i];
    else if (w == "--sessions" && i + 1 < argc)
      sessions = std::atoi(argv[++i]);
    else if (w == "--installations" && i + 1 < argc)
      installations = std::atoi(argv[++i]);
    else if (w == "--rate" && i + 1 < argc)
      only_rate = std::atoi(argv[++i]);
    else if (w == "--megabytes" && i + 1 < argc)
      megabytes = std::atoi(argv[++i]);
    else if (w == "--seeds" && i + 1 < argc)
      seeds = std::atoi(argv[++i]);
    else if (w == "--noise" && i + 1 < argc)
      noises = {std::atof(argv[++i])};
    else if (w == "--kilobytes" && i + 1 < argc)
      kilobytes = static_cast<size_t>(std::atoi(argv[++i]));
    else if (w == "--jobs" && i + 1 < argc)
      jobs = std::max(1, std::atoi(argv[++i]));
    else if (w == "--zmodem-seeds" && i + 1 < argc)
      zmodem_seeds = std::atoi(argv[++i]);
    else {
      std::fprintf(stderr,
                   "usage: transfer_bench [--only rate|noise|line|sessions|parallel|memory] "
                   "[--rate 9600|115200] [--sessions N] [--installations N] [--megabytes N]\n"
                   "       [--seeds N] [--noise RATE] [--kilobytes N] [--jobs N] "
                   "[--zmodem-seeds N]\n");
      return 2;
    }
  }
  bool ok = true;
  auto want = [&](const char* what) { return only.empty() || only == what; };
  if (want("rate")) {
    for (int rate : {9600, 115200}) {
      if (only_rate && rate != only_rate) continue;
      std::printf("clean line, %d bit/s\n", rate);
      ok = RateRun(rate, 0) && ok;
    }
  }
  if (want("noise")) {
    for (int rate : {9600, 115200}) {
      if (only_rate && rate != only_rate) continue;
      std::printf("1 %% of bytes corrupted both ways, %d bit/s\n", rate);
      ok = RateRun(rate, 0.01) && ok;
    }
  }
  // Over seeds, it takes long (about half an hour): only when asked for.
  if (only == "line") {
    std::vector<int> rates;
    for (int rate : {9600, 115200})
      if (!only_rate || rate == only_rate) rates.push_back(rate);
    std::printf("the line's efficiency over %d seeds, %zu KB each way\n", seeds, kilobytes);
    ok = LineEfficiency(rates, noises, seeds, kilobytes, jobs, zmodem_seeds) && ok;
  }
  if (want("sessions")) {
    std::printf("sessions in a loop (modem at 115200 bit/s)\n");
    ok = Sessions(sessions, false) && ok;
    ok = Sessions(sessions, true) && ok;
  }
  if (want("parallel")) {
    std::printf("installations sending at once over the LAN spool\n");
    ok = Parallel(installations) && ok;
  }
  if (want("memory")) {
    std::printf("the service's memory with every TCP session sending at once\n");
    ok = Memory(64, megabytes) && ok;
  }
  std::printf(ok ? "all runs complete\n" : "SOME RUNS FAILED\n");
  return ok ? 0 : 1;
}
