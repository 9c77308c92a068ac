#include "core/transmission/transfer_client.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/diagnostics/file_io.h"
#include "core/names/confirmation_number.h"
#include "core/names/plain_name.h"
#include "core/platform/atomic_file.h"
#include "core/platform/paths.h"
#include "core/platform/regular_file.h"
#include "core/platform/staged_file.h"
#include "core/settings/client_settings.h"
#include "core/settings/key_table.h"
#include "core/settings/profile.h"
#include "core/settings/send_method_options.h"
#include "core/transmission/client_session.h"
#include "core/transmission/framed_channel.h"
#include "core/transmission/hayes_modem.h"
#include "core/transmission/https_channel.h"
#include "core/transmission/package_check.h"
#include "core/transmission/serial_port.h"
#include "core/transmission/service_url.h"
#include "core/transmission/spool_channel.h"
#include "core/transmission/wait_hooks.h"

namespace vl {

// Replaces the first "%d" and leaves a text without one unchanged. Calls can be nested: "COM%d
// cannot be used: %s." with 3 and then "busy" becomes "COM3 cannot be used: busy."
std::string FormatText(std::string_view text, int number) {
  std::string out(text);
  auto at = out.find("%d");
  if (at != std::string::npos) out.replace(at, 2, std::to_string(number));
  return out;
}

// The inserted value is not searched again, so a "%s" inside a modem string stays as it is.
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
  // The callback is held by reference and must outlive the reporter; the Connection that owns it
  // does.
  BlockReporter(const TransferCallback& callback, void* context, int code, uint64_t total,
                std::string text)
      : callback_(callback), context_(context), code_(code), text_(std::move(text)) {
    SetTotal(total);
  }
  // Rounds up so that a short last block counts: 300 bytes give (300 + 127) / 128 = 3 blocks, and
  // 0 bytes give none.
  void SetTotal(uint64_t total) { blocks_ = (total + kProgressBlock - 1) / kProgressBlock; }
  // False when the callback asked to stop.
  bool Advance(uint64_t done) {
    // Only whole blocks are due here: 300 bytes done give 300 / 128 = 2, and the short third block
    // waits for Finish. The cap keeps a count beyond the total from reporting extra blocks, and a
    // repeated or smaller count reports nothing because reported_ never goes down.
    uint64_t due = std::min<uint64_t>(blocks_, done / kProgressBlock);
    while (reported_ < due) {
      ++reported_;
      if (callback_ && !callback_(context_, code_, text_)) return false;
    }
    return true;
  }
  // Passes a full multiple of the block size, so a 300-byte file counts as 384 and its third block
  // is reported.
  bool Finish() { return Advance(blocks_ * kProgressBlock); }

 private:
  const TransferCallback& callback_;
  void* context_;
  int code_;
  std::string text_;
  uint64_t blocks_ = 0;
  uint64_t reported_ = 0;
};

// Results outside the table, such as a lost carrier, get the general "no connection" text. A
// time-out reads the same as no answer.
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
  // The Internet link's channel, whose session a new login may open again.
  virtual HttpsChannel* https() { return nullptr; }
};

// Watches the bytes of a call for the modem's "NO CARRIER".
class CarrierWatch {
 public:
  // The match position survives between calls, so a word split over two reads is still found. A
  // byte that breaks the match may itself be the first letter: in "NNO CARRIER" the second N
  // restarts the match at 1 instead of 0. Once the word was seen, the result stays false for the
  // rest of the call.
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
  // Inside a destructor the virtual call runs this class's own Shutdown, while the members still
  // exist. A link dropped without a log-out therefore still hangs up.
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
    // A cancel hangs up by lowering DTR, which ends a call only with &D2; a modem that does not
    // know it says ERROR, which changes nothing. The user's Init comes after, and has the last
    // word.
    if (a.result == ModemResult::kOk) {
      const ModemAnswer d = modem_->Command("AT&D2", options_.command_timeout_ms);
      if (d.result == ModemResult::kCancelled || d.result == ModemResult::kLineError) a = d;
    }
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
      if (a.result == ModemResult::kCancelled) {
        HangUpByDtr();
      } else {
        // Still in command mode: a plain ATH stops the dialling.
        HayesModem teardown(port_.fd(), WaitHooks{hooks_.pump, {}});
        teardown.Command("ATH", options_.command_timeout_ms);
      }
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

