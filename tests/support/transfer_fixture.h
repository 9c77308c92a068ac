// What the transmission tests share: the real programs (vendlink-service, modemsim) started as
// processes in a temporary directory, a client home whose settings point at them, and request
// packages made with the container code.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/transmission/transfer_client.h"
#include "support/temp_home.h"

namespace vl::test {

// A program of the build, started with an argument vector; stopped with SIGTERM (then SIGKILL)
// when it goes. Its standard output and error go to `log`.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::string& log);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  pid_t pid() const { return pid_; }
  // SIGTERM and the exit status (−1 when it had to be killed).
  int Stop();

 private:
  pid_t pid_ = -1;
};

// Runs a program to its end; → its exit status, its standard output in `out`.
int RunProgram(const std::vector<std::string>& argv, std::string* out = nullptr,
               std::string* err = nullptr);

// Waits (up to `ms`) until `condition` holds: for what another process does, which no event tells.
bool WaitUntil(const std::function<bool()>& condition, int ms = 5000);

// Waits (up to `ms`) until `path` exists.
bool WaitForPath(const std::string& path, int ms = 5000);

// vendlink-service serve on loopback (port chosen by the system) and on the spool in `root`,
// with `extra` arguments of serve.
class Service {
 public:
  explicit Service(const TempDir& root, int session_timeout_s = 5,
                   const std::vector<std::string>& extra = {});
  ~Service();
  int port() const { return port_; }
  const std::string& state() const { return state_; }
  const std::string& send_dir() const { return send_dir_; }
  const std::string& reply_dir() const { return reply_dir_; }
  // An administrator's command on the same state; → its exit status, output in `out`.
  int Admin(std::vector<std::string> args, std::string* out = nullptr,
            std::string* err = nullptr) const;
  std::string Log() const;
  int Stop() { return process_.Stop(); }
  pid_t pid() const { return process_.pid(); }

 private:
  std::string state_, send_dir_, reply_dir_, log_;
  Process process_;
  int port_ = 0;
};

// modemsim on a pseudo-terminal linked at `link`, dialling the service.
class ModemSim {
 public:
  ModemSim(const TempDir& root, const std::string& link, int port,
           std::vector<std::string> extra = {});
  std::string Log() const;

 private:
  std::string log_;
  Process process_;
};

// A home for one installation: VENDLINK.INI names Temp, Update, the spool and COM1 (`link`);
// CLIENT.INI names COM1 at 115200 bit/s with a short escape guard time.
struct ClientHome {
  ClientHome(const TempDir& root, const std::string& name, const Service& service,
             const std::string& link);
  std::string dir;         // the module directory (CLIENT.INI, CLIENT.KEY)
  std::string client_ini;  // its CLIENT.INI
  std::string settings;    // its VENDLINK.INI
  std::string temp, update;
};

// Options for tests: short time-outs, lock files in the temporary directory.
TransferOptions TestOptions(const TempDir& root);

// Sends `package` over the LAN spool from `home` (log in, send, log out); → the confirmation
// number, or "" with the client's failure in `failure`.
std::string SendByLan(const TempDir& root, const ClientHome& home, const std::string& package,
                      std::string* failure = nullptr, char letter = 'P', uint16_t vendor = 7);

// A request package of about `size` bytes (its attachment filled from `seed`) in `dir`.
std::string MakePackage(const std::string& dir, const std::string& name, size_t size,
                        uint32_t seed = 1);

// `n` bytes from a generator seeded with `seed`: the same bytes for the same seed.
std::vector<uint8_t> SeededBytes(size_t n, uint32_t seed);

std::string ReadText(const std::string& path);
std::vector<std::string> ListDirectory(const std::string& dir);

}  // namespace vl::test
