// What the tests of the Internet link share: a CA and certificates made with openssl, the service
// serving HTTPS (beside its modem line and LAN spool), a session over HTTPS for an installation,
// a relay on loopback that can cut a connection after some bytes, and tinyproxy.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/transmission/client_session.h"
#include "core/transmission/session_crypto.h"
#include "http_test_channel.h"
#include "support/temp_home.h"
#include "support/transfer_fixture.h"

namespace vl::test {

// A certificate authority in `dir`, and server certificates it (or another) signs.
class TestCa {
 public:
  TestCa(const std::string& dir, const std::string& name);
  const std::string& certificate() const { return ca_pem_; }
  struct Issued {
    std::string cert, key;
  };
  // A server certificate for `dns` (and 127.0.0.1), valid `days` from now (negative: expired).
  Issued Issue(const std::string& name, const std::string& dns, int days, int serial) const;

 private:
  std::string dir_, ca_pem_, ca_key_;
};

// The service with --https on loopback (beside its TCP line and spool), or with `plain` --http.
class HttpsService {
 public:
  HttpsService(const TempDir& root, const TestCa::Issued& cert, std::vector<std::string> extra = {},
               bool plain = false);
  Service& service() { return *service_; }
  int port() const { return port_; }
  std::string Base(const std::string& host = "localhost") const;

 private:
  std::unique_ptr<Service> service_;
  int port_ = 0;
};

// An installation's key, made in `dir` (CLIENT.KEY).
InstallationIdentity MakeIdentity(const std::string& dir);

// One session over HTTPS: log in, send `package` (its content as read), log out; → the number or
// "" with the failure in `error`.
std::string SendOverHttps(const HttpTestOptions& options, const InstallationIdentity& identity,
                          const std::string& package, std::string* error = nullptr,
                          int* resent = nullptr);

// Every `from` in `text` becomes `to`; false when there was none.
bool ReplaceAll(std::string& text, const std::string& from, const std::string& to);

// nginx (as the package ships it: nginx-light) serving `site`, a site of packaging/nginx/, on a
// free port of loopback with the certificate `cert` for localhost; files under `prefix`.
class TestNginx {
 public:
  TestNginx(const std::string& prefix, std::string site, const TestCa::Issued& cert);
  bool ok() const { return process_ != nullptr; }
  int port() const { return port_; }
  std::string Log() const;
  int Stop() { return process_ ? process_->Stop() : -1; }

 private:
  std::string prefix_;
  std::unique_ptr<Process> process_;
  int port_ = 0;
};

// A TCP relay on loopback to `port`: each connection is passed through, the first `cut_up`
// bytes from the client (or `cut_down` to it, -1: never) are passed on and then the connection
// is cut, once; later connections pass whole, but for the first `closed_after_cut` of them,
// which are closed as soon as they are accepted (a service on its way down).
class Relay {
 public:
  Relay(int port, long cut_up, long cut_down, int closed_after_cut = 0);
  ~Relay();
  int port() const { return port_; }
  int cuts() const { return cuts_.load(); }

 private:
  void Run();
  int target_, listener_ = -1, port_ = 0;
  std::atomic<long> cut_up_, cut_down_;
  std::atomic<int> cuts_{0};
  int closed_after_cut_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A loopback port nobody listens on just now, for a server that takes no port 0 (the caller
// tries another when something took it meanwhile).
int FreeLoopbackPort();

// tinyproxy (Debian's) on loopback with its own configuration in `root`/`name`, optionally
// asking for a login ("user:password").
class Tinyproxy {
 public:
  Tinyproxy(const TempDir& root, const std::string& name, const std::string& login = "");
  int port() const { return port_; }
  // http://[login@]127.0.0.1:PORT, as https_proxy takes it.
  std::string Url(const std::string& login = "") const;
  // How many tunnels it opened.
  int Connects() const;

 private:
  bool WaitForLog(const std::string& line) const;
  std::string log_;
  std::unique_ptr<Process> process_;
  int port_ = 0;
};

}  // namespace vl::test