  // Valid only between a successful Connect and Shutdown, which destroys the channel.
  MessageChannel& channel() override { return *channel_; }
  uint32_t line_rate() const override { return static_cast<uint32_t>(rate_); }

  void Shutdown() override {
    if (!port_.is_open()) return;
    const bool clean = channel_ && !channel_->lost();
    if (channel_) channel_->Close();
    if (clean) {
      const int drain_ms = std::min(channel_->MsUntilLineFree(), 15000);
      HayesModem teardown(port_.fd(), WaitHooks{hooks_.pump, {}});
      // After a log-out the service hangs up by itself.
      if (teardown.WaitResult(options_.carrier_wait_ms).result == ModemResult::kNoCarrier)
        teardown.Command("ATH", options_.command_timeout_ms);
      else
        teardown.EscapeAndHangUp(options_.guard_ms, options_.command_timeout_ms, drain_ms);
    } else {
      // After a cancel, a failure or the far end's hang-up nothing more is owed to the line. An
      // escape would first wait for the frames still queued to leave — half a minute for a window
      // at 1200 bit/s — and then for two guard times.
      HangUpByDtr();
    }
    port_.SetDtr(false);
    port_.Close();
    channel_.reset();
  }

 private:
  // What is queued for the line is thrown away and DTR goes down, which hangs the modem up
  // (&D2). DTR stays down long enough for the modem to see it (S25 is 50 ms by default) and
  // stays down once the port is closed.
  void HangUpByDtr() {
    port_.Flush(TCIOFLUSH);
    port_.SetDtr(false);
    HayesModem(port_.fd(), WaitHooks{hooks_.pump, {}}).Pause(kDtrDropMs);
    port_.Flush(TCIFLUSH);
  }
  static constexpr int kDtrDropMs = 200;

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
    // The flag keeps the destructor from closing the channel again after a log-out has done so.
    if (!closed_) channel_.Close();
    closed_ = true;
  }

 private:
  SpoolChannel channel_;
  bool closed_ = false;
};

class InternetLink : public Link {
 public:
  explicit InternetLink(HttpsChannelOptions options) : channel_(std::move(options)) {}
  ~InternetLink() override { Shutdown(); }
  MessageChannel& channel() override { return channel_; }
  HttpsChannel* https() override { return &channel_; }
  void Shutdown() override {
    if (!closed_) channel_.Close();
    closed_ = true;
  }

 private:
  HttpsChannel channel_;
  bool closed_ = false;
};

class FileSendSource : public SendSource {
 public:
  FileSendSource(const FileHandle& file, uint64_t size) : file_(file), size_(size) {}
  uint64_t size() const override { return size_; }
  bool ReadAt(uint64_t offset, std::span<uint8_t> out) override {
    return file_.ReadExactlyAt(offset, out);
  }

 private:
  const FileHandle& file_;
  uint64_t size_;
};

// BLAKE2b-256 of the file's first `size` bytes, read a piece at a time.
bool ContentIdOf(const FileHandle& file, uint64_t size, Key32& out) {
  Hasher hasher;
  std::vector<uint8_t> buffer(kPieceSize);
  for (uint64_t at = 0; at < size;) {
    const auto n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size - at));
    if (!file.ReadExactlyAt(at, std::span(buffer).first(n))) return false;
    hasher.Update(std::span(buffer).first(n));
    at += n;
  }
  out = hasher.Final();
  return true;
}

ClientSessionOptions SessionOptionsFor(const TransferOptions& options, const Link& link) {
  ClientSessionOptions so;
  so.response_timeout_ms = options.response_timeout_ms;
  so.line_rate = link.line_rate();
  so.program = options.program;
  return so;
}

