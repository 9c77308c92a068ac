#include "core/transmission/transfer_client.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/platform/atomic_file.h"
#include "core/platform/paths.h"
#include "core/platform/regular_file.h"
#include "core/replies/reply_record.h"
#include "core/settings/client_settings.h"
#include "core/settings/key_table.h"
#include "core/settings/profile.h"
#include "core/transmission/client_session.h"
#include "core/transmission/framed_channel.h"
#include "core/transmission/hayes_modem.h"
#include "core/transmission/package_check.h"
#include "core/transmission/serial_port.h"
#include "core/transmission/spool_channel.h"
#include "core/transmission/wait_hooks.h"

namespace vl {

std::string FormatText(std::string_view text, int number) {
  std::string out(text);
  auto at = out.find("%d");
  if (at != std::string::npos) out.replace(at, 2, std::to_string(number));
  return out;
}

std::string FormatText(std::string_view text, std::string_view value) {
  std::string out(text);
  auto at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, value);
  return out;
}

namespace {

// Reports one code per 128-byte block of a file whose size is known, as its bytes go by.
class BlockReporter {
 public:
  BlockReporter(const TransferCallback& callback, void* context, int code, uint64_t total,
                std::string text)
      : callback_(callback), context_(context), code_(code), text_(std::move(text)) {
    SetTotal(total);
  }
  void SetTotal(uint64_t total) { blocks_ = (total + kProgressBlock - 1) / kProgressBlock; }
  // False when the callback asked to stop.
  bool Advance(uint64_t done) {
    uint64_t due = std::min<uint64_t>(blocks_, done / kProgressBlock);
    while (reported_ < due) {
      ++reported_;
      if (callback_ && !callback_(context_, code_, text_)) return false;
    }
    return true;
  }
  bool Finish() { return Advance(blocks_ * kProgressBlock); }

 private:
  const TransferCallback& callback_;
  void* context_;
  int code_;
  std::string text_;
  uint64_t blocks_ = 0;
  uint64_t reported_ = 0;
};

std::string DialFailureText(ModemResult result) {
  struct Entry {
    ModemResult result;
    std::string_view text;
  };
  static constexpr Entry kTexts[] = {
      {ModemResult::kBusy, kTextBusy},           {ModemResult::kNoDialtone, kTextNoDialtone},
      {ModemResult::kNoAnswer, kTextNoAnswer},   {ModemResult::kTimedOut, kTextNoAnswer},
      {ModemResult::kCancelled, kTextCancelled}, {ModemResult::kError, kTextDialRefused}};
  for (const Entry& e : kTexts)
    if (e.result == result) return std::string(e.text);
  return std::string(kTextNoCarrier);
}

class Link {
 public:
  virtual ~Link() = default;
  virtual MessageChannel& channel() = 0;
  virtual uint32_t line_rate() const { return 0; }
  virtual void Shutdown() = 0;
};

// Watches the bytes of a call for the modem's "NO CARRIER".
class CarrierWatch {
 public:
  bool See(std::span<const uint8_t> bytes) {
    static constexpr std::string_view kWord = "NO CARRIER";
    for (uint8_t b : bytes) {
      matched_ = (b == static_cast<uint8_t>(kWord[matched_])) ? matched_ + 1
                 : (b == static_cast<uint8_t>(kWord[0]))      ? 1
                                                              : 0;
      if (matched_ == kWord.size()) lost_ = true;
    }
    return !lost_;
  }
  bool lost() const { return lost_; }

 private:
  size_t matched_ = 0;
  bool lost_ = false;
};

class ModemLink : public Link {
 public:
  ModemLink(const TransferOptions& options, WaitHooks hooks)
      : options_(options), hooks_(std::move(hooks)), port_(options.lock_directory) {}
  ~ModemLink() override { Shutdown(); }

