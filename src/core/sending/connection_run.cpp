#include "core/sending/connection_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "core/diagnostics/appended_part.h"
#include "core/platform/atomic_file.h"
#include "core/platform/paths.h"
#include "core/platform/regular_file.h"
#include "core/replies/reply_intake.h"
#include "core/replies/reply_opener.h"
#include "core/request/outbox.h"
#include "core/request/request_package.h"
#include "core/sending/send_operation.h"
#include "core/sending/update_list.h"
#include "core/settings/date_format.h"
#include "core/settings/key_table.h"
#include "core/settings/last_check.h"
#include "core/settings/send_method_options.h"
#include "core/transmission/client_session.h"
#include "core/transmission/package_check.h"
#include "core/transmission/update_signature.h"
#include "core/vendordb/registrations.h"

namespace vl {
namespace {

constexpr uint16_t kUpdateNumber = 1;
constexpr std::string_view kUpdateListLabel = "Update List";
constexpr int kWaitSliceMs = 50;
// The LAN run's stage waits.
constexpr int kSettingUpMs = 1000, kConnectingMs = 2000, kLoggingInMs = 1000;
// Simulated progress fills the bar in about this long per file.
constexpr int kSimulatedFileMs = 2000;
// Largest UPDATES.VER read.
constexpr uint64_t kUpdateListLimit = uint64_t{1} << 20;
constexpr std::string_view kListEnd = "End";

// What a refused list is known by: its size and digest, as update_signature.h writes them.
std::string ListIdentity(const std::string& list) {
  return UpdateFileHash({reinterpret_cast<const uint8_t*>(list.data()), list.size()});
}

// The length is bounded by the buffer, so a number that fills it without a terminating zero is
// still read within its limits.
std::string ConfirmationText(const std::array<char, kConfirmationBufferSize>& buffer) {
  return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

char TypeLetterOf(RequestType request_type) {
  return IsKnown(request_type) ? RequestTypeLetter(request_type) : kOtherTypeLetter;
}

class Run {
 public:
  Run(SupportRequest& request, StatusWindow& status, RunServices& services, RunState& state,
      TransferLink link)
      : request_(request),
        status_(status),
        services_(services),
        state_(state),
        link_(link),
        lan_(link == TransferLink::kLan),
        client_(ClientOptions()),
        intake_{request.dirs, services.database, services.prompter} {
    received().clear();
    state_.waiting.clear();
  }

  int Modem();
  int Lan();
  int Internet();
  int WaitingOnly();

 private:
  TransferOptions ClientOptions() {
    TransferOptions options = services_.transfer;
    options.pump = &services_.pump;
    options.cancelled = [this] { return Cancelled(); };
    options.service_key = services_.service_key;
    return options;
  }
  TransferCallback Callback() {
    return [this](void*, int code, const std::string&) {
      Cancelled();
      return status_.Callback(code);
    };
  }
  // A program that is asked to end cancels the run as the Cancel button does.
  bool Cancelled() {
    if (services_.pump.Stopping() && !status_.cancelled()) status_.Cancel();
    return status_.cancelled();
  }
  void SetText(std::string_view text) {
    // A CLIENT.INI that cannot be written leaves the last explanation; the run goes on.
    static_cast<void>(SaveClientText(std::string(text), services_.client_ini));
  }
  void ReadClientSettingsBack() {
    request_.client = LoadClientSettings(services_.client_ini,
                                         HighestComPort(IniFile::Load(services_.settings_file)));
  }
  void Wait(int ms);
  void SimulatedProgress(int code, const std::string& path);
  bool Login(std::string_view dial, uint32_t& handle);
  // The replies of every request in the sent log (all vendors: one service answers for them),
  // skipping `skip`; → whether a reply could not be fetched.
  bool RepliesOfEveryRequest(uint32_t handle, const std::optional<ConfirmationNumber>& skip);
  void Logout(uint32_t& handle);
  // The transfer client's checks and fetches; a call that does not work (a cancel aside) leaves
  // the run's transfer incomplete.
  bool Check(uint32_t handle, char kind, std::string_view name, int32_t number, uint32_t& size);
  bool Get(uint32_t handle, char kind, std::string_view name, int32_t number);
  bool Completed(bool worked) {
    if (!worked && !Cancelled()) transfer_incomplete_ = true;
    return worked;
  }

  std::vector<ReplyRecord>& received() {
    return state_.received ? *state_.received : own_received_;
  }
  std::string TransferPath() const { return request_.package_path; }
  uint16_t VendorNumber() const { return static_cast<uint16_t>(request_.req.vendor_code & 0xFFFF); }
  bool SendTheRequest(uint32_t handle);
  // Sends the outbox's requests over the connection `handle`, oldest first.
  void SendWaiting(uint32_t handle);
  // Keeps the confirmed copy of a waiting package under its number, the number in its part.
  bool ArchiveWaiting(const std::string& package, const ConfirmationNumber& confirmation);
  bool SentFromOutbox(std::string_view confirmation) const {
    return std::any_of(state_.waiting.begin(), state_.waiting.end(),
                       [&](const WaitingOutcome& w) { return w.confirmation == confirmation; });
  }
  // The waiting package sent as the run's own request goes from the outbox.
  void LeaveOutbox() {
    if (!state_.sent_directly.empty())
      static_cast<void>(RemoveFromOutbox(request_.dirs.data, state_.sent_directly));
  }
  // A modem that is there and free, as a modem run needs one; false (Text set) when not.
  bool ModemReady();
  bool TakeIn(const SentItem& item, uint32_t size);
  bool RepliesForOneVendor(uint32_t handle, int32_t vendor,
                           const std::optional<ConfirmationNumber>& skip,
                           const std::vector<SentItem>* items);
  // Checks for the item's reply (asking with `vendor`) and takes it in; false when a waiting
  // reply could not be fetched.
  bool ReplyOf(uint32_t handle, const SentItem& item, int32_t vendor);
  void RepliesFromOtherVendors(const VendorGroupChain& chain, std::optional<int32_t> excluded);
  // → whether the updates worked: the modem run's failure flag is its negation, the LAN run's
  // result takes it.
  bool FetchUpdates(uint32_t handle);
  // The key updates are checked with: the one the program ships, else the one this installation
  // pinned at its first login.
  std::optional<Key32> UpdateKey() const;
  // Remembers `list` as refused, and tells the outcome page once why.
  void RefuseUpdate(const std::string& list, std::string_view why);
  bool AskForLargeUpdate(uint64_t total);
  int Finish(int result, bool reply_failed, bool update_failed, bool sent);
  // The end of a modem or Internet run: its result, and when the request was not sent, the
  // message that says so with the transfer client's explanation after it in Text.
  int FinishCall(bool reply_failed, bool update_failed, bool sent);

  SupportRequest& request_;
  StatusWindow& status_;
  RunServices& services_;
  RunState& state_;
  const TransferLink link_;
  const bool lan_;
  TransferClient client_;
  ReplyIntake intake_;
  std::vector<ReplyRecord> own_received_;
  // A login, check or fetch of this run did not work: a check for replies that did not get
  // through is no success.
  bool transfer_incomplete_ = false;
};

// Waits against a deadline in slices of at most 50 ms, so that a cancel is noticed soon: Wait(120)
// asks for 50, 50 and then about 20. The time left is measured anew each round, so a slice that
// ends early does not shorten the whole.
void Run::Wait(int ms) {
  const int64_t until = services_.pump.NowMs() + ms;
  while (!Cancelled()) {
    const int64_t left = until - services_.pump.NowMs();
    if (left <= 0) break;
    services_.pump.Wait(static_cast<int>(std::min<int64_t>(left, kWaitSliceMs)));
  }
}

void Run::SimulatedProgress(int code, const std::string& path) {
  struct stat st {};
  const uint64_t size = ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  // The added 1 keeps the division below from dividing by zero and gives even a missing file one
  // step. Nine whole blocks give n = 10 and a delay of 200 ms.
  const uint64_t n = size / kProgressBlock + 1;
  const int delay = static_cast<int>(kSimulatedFileMs / n);
  for (uint64_t i = 0; i < n && !Cancelled(); ++i) {
    status_.Callback(code);
    if (delay > 0)
      Wait(delay);
    else if (i % 64 == 0)
      services_.pump.DispatchPending(1);
  }
}

bool Run::Login(std::string_view dial, uint32_t& handle) {
  handle = 0;
  return Completed(client_.HcInitiateLogin(&status_, link_, dial, Callback(), &handle) != 0);
}

bool Run::Check(uint32_t handle, char kind, std::string_view name, int32_t number, uint32_t& size) {
  size = 0;
  return Completed(client_.HcCheckFileExist(handle, kind, name,
                                            static_cast<uint16_t>(number & 0xFFFF), &size) != 0);
}

bool Run::Get(uint32_t handle, char kind, std::string_view name, int32_t number) {
  return Completed(client_.HcGetFile(handle, kind, name, static_cast<uint16_t>(number & 0xFFFF)) !=
                   0);
}

void Run::Logout(uint32_t& handle) {
  status_.ResetProgress();
  status_.Report(kProgressLoggingOut);
  client_.HcLogout(&handle);
}

bool Run::SendTheRequest(uint32_t handle) {
  std::array<char, kConfirmationBufferSize> buffer{};
  const std::string transfer = TransferPath();
  if (!client_.HcSendFile(handle, TypeLetterOf(request_.user.request_type), transfer,
                          VendorNumber(), buffer))
    return false;
  // The transfer client took the number only as one of the type sent; it names the archived copy
  // in Data and the reply folders.
  const std::optional<ConfirmationNumber> confirmation =
      ConfirmationNumber::Parse(ConfirmationText(buffer));
  if (!confirmation) {
    SetText(kTextBadConfirmation);
    return false;
  }
  request_.user.confirmation = confirmation;
  if (services_.database)
    static_cast<void>(
        RecordSent(*services_.database, *confirmation, request_.req.vendor_code, services_.clock));
  const std::string letter = JoinPath(request_.dirs.data, kLetterFileName);
  if (FileExists(letter))
    static_cast<void>(AppendPart(transfer, letter,
                                 PackagePartOf(request_, request_.collect.prev_collect_descr),
                                 confirmation));
  const Result<std::string> content = ReadRegularFile(transfer, UINT32_MAX);
  const bool copied =
      content && WriteFileAtomically(JoinPath(request_.dirs.data, confirmation->text()), *content);
  if (copied) request_.user.sent_date = FileDateStamp(transfer);
  // Over the LAN the request counts as sent once the service has it.
  return copied || lan_;
}

bool Run::ArchiveWaiting(const std::string& package, const ConfirmationNumber& confirmation) {
  Result<std::string> read = ReadRegularFile(package, UINT32_MAX);
  if (!read) return false;
  std::string& content = *read;
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(content.data()),
                                       content.size());
  // The letter stays as it was sent; its part now carries the number, as a direct send's does.
  if (const Result<PartTrailer> trailer = ParsePartTrailer(bytes, bytes.size())) {
    const size_t at = trailer->marker_offset + kPartMarker.size() + kHeaderConfirmationOffset;
    std::fill_n(content.begin() + static_cast<std::ptrdiff_t>(at), kHeaderConfirmationWidth, '\0');
    const std::string& number = confirmation.text();
    number.copy(content.data() + at, std::min(number.size(), kHeaderConfirmationWidth - 1));
  }
  return WriteFileAtomically(JoinPath(request_.dirs.data, confirmation.text()), content).ok();
}

void Run::SendWaiting(uint32_t handle) {
  const std::string& data = request_.dirs.data;
  if (handle == 0 || Cancelled() || CountWaiting(data) == 0) return;
  // Another run sending them now (the timer's beside the window's) leaves them to it.
  const OutboxLock lock(data);
  if (!lock.held()) return;
  // What the run's own failure will say is not the waiting requests' to change.
  const std::string text_before =
      GetProfileText(key::kClient, key::kText, "", services_.client_ini);
  std::vector<WaitingRequest> waiting = LoadOutbox(data);
  for (auto it = waiting.begin(); it != waiting.end() && !Cancelled();) {
    if (it->name == state_.sent_directly) {
      ++it;
      continue;
    }
    WaitingOutcome outcome{it->name, {}, {}};
    const std::string package = JoinPath(data, it->name);
    status_.ResetProgress();
    status_.ShowVendor(it->vendor);
    SetText({});
    std::array<char, kConfirmationBufferSize> buffer{};
    // The package goes as it lies: sent again after a crash it is the same package, and the
    // service answers it with the number it gave it before.
    if (client_.HcSendFile(handle, TypeLetterOf(it->request_type), package,
                           static_cast<uint16_t>(it->vendor_number & 0xFFFF), buffer)) {
      const std::optional<ConfirmationNumber> confirmation =
          ConfirmationNumber::Parse(ConfirmationText(buffer));
      if (!confirmation)
        outcome.error = kTextBadConfirmation;
      else if (!ArchiveWaiting(package, *confirmation))
        outcome.error = "The request was sent as " + confirmation->text() +
                        ", but its copy could not be kept in the Data directory.";
      else
        outcome.confirmation = confirmation->text();
      if (!outcome.confirmation.empty() && services_.database)
        static_cast<void>(
            RecordSent(*services_.database, *confirmation, it->vendor_number, services_.clock));
    } else {
      outcome.error = GetProfileText(key::kClient, key::kText, "", services_.client_ini);
      if (Cancelled()) outcome.error = kTextCancelled;
      if (outcome.error.empty()) outcome.error = kNotSentMessage;
    }
    if (!outcome.confirmation.empty()) {
      // The sent copy is in place before the waiting one goes, and the package before its entry:
      // a run cut short between the steps leaves an entry without a package, which names nothing.
      ::unlink(package.c_str());
      it = waiting.erase(it);
    } else {
      ++it->attempts;
      it->last_error = outcome.error;
      ++it;
    }
    static_cast<void>(SaveOutbox(data, waiting));
    state_.waiting.push_back(std::move(outcome));
  }
  SetText(text_before);
  // The run's own request goes on under its own vendor.
  status_.ResetProgress();
  status_.ShowVendor(request_.req.vendor);
}

bool Run::TakeIn(const SentItem& item, uint32_t size) {
  if (services_.busy_cursor) services_.busy_cursor(true);
  Result<ReplyRecord> taken = ReceiveReply(intake_, item, size);
  if (services_.busy_cursor) services_.busy_cursor(false);
  if (!taken) return false;
  received().push_back(std::move(taken).value());
  return true;
}

bool Run::RepliesForOneVendor(uint32_t handle, int32_t vendor,
                              const std::optional<ConfirmationNumber>& skip,
                              const std::vector<SentItem>* items) {
  bool failed = false;
  if (Cancelled() || handle == 0 || !items || items->empty()) return failed;
  static_cast<void>(SaveLastCheck(services_.clock));
  for (const SentItem& item : *items) {
    if (Cancelled()) break;
    if (item.confirmation != skip && !ReplyOf(handle, item, vendor)) failed = true;
  }
  return failed;
}

bool Run::ReplyOf(uint32_t handle, const SentItem& item, int32_t vendor) {
  status_.Checking(item.confirmation.text());
  uint32_t size = 0;
  if (!Check(handle, 'C', item.confirmation.text(), vendor, size) || size == 0) return true;
  status_.Receiving(item.confirmation.text(), size);
  if (!Get(handle, 'C', item.confirmation.text(), item.vendor_number)) return false;
  TakeIn(item, size);
  return true;
}

bool Run::RepliesOfEveryRequest(uint32_t handle, const std::optional<ConfirmationNumber>& skip) {
  bool failed = false;
  if (Cancelled() || handle == 0) return failed;
  std::vector<SentItem> items;
  if (services_.database) ListRecentSent(*services_.database, items, services_.clock);
  static_cast<void>(SaveLastCheck(services_.clock));
  for (const SentItem& item : items) {
    if (Cancelled()) break;
    if (item.confirmation != skip && !ReplyOf(handle, item, item.vendor_number)) failed = true;
  }
  static_cast<void>(SaveLastCheck(services_.clock));
  return failed;
}

void Run::RepliesFromOtherVendors(const VendorGroupChain& chain, std::optional<int32_t> excluded) {
  for (const VendorGroup& group : chain) {
    if (Cancelled()) break;
    status_.ResetProgress();
    if (excluded && group.vendor_number == *excluded) continue;
    // Without a number there is nothing to dial: an empty dial string would take the LAN.
    if (group.phone_number.empty()) {
      SetText(FormatText(kTextNoVendorNumber, group.vendor_name));
      transfer_incomplete_ = true;
      continue;
    }
    const std::string dial = BuildDialString(request_.client, group.phone_number);
    status_.ShowVendor(group.vendor_name);
    status_.ShowNumber(dial);
    uint32_t handle = 0;
    if (!Login(dial, handle)) continue;
    RepliesForOneVendor(handle, group.vendor_number, {}, &group.items);
    FetchUpdates(handle);
    Logout(handle);
  }
  static_cast<void>(SaveLastCheck(services_.clock));
}

// The size is shown in units of 1024 bytes, rounded down: 1,500,000 becomes 1464. The modem run
// asks with a time limit when that service is present; otherwise the plain prompter asks.
bool Run::AskForLargeUpdate(uint64_t total) {
  const std::string question = FormatText(kUpdateSizeQuestion, static_cast<int>(total / 1024));
  if (!lan_ && services_.timed_question)
    return AskTimedQuestion(*services_.timed_question, services_.pump, question,
                            kUpdateQuestionSeconds, [this] { return Cancelled(); });
  return services_.prompter.Question(question);
}

std::optional<Key32> Run::UpdateKey() const {
  if (services_.service_key) return services_.service_key;
  return ReadPinnedServiceKey(ParentDirectory(services_.client_ini));
}

void Run::RefuseUpdate(const std::string& list, std::string_view why) {
  // Remembered by what the list holds: the same list is never fetched from again, while the next
  // one the service publishes is.
  static_cast<void>(
      PutProfileText(key::kVersions, key::kRefused, ListIdentity(list), services_.settings_file));
  const int version =
      ProfileNumberOf(IniFile::FromText(list).Get(key::kVersions, kListEnd).value_or(""));
  state_.update_notice = RefusedUpdateNotice(version, why);
}

bool Run::FetchUpdates(uint32_t handle) {
  if (handle == 0 || Cancelled()) return true;
  const std::string& update_dir = request_.dirs.update;
  uint32_t list_size = 0;
  if (!Check(handle, 'U', kUpdateListName, kUpdateNumber, list_size)) return !lan_;
  if (list_size == 0) return true;
  // Without a key nothing could be checked, so nothing is fetched.
  const std::optional<Key32> key = UpdateKey();
  if (!key) {
    state_.update_notice = std::string(kNoticeNoServiceKey);
    return true;
  }
  status_.Receiving(kUpdateListLabel, list_size);
  if (!Get(handle, 'U', kUpdateListName, kUpdateNumber)) return false;

  const Result<std::string> read_list =
      ReadRegularFile(JoinPath(update_dir, kUpdateListName), kUpdateListLimit);
  const std::string list = read_list.value_or({});
  if (!read_list || list.size() != list_size) {
    DeleteFetchedUpdates({}, update_dir);
    return false;
  }
  // A list refused before was said once; nothing of it is fetched again.
  if (GetProfileText(key::kVersions, key::kRefused, "", services_.settings_file) ==
      ListIdentity(list)) {
    DeleteFetchedUpdates({}, update_dir);
    return true;
  }
  // Nothing is taken from a list the service's key did not sign.
  if (!VerifyUpdateList(list, *key)) {
    RefuseUpdate(list, kRefusedListWhy);
    DeleteFetchedUpdates({}, update_dir);
    return true;
  }
  const int installed = GetProfileNumber(key::kVersions, key::kDbase, 0, services_.settings_file);
  std::vector<NeededFile> needed = NeededFilesOf(IniFile::FromText(list), installed);

  uint64_t total = 0;
  for (NeededFile& file : needed) {
    uint32_t size = 0;
    if (!Check(handle, 'U', file.name, kUpdateNumber, size)) {
      DeleteFetchedUpdates({}, update_dir);
      return !lan_;
    }
    total += size;
  }
  if (total > kUpdateAskAbove && !AskForLargeUpdate(total)) {
    DeleteFetchedUpdates({}, update_dir);
    // Declining is a failure of the modem run; the LAN run only goes without.
    return lan_;
  }

  std::vector<NeededFile> fetched;
  bool ok = true;
  for (NeededFile& file : needed) {
    if (Cancelled()) break;
    uint32_t size = 0;
    if (!Check(handle, 'U', file.name, kUpdateNumber, size)) {
      ok = !lan_ && ok;
      break;
    }
    file.expected_size = size;
    status_.Receiving(file.name, size);
    if (!Get(handle, 'U', file.name, kUpdateNumber)) {
      ok = false;
      break;
    }
    fetched.push_back(file);
  }
  const bool all_came = !Cancelled() && fetched.size() == needed.size();
  if (all_came && !fetched.empty()) {
    const NeededFile* unlike = nullptr;
    for (const NeededFile& file : fetched) {
      const std::string content =
          ReadRegularFile(JoinPath(update_dir, file.name), UINT32_MAX).value_or({});
      if (content.size() != file.expected_size ||
          !VerifyUpdateFile(list, file.name,
                            {reinterpret_cast<const uint8_t*>(content.data()), content.size()})) {
        unlike = &file;
        break;
      }
    }
    if (!unlike) {
      state_.update_received = true;
      static_cast<void>(
          InstallUpdates(fetched, request_.dirs.main, update_dir, services_.settings_file));
      DeleteFetchedUpdates({}, update_dir);
      return ok;
    }
    // What came is not what the service signed: none of it is installed.
    RefuseUpdate(list, FormatText(kRefusedFileWhy, unlike->name));
  }
  DeleteFetchedUpdates(fetched, update_dir);
  return ok;
}

int Run::FinishCall(bool reply_failed, bool update_failed, bool sent) {
  // A check for replies succeeds when every call got through, or when a reply came all the same
  // (the Success page shows it).
  const int result =
      state_.check_run ? (!transfer_incomplete_ || !received().empty() ? 1 : 0) : (sent ? 1 : 0);
  if (!Cancelled() && !state_.check_run && !sent) {
    ReadClientSettingsBack();
    // The transfer client's explanation stays after the program's own (Text is one line).
    std::string text(kNotSentMessage);
    if (!request_.client.text.empty()) text += "  " + request_.client.text;
    services_.prompter.Info(kNotSentMessage);
    SetText(text);
  }
  return Finish(result, reply_failed, update_failed, sent);
}

// The common end of both runs. A cancel forces the result to 0, even when the request had already
// been sent, and leaves the client settings as they are in memory. Replies already received are
// still opened after a cancel.
int Run::Finish(int result, bool reply_failed, bool update_failed, bool sent) {
  if (Cancelled()) {
    SetText(kTextCancelled);
    result = 0;
  } else {
    ReadClientSettingsBack();
  }
  if (!received().empty()) OpenReceivedReplies(received(), services_.prompter, &services_.pump);
  status_.Reset();
  // The check_run test is needed because the LAN run sets `sent` for a mere check as well.
  if (reply_failed)
    services_.prompter.Info(sent && !state_.check_run ? kReplyFailedAfterSendMessage
                                                      : kReplyFailedMessage);
  if (update_failed) services_.prompter.Info(kUpdateFailedMessage);
  return result;
}

bool Run::ModemReady() {
  auto no_port = [&] {
    SetText(Cancelled() ? kTextCancelled : kTextNoPortFound);
    status_.Reset();
    return false;
  };
  if (!DetectModem(request_.client, services_.client_ini, status_, services_.prompter,
                   services_.pump, services_.detection))
    return no_port();
  if (!CheckPortFree(request_.client.port, services_.detection)) {
    services_.prompter.Info(FormatText(kPortBusyMessage, request_.client.port));
    return no_port();
  }
  return true;
}

int Run::Modem() {
  status_.Reset(state_.check_run ? std::string() : TransferPath());
  if (!ModemReady()) return 0;
  client_.HcSetProgramIni(services_.client_ini);
  client_.HcSetCallerIni(services_.settings_file);
  VendorGroupChain chain;
  if (services_.database) chain = GroupRecentSentByVendor(*services_.database, services_.clock);

  bool sent = false, reply_failed = false, update_failed = false;
  if (state_.check_run) {
    request_.user.confirmation.reset();
    request_.user.sent_date.clear();
    // Waiting requests go to the service's own number first; a call that does not get through
    // leaves them waiting, and the check has not got through either.
    if (!request_.client.dial.empty() && CountWaiting(request_.dirs.data) > 0) {
      const std::string dial = BuildDialString(request_.client);
      status_.ShowNumber(dial);
      uint32_t handle = 0;
      if (Login(dial, handle)) {
        SendWaiting(handle);
        Logout(handle);
      }
    }
    RepliesFromOtherVendors(chain, std::nullopt);
  } else {
    const std::string dial = BuildDialString(request_.client);
    status_.ShowVendor(request_.req.vendor);
    status_.ShowNumber(dial);
    uint32_t handle = 0;
    if (request_.client.dial.empty()) {
      SetText(kTextNoDialNumber);
    } else if (Login(dial, handle)) {
      SendWaiting(handle);
      sent = SendTheRequest(handle);
      if (sent) LeaveOutbox();
      reply_failed = RepliesForOneVendor(handle, request_.req.vendor_code,
                                         sent ? request_.user.confirmation : std::nullopt,
                                         FindVendorGroup(request_.req.vendor_code, chain));
      update_failed = !FetchUpdates(handle);
      Logout(handle);
    }
    // After a cancel nobody wants to be asked to call more vendors.
    if (!Cancelled() && services_.database &&
        CountOtherVendorGroups(request_.req.vendor_code, chain) > 0) {
      const LastCheck last = LoadLastCheck();
      if (ReplyCheckNeeded(*services_.database, last.date, last.time, services_.clock) &&
          services_.prompter.Question(kCheckOtherVendorsQuestion))
        RepliesFromOtherVendors(chain, request_.req.vendor_code);
    }
  }
  chain.clear();

  return FinishCall(reply_failed, update_failed, sent);
}

int Run::Lan() {
  status_.Reset(state_.check_run ? std::string() : TransferPath());
  client_.HcSetProgramIni(services_.client_ini);
  client_.HcSetCallerIni(services_.settings_file);
  if (!Cancelled()) {
    status_.Report(kProgressSettingUp);
    Wait(kSettingUpMs);
  }
  status_.ShowVendor(request_.req.vendor);
  status_.ShowNumber(request_.send.send_dir);
  if (!Cancelled()) {
    status_.Report(kProgressConnecting);
    Wait(kConnectingMs);
  }
  if (!Cancelled()) {
    status_.Report(kProgressLoggingIn);
    Wait(kLoggingInMs);
  }
  int result = 0;
  bool sent = false, reply_came = false, reply_failed = false;
  uint32_t handle = 0;
  const bool logged_in = !Cancelled() && Login({}, handle);
  result = logged_in ? 1 : 0;
  if (logged_in && !Cancelled()) {
    SendWaiting(handle);
    if (state_.check_run) {
      request_.user.confirmation.reset();
      request_.user.sent_date.clear();
      sent = true;
    } else {
      sent = SendTheRequest(handle);
      if (sent) LeaveOutbox();
      SimulatedProgress(kProgressBlockSent, TransferPath());
    }
    result = sent ? 1 : 0;
    if (sent && !Cancelled()) {
      std::vector<SentItem> items;
      if (services_.database) ListRecentSent(*services_.database, items, services_.clock);
      const std::optional<ConfirmationNumber> skip =
          state_.check_run ? std::nullopt : request_.user.confirmation;
      for (const SentItem& item : items) {
        if (result == 0 || Cancelled()) break;
        if (item.confirmation == skip || SentFromOutbox(item.confirmation.text())) continue;
        status_.Checking(item.confirmation.text());
        uint32_t size = 0;
        result = Check(handle, 'C', item.confirmation.text(), item.vendor_number, size) ? 1 : 0;
        if (result == 0 || size == 0) continue;
        status_.Receiving(item.confirmation.text(), size);
        result = Get(handle, 'C', item.confirmation.text(), item.vendor_number) ? 1 : 0;
        SimulatedProgress(kProgressBlockReceived,
                          JoinPath(request_.dirs.temp, item.confirmation.text()));
        if (result == 0) {
          reply_failed = true;
          continue;
        }
        if (TakeIn(item, size)) reply_came = true;
      }
      static_cast<void>(SaveLastCheck(services_.clock));
    }
    if (result != 0 && !Cancelled()) result = FetchUpdates(handle) ? 1 : 0;
  }
  if (logged_in) client_.HcLogout(&handle);
  // A request sent, or a reply come, makes the run a success whatever failed after it; a check
  // for replies has only its replies to show.
  if (!Cancelled() && ((sent && !state_.check_run) || reply_came)) result = 1;
  return Finish(result, reply_failed, false, sent);
}

int Run::Internet() {
  status_.Reset(state_.check_run ? std::string() : TransferPath());
  client_.HcSetProgramIni(services_.client_ini);
  client_.HcSetCallerIni(services_.settings_file);
  status_.ShowVendor(request_.req.vendor);
  if (!request_.send.ip_address.empty())
    status_.ShowNumber(InternetServiceUrl(request_.send.ip_address, request_.send.ftp_dir));

  bool sent = false, reply_failed = false, update_failed = false;
  uint32_t handle = 0;
  if (Login({}, handle)) {
    SendWaiting(handle);
    if (state_.check_run) {
      request_.user.confirmation.reset();
      request_.user.sent_date.clear();
    } else {
      sent = SendTheRequest(handle);
      if (sent) LeaveOutbox();
    }
    reply_failed = RepliesOfEveryRequest(handle, sent ? request_.user.confirmation : std::nullopt);
    update_failed = !FetchUpdates(handle);
    Logout(handle);
  }

  return FinishCall(reply_failed, update_failed, sent);
}

int Run::WaitingOnly() {
  status_.Reset();
  const bool internet = link_ == TransferLink::kInternet;
  if (!lan_ && !internet && !ModemReady()) return 0;
  client_.HcSetProgramIni(services_.client_ini);
  client_.HcSetCallerIni(services_.settings_file);
  std::string dial;
  if (!lan_ && !internet) {
    if (request_.client.dial.empty()) {
      SetText(kTextNoDialNumber);
      return 0;
    }
    dial = BuildDialString(request_.client);
  }
  if (lan_)
    status_.ShowNumber(request_.send.send_dir);
  else if (internet)
    status_.ShowNumber(InternetServiceUrl(request_.send.ip_address, request_.send.ftp_dir));
  else
    status_.ShowNumber(dial);
  uint32_t handle = 0;
  if (Cancelled() || !Login(dial, handle)) {
    if (Cancelled()) SetText(kTextCancelled);
    return 0;
  }
  SendWaiting(handle);
  Logout(handle);
  if (Cancelled()) SetText(kTextCancelled);
  status_.Reset();
  return !Cancelled() && CountWaiting(request_.dirs.data) == 0 ? 1 : 0;
}

}  // namespace

std::optional<Key32> ReadServiceKey(const std::string& path) {
  const Result<std::string> text = ReadRegularFile(path, 1024);
  Key32 key{};
  if (!text || !ParsePublicKeyText(*text, key)) return std::nullopt;
  return key;
}

std::string RefusedUpdateNotice(int version, std::string_view why) {
  std::string text = "The update";
  if (version > 0) text += " to version " + std::to_string(version);
  text += " that the vendor service offered was refused and removed: ";
  text += why;
  text += " It will not be fetched again.";
  return text;
}

std::string BuildDialString(const ClientSettings& settings, std::string_view number) {
  std::string dial(number);
  // Each part is put in front of the previous ones, so the last in the list is dialled first:
  // number 5550100 with intl_prefix 011, call_wait *70 and external 9 gives "9,*70,011,5550100".
  // In modem dial strings a comma is a pause. Empty parts add no comma.
  for (const std::string* part : {&settings.intl_prefix, &settings.call_wait, &settings.external})
    if (!part->empty()) dial = *part + "," + dial;
  return dial;
}

std::string BuildDialString(const ClientSettings& settings) {
  return BuildDialString(settings, settings.dial);
}

int ModemTransmission(SupportRequest& request, StatusWindow& status, RunServices& services,
                      RunState& state) {
  return Run(request, status, services, state, TransferLink::kModem).Modem();
}

int LanTransmission(SupportRequest& request, StatusWindow& status, RunServices& services,
                    RunState& state) {
  return Run(request, status, services, state, TransferLink::kLan).Lan();
}

int InternetTransmission(SupportRequest& request, StatusWindow& status, RunServices& services,
                         RunState& state) {
  return Run(request, status, services, state, TransferLink::kInternet).Internet();
}

int WaitingTransmission(SupportRequest& request, StatusWindow& status, RunServices& services,
                        RunState& state) {
  const SendMethod method = request.send.send_method;
  if (method != SendMethod::kModem && method != SendMethod::kLan &&
      method != SendMethod::kInternet) {
    static_cast<void>(SaveClientText(std::string(kTextNoSendMethod), services.client_ini));
    return 0;
  }
  const TransferLink link = method == SendMethod::kLan        ? TransferLink::kLan
                            : method == SendMethod::kInternet ? TransferLink::kInternet
                                                              : TransferLink::kModem;
  return Run(request, status, services, state, link).WaitingOnly();
}

}  // namespace vl
