// The transfer figures, measured over the real programs: the transfer client against a
// vendlink-service process, over modemsim's line at its real rate and over the LAN spool.
//
//   transfer_bench [--only rate|noise|sessions|parallel|memory] [--rate 9600|115200]
//                  [--sessions N] [--installations N] [--megabytes N]
//
//   rate       a 200 KB package sent, and a 200 KB reply fetched, at 9600 and 115200 bit/s:
//              payload bytes × 10 bits over the time of the call, beside the line's rate
//   noise      the same with 1 % of the bytes corrupted in both directions; every byte checked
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
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/atomic_file.h"
#include "core/transmission/framed_channel.h"
#include "core/transmission/session_crypto.h"
#include "core/transmission/transfer_client.h"
#include "support/temp_home.h"
#include "support/transfer_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
using vl::test::ClientHome;
using vl::test::ModemSim;
using vl::test::Service;
using vl::test::TempDir;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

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
  const char* code = rate == 9600 ? "65302" : "65315";
  root.Write(name + "/CLIENT.INI",
             std::string("[Client]\nDial=555-0100\nPort=COM1\nBaud=") + code + "\nInit=ATS12=5\n");
}

std::string Noise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string out(n, ' ');
  for (char& ch : out)
    ch = static_cast<char>(' ' + rng() % 90);
  return out;
}

// One package up and one reply down at `rate`, with `noise`; prints a line for each.
bool RateRun(int rate, double noise) {
  TempDir root;
  Service service(root, 600);
  const std::string link = root.path() + "COM1";
  std::vector<std::string> args{"--baud", std::to_string(rate), "--seed", "11"};
  if (noise > 0) args.insert(args.end(), {"--noise", std::to_string(noise)});
  ModemSim modem(root, link, service.port(), args);
  ClientHome home(root, "home", service, link);
  SetRate(root, "home", rate);
  const std::string package = vl::test::MakePackage(home.temp, "BENCH.QX_", 200 * 1024, 5);
  const size_t package_size = vl::test::ReadText(package).size();

  auto c = Client(root, home);
  uint32_t h = 0;
  const auto session = Clock::now();
  if (!c->HcInitiateLogin(nullptr, "555-0100", 0, {}, &h)) {
    std::printf("  login failed: %s\n", c->last_failure().c_str());
    return false;
  }
  std::array<char, vl::kConfirmationBufferSize> conf{};
  auto t0 = Clock::now();
  bool sent = c->HcSendFile(h, 'P', package, 7, conf);
  const double send_s = Seconds(t0);
  c->HcLogout(&h);
  const double session_s = Seconds(session);
  const std::string number = conf.data();
  bool same = sent && vl::test::ReadText(service.state() + "packages/" + number) ==
                          vl::test::ReadText(package);
  auto line = [&](const char* what, size_t bytes, double s, bool ok, const std::string& note) {
    double bits = static_cast<double>(bytes) * 10 / s;
    std::printf("  %-7s %7zu bytes  %7.1f s  %8.0f bit/s  %5.1f %% of %d bit/s  %s%s\n", what,
                bytes, s, bits, 100 * bits / rate, rate, ok ? "byte-identical" : "FAILED",
                note.c_str());
  };
  line("send", package_size, send_s, same, sent ? "" : (" (" + c->last_failure() + ")").c_str());
  std::printf("          whole session %.1f s (dial, login, send, log-out)\n", session_s);
  if (!sent) return false;

  root.Write("answer.txt", Noise(200 * 1024, 3));
  std::string err;
  if (service.Admin({"reply", number, "--text", root.path() + "answer.txt", "--status", "closed"},
                    nullptr, &err) != 0) {
    std::printf("  reply failed: %s\n", err.c_str());
    return false;
  }
  const std::string stored = vl::test::ReadText(service.state() + "replies/1.rpl");
  uint32_t size = 0;
  if (!c->HcInitiateLogin(nullptr, "555-0100", 0, {}, &h) ||
      !c->HcCheckFileExist(h, 'C', number, 7, &size)) {
    std::printf("  login failed: %s\n", c->last_failure().c_str());
    return false;
  }
  t0 = Clock::now();
  bool got = c->HcGetFile(h, 'C', number, 7);
  const double get_s = Seconds(t0);
  c->HcLogout(&h);
  line("get", size, get_s, got && vl::test::ReadText(home.temp + number) == stored,
       got ? "" : (" (" + c->last_failure() + ")").c_str());
  // The service's session lines carry the line's statistics (frames, resent, corrected).
  const std::string log = service.Log();
  for (size_t at = log.find("session tcp"); at != std::string::npos;
       at = log.find("session tcp", at + 1))
    std::printf("          %s\n", log.substr(at, log.find('\n', at) - at).c_str());
  return sent && got;
}

bool Sessions(int count, bool lan) {
  TempDir root;
  Service service(root, 60);
  const std::string link = root.path() + "COM1";
  std::unique_ptr<ModemSim> modem;
  if (!lan)
    modem = std::make_unique<ModemSim>(root, link, service.port(),
                                       std::vector<std::string>{"--baud", "115200"});
  ClientHome home(root, "home", service, link);
  auto c = Client(root, home, 20000);
  int failed = 0;
  double slowest = 0;
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    const auto t = Clock::now();
    uint32_t h = 0, size = 0;
    bool ok = c->HcInitiateLogin(nullptr, lan ? "" : "555-0100", 0, {}, &h) &&
              c->HcCheckFileExist(h, 'U', "UPDATES.VER", 1, &size);
    if (h) c->HcLogout(&h);
    if (!ok) {
      ++failed;
      if (failed <= 3) std::printf("  session %d failed: %s\n", i + 1, c->last_failure().c_str());
    }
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
  std::vector<std::unique_ptr<ClientHome>> homes;
  std::vector<std::string> packages;
  for (int i = 0; i < installations; ++i) {
    homes.push_back(std::make_unique<ClientHome>(root, "h" + std::to_string(i), service, "-"));
    packages.push_back(
        vl::test::MakePackage(homes.back()->temp, "P.QX_", 20000, static_cast<uint32_t>(i)));
  }
  std::vector<std::string> numbers(static_cast<size_t>(installations));
  std::vector<std::string> failures(static_cast<size_t>(installations));
  const auto start = Clock::now();
  std::vector<std::thread> threads;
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
      if (h) c->HcLogout(&h);
    });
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
  const size_t in_state = vl::test::ListDirectory(service.state() + "packages").size();
  std::printf(
      "  %d installations at once: %.1f s, %zu distinct numbers, %d stored intact, %zu "
      "packages in the state, %d failed\n",
      installations, total, distinct.size(), stored, in_state, failed);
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
    std::string error;
    if (!vl::LoadOrCreateIdentity(key_dir, id, error)) return false;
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
    else {
      std::fprintf(stderr,
                   "usage: transfer_bench [--only rate|noise|sessions|parallel|memory] "
                   "[--rate 9600|115200] [--sessions N] [--installations N] [--megabytes N]\n");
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