  bool Connect(const ClientSettings& settings, const std::string& device, std::string_view dial,
               const std::function<bool(int)>& stage, std::string& error) {
    if (settings.port <= 0) {
      error = std::string(kTextNoPort);
      return false;
    }
    std::string why;
    PortOpen opened = port_.Open(device, why);
    if (opened == PortOpen::kInUse) {
      error = FormatText(kTextPortInUse, settings.port);
      return false;
    }
    if (opened != PortOpen::kOpened) {
      error = FormatText(FormatText(kTextPortUnusable, settings.port), why);
      return false;
    }
    const int dte_rate = BitRateOfCode(settings.baud);
    if (!port_.Configure(dte_rate)) {
      error = FormatText(FormatText(kTextPortUnusable, settings.port),
                         "it does not take the speed " + std::to_string(dte_rate) + " bit/s");
      port_.Close();
      return false;
    }
    port_.SetDtr(true);
    port_.SetRts(true);
    port_.Flush(TCIOFLUSH);
    modem_ = std::make_unique<HayesModem>(port_.fd(), hooks_);
    ModemAnswer a = modem_->Command("AT", options_.command_timeout_ms);
    if (a.result == ModemResult::kOk && !settings.init.empty()) {
      a = modem_->Command(settings.init, options_.command_timeout_ms);
      if (a.result == ModemResult::kError) {
        error = FormatText(kTextInitRefused, settings.init);
        port_.Close();
        return false;
      }
    }
    if (a.result == ModemResult::kCancelled) {
      error = std::string(kTextCancelled);
      port_.Close();
      return false;
    }
    if (a.result != ModemResult::kOk) {
      error = FormatText(kTextNoModem, settings.port);
      port_.Close();
      return false;
    }
    if (!stage(kProgressConnecting)) {
      error = std::string(kTextCancelled);
      port_.Close();
      return false;
    }
    std::string command = settings.dial_type == 1 ? "ATDP" : "ATDT";
    command += dial;
    a = modem_->Command(command, options_.dial_timeout_ms);
    if (a.result != ModemResult::kConnect) {
      error = DialFailureText(a.result);
      // Still in command mode: a plain ATH stops the dialling.
      HayesModem teardown(port_.fd(), WaitHooks{hooks_.pump, {}});
      teardown.Command("ATH", options_.command_timeout_ms);
      port_.Close();
      return false;
    }
    rate_ = a.connect_rate > 0 ? a.connect_rate : dte_rate;
    FramedChannelOptions fo;
    fo.line_rate = rate_;
    fo.give_up_ms = std::max(options_.response_timeout_ms, 10000);
    fo.keep_going = [this] { return hooks_.Idle(); };
    fo.watch = [this](std::span<const uint8_t> b) { return carrier_.See(b); };
    channel_ = std::make_unique<FramedChannel>(port_.fd(), fo);
    return true;
  }

  MessageChannel& channel() override { return *channel_; }
  uint32_t line_rate() const override { return static_cast<uint32_t>(rate_); }

  void Shutdown() override {
    if (!port_.is_open()) return;
    const bool clean = channel_ && !channel_->lost();
    if (channel_) channel_->Close();
    // After a cancel or a failure the frames still queued for the line are of no use; they would
    // only hold up the escape behind them. Where the queue cannot be emptied (a pseudo-terminal)
    // the escape waits until it has gone out.
    if (!clean) port_.Flush(TCOFLUSH);
    const int drain_ms = channel_ ? std::min(channel_->MsUntilLineFree(), 15000) : 0;
    // Hang-up goes on after a cancel: only the pump is served meanwhile.
    HayesModem teardown(port_.fd(), WaitHooks{hooks_.pump, {}});
    // After a log-out the service hangs up by itself.
    bool command_mode =
        carrier_.lost() ||
        (clean && teardown.WaitResult(options_.carrier_wait_ms).result == ModemResult::kNoCarrier);
    if (command_mode)
      teardown.Command("ATH", options_.command_timeout_ms);
    else
      teardown.EscapeAndHangUp(options_.guard_ms, options_.command_timeout_ms, drain_ms);
    port_.SetDtr(false);
    port_.Close();
    channel_.reset();
  }

 private:
  const TransferOptions& options_;
  WaitHooks hooks_;
  SerialPort port_;
  std::unique_ptr<HayesModem> modem_;
  std::unique_ptr<FramedChannel> channel_;
  CarrierWatch carrier_;
  int rate_ = 0;
};

class LanLink : public Link {
 public:
  LanLink(std::string send_dir, std::string reply_dir, WaitHooks hooks)
      : channel_(std::move(send_dir), std::move(reply_dir), NewSpoolSession(),
                 SpoolChannelOptions{250, [h = std::move(hooks)] { return h.Idle(); }}) {}
  ~LanLink() override { Shutdown(); }
  MessageChannel& channel() override { return channel_; }
  void Shutdown() override {
    if (!closed_) channel_.Close();
    closed_ = true;
  }

 private:
  SpoolChannel channel_;
  bool closed_ = false;
};

bool SameDirectory(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// False with `error` (errno) saying why.
bool WritePrivateFile(const std::string& path, std::span<const uint8_t> data, int& error) {
  AtomicReplacement out(path);
  std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  if (out.ok() && ::fchmod(out.fd(), 0600) == 0 && out.Write(bytes) && out.Commit()) return true;
  error = out.error() ? out.error() : errno;
  return false;
}

}  // namespace

class TransferClient::Connection {
 public:
  void* context = nullptr;
  TransferCallback callback;
  std::unique_ptr<Link> link;
  std::unique_ptr<ClientSession> session;
  std::map<std::string, uint32_t> sizes;  // what the last checks announced, by kind and name
  bool cancelled = false;

