// modemsim: a Hayes-compatible modem on a pseudo-terminal. The program under test opens the
// terminal named by --link as its serial port; on ATD the simulator connects to --dial-to over
// TCP and carries the bytes both ways at the line's real rate (10 bits a byte), with noise and
// faults on request.
//
//   modemsim --link PATH --dial-to HOST:PORT [--baud N] [--noise RATE] [--drop-after BYTES]
//            [--busy] [--no-answer] [--no-dialtone] [--answer-at SPEED] [--seed N]
//
// Commands: AT, ATZ, AT&F, ATE0/1, ATV0/1, ATQ0/1, ATI, ATH, ATO, ATD[T|P]number, Sn=v, Sn?, and
// any other basic or & command with OK. S7 is the wait for an answer in seconds (--no-answer),
// S12 the escape guard time in fiftieths of a second. In data mode "+++" between two guard times
// of silence returns to command mode; the far end hanging up gives NO CARRIER. Closing the
// terminal is DTR going down: it ends the call and loses what the modem had not carried yet.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
volatile sig_atomic_t g_stop = 0;

void OnSignal(int) {
  g_stop = 1;
}

double MsSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

struct Options {
  std::string link;
  std::string dial_host, dial_port;
  int baud = 0;
  double noise = 0;
  long long drop_after = -1;
  bool busy = false, no_answer = false, no_dialtone = false;
  int answer_at = 0;
  unsigned seed = 1;
};

int SpeedBits(speed_t s) {
  static const std::pair<speed_t, int> kSpeeds[] = {
      {B110, 110},       {B300, 300},       {B600, 600},      {B1200, 1200},   {B2400, 2400},
      {B4800, 4800},     {B9600, 9600},     {B19200, 19200},  {B38400, 38400}, {B57600, 57600},
      {B115200, 115200}, {B230400, 230400}, {B460800, 460800}};
  for (const auto& [speed, bits] : kSpeeds)
    if (speed == s) return bits;
  return 0;
}

// Lets bytes through at the line's rate: `rate` bit/s, 10 bits a byte.
class Pacer {
 public:
  void Start(int rate) {
    per_ms_ = rate / 10000.0;
    credit_ = 0;
    last_ = Clock::now();
  }
  size_t Allowed() {
    auto now = Clock::now();
    credit_ += std::chrono::duration<double, std::milli>(now - last_).count() * per_ms_;
    last_ = now;
    credit_ = std::min(credit_, std::max(2.0, per_ms_ * 20));
    return static_cast<size_t>(credit_);
  }
  void Used(size_t n) { credit_ -= static_cast<double>(n); }

 private:
  double per_ms_ = 1, credit_ = 0;
  Clock::time_point last_{};
};

class Modem {
 public:
  Modem(int master, Options options) : master_(master), o_(std::move(options)), rng_(o_.seed) {
    Reset();
  }
  int Run();

 private:
  enum class Mode { kCommand, kDialing, kData };

  void Reset() {
    echo_ = true;
    verbose_ = true;
    quiet_ = false;
    s_.fill(0);
    s_[7] = 50;
    s_[12] = 50;
  }
  int GuardMs() const { return s_[12] * 20; }
  void ToDte(std::string_view bytes) {
    if (!hangup_) dte_out_.insert(dte_out_.end(), bytes.begin(), bytes.end());
  }
  void Result(int code, const char* text) {
    if (quiet_) return;
    if (verbose_) {
      ToDte("\r\n");
      ToDte(text);
      ToDte("\r\n");
    } else {
      ToDte(std::to_string(code) + "\r");
    }
  }
  void Connected() {
    char text[32];
    std::snprintf(text, sizeof text, "CONNECT %d", rate_);
    Result(rate_ >= 9600 ? 13 : 1, text);
  }
  void HangUp() {
    if (tcp_ >= 0) ::close(tcp_);
    tcp_ = -1;
    line_in_.clear();
    far_closed_ = false;
    connected_ = false;
    mode_ = Mode::kCommand;
  }
  void CarrierLost(const char* why) {
    std::fprintf(stderr, "modemsim: call ended (%s) after %lld bytes\n", why, carried_);
    HangUp();
    Result(3, "NO CARRIER");
  }
  bool Dial();
  void Command(const std::string& line);
  void FromDte(const uint8_t* bytes, size_t n);
  void Pump();
  uint8_t Noise(uint8_t b) {
    if (o_.noise > 0 && std::uniform_real_distribution<double>(0, 1)(rng_) < o_.noise)
      b ^= static_cast<uint8_t>(1 + rng_() % 255);
    return b;
  }
  bool SpeedMatches() const {
    if (o_.answer_at <= 0) return true;
    termios t{};
    return ::tcgetattr(master_, &t) == 0 && SpeedBits(cfgetospeed(&t)) == o_.answer_at;
  }