// Compares device and inode instead of the names, so a symbolic link or a differently written path
// to the same directory is recognised. A path that cannot be examined counts as different; the
// caller has checked before that both exist.
bool SameDirectory(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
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
  std::string key_dir;  // CLIENT.KEY's directory
  Key32 proved_key{};   // the key the service proved at the login
  int relogins_left = kInternetRelogins;
  // The failure that ended the session: what later calls on the connection say again, rather than
  // that there is no connection.
  std::string lost;

  // After a cancel the callback is not called again and each further report returns false. An
  // empty callback counts as consent.
  bool Report(int code, const std::string& text) {
    if (cancelled) return false;
    if (callback && !callback(context, code, text)) cancelled = true;
    return !cancelled;
  }
};

TransferClient::TransferClient(TransferOptions options) : options_(std::move(options)) {}

// Ends connections the program left open, without progress reports. The goodbye needs the channel,
// so it precedes the shutdown; options_ is declared before the map and outlives the links that
// refer to it.
TransferClient::~TransferClient() {
  for (auto& [handle, c] : connections_) {
    if (c->session) c->session->Bye();
    if (c->link) c->link->Shutdown();
  }
}

// Only remembers the path. An empty one makes the next log-in fall back to the standard location.
uint16_t TransferClient::HcSetProgramIni(const std::string& client_ini) {
  program_ini_ = client_ini;
  return 1;
}

// HcGetFile reads this file at each call, so a change also affects where an open connection stores
// what it fetches.
uint16_t TransferClient::HcSetCallerIni(const std::string& settings_file) {
  caller_ini_ = settings_file;
  return 1;
}

// Returns 0 so that a caller can explain and fail in one statement. The text is kept in memory
// before it is saved, so last_failure() has it even when the file cannot be written. A later
// success does not clear it.
uint16_t TransferClient::Failed(std::string text) {
  last_failure_ = std::move(text);
  if (!SaveClientText(last_failure_, program_ini_.empty() ? ClientIniPath() : program_ini_)) {
    // Nothing more can be done: the caller still gets the failure.
  }
  return 0;
}

// Gives null for an unknown handle, and for 0, which is never handed out.
TransferClient::Connection* TransferClient::Find(uint32_t handle) {
  auto it = connections_.find(handle);
  return it == connections_.end() ? nullptr : it->second.get();
}

uint16_t TransferClient::NotConnected(const Connection* c) {
  return Failed(c && !c->lost.empty() ? c->lost : std::string(kTextNotConnected));
}

uint16_t TransferClient::HcInitiateLogin(void* context, std::string_view dial, uint32_t,
                                         TransferCallback callback, uint32_t* handle) {
  return HcInitiateLogin(context, dial.empty() ? TransferLink::kLan : TransferLink::kModem, dial,
                         std::move(callback), handle);
}