  bool Report(int code, const std::string& text) {
    if (cancelled) return false;
    if (callback && !callback(context, code, text)) cancelled = true;
    return !cancelled;
  }
};

TransferClient::TransferClient(TransferOptions options) : options_(std::move(options)) {}

TransferClient::~TransferClient() {
  for (auto& [handle, c] : connections_) {
    if (c->session) c->session->Bye();
    if (c->link) c->link->Shutdown();
  }
}

uint16_t TransferClient::HcSetProgramIni(const std::string& client_ini) {
  program_ini_ = client_ini;
  return 1;
}

uint16_t TransferClient::HcSetCallerIni(const std::string& settings_file) {
  caller_ini_ = settings_file;
  return 1;
}

uint16_t TransferClient::Failed(std::string text) {
  last_failure_ = std::move(text);
  if (!SaveClientText(last_failure_, program_ini_.empty() ? ClientIniPath() : program_ini_)) {
    // Nothing more can be done: the caller still gets the failure.
  }
  return 0;
}

TransferClient::Connection* TransferClient::Find(uint32_t handle) {
  auto it = connections_.find(handle);
  return it == connections_.end() ? nullptr : it->second.get();
}

uint16_t TransferClient::HcInitiateLogin(void* context, std::string_view dial, uint32_t,
                                         TransferCallback callback, uint32_t* handle) {
  if (handle) *handle = 0;
  if (program_ini_.empty()) program_ini_ = ClientIniPath();
  if (caller_ini_.empty()) caller_ini_ = SettingsFilePath();
  auto c = std::make_unique<Connection>();
  c->context = context;
  c->callback = std::move(callback);
  Connection& conn = *c;
  WaitHooks hooks{options_.pump, [this, &conn] {
                    if (options_.cancelled && options_.cancelled()) conn.cancelled = true;
                    return !conn.cancelled;
                  }};
  auto stage = [&conn](int code) { return conn.Report(code, {}); };
  if (!stage(kProgressSettingUp)) return Failed(std::string(kTextCancelled));

  InstallationIdentity identity;
  std::string error;
  if (!LoadOrCreateIdentity(ParentDirectory(program_ini_), identity, error))
    return Failed("The installation key cannot be used: " + error + ".");

  if (dial.empty()) {
    std::string send_dir = GetProfileText(key::kSendMethod, key::kSendDir, "", caller_ini_);
    std::string reply_dir = GetProfileText(key::kSendMethod, key::kReplyDir, "", caller_ini_);
    if (send_dir.empty() || reply_dir.empty()) return Failed(std::string(kTextNoSpool));
    for (const std::string& d : {send_dir, reply_dir})
      if (!DirectoryExists(d) || ::access(d.c_str(), R_OK | W_OK | X_OK) != 0)
        return Failed(FormatText(kTextSpoolUnusable, d));
    // Both ways use the same file names: one directory for both would answer every message
    // with itself.
    if (SameDirectory(send_dir, reply_dir)) return Failed(std::string(kTextSpoolSame));
    if (!stage(kProgressConnecting)) return Failed(std::string(kTextCancelled));
    c->link = std::make_unique<LanLink>(send_dir, reply_dir, hooks);
  } else {
    // [Ports] comes from the SettingsFile the caller named.
    const IniFile caller = IniFile::Load(caller_ini_);
    ClientSettings settings = LoadClientSettings(program_ini_, HighestComPort(caller));
    if (options_.port > 0) settings.port = options_.port;
    auto modem = std::make_unique<ModemLink>(options_, hooks);
    if (!modem->Connect(settings, ComPortDevice(settings.port, caller), dial, stage, error))
      return Failed(error);
    c->link = std::move(modem);
  }
  if (!stage(kProgressLoggingIn)) {
    c->link->Shutdown();
    return Failed(std::string(kTextCancelled));
  }
  ClientSessionOptions so;
  so.response_timeout_ms = options_.response_timeout_ms;
  so.line_rate = c->link->line_rate();
  so.program = options_.program;
  so.service_key = options_.service_key;
  c->session = std::make_unique<ClientSession>(c->link->channel(), identity, so);
  identity = {};  // the session keeps its own copy, and clears it when it goes
  if (!c->session->Login(error)) {
    c->link->Shutdown();
    return Failed(c->cancelled ? std::string(kTextCancelled) : error);
  }
  uint32_t h = next_handle_++;
  if (next_handle_ == 0) next_handle_ = 1;
  connections_[h] = std::move(c);
  if (handle) *handle = h;
  return 1;
}

uint16_t TransferClient::HcSendFile(uint32_t handle, char type_letter, const std::string& path,
                                    uint16_t vendor,
                                    std::array<char, kConfirmationBufferSize>& confirmation) {
  confirmation.fill(0);
  Connection* c = Find(handle);
  if (!c || !c->session || !c->session->logged_in()) return Failed(std::string(kTextNotConnected));
  if (std::string_view("PHIFRB").find(type_letter) == std::string_view::npos)
    return Failed(std::string("The request type ") + type_letter + " is not known.");
  std::string content;
  const std::string name = BaseName(path);
  if (!ReadWholeFile(path, content)) return Failed("The file " + name + " cannot be read.");
  std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(content.data()), content.size());
  PackageCheck check = CheckRequestPackage(data);
  if (!check.ok)
    return Failed("The file " + name + " is not a request package: " + check.problem + ".");
  BlockReporter blocks(c->callback, c->context, kProgressBlockSent, data.size(), name);
  ByteProgress progress = [&](uint64_t done, uint64_t) {
    if (!blocks.Advance(done)) c->cancelled = true;
    return !c->cancelled;
  };
  std::string number, error;
  if (!c->session->SendFile(type_letter, vendor, name, data, progress, number, error))
    return Failed(c->cancelled ? std::string(kTextCancelled) : error);
  if (!blocks.Finish()) return Failed(std::string(kTextCancelled));
  std::copy_n(number.begin(), std::min(number.size(), confirmation.size() - 1),
              confirmation.begin());
  return 1;
}

