// The transfer client: the seven calls through which the program reaches the vendor service.
// They keep the transfer library's names and contracts (results are 16-bit flags, nonzero for
// success):
//
//   HcSetProgramIni    _HCSETPROGRAMINI    CLIENT.INI: dialing settings, Text
//   HcSetCallerIni     _HCSETCALLERINI     the SettingsFile: [SendMethod], [Directories], [Ports]
//   HcInitiateLogin    _HCINITIATELOGIN    connect (modem, or LAN for an empty dial string; the
//                                          Internet through the overload with a TransferLink), log
//                                          in
//   HcSendFile         _HCSENDFILE         send a request package, get its confirmation number
//   HcCheckFileExist   _HCCHECKFILEEXIST   size of a waiting "C" reply or "U" update file
//   HcGetFile          _HCGETFILE          fetch it: "C" into Temp under the confirmation
//                                          number, "U" into Update under its name
//   HcLogout           _HCLOGOUT           log out and close the link
//
// Every failure writes a plain explanation to Text in CLIENT.INI. The calls block, but they
// report through the progress callback (codes below, one 4 or 15 per 128-byte block) and keep
// the program alive through the pump; the callback returning 0 cancels the call.
//
// The installation's key pair lives in CLIENT.KEY beside CLIENT.INI, made at the first login, and
// the key of the service it enrolled with in SERVICE.PIN beside it when the program ships no key
// (core/transmission/session_crypto.h).
//
// On the Internet link (core/transmission/https_channel.h) a call whose session the service forgot,
// or whose connection kept dropping, logs in again (at most kInternetRelogins times per connection,
// proving the same service key) and goes on where it stopped: a send resumes from the offset the
// service names in its answer to the file start, a fetch from the bytes already stored.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/platform/prompter.h"
#include "core/transmission/protocol.h"

namespace vl {

enum ProgressCode : int {
  kProgressSettingUp = 1,
  kProgressConnecting = 2,
  kProgressLoggingIn = 3,
  kProgressBlockSent = 4,
  kProgressLoggingOut = 5,
  kProgressClosing = 6,
  kProgressBlockReceived = 15,
};

inline constexpr size_t kProgressBlock = 128;
inline constexpr size_t kConfirmationBufferSize = 512;

// (context, code, text) → nonzero to go on.
using TransferCallback = std::function<int(void* context, int code, const std::string& text)>;

// Failures of the links, as the user reads them.
inline constexpr std::string_view kTextNoPort = "No COM port is set for the modem.";
inline constexpr std::string_view kTextPortInUse = "COM%d is in use by another program.";
inline constexpr std::string_view kTextPortUnusable = "COM%d cannot be used: %s.";
inline constexpr std::string_view kTextNoModem = "The modem on COM%d does not answer.";
inline constexpr std::string_view kTextInitRefused =
    "The modem did not accept the initialization string \"%s\".";
inline constexpr std::string_view kTextBusy = "The line is busy. Please try again later.";
inline constexpr std::string_view kTextNoDialtone =
    "There is no dial tone. Check that the phone line is connected to the modem.";
inline constexpr std::string_view kTextNoAnswer = "The vendor service does not answer.";
inline constexpr std::string_view kTextNoCarrier =
    "No connection could be made with the vendor service.";
inline constexpr std::string_view kTextDialRefused = "The modem did not accept the dial command.";
inline constexpr std::string_view kTextNoSpool =
    "The send and reply directories for the LAN are not set.";
inline constexpr std::string_view kTextSpoolUnusable = "The directory %s cannot be used.";
inline constexpr std::string_view kTextSpoolRefused = "The directory %s cannot be used: %s.";
inline constexpr std::string_view kTextSpoolSame =
    "The send and reply directories for the LAN must be two different directories.";
inline constexpr std::string_view kTextNotConnected =
    "There is no connection to the vendor service.";

// Which link a login takes. The transfer library's dial string tells only two apart (empty for the
// LAN); the Internet link is chosen by name.
enum class TransferLink { kModem, kLan, kInternet };

// Logins again within one connection on the Internet link.
inline constexpr int kInternetRelogins = 3;

struct TransferOptions {
  Pump* pump = nullptr;
  std::function<bool()> cancelled;  // polled while waiting, besides the callback's answer
  int command_timeout_ms = 3000;    // a modem command's answer
  int dial_timeout_ms = 60000;      // from the dial command to CONNECT
  int response_timeout_ms = 60000;  // the service's answer to a message
  int guard_ms = 1100;              // the modem's escape guard time, and a little more
  int carrier_wait_ms = 1000;       // for the service to hang up after log-out
  std::string lock_directory = "/run/lock";
  std::optional<Key32> service_key;  // the service's public key, when the program ships one
  int port = 0;                      // a COM port to use instead of CLIENT.INI's Port
  std::string program = "Vendlink";
  // Enrol with a service that does not know this installation although it enrolled before, and
  // with it (forget_service_key) a service whose key is not the pinned one (vltransfer enrol).
  bool enrol_again = false;
  bool forget_service_key = false;
  // Told what the user should know but that is no failure (an old key file set aside).
  std::function<void(const std::string&)> note;
  // The Internet link: the service's address instead of IPAddress and FTPDir of the SettingsFile,
  // and the authorities to trust instead of its CAFile (else the system's).
  std::string internet_url;
  std::string ca_file;
  // A request of the Internet link whose connection dropped is sent again this often, after a
  // pause that starts here and doubles.
  int internet_retries = 3;
  int internet_first_pause_ms = 500;
};

class TransferClient {
 public:
  explicit TransferClient(TransferOptions options = {});
  ~TransferClient();
  TransferClient(const TransferClient&) = delete;
  TransferClient& operator=(const TransferClient&) = delete;

