// The three connection runs of a transmission. The modem run dials the vendor service through the
// TransferClient, the LAN run reaches it through the send and reply directories, the Internet run
// over HTTPS at IPAddress and FTPDir; each sends the request (in a send run), fetches the replies
// waiting for the requests in the sent log and hands them to reply intake, fetches and installs
// updates, and answers nonzero for success. All show what they do in the StatusWindow and stop at
// the next step once it is cancelled.
//
// The modem run, in order: find the modem when no port is set, make sure its port is free, log in
// with the dial string, send the request, fetch this vendor's replies (never the request just
// sent), fetch updates, log out; then, when other vendors have requests out and a reply check is
// due, ask whether to call them too. A check-for-replies run calls every vendor with requests out.
//
// The LAN run shows its stages with short waits, logs in through the spool, sends the request,
// fetches the replies of every request out (the flat sent log, all vendors), and fetches updates;
// a large update is asked about with a plain question.
//
// The Internet run logs in at the service's URL (the Send page's "at:" line), sends the request,
// fetches the replies of every request out (one service answers for all of them), fetches updates
// (a large one asked about with the timed question) and logs out; its stages are the link's own,
// without the LAN run's waits. Its failures are those of the modem run: the message that the
// request was not sent, and Text with the transfer client's explanation after it.
//
// Every run, of any kind, first sends the requests waiting in the outbox (core/request/
// outbox.h) over the connection it makes, oldest first; one that fails stays waiting with the
// reason, and the run goes on with its own work.
//
// Whatever a run's failure, `Text` of CLIENT.INI explains it when the run ends: the transfer
// client's own text, or the program's (below). A send run succeeds when the request was sent; a
// check for replies when every call, check and fetch got through, or when a reply came all the
// same — a vendor out of reach, a service that never answers, a link lost on the way make it fail.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/clock.h"
#include "core/platform/prompter.h"
#include "core/replies/reply_record.h"
#include "core/request/support_request.h"
#include "core/sending/status_window.h"
#include "core/sending/timed_question.h"
#include "core/transmission/modem_detection.h"
#include "core/transmission/session_crypto.h"
#include "core/transmission/transfer_client.h"

namespace vl {

class VendorDatabase;

inline constexpr std::string_view kPortBusyMessage =
    "Your COM port %d appears to be in use by another\nprogram.  Please shut down the application "
    "using the COM port\nand try again.";
inline constexpr std::string_view kCheckOtherVendorsQuestion =
    "Would you like to check to see if a previously sent request has been answered?";
inline constexpr std::string_view kNotSentMessage =
    "Vendlink was not able to send your request sucessfully.";
inline constexpr std::string_view kReplyFailedAfterSendMessage =
    "Your Vendlink request was sent successfully.\r\nHowever, an attempt to retrieve a vendor's "
    "reply failed.";
inline constexpr std::string_view kReplyFailedMessage =
    "At least one reply is available.\r\nHowever, the attempt to retrieve it failed.";
inline constexpr std::string_view kUpdateFailedMessage =
    "An attempt to retrieve an update was not sucessfull.";
inline constexpr std::string_view kUpdateSizeQuestion =
    "There are %dk in updates to Vendlink files.\nDo you want to download them?";
// Updates larger than this are asked about.
inline constexpr uint64_t kUpdateAskAbove = 32000;

// The program's own explanations in Text.
inline constexpr std::string_view kTextNoDialNumber =
    "No telephone number is set for the vendor service. Enter it in the modem options.";
inline constexpr std::string_view kTextNoVendorNumber =
    "No telephone number is known for %s, so its replies could not be checked.";

// What the outcome page says, once, of an update that was not installed: refused (why, below),
// or not fetched for want of a key to check it with.
inline constexpr std::string_view kRefusedListWhy =
    "its list does not carry the signature of the service this program knows.";
inline constexpr std::string_view kRefusedFileWhy =
    "its file %s is not the file its signed list names.";
inline constexpr std::string_view kNoticeNoServiceKey =
    "The vendor service offers an update, but this installation has no key of the service to check "
    "it with, so it was not fetched.";
// "The update to version 3 that the vendor service offered was refused and removed: " and why;
// without a version number (0) the update is not numbered.
std::string RefusedUpdateNotice(int version, std::string_view why);

// The service's public key as the program ships it, in the shared data directory.
inline constexpr std::string_view kServiceKeyName = "service-key.pub";
// The key in the file at `path` (core/transmission/update_signature.h); nothing when the file is
// missing or holds no key.
std::optional<Key32> ReadServiceKey(const std::string& path);

// What a run works with besides the request and the StatusWindow.
struct RunServices {
  RunServices(Prompter& prompter_in, Pump& pump_in) : prompter(prompter_in), pump(pump_in) {}

  VendorDatabase* database = nullptr;  // the run's open database; without one nothing is logged
  Prompter& prompter;
  Pump& pump;
  // The modem run's question before a large update; without one the plain question is asked.
  TimedQuestionView* timed_question = nullptr;
  const Clock& clock = SystemClock();
  std::string client_ini;     // CLIENT.INI, full path
  std::string settings_file;  // the SettingsFile, full path
  // The vendor service's public key as the program ships it: the login proves the service by it,
  // and updates are installed only when it verifies them. Without one, updates are checked with
  // the key this installation pinned at its first login (SERVICE.PIN beside CLIENT.INI).
  std::optional<Key32> service_key;
  // Time-outs and lock directory of the transfer client; pump, cancel and key are set by the run.
  TransferOptions transfer;
  DetectionOptions detection;
  std::function<void(bool)> busy_cursor;
};

// What became of a waiting request (core/request/outbox.h) that a run tried to send.
struct WaitingOutcome {
  std::string name;          // of its package in Data
  std::string confirmation;  // empty when it still waits
  std::string error;         // why not, then
};

// What a run gives besides its result.
struct RunState {
  bool check_run = false;
  // The replies taken in during the run, in order of arrival (emptied at its start).
  std::vector<ReplyRecord>* received = nullptr;
  bool update_received = false;
  // An update refused, or left for want of a key: what the outcome page says of it.
  std::string update_notice;
  // The waiting requests the run sent first, oldest first, and those it could not send.
  std::vector<WaitingOutcome> waiting;
  // A waiting package that the run sends as its own request (Send Later, then Send): it is not
  // sent from the outbox as well, and leaves the outbox once the run's request is sent.
  std::string sent_directly;
};

// External,CallWait,IntlPrefix,number: each part only when set.
std::string BuildDialString(const ClientSettings& settings);
std::string BuildDialString(const ClientSettings& settings, std::string_view number);

int ModemTransmission(SupportRequest& request, StatusWindow& status, RunServices& services,
                      RunState& state);
int LanTransmission(SupportRequest& request, StatusWindow& status, RunServices& services,
                    RunState& state);
int InternetTransmission(SupportRequest& request, StatusWindow& status, RunServices& services,
                         RunState& state);
// A connection by the request's send method (modem, LAN or Internet) that only sends the waiting
// requests and logs out: `vendlink --send-waiting`. → 1 when every waiting request was sent (or
// none waited), else 0; state.waiting tells which.
int WaitingTransmission(SupportRequest& request, StatusWindow& status, RunServices& services,
                        RunState& state);

}  // namespace vl