uint16_t TransferClient::HcInitiateLogin(void* context, TransferLink link, std::string_view dial,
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

  const std::string key_dir = ParentDirectory(program_ini_);
  c->key_dir = key_dir;
  InstallationIdentity identity;
  struct WipeOnExit {
    InstallationIdentity& identity;
    ~WipeOnExit() { Wipe(identity.secret); }
  } wipe{identity};
  std::string error, note;
  if (const Status loaded = LoadOrCreateIdentity(key_dir, identity, &note); !loaded)
    return Failed("The installation key cannot be used: " + loaded.message() + ".");
  if (!note.empty() && options_.note) options_.note(note);
  // A shipped key always wins; otherwise the key pinned at the first login, unless the user
  // enrols again with a service whose key changed.
  Key32 pinned{};
  const PinState pin = ReadServicePin(key_dir, pinned, error);
  if (pin == PinState::kDamaged && !options_.service_key && !options_.forget_service_key)
    return Failed("The pinned key of the vendor service cannot be used: " + error + ".");
  std::optional<Key32> trusted = options_.service_key;
  if (!trusted && pin == PinState::kPinned && !options_.forget_service_key) trusted = pinned;

  if (link == TransferLink::kLan) {
    std::string send_dir = GetProfileText(key::kSendMethod, key::kSendDir, "", caller_ini_);
    std::string reply_dir = GetProfileText(key::kSendMethod, key::kReplyDir, "", caller_ini_);
    if (send_dir.empty() || reply_dir.empty()) return Failed(std::string(kTextNoSpool));
    for (const std::string& d : {send_dir, reply_dir}) {
      if (!DirectoryExists(d) || ::access(d.c_str(), R_OK | W_OK | X_OK) != 0)
        return Failed(FormatText(kTextSpoolUnusable, d));
      if (std::string why = SpoolDirectoryProblem(d); !why.empty()) {
        // The reason first: a path may hold "%s" itself.
        std::string text(kTextSpoolRefused);
        text.replace(text.rfind("%s"), 2, why);
        return Failed(FormatText(text, d));
      }
    }
    // Both ways use the same file names: one directory for both would answer every message
    // with itself.
    if (SameDirectory(send_dir, reply_dir)) return Failed(std::string(kTextSpoolSame));
    if (!stage(kProgressConnecting)) return Failed(std::string(kTextCancelled));
    c->link = std::make_unique<LanLink>(send_dir, reply_dir, hooks);
  } else if (link == TransferLink::kInternet) {
    std::string url_text = options_.internet_url;
    if (url_text.empty()) {
      const std::string address =
          GetProfileText(key::kSendMethodSection, key::kIPAddress, "", caller_ini_);
      if (address.empty()) return Failed(std::string(kTextNoInternetAddress));
      url_text = InternetServiceUrl(
          address, GetProfileText(key::kSendMethodSection, key::kFTPDir, "", caller_ini_));
    }
    std::string problem;
    std::optional<ServiceUrl> url = ParseServiceUrl(url_text, problem);
    if (!url) {
      // The reason first: the address may hold "%s" itself.
      std::string text(kTextInternetAddressUnusable);
      text.replace(text.rfind("%s"), 2, problem);
      return Failed(FormatText(text, url_text));
    }
    HttpsChannelOptions ho;
    ho.url = *url;
    // A relative CAFile names a file beside the SettingsFile, wherever the program was started.
    ho.ca_file = !options_.ca_file.empty()
                     ? options_.ca_file
                     : AbsoluteAgainst(
                           GetProfileText(key::kSendMethodSection, key::kCAFile, "", caller_ini_),
                           ParentDirectory(AbsoluteAgainst(caller_ini_, CurrentDirectory())));
    if (!ho.ca_file.empty() && !FileExists(ho.ca_file))
      return Failed(FormatText(kTextCaFileUnusable, ho.ca_file));
    ho.user_agent = options_.program + "/" VENDLINK_VERSION_TEXT;
    ho.retries = options_.internet_retries;
    ho.first_pause_ms = options_.internet_first_pause_ms;
    ho.keep_going = [hooks] { return hooks.Idle(); };
    // The link tells when its connection stands: until then the user sees "Connecting".
    ho.connected = [&conn] { conn.Report(kProgressLoggingIn, {}); };
    if (!stage(kProgressConnecting)) return Failed(std::string(kTextCancelled));
    c->link = std::make_unique<InternetLink>(std::move(ho));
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
  if (link != TransferLink::kInternet && !stage(kProgressLoggingIn)) {
    c->link->Shutdown();
    return Failed(std::string(kTextCancelled));
  }
  ClientSessionOptions so = SessionOptionsFor(options_, *c->link);
  so.service_key = trusted;
  so.enrolled = identity.enrolled || pin != PinState::kNone;
  so.enrol_again = options_.enrol_again;
  c->session = std::make_unique<ClientSession>(c->link->channel(), identity, so);
  bool ok = c->session->Login(error);
  // Pinned and recorded only once the service has proved itself and opened the session: a file
  // that cannot be written ends the session rather than leave the trust unrecorded.
  if (ok && !options_.service_key &&
      (pin != PinState::kPinned || pinned != c->session->service_key())) {
    if (const Status pinned_now = PinServiceKey(key_dir, c->session->service_key()); !pinned_now) {
      error =
          "The installation cannot record the vendor service's key: " + pinned_now.message() + ".";
      ok = false;
    }
  }
  if (ok) {
    if (const Status marked = MarkEnrolled(key_dir, identity); !marked) {
      error = "The installation cannot record its enrolment: " + marked.message() + ".";
      ok = false;
    }
  }
  const bool enrolled_now = ok && c->session->enrolled_now();
  if (!ok) {
    c->session->Bye();
    c->link->Shutdown();
    return Failed(c->cancelled ? std::string(kTextCancelled) : error);
  }
  c->proved_key = c->session->service_key();
  last_login_enrolled_ = enrolled_now;
  uint32_t h = next_handle_++;
  if (next_handle_ == 0) next_handle_ = 1;
  connections_[h] = std::move(c);
  if (handle) *handle = h;
  return 1;
}

bool TransferClient::LogInAgain(Connection& c, std::string& error) {
  HttpsChannel* https = c.link ? c.link->https() : nullptr;
  if (!https || c.cancelled || c.relogins_left <= 0 || !https->may_start_over()) return false;
  --c.relogins_left;
  c.session.reset();
  https->StartOver();
  if (!c.Report(kProgressLoggingIn, {})) {
    error = std::string(kTextCancelled);
    return false;
  }
  InstallationIdentity identity;
  struct WipeOnExit {
    InstallationIdentity& identity;
    ~WipeOnExit() { Wipe(identity.secret); }
  } wipe{identity};
  if (const Status loaded = LoadOrCreateIdentity(c.key_dir, identity); !loaded) {
    error = "The installation key cannot be used: " + loaded.message() + ".";
    return false;
  }
  // The same service as at the first login, and no enrolment: this installation is known there.
  ClientSessionOptions so = SessionOptionsFor(options_, *c.link);
  so.service_key = c.proved_key;
  so.enrolled = true;
  auto session = std::make_unique<ClientSession>(c.link->channel(), identity, so);
  if (!session->Login(error)) return false;
  c.session = std::move(session);
  if (options_.note)
    options_.note("the session with the vendor service broke off; logged in again");
  return true;
}

bool TransferClient::WithSession(Connection& c, const std::function<bool(std::string&)>& call,
                                 std::string& error) {
  while (true) {
    if (call(error)) return true;
    if (c.cancelled || !LogInAgain(c, error)) break;
  }
  if (!c.session || !c.session->logged_in()) c.lost = c.cancelled ? std::string() : error;
  return false;
}

uint16_t TransferClient::HcSendFile(uint32_t handle, char type_letter, const std::string& path,
                                    uint16_t vendor,
                                    std::array<char, kConfirmationBufferSize>& confirmation) {
  confirmation.fill(0);
  Connection* c = Find(handle);
  if (!c || !c->session || !c->session->logged_in()) return NotConnected(c);
  if (!IsProtocolTypeLetter(type_letter))
    return Failed(std::string("The request type ") + type_letter + " is not known.");
  const std::string name = BaseName(path);
  // Read a piece at a time, here and on the way: a package of any size takes bounded memory.
  FileHandle file(path, O_RDONLY);
  const int64_t file_size = file.ok() ? file.Size() : -1;
  if (file_size < 0) return Failed("The file " + name + " cannot be read.");
  if (static_cast<uint64_t>(file_size) > kMaxFileSize)
    return Failed("The file " + name + " is too large to be sent.");
  const uint64_t size = static_cast<uint64_t>(file_size);
  if (const Status check = CheckRequestPackage(file, size); !check)
    return Failed("The file " + name + " is not a request package: " + check.message() + ".");
  Key32 content_id{};
  if (!ContentIdOf(file, size, content_id)) return Failed("The file " + name + " cannot be read.");
  FileSendSource source(file, size);
  BlockReporter blocks(c->callback, c->context, kProgressBlockSent, size, name);
  ByteProgress progress = [&](uint64_t done, uint64_t) {  // the file's bytes
    if (!blocks.Advance(done)) c->cancelled = true;
    return !c->cancelled;
  };
  std::string number, error;
  // After a new login the service names what it holds of the file already: only the rest goes.
  const bool sent = WithSession(
      *c,
      [&](std::string& why) {
        return c->session->SendFile(type_letter, vendor, name, content_id, source, progress, number,
                                    why);
      },
      error);
  if (!sent) return Failed(c->cancelled ? std::string(kTextCancelled) : error);
  if (const uint32_t held = c->session->held_before(); held > 0 && options_.note)
    options_.note("the vendor service held " + std::to_string(held) + " bytes of " + name +
                  " already; the rest went after them");
  if (!blocks.Finish()) return Failed(std::string(kTextCancelled));
  std::copy_n(number.begin(), std::min(number.size(), confirmation.size() - 1),
              confirmation.begin());
  return 1;
}

namespace {

bool NameFitsKind(char kind, std::string_view name) {
  if (kind == 'C') return ConfirmationNumber::Parse(name).has_value();
  if (kind == 'U') return IsPlainName(name);
  return false;
}

// Folds only the ASCII letters a to z, so a size checked under "ab12" is found again under "AB12":
// both give "C:AB12".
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
  if (!c || !c->session || !c->session->logged_in()) return NotConnected(c);
  if (!NameFitsKind(kind, name))
    return Failed("The file name " + std::string(name) + " cannot be used.");
  uint32_t found = 0;
  std::string error;
  if (!WithSession(
          *c, [&](std::string& why) { return c->session->Check(kind, name, number, found, why); },
          error))
    return Failed(c->cancelled ? std::string(kTextCancelled) : error);
  c->sizes[KindKey(kind, name)] = found;
  if (size) *size = found;
  return 1;
}

uint16_t TransferClient::HcGetFile(uint32_t handle, char kind, std::string_view name,
                                   uint16_t number) {
  Connection* c = Find(handle);
  if (!c || !c->session || !c->session->logged_in()) return NotConnected(c);
  if (!NameFitsKind(kind, name))
    return Failed("The file name " + std::string(name) + " cannot be used.");
  const std::string dir_key(kind == 'C' ? key::kTemp : key::kUpdate);
  std::string dir = GetProfileText(key::kDirectories, dir_key, "", caller_ini_);
  if (dir.empty() || !DirectoryExists(dir))
    return Failed("The " + dir_key + " directory is not set or does not exist.");
  auto known = c->sizes.find(KindKey(kind, name));
  BlockReporter blocks(c->callback, c->context, kProgressBlockReceived,
                       known == c->sizes.end() ? 0 : known->second, std::string(name));
  std::optional<uint32_t> total;
  ByteProgress progress = [&](uint64_t done, uint64_t file_size) {  // the file's bytes
    if (file_size > 0) {
      blocks.SetTotal(file_size);
      total = static_cast<uint32_t>(file_size);
    }
    if (!blocks.Advance(done)) c->cancelled = true;
    return !c->cancelled;
  };
  // Written through to a private temporary beside the final name, which gets it whole or not
  // at all.
  const std::string path = JoinPath(dir, std::string(name));
  StagedFile out(path);
  uint32_t stored = 0;
  const auto sink = [&out, &stored](std::span<const uint8_t> piece) {
    if (!out.ok() || !out.Write(piece)) return false;
    stored += static_cast<uint32_t>(piece.size());
    return true;
  };
  // A file that cannot be written says why, with what to do (a full disk, a folder gone).
  const auto not_stored = [&] {
    const int cause = out.error() ? out.error() : EIO;
    return Failed("The file " + std::string(name) + " could not be stored in " + dir + ": " +
                  ErrnoText(cause) + ". " + WriteFailureAdvice(cause));
  };
  std::string error;
  bool sink_failed = false;
  // A fetch that broke off goes on after a new login from the bytes already stored.
  const bool fetched = WithSession(
      *c,
      [&](std::string& why) {
        if (total && stored == *total && stored > 0) return true;
        if (c->session->Get(kind, name, number, sink, progress, why, stored, total)) return true;
        sink_failed = why.empty();
        return false;
      },
      error);
  if (!fetched) {
    if (c->cancelled) return Failed(std::string(kTextCancelled));
    if (sink_failed) return not_stored();
    return Failed(error);
  }
  if (!blocks.Finish()) return Failed(std::string(kTextCancelled));
  if (!out.Commit()) return not_stored();
  // Only a reply that is safely on disk counts as delivered at the service.
  if (kind == 'C' &&
      !WithSession(
          *c, [&](std::string& why) { return c->session->Taken(kind, name, why); }, error)) {
    // The reply is here; the service offers it again next time, which does no harm.
  }
  return 1;
}

// Clears the caller's handle even when it is unknown, so it cannot be used twice. Those early
// returns write no failure text.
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
  // Destroying the connection shuts its link down once more, which has no effect after the call
  // above.
  connections_.erase(it);
  return 1;
}

}  // namespace vl