  int master_;
  Options o_;
  std::mt19937 rng_;
  std::array<int, 40> s_{};
  bool echo_ = true, verbose_ = true, quiet_ = false;
  Mode mode_ = Mode::kCommand;
  bool connected_ = false, far_closed_ = false, hangup_ = false;
  int tcp_ = -1;
  int rate_ = 0;
  std::string command_;
  std::deque<uint8_t> dte_in_, line_in_;  // waiting for the line
  std::string dte_out_, tcp_out_;         // ready to be written
  Pacer up_, down_;
  long long carried_ = 0;
  Clock::time_point dial_started_{}, last_dte_byte_ = Clock::now(), plus_at_{};
  int pluses_ = 0;
};

bool Modem::Dial() {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(o_.dial_host.c_str(), o_.dial_port.c_str(), &hints, &res) != 0 || !res)
    return false;
  int fd = ::socket(res->ai_family, res->ai_socktype | SOCK_CLOEXEC, res->ai_protocol);
  bool ok = fd >= 0 && ::connect(fd, res->ai_addr, res->ai_addrlen) == 0;
  freeaddrinfo(res);
  if (!ok) {
    if (fd >= 0) ::close(fd);
    return false;
  }
  int yes = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  tcp_ = fd;
  return true;
}

void Modem::Command(const std::string& raw) {
  std::string line;
  for (char c : raw)
    if (c != ' ') line += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (line.empty()) return;
  if (line.size() < 2 || line.substr(0, 2) != "AT") {
    Result(4, "ERROR");
    return;
  }
  size_t i = 2;
  auto number = [&](int fallback) {
    if (i >= line.size() || !std::isdigit(static_cast<unsigned char>(line[i]))) return fallback;
    int v = 0;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])))
      v = v * 10 + (line[i++] - '0');
    return v;
  };
  while (i < line.size()) {
    char c = line[i++];
    switch (c) {
      case 'E':
        echo_ = number(0) != 0;
        break;
      case 'V':
        verbose_ = number(0) != 0;
        break;
      case 'Q':
        quiet_ = number(0) != 0;
        break;
      case 'Z':
        number(0);
        HangUp();
        Reset();
        break;
      case 'H':
        number(0);
        if (connected_) {
          std::fprintf(stderr, "modemsim: hung up by ATH after %lld bytes\n", carried_);
          HangUp();
        }
        break;
      case 'I':
        number(0);
        ToDte("\r\nVendlink modemsim\r\n");
        break;
      case 'O':
        number(0);
        if (!connected_) {
          Result(3, "NO CARRIER");
          return;
        }
        mode_ = Mode::kData;
        Connected();
        return;
      case 'A':
        Result(3, "NO CARRIER");
        return;
      case 'D': {
        std::string number_text = line.substr(i);
        i = line.size();
        if (!number_text.empty() && number_text.back() == ';') break;  // stay in command mode
        if (o_.no_dialtone) {
          Result(6, "NO DIALTONE");
          return;
        }
        if (o_.busy) {
          Result(7, "BUSY");
          return;
        }
        mode_ = Mode::kDialing;
        dial_started_ = Clock::now();
        return;
      }
      case 'S': {
        int reg = number(-1);
        if (reg < 0 || reg >= static_cast<int>(s_.size())) {
          Result(4, "ERROR");
          return;
        }
        if (i < line.size() && line[i] == '=') {
          ++i;
          s_[static_cast<size_t>(reg)] = number(0);
        } else if (i < line.size() && line[i] == '?') {
          ++i;
          char text[16];
          std::snprintf(text, sizeof text, "\r\n%03d\r\n", s_[static_cast<size_t>(reg)]);
          ToDte(text);
        }
        break;
      }
      case '&':
        if (i < line.size() && line[i] == 'F') {
          ++i;
          number(0);
          Reset();
          break;
        }
        if (i >= line.size() || !std::isalpha(static_cast<unsigned char>(line[i]))) {
          Result(4, "ERROR");
          return;
        }
        ++i;
        number(0);
        break;
      case '\\':
      case '%':
        if (i < line.size()) ++i;
        number(0);
        break;
      default:
        if (!std::isalpha(static_cast<unsigned char>(c))) {
          Result(4, "ERROR");
          return;
        }
        number(0);
        break;
    }
  }
  Result(0, "OK");
}

