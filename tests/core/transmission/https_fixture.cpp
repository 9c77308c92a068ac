/*
 * Set-up shared by tests that run real servers on loopback and talk to them over TCP. Certificates
 * come from running openssl, and their file paths go to the service on its command line or to
 * nginx in a written configuration. The server classes start a process and wait for a sign that it
 * is up, a port file, an accepted connection or a log line, before a test uses the port. Most
 * failures throw std::runtime_error, but TestNginx leaves its process empty instead, so ok() has
 * to be asked first. Relay works inside the test process, on its own thread, and shares its
 * counters and stop flag as atomics.
 */
#include "https_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "core/platform/atomic_file.h"
#include "core/platform/paths.h"

namespace vl::test {
namespace {

// The error text begins with argv[1], the openssl subcommand such as "req", so argv needs at least
// two elements.
void Run(const std::vector<std::string>& argv) {
  std::string out, err;
  if (RunProgram(argv, &out, &err) != 0) throw std::runtime_error(argv[1] + ": " + err);
}

}  // namespace

// Binding to port 0 makes the system pick a port, and getsockname reads back which one. The socket
// is closed before the return, so nothing reserves the number and callers keep a retry loop around
// it.
int FreeLoopbackPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // A bind that fails leaves port 0, which no caller takes for a free one.
  static_cast<void>(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a));
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

TestCa::TestCa(const std::string& dir, const std::string& name)
    : dir_(WithTrailingSlash(dir)), ca_pem_(dir_ + name + ".pem"), ca_key_(dir_ + name + ".key") {
  (void)MakeDirectories(dir_);
  // With -nodes the key is written without a passphrase, so neither this run nor the signing in
  // Issue stops to ask for one.
  Run({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
       "-nodes", "-keyout", ca_key_, "-out", ca_pem_, "-days", "30", "-subj", "/CN=" + name});
}

// A new key and a signing request are made first, then the request is signed with the CA's key.
// The files lie beside the CA's own, so a name used twice overwrites the earlier certificate, and
// the name of the CA itself would overwrite the CA.
TestCa::Issued TestCa::Issue(const std::string& name, const std::string& dns, int days,
                             int serial) const {
  Issued out{dir_ + name + ".pem", dir_ + name + ".key"};
  const std::string csr = dir_ + name + ".csr", ext = dir_ + name + ".ext";
  // Clients match the host against subjectAltName, so the name has to be here and not just in the
  // subject. For "localhost" the line reads subjectAltName=DNS:localhost,IP:127.0.0.1.
  if (!WriteFileAtomically(ext, "subjectAltName=DNS:" + dns + ",IP:127.0.0.1\n"))
    throw std::runtime_error("cannot write " + ext);
  Run({"/usr/bin/openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
       "-keyout", out.key, "-out", csr, "-subj", "/CN=" + dns});
  // The serial is set by the caller, so a test can tell two certificates of one CA apart. It is
  // passed in decimal: 0x11 goes out as 17.
  Run({"/usr/bin/openssl", "x509", "-req", "-in", csr, "-CA", ca_pem_, "-CAkey", ca_key_,
       "-set_serial", std::to_string(serial), "-out", out.cert, "-days", std::to_string(days),
       "-extfile", ext});
  return out;
}

