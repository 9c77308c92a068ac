// The transfer figures, measured over the real programs: the transfer client against a
// vendlink-service process, over modemsim's line at its real rate and over the LAN spool.
//
//   transfer_bench [--only rate|noise|sessions|parallel] [--rate 9600|115200] [--sessions N]
//                  [--installations N]
//
//   rate       a 200 KB package sent, and a 200 KB reply fetched, at 9600 and 115200 bit/s:
//              payload bytes × 10 bits over the time of the call, beside the line's rate
//   noise      the same with 1 % of the bytes corrupted in both directions; every byte checked
//   sessions   N sessions (log in, ask for UPDATES.VER, log out) over each link, one after the
//              other; a session that takes more than a minute counts as a hang and ends the run
//   parallel   N installations sending at once over the LAN spool; every request is stored once
//
// The figures go to standard output. It takes some minutes: 200 KB at 9600 bit/s alone is more
// than three and a half.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/atomic_file.h"
#include "core/transmission/session_crypto.h"
#include "core/transmission/transfer_client.h"
#include "support/temp_home.h"
#include "transfer_fixture.h"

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

// One package up and one reply down at `rate`, with `noise`; prints a line for each.
bool RateRun(int rate, double noise) {
  // The order of these locals matters: they are destroyed in reverse, so the directory goes last,
  // after the modem and the service that work in it.
  TempDir root;
  Service service(root, 600);
  const std::string link = root.path() + "COM1";
  std::vector<std::string> args{"--baud", std::to_string(rate), "--seed", "11"};
  // A clean run leaves the option out altogether. A noise of 0.01 is passed as "0.010000".
  if (noise > 0) args.insert(args.end(), {"--noise", std::to_string(noise)});
  ModemSim modem(root, link, service.port(), args);
  ClientHome home(root, "home", service, link);
  SetRate(root, "home", rate);
  const std::string package = vl::test::MakePackage(home.temp, "BENCH.QX_", 200 * 1024, 5);
  // The rate is worked out from the size of the finished file, not from the 200 KB asked for.
  const size_t package_size = vl::test::ReadText(package).size();

  auto c = Client(root, home);
  uint32_t h = 0;
  // Two clocks run here: this one spans dialling, login, sending and log-out, while t0 below
  // covers the transfer call alone.
  const auto session = Clock::now();
  if (!c->HcInitiateLogin(nullptr, "555-0100", 0, {}, &h)) {
    std::printf("  login failed: %s\n", c->last_failure().c_str());
    return false;
  }
  // Receives the confirmation number as text. That number then names the stored package, the
  // request the reply belongs to and the file to fetch.
  std::array<char, vl::kConfirmationBufferSize> conf{};
  auto t0 = Clock::now();
  bool sent = c->HcSendFile(h, 'P', package, 7, conf);
  const double send_s = Seconds(t0);
  c->HcLogout(&h);
  const double session_s = Seconds(session);
  const std::string number = conf.data();
  // Compares the service's stored copy with the file sent. After a failed send the comparison is
  // skipped, as there may be no number to look under.
  bool same = sent && vl::test::ReadText(service.state() + "packages/" + number) ==
                          vl::test::ReadText(package);
  // A byte counts as 10 bits. At 9600 bit/s, 204800 payload bytes are 2048000 bits and would need
  // 213.3 s at full rate; a transfer of 250 s gives 8192 bit/s, shown as 85.3 %.
  auto line = [&](const char* what, size_t bytes, double s, bool ok, const std::string& note) {
    double bits = static_cast<double>(bytes) * 10 / s;
    std::printf("  %-7s %7zu bytes  %7.1f s  %8.0f bit/s  %5.1f %% of %d bit/s  %s%s\n", what,
                bytes, s, bits, 100 * bits / rate, rate, ok ? "byte-identical" : "FAILED",
                note.c_str());
  };
  // The pointer into the temporary string is good here because the note parameter copies it before
  // the full expression ends.
  line("send", package_size, send_s, same, sent ? "" : (" (" + c->last_failure() + ")").c_str());
  std::printf("          whole session %.1f s (dial, login, send, log-out)\n", session_s);
  // Without a confirmed package there is no request to reply to, so the fetch half cannot run.
  if (!sent) return false;

  root.Write("answer.txt", Noise(200 * 1024, 3));
  std::string err;
  if (service.Admin({"reply", number, "--text", root.path() + "answer.txt", "--status", "closed"},
                    nullptr, &err) != 0) {
    std::printf("  reply failed: %s\n", err.c_str());
    return false;
  }
  // The service state is new for this run and holds this one reply, hence the fixed name. The
  // fetched file is compared with this stored form, not with answer.txt.
  const std::string stored = vl::test::ReadText(service.state() + "replies/1.rpl");
  uint32_t size = 0;
  // The reply is fetched in a second session. The existence check also supplies the size printed
  // for the fetch.
  if (!c->HcInitiateLogin(nullptr, "555-0100", 0, {}, &h) ||
      !c->HcCheckFileExist(h, 'C', number, 7, &size)) {
    std::printf("  login failed: %s\n", c->last_failure().c_str());
    return false;
  }
  // Started after the login and the existence check, so the figure covers the fetch alone.
  t0 = Clock::now();
  bool got = c->HcGetFile(h, 'C', number, 7);
  const double get_s = Seconds(t0);
  c->HcLogout(&h);
  line("get", size, get_s, got && vl::test::ReadText(home.temp + number) == stored,
       got ? "" : (" (" + c->last_failure() + ")").c_str());
  // The service's session lines carry the line's statistics (frames, resent, corrected).
  const std::string log = service.Log();
  // Prints from each match to the end of its line, then searches on from one character later so
  // the same match is not found again. If the last line has no newline, find gives npos and substr
  // stops at the end of the log.
  for (size_t at = log.find("session tcp"); at != std::string::npos;
       at = log.find("session tcp", at + 1))
    std::printf("          %s\n", log.substr(at, log.find('\n', at) - at).c_str());
  return sent && got;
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

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure shows as soon as it is measured
  std::string only;
  int sessions = 1000, installations = 50, only_rate = 0;
  for (int i = 1; i < argc; ++i) {
    std::string w = argv[i];
    // An option that comes last without its value fails the i + 1 < argc test and drops through to
    // the usage message, with exit code 2.
    if (w == "--only" && i + 1 < argc)
      only = argv[++i];
    else if (w == "--sessions" && i + 1 < argc)
      sessions = std::atoi(argv[++i]);
    else if (w == "--installations" && i + 1 < argc)
      installations = std::atoi(argv[++i]);
    else if (w == "--rate" && i + 1 < argc)
      only_rate = std::atoi(argv[++i]);
    else {
      std::fprintf(stderr,
                   "usage: transfer_bench [--only rate|noise|sessions|parallel] "
                   "[--rate 9600|115200] [--sessions N] [--installations N]\n");
      return 2;
    }
  }
  bool ok = true;
  // With no --only given, each of the four groups is wanted.
  auto want = [&](const char* what) { return only.empty() || only == what; };
  if (want("rate")) {
    for (int rate : {9600, 115200}) {
      // Zero means no --rate was given, so both rates run. The option narrows the rate and noise
      // groups only; the other two do not look at it.
      if (only_rate && rate != only_rate) continue;
      std::printf("clean line, %d bit/s\n", rate);
      // The call stands to the left of && so that it runs even after an earlier failure; the other
      // way round, one failed run would skip the rest.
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
  if (want("sessions")) {
    std::printf("sessions in a loop (modem at 115200 bit/s)\n");
    // The same number of sessions runs over each link, and a failure over the modem does not keep
    // the LAN loop from running.
    ok = Sessions(sessions, false) && ok;
    ok = Sessions(sessions, true) && ok;
  }
  if (want("parallel")) {
    std::printf("installations sending at once over the LAN spool\n");
    ok = Parallel(installations) && ok;
  }
  std::printf(ok ? "all runs complete\n" : "SOME RUNS FAILED\n");
  // A script can tell the outcomes apart: 0 when the runs made succeeded, 1 when one failed, 2 for
  // a wrong command line.
  return ok ? 0 : 1;
}
