// One transmission as the user sees it: the wizard's Send and the home dialog's "Check For Reply"
// both end here. Send checks the send options, builds the transfer file in Temp, runs the modem,
// LAN or Internet connection (core/sending/connection_run.h) with the Send page as its
// StatusWindow, and ends on the Success or the Failed page.
//
// In order:
//   1. the Send page becomes the wizard's last outcome page; Text in CLIENT.INI is emptied;
//   2. a modem call for a request with the type of support "International" shows the advisory
//      first, unless [UserInfo] HideIntlWarn is set; Cancel there goes back a page;
//   3. the send options are saved and, while the method changes, the options dialog opens where a
//      setting the method needs is missing; Cancel there goes back a page with "Canceled by User.";
//   4. the buttons but Cancel are disabled; a send run builds the transfer file (the request
//      package in Temp, under the next numbered name) and deletes the working VENDLINK.QX_;
//   5. the method's connection run (a stored method that is none of the three fails);
//   6. the buttons come back; the Success page (RegisterUser cleared) or the Failed page with the
//      explanation below.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/replies/reply_record.h"
#include "core/request/request_package.h"
#include "core/request/support_request.h"
#include "core/sending/connection_run.h"
#include "core/sending/status_window.h"

namespace vl {

// The type of support "International".
inline constexpr int16_t kInternationalSupport = 9;

inline constexpr std::string_view kRetryQuestion = "Do you want to view the send options first?";
inline constexpr std::string_view kFailedPageText =
    "Your request was not sent.  See the following explanation for assistance.";
inline constexpr std::string_view kCheckPhoneLineText =
    "\r\nCheck the phone line and make sure it is connected properly to the modem.\r\n";
inline constexpr std::string_view kExplainFailureHint =
    "\r\nPress the \"Explain Failure\" button for additional information about resolving this "
    "problem.";
inline constexpr std::string_view kTextNoSendMethod =
    "No send method is chosen. Choose Modem, Internet or LAN in the send options.";
// The help topic of "Explain Failure".
inline constexpr int kExplainFailureHelp = 56;

// What the run ends with, for the outcome page.
struct SendOutcome {
  bool success = false;
  bool check_run = false;
  std::optional<ConfirmationNumber> confirmation;  // of the request sent; none in a reply check
  bool update_received = false;
  // An update that was refused, or not fetched for want of a key (the Success page shows it; on
  // the Failed page it closes the explanation).
  std::string update_notice;
  std::string explanation;  // the Failed page's box
  // What the run sent from the outbox and what still waits (OutboxNotice); empty when nothing
  // waited.
  std::string outbox_notice;
};

// "Sent from the outbox: 6AVP-001.001 as confirmation number 714P0001.007, ...", then a line
// "6AVP-001.002 still waits in the outbox: why" for each one not sent; CR LF between the lines.
std::string OutboxNotice(const std::vector<WaitingOutcome>& waiting);

// Text, a line break, the modem's hint for the Modem method, and the hint to "Explain Failure".
std::string FailureExplanation(std::string_view text, SendMethod send_method);

// What Send asks of the wizard.
class SendHost {
 public:
  virtual ~SendHost() = default;
  virtual StatusWindow& status_window() = 0;
  // The Send page becomes the page the Send step returns to.
  virtual void MarkSendPage() = 0;
  // The international call advisory: nullopt when cancelled, else whether "Don't Show This
  // Message Again" was ticked.
  virtual std::optional<bool> ShowAdvisory() = 0;
  enum class OptionsAnswer { kNotNeeded, kAccepted, kCancelled };
  // The options dialog on the page a missing setting of the method belongs to.
  virtual OptionsAnswer OpenOptionsBeforeSend() = 0;
  // A run under way: every button but Cancel disabled; at its end Options, Help and Back again.
  virtual void SetRunning(bool running) = 0;
  // The run did not start: Next enabled, one page back.
  virtual void StepBack() = 0;
  virtual void ShowOutcome(const SendOutcome& outcome) = 0;
  // The program ends (a "/cl" check that got through and brought no reply).
  virtual void Quit() = 0;
  // The replies of the run, shown by the Success page.
  virtual std::vector<ReplyRecord>& received_replies() = 0;
  virtual void BusyCursor(bool on) { (void)on; }
};

struct SendSettings {
  bool check_run = false;          // started to check for replies
  bool close_after_check = false;  // "/cl"
};

void Send(SupportRequest& request, SendHost& host, RunServices& services, PackageHooks& hooks,
          const SendSettings& settings);

}  // namespace vl