// The service is started on port 0 and writes the port it got to a file, which avoids the race of
// choosing one beforehand. With `plain` the certificate is not used.
HttpsService::HttpsService(const TempDir& root, const TestCa::Issued& cert,
                           std::vector<std::string> extra, bool plain) {
  const std::string port_file = root.path() + "https.port";
  std::vector<std::string> args;
  if (plain)
    args = {"--http", "127.0.0.1:0"};
  else
    args = {"--https", "127.0.0.1:0", "--tls-cert", cert.cert, "--tls-key", cert.key};
  args.insert(args.end(), {"--https-port-file", port_file});
  args.insert(args.end(), extra.begin(), extra.end());
  service_ = std::make_unique<Service>(root, 5, args);
  if (!WaitForPath(port_file)) throw std::runtime_error("no HTTPS: " + service_->Log());
  std::string text;
  // The file can be there before its content is, so an empty read is tried again, up to 200 times
  // with 5 ms between, about a second in all.
  for (int i = 0; i < 200 && text.empty(); ++i) {
    text = ReadText(port_file);
    if (text.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  port_ = std::atoi(text.c_str());
}

std::string HttpsService::Base(const std::string& host) const {
  return "https://" + host + ":" + std::to_string(port_) + "/vendlink";
}

InstallationIdentity MakeIdentity(const std::string& dir) {
  (void)MakeDirectories(dir);
  InstallationIdentity identity;
  if (const Status loaded = LoadOrCreateIdentity(dir, identity); !loaded)
    throw std::runtime_error(loaded.message());
  return identity;
}

std::string SendOverHttps(const HttpTestOptions& options, const InstallationIdentity& identity,
                          const std::string& package, std::string* error, int* resent) {
  HttpTestChannel channel(options);
  ClientSessionOptions o;
  o.program = "https test";
  o.response_timeout_ms = options.timeout_ms;
  ClientSession session(channel, identity, o);
  const std::string content = ReadText(package);
  std::string number, why;
  // The && keeps SendFile from running after a failed login, so `why` still holds the login's
  // reason. Bye is sent only when both steps succeeded.
  const bool ok =
      session.Login(why) &&
      session.SendFile('P', 7, "P.QX_",
                       {reinterpret_cast<const uint8_t*>(content.data()), content.size()}, {},
                       number, why);
  if (ok) session.Bye();
  if (error) *error = why;
  if (resent) *resent = channel.resent();
  return ok ? number : std::string();
}

namespace {

// Each try takes a fresh socket, because one whose connect has failed is not reliably usable
// again. With ms = 5000 and pauses of 20 ms there are at most about 250 tries.
bool Accepts(int port, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    if (ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace

// The search goes on behind the inserted text, so a `to` that contains `from` does not loop: "a"
// to "aa" turns "aba" into "aabaa". `from` must not be empty, since an empty string is found at
// every position.
bool ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  if (at == std::string::npos) return false;
  for (; at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return true;
}

TestNginx::TestNginx(const std::string& prefix, std::string site, const TestCa::Issued& cert)
    : prefix_(prefix) {
  (void)MakeDirectories(prefix_);
  ReplaceAll(site, "listen [::]:443 ssl;", "");
  ReplaceAll(site, "server_name vendlink.example.com;", "server_name localhost;");
  ReplaceAll(site, "/etc/letsencrypt/live/vendlink.example.com/fullchain.pem", cert.cert);
  ReplaceAll(site, "/etc/letsencrypt/live/vendlink.example.com/privkey.pem", cert.key);
  // process_ is both the result and the loop condition: it stays set once nginx accepts a
  // connection and is emptied again when an attempt fails.
  for (int attempt = 0; attempt < 3 && !process_; ++attempt) {
    port_ = FreeLoopbackPort();
    // Every attempt edits a fresh copy. In an already edited text "listen 443 ssl;" would no
    // longer be found, and the old port would stay.
    std::string here = site;
    ReplaceAll(here, "listen 443 ssl;", "listen 127.0.0.1:" + std::to_string(port_) + " ssl;");
    // Started by root, nginx would otherwise run its workers as an unprivileged user, who may have
    // no access to the test's directory.
    std::string conf = ::geteuid() == 0 ? "user root;\n" : "";
    conf += "worker_processes 1;\npid " + prefix_ + "nginx.pid;\nerror_log " + prefix_ +
            "error.log;\nevents { worker_connections 512; }\nhttp {\n  access_log off;\n";
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
      conf += "  " + std::string(temp) + "_temp_path " + prefix_ + temp + ";\n";
    conf += "  include " + prefix_ + "site.conf;\n}\n";
    // A failed write ends the constructor with process_ empty, which ok() reports as false.
    if (!WriteFileAtomically(prefix_ + "site.conf", here) ||
        !WriteFileAtomically(prefix_ + "nginx.conf", conf))
      return;
    // "daemon off;" keeps nginx in the foreground, so that the Process object holds the running
    // server and not a parent that has already left.
    process_ = std::make_unique<Process>(
        std::vector<std::string>{"/usr/sbin/nginx", "-p", prefix_, "-c", prefix_ + "nginx.conf",
                                 "-g", "daemon off;"},
        prefix_ + "stderr.log");
    if (!Accepts(port_, 5000)) process_.reset();  // the port was taken meanwhile: another one
  }
}

std::string TestNginx::Log() const {
  return ReadText(prefix_ + "error.log") + ReadText(prefix_ + "stderr.log");
}

Relay::Relay(int port, long cut_up, long cut_down, int closed_after_cut)
    : target_(port), cut_up_(cut_up), cut_down_(cut_down), closed_after_cut_(closed_after_cut) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    throw std::runtime_error("no relay");
  port_ = ntohs(a.sin_port);
  // The thread starts last, when the listener and the fields it reads are set. Clients may connect
  // at once, since the socket is already listening.
  thread_ = std::thread([this] { Run(); });
}

Relay::~Relay() {
  // Run looks at stop_ at least after each 50 ms poll that times out. The listener is closed only
  // after the join, because the thread still polls it until then.
  stop_ = true;
  thread_.join();
  ::close(listener_);
}

// One connection at a time is enough for one client: it is passed through until either side
// closes or the cut comes.
void Relay::Run() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // Only this thread changes closed_after_cut_ once it runs, so a plain int is enough. With 2,
    // the two connections after the cut are closed and the third passes.
    if (cuts_ > 0 && closed_after_cut_ > 0) {
      --closed_after_cut_;
      ::close(client);
      continue;
    }
    const int service = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(target_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(service, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(client);
      ::close(service);
      continue;
    }
    // The counts start at zero for each connection, so a cut needs its whole number of bytes
    // within one connection.
    long up = 0, down = 0;
    bool open = true;
    while (open && !stop_) {
      pollfd fds[2] = {{client, POLLIN, 0}, {service, POLLIN, 0}};
      if (::poll(fds, 2, 50) <= 0) continue;
      for (int i = 0; i < 2 && open; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buffer[16384];
        const int from = i == 0 ? client : service, to = i == 0 ? service : client;
        std::atomic<long>& cut = i == 0 ? cut_up_ : cut_down_;
        long& moved = i == 0 ? up : down;
        ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n <= 0) {
          open = false;
          break;
        }
        const long limit = cut.load();
        // With a limit of 400000 and 393216 bytes already moved, a read of 16384 crosses it: 6784
        // bytes are passed on and the rest is dropped. A negative limit never cuts.
        if (limit >= 0 && moved + n >= limit) {
          n = limit - moved;
          if (n > 0) (void)!::write(to, buffer, static_cast<size_t>(n));
          cut = -1;  // once
          ++cuts_;
          open = false;
          break;
        }
        moved += n;
        // write may take fewer bytes than it is given, so the rest is offered again until all n
        // are through or the side fails.
        for (ssize_t at = 0; at < n;) {
          const ssize_t w = ::write(to, buffer + at, static_cast<size_t>(n - at));
          if (w <= 0) {
            open = false;
            break;
          }
          at += w;
        }
      }
    }
    ::close(client);
    ::close(service);
  }
}

Tinyproxy::Tinyproxy(const TempDir& root, const std::string& name, const std::string& login) {
  const std::string dir = root.path() + name + "/";
  if (!MakeDirectories(dir)) throw std::runtime_error("no directory " + dir);
  log_ = dir + "tinyproxy.log";
  // tinyproxy takes no port 0: a free one is asked of the system, and another is tried in the
  // rare case that something took it in between.
  for (int attempt = 0; attempt < 5 && !process_; ++attempt) {
    const int port = FreeLoopbackPort();
    std::string conf = "Port " + std::to_string(port) +
                       "\nListen 127.0.0.1\nTimeout 30\nMaxClients 16\nLogLevel Info\n"
                       "LogFile \"" +
                       log_ + "\"\nPidFile \"" + dir + "tinyproxy.pid\"\n";
    // The login is split at its first colon, so a password may contain more of them: "joe:a:b"
    // gives user joe and password a:b.
    if (!login.empty())
      conf += "BasicAuth " + login.substr(0, login.find(':')) + " " +
              login.substr(login.find(':') + 1) + "\n";
    // The configuration carries this attempt's port. The old log is removed before the start, or a
    // message of the previous attempt could answer the wait below.
    root.Write(name + "/tinyproxy.conf", conf);
    ::unlink(log_.c_str());
    auto process = std::make_unique<Process>(
        std::vector<std::string>{"/usr/bin/tinyproxy", "-d", "-c", dir + "tinyproxy.conf"},
        dir + "tinyproxy.out");
    if (WaitForLog("Accepting connections")) {
      process_ = std::move(process);
      port_ = port;
    }
  }
  if (!process_) throw std::runtime_error("tinyproxy did not start: " + ReadText(log_));
}

std::string Tinyproxy::Url(const std::string& login) const {
  return "http://" + (login.empty() ? "" : login + "@") + "127.0.0.1:" + std::to_string(port_);
}

int Tinyproxy::Connects() const {
  const std::string log = ReadText(log_);
  int n = 0;
  for (size_t at = log.find("CONNECT "); at != std::string::npos; at = log.find("CONNECT ", at + 1))
    ++n;
  return n;
}

// A message of failure in the log ends the wait early, so the constructor can go on to the next
// port without using up the ten seconds.
bool Tinyproxy::WaitForLog(const std::string& line) const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    const std::string log = ReadText(log_);
    if (log.find(line) != std::string::npos) return true;
    if (log.find("Could not") != std::string::npos || log.find("Unable") != std::string::npos)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace vl::test