namespace {

bool NameFitsKind(char kind, std::string_view name) {
  if (kind == 'C') return IsConfirmationNumber(name);
  if (kind == 'U') return IsPlainName(name);
  return false;
}

std::string KindKey(char kind, std::string_view name) {
  std::string k(1, kind);
  k += ':';
  for (char ch : name)
    k += static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
  return k;
}

}  // namespace

uint16_t TransferClient::HcCheckFileExist(uint32_t handle, char kind, std::string_view name,
                                          uint16_t number, uint32_t* size) {
  if (size) *size = 0;
  Connection* c = Find(handle);
  if (!c || !c->session || !c->session->logged_in()) return Failed(std::string(kTextNotConnected));
  if (!NameFitsKind(kind, name))
    return Failed("The file name " + std::string(name) + " cannot be used.");
  uint32_t found = 0;
  std::string error;
  if (!c->session->Check(kind, name, number, found, error))
    return Failed(c->cancelled ? std::string(kTextCancelled) : error);
  c->sizes[KindKey(kind, name)] = found;
  if (size) *size = found;
  return 1;
}

uint16_t TransferClient::HcGetFile(uint32_t handle, char kind, std::string_view name,
                                   uint16_t number) {
  Connection* c = Find(handle);
  if (!c || !c->session || !c->session->logged_in()) return Failed(std::string(kTextNotConnected));
  if (!NameFitsKind(kind, name))
    return Failed("The file name " + std::string(name) + " cannot be used.");
  const std::string dir_key(kind == 'C' ? key::kTemp : key::kUpdate);
  std::string dir = GetProfileText(key::kDirectories, dir_key, "", caller_ini_);
  if (dir.empty() || !DirectoryExists(dir))
    return Failed("The " + dir_key + " directory is not set or does not exist.");
  auto known = c->sizes.find(KindKey(kind, name));
  BlockReporter blocks(c->callback, c->context, kProgressBlockReceived,
                       known == c->sizes.end() ? 0 : known->second, std::string(name));
  // Sealed-message framing arrives before the file's bytes: about 30 bytes.
  ByteProgress progress = [&](uint64_t done, uint64_t) {
    if (!blocks.Advance(done > 30 ? done - 30 : 0)) c->cancelled = true;
    return !c->cancelled;
  };
  ByteVector data;
  std::string error;
  if (!c->session->Get(kind, name, number, progress, data, error))
    return Failed(c->cancelled ? std::string(kTextCancelled) : error);
  blocks.SetTotal(data.size());
  if (!blocks.Finish()) return Failed(std::string(kTextCancelled));
  const std::string path = JoinPath(dir, std::string(name));
  if (int cause = 0; !WritePrivateFile(path, data, cause))
    return Failed("The file " + std::string(name) + " could not be stored in " + dir + ": " +
                  ErrnoText(cause) + ". " + WriteFailureAdvice(cause));
  // Only a reply that is safely on disk counts as delivered at the service.
  if (kind == 'C' && !c->session->Taken(kind, name, error)) {
    // The reply is here; the service offers it again next time, which does no harm.
  }
  return 1;
}

uint16_t TransferClient::HcLogout(uint32_t* handle) {
  if (!handle) return 0;
  auto it = connections_.find(*handle);
  *handle = 0;
  if (it == connections_.end()) return 0;
  Connection& c = *it->second;
  c.cancelled = false;  // the log-out runs to its end even after a cancel
  c.Report(kProgressLoggingOut, {});
  if (c.session) c.session->Bye();
  c.Report(kProgressClosing, {});
  if (c.link) c.link->Shutdown();
  connections_.erase(it);
  return 1;
}

}  // namespace vl