void Modem::FromDte(const uint8_t* bytes, size_t n) {
  for (size_t k = 0; k < n; ++k) {
    uint8_t b = bytes[k];
    if (mode_ == Mode::kData) {
      // "+++" counts only after a guard time of silence, each "+" within the guard time.
      if (b == '+' &&
          (pluses_ > 0 ? MsSince(plus_at_) < GuardMs() : MsSince(last_dte_byte_) >= GuardMs())) {
        ++pluses_;
        plus_at_ = Clock::now();
      } else {
        pluses_ = 0;
      }
      last_dte_byte_ = Clock::now();
      dte_in_.push_back(b);
      continue;
    }
    last_dte_byte_ = Clock::now();
    if (mode_ == Mode::kDialing) {
      // Any key stops the dialling.
      mode_ = Mode::kCommand;
      Result(3, "NO CARRIER");
      continue;
    }
    if (!SpeedMatches()) continue;  // at another speed the modem hears only noise
    if (echo_) ToDte(std::string(1, static_cast<char>(b)));
    if (b == '\r') {
      std::string line = command_;
      command_.clear();
      Command(line);
    } else if (b == 8 || b == 127) {
      if (!command_.empty()) command_.pop_back();
    } else if (b != '\n' && command_.size() < 200) {
      command_ += static_cast<char>(b);
    }
  }
}

void Modem::Pump() {
  if (mode_ == Mode::kDialing) {
    if (o_.no_answer) {
      if (MsSince(dial_started_) >= s_[7] * 1000.0) {
        mode_ = Mode::kCommand;
        Result(8, "NO ANSWER");
      }
    } else if (!Dial()) {
      mode_ = Mode::kCommand;
      Result(3, "NO CARRIER");
    } else {
      termios t{};
      int dte = ::tcgetattr(master_, &t) == 0 ? SpeedBits(cfgetospeed(&t)) : 9600;
      rate_ = o_.baud > 0 ? o_.baud : (dte > 0 ? dte : 9600);
      up_.Start(rate_);
      down_.Start(rate_);
      connected_ = true;
      carried_ = 0;
      pluses_ = 0;
      mode_ = Mode::kData;
      std::fprintf(stderr, "modemsim: connected to %s:%s at %d bit/s\n", o_.dial_host.c_str(),
                   o_.dial_port.c_str(), rate_);
      Connected();
    }
  }
  if (mode_ == Mode::kData && pluses_ == 3 && MsSince(plus_at_) >= GuardMs()) {
    pluses_ = 0;
    mode_ = Mode::kCommand;
    Result(0, "OK");
  }
  if (connected_) {
    for (size_t n = std::min(up_.Allowed(), dte_in_.size()); n > 0; --n) {
      tcp_out_ += static_cast<char>(Noise(dte_in_.front()));
      dte_in_.pop_front();
      up_.Used(1);
      ++carried_;
    }
    for (size_t n = std::min(down_.Allowed(), line_in_.size()); n > 0; --n) {
      if (mode_ == Mode::kData) dte_out_ += static_cast<char>(Noise(line_in_.front()));
      line_in_.pop_front();
      down_.Used(1);
      ++carried_;
    }
    if (o_.drop_after >= 0 && carried_ >= o_.drop_after) {
      dte_in_.clear();
      tcp_out_.clear();
      CarrierLost("line dropped");
      return;
    }
    if (far_closed_ && line_in_.empty()) {
      dte_in_.clear();
      tcp_out_.clear();
      CarrierLost("far end hung up");
    }
  } else {
    dte_in_.clear();
  }
}