  uint16_t HcSetProgramIni(const std::string& client_ini);
  uint16_t HcSetCallerIni(const std::string& settings_file);
  uint16_t HcInitiateLogin(void* context, std::string_view dial, uint32_t reserved,
                           TransferCallback callback, uint32_t* handle);
  // The same, on the link named: `dial` is the modem's number and means nothing elsewhere.
  uint16_t HcInitiateLogin(void* context, TransferLink link, std::string_view dial,
                           TransferCallback callback, uint32_t* handle);
  uint16_t HcSendFile(uint32_t handle, char type_letter, const std::string& path, uint16_t vendor,
                      std::array<char, kConfirmationBufferSize>& confirmation);
  uint16_t HcCheckFileExist(uint32_t handle, char kind, std::string_view name, uint16_t number,
                            uint32_t* size);
  uint16_t HcGetFile(uint32_t handle, char kind, std::string_view name, uint16_t number);
  uint16_t HcLogout(uint32_t* handle);

  // The explanation of the last failure (also written to Text).
  const std::string& last_failure() const { return last_failure_; }
  // Whether the last successful login enrolled the installation.
  bool last_login_enrolled() const { return last_login_enrolled_; }

  class Connection;

 private:
  uint16_t Failed(std::string text);
  Connection* Find(uint32_t handle);
  // A call on a connection without a session: it says again why the session ended, if it did.
  uint16_t NotConnected(const Connection* c);
  // Logs in again after the Internet link lost the session, when that may mend it; false (and
  // `error` untouched) when it may not or the budget is spent, false with `error` when it failed.
  bool LogInAgain(Connection& c, std::string& error);
  // Runs `call` on the connection's session, logging in again and running it again while that
  // may mend its failure.
  bool WithSession(Connection& c, const std::function<bool(std::string&)>& call,
                   std::string& error);

  TransferOptions options_;
  std::string program_ini_;
  std::string caller_ini_;
  std::map<uint32_t, std::unique_ptr<Connection>> connections_;
  uint32_t next_handle_ = 1;
  std::string last_failure_;
  bool last_login_enrolled_ = false;
};

// "%d" and "%s" of a failure text filled in.
std::string FormatText(std::string_view text, int number);
std::string FormatText(std::string_view text, std::string_view value);

}  // namespace vl