int Modem::Run() {
  std::array<uint8_t, 4096> buffer{};
  while (!g_stop) {
    Pump();
    if (tcp_ >= 0 && !tcp_out_.empty()) {
      ssize_t n = ::send(tcp_, tcp_out_.data(), tcp_out_.size(), MSG_NOSIGNAL);
      if (n > 0) tcp_out_.erase(0, static_cast<size_t>(n));
    }
    if (hangup_) dte_out_.clear();
    if (!dte_out_.empty()) {
      ssize_t n = ::write(master_, dte_out_.data(), dte_out_.size());
      if (n > 0) dte_out_.erase(0, static_cast<size_t>(n));
    }
    // Read only what the line can carry soon, so that a fast sender waits at its own port.
    const size_t room =
        rate_ > 0 ? std::max<size_t>(64, static_cast<size_t>(rate_ / 10 / 50)) : 4096;
    std::array<pollfd, 2> fds{};
    fds[0] = {master_, static_cast<short>(dte_in_.size() < room ? POLLIN : 0), 0};
    if (!dte_out_.empty()) fds[0].events |= POLLOUT;
    nfds_t count = 1;
    if (tcp_ >= 0 && !far_closed_) {
      fds[1] = {tcp_, static_cast<short>(line_in_.size() < room ? POLLIN : 0), 0};
      if (!tcp_out_.empty()) fds[1].events |= POLLOUT;
      count = 2;
    }
    const bool busy =
        !dte_in_.empty() || !line_in_.empty() || mode_ == Mode::kDialing || pluses_ == 3;
    int wait = busy ? 2 : 100;
    if (hangup_) {
      // Nobody holds the port: look again in a moment rather than spin on the hang-up.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      fds[0].events = POLLIN;
      wait = 0;
    }
    if (::poll(fds.data(), count, wait) < 0) continue;
    const bool was_hangup = hangup_;
    hangup_ = (fds[0].revents & POLLHUP) != 0;
    if (hangup_ && !was_hangup) {
      // The port was closed: DTR went down, which ends a call. What the terminal had written
      // and the modem had not taken yet is lost with it, as in a modem's buffer.
      if (connected_) CarrierLost("DTR dropped");
      while (::read(master_, buffer.data(), buffer.size()) > 0) {
      }
      dte_in_.clear();
      dte_out_.clear();
      command_.clear();
      Reset();
      mode_ = Mode::kCommand;
    }
    if (!hangup_ && (fds[0].revents & POLLIN)) {
      ssize_t n = ::read(master_, buffer.data(), std::min(buffer.size(), room));
      if (n > 0) FromDte(buffer.data(), static_cast<size_t>(n));
    }
    if (count == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t n = ::recv(tcp_, buffer.data(), std::min(buffer.size(), room), 0);
      if (n > 0)
        line_in_.insert(line_in_.end(), buffer.begin(), buffer.begin() + n);
      else if (n == 0 || (errno != EAGAIN && errno != EINTR))
        far_closed_ = true;
    }
  }
  HangUp();
  return 0;
}

// On standard error after a wrong use; --help prints it on standard output.
int Usage(const char* problem, std::FILE* out = stderr) {
  std::fprintf(out,
               "modemsim: %s\nusage: modemsim --link PATH --dial-to HOST:PORT [--baud N] "
               "[--noise RATE] [--drop-after BYTES]\n"
               "         [--busy] [--no-answer] [--no-dialtone] [--answer-at SPEED] [--seed N]\n"
               "       modemsim --help | --version\n",
               problem);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string w = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (w == "--help" || w == "-h") {
      Usage("a Hayes modem on a pseudo-terminal", stdout);
      return 0;
    } else if (w == "--version") {
      std::printf("modemsim %s\n", VENDLINK_VERSION_TEXT);
      return 0;
    } else if (w == "--link") {
      o.link = value();
    } else if (w == "--dial-to") {
      std::string d = value();
      auto colon = d.rfind(':');
      if (colon == std::string::npos) return Usage("--dial-to needs HOST:PORT");
      o.dial_host = d.substr(0, colon);
      o.dial_port = d.substr(colon + 1);
    } else if (w == "--baud") {
      o.baud = std::atoi(value().c_str());
    } else if (w == "--noise") {
      o.noise = std::atof(value().c_str());
    } else if (w == "--drop-after") {
      o.drop_after = std::atoll(value().c_str());
    } else if (w == "--answer-at") {
      o.answer_at = std::atoi(value().c_str());
    } else if (w == "--seed") {
      o.seed = static_cast<unsigned>(std::strtoul(value().c_str(), nullptr, 10));
    } else if (w == "--busy") {
      o.busy = true;
    } else if (w == "--no-answer") {
      o.no_answer = true;
    } else if (w == "--no-dialtone") {
      o.no_dialtone = true;
    } else {
      return Usage(("unknown argument " + w).c_str());
    }
  }
  if (o.link.empty() || o.dial_host.empty()) return Usage("--link and --dial-to are needed");
  if (o.noise < 0 || o.noise > 1) return Usage("--noise is a rate from 0 to 1");

  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
    return std::perror("modemsim: pseudo-terminal"), 1;
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  const char* slave = ::ptsname(master);
  // Only a link of our own is replaced, never another file.
  struct stat st {};
  if (::lstat(o.link.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      std::fprintf(stderr, "modemsim: %s exists and is not a link\n", o.link.c_str());
      return 1;
    }
    ::unlink(o.link.c_str());
  }
  if (::symlink(slave, o.link.c_str()) != 0) return std::perror("modemsim: --link"), 1;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  std::fprintf(stderr, "modemsim: %s is %s\n", o.link.c_str(), slave);
  Modem modem(master, o);
  int rc = modem.Run();
  ::unlink(o.link.c_str());
  ::close(master);
  return rc;
}
