/*
 * Stages the steps and results of a transmission without making a connection. The wizard is given
 * a ShotSend as its services; SendNow leads to its Send, which runs a function that puts the page
 * into the wanted state. Sending prepares the status window and lets the shot report progress,
 * whereas Outcome passes a filled-in SendOutcome to the real send host to show. Two dialogs are
 * grabbed on their own.
 */
#include "send_shots.h"

#include <QApplication>
#include <QTemporaryDir>

#include "core/platform/atomic_file.h"
#include "core/sending/send_operation.h"
#include "core/settings/send_method_options.h"
#include "core/transmission/client_session.h"
#include "core/transmission/https_channel.h"
#include "core/transmission/transfer_client.h"
#include "gui/app/send_host.h"
#include "gui/dialogs/advisory_dialog.h"
#include "gui/dialogs/timed_question_dialog.h"
#include "gui/pages/send_page.h"
#include "gui/wizard/request_wizard.h"
#include "support/confirmation_numbers.h"

namespace vl::gui {
namespace {

// Replies kOk to whatever is asked, since nobody is there to press a button.
class SilentPrompter : public Prompter {
 public:
  PromptAnswer Show(const Prompt&) override { return PromptAnswer::kOk; }
};

// A transmission that only does what the shot shows.
class ShotSend : public WizardServices {
 public:
  // Takes over the function to run in place of a transmission. It must not be empty, because Send
  // calls it without a test.
  explicit ShotSend(std::function<void(RequestWizard&)> during) : during_(std::move(during)) {}
  void Send(RequestWizard& wizard) override { during_(wizard); }

 private:
  std::function<void(RequestWizard&)> during_;
};

// Brings up the Send page with method, vendor and address filled in, then lets `show` add what is
// particular to the shot. The lambda refers to the arguments by reference; that holds because
// WizardOver returns the finished picture before they go out of scope.
QPixmap Sending(const std::function<void(RequestWizard&, StatusWindow&)>& show,
                SendMethod method = SendMethod::kModem, const std::string& at = "9,*70,555-0100") {
  static SilentPrompter prompter;
  // Kept for all calls and never opened, as these pages need no vendor data.
  static VendorDatabase closed(prompter);
  ShotSend services([&](RequestWizard& wizard) {
    auto* page = static_cast<SendPage*>(wizard.PageWithId(kPageSend));
    StatusWindow& status = page->status();
    // Clears the window before the common lines are set. A shot that needs a file calls Reset
    // again with its path after these lines.
    status.Reset();
    status.ShowMethod(method);
    status.ShowVendor("Northwind Systems");
    status.ShowNumber(at);
    show(wizard, status);
  });
  // The services are a local object, so the wizard must be done with them when WizardOver returns.
  return WizardOver(
      closed, kStartNewRequest, false, [](RequestWizard& wizard) { wizard.SendNow(); }, &services);
}

// Goes through the same host that shows a real result, so the choice of page and its texts follow
// from the fields of `outcome`. Fields a shot leaves alone keep their defaults.
QPixmap Outcome(const SendOutcome& outcome) {
  static SilentPrompter prompter;
  static VendorDatabase closed(prompter);
  ShotSend services([&](RequestWizard& wizard) {
    WizardSendHost host(wizard, {});
    host.ShowOutcome(outcome);
  });
  return WizardOver(
      closed, kStartNewRequest, false, [](RequestWizard& wizard) { wizard.SendNow(); }, &services);
}

QPixmap Advisory() {
  SilentPrompter prompter;
  AdvisoryDialog dialog(prompter);
  return GrabShown(dialog);
}

QPixmap TimedQuestion() {
  TimedQuestionDialog dialog;
  dialog.Open("There are 52k in updates to Vendlink files.\nDo you want to download them?");
  // The countdown text is set by hand after opening, so the picture shows the same 24 every time
  // and does not depend on how long drawing takes.
  dialog.ShowCountdown(CountdownText(24));
  return GrabShown(dialog);
}

}  // namespace

std::vector<NamedShot> SendShots() {
  return {
      {"wizard_225_send_mid_transfer",
       [] {
         return Sending([](RequestWizard&, StatusWindow& status) {
           // Static, so the file remains until the program ends and not just until this lambda
           // returns.
           static QTemporaryDir dir;
           const std::string file = dir.filePath(QStringLiteral("6AVP-001.007")).toStdString();
           static_cast<void>(WriteFileAtomically(file, std::string(12800, 'x')));
           // The file has to be written before this call, which takes its path, and the progress
           // reports have to follow it.
           status.Reset(file);
           for (int code : {1, 2, 3})
             status.Report(code);
           // Sixty reports of one sent block each carry the display part of the way; the Internet
           // shot below uses the same file size with thirty.
           for (int i = 0; i < 60; ++i)
             status.Report(kProgressBlockSent);
         });
       }},
      {"wizard_225_send_internet",
       [] {
         return Sending(
             [](RequestWizard&, StatusWindow& status) {
               static QTemporaryDir dir;
               const std::string file = dir.filePath(QStringLiteral("6AVP-002.007")).toStdString();
               static_cast<void>(WriteFileAtomically(file, std::string(12800, 'x')));
               status.Reset(file);
               for (int code : {1, 2, 3})
                 status.Report(code);
               for (int i = 0; i < 30; ++i)
                 status.Report(kProgressBlockSent);
             },
             SendMethod::kInternet, InternetServiceUrl("vendlink.northwind.example", "/vendlink"));
       }},
      {"wizard_225_send_receiving",
       [] {
         return Sending([](RequestWizard&, StatusWindow& status) {
           status.Report(kProgressBlockSent);
           // Switches from sending to receiving a file announced as 4000 bytes. The ten block
           // reports after it count towards that file, so the order cannot be turned round.
           status.Receiving("6AVP-003.007", 4000);
           for (int i = 0; i < 10; ++i)
             status.Report(kProgressBlockReceived);
         });
       }},
      {"wizard_225_send_cancelling",
       [] {
         return Sending([](RequestWizard&, StatusWindow& status) {
           status.Report(kProgressConnecting);
           // Cancelling comes after the connecting report, so the window is caught with a call
           // under way and a cancel asked for.
           status.Cancel();
         });
       }},
      {"wizard_226_success_confirmation",
       [] {
         SendOutcome o;
         o.success = true;
         o.confirmation = test::Conf("6AVP0001.007");
         o.update_received = true;
         return Outcome(o);
       }},
      {"wizard_226_success_check_for_replies",
       [] {
         SendOutcome o;
         // A run that only looked for replies: it succeeded but has no confirmation number,
         // because no request was sent.
         o.success = o.check_run = true;
         return Outcome(o);
       }},
      {"wizard_226_success_update_refused",
       [] {
         SendOutcome o;
         o.success = o.check_run = true;
         o.update_notice = RefusedUpdateNotice(3, FormatText(kRefusedFileWhy, "VENDORS.003"));
         return Outcome(o);
       }},
      {"outbox_success_check_for_replies",
       [] {
         SendOutcome o;
         o.success = o.check_run = true;
         // One entry for each outcome of a waiting request: the first has a confirmation number
         // and no reason, the second no number and the reason it did not go out.
         o.outbox_notice = OutboxNotice(
             {{"6AVP-001.001", "6AVP0012.007", ""}, {"6AVH-001.002", "", kTextNoResponse.data()}});
         return Outcome(o);
       }},
      {"wizard_227_failed_explanation",
       [] {
         SendOutcome o;
         // Success is not set, and the explanation takes the method as well, so the modem and the
         // Internet shot can differ in more than the message passed in.
         o.explanation = FailureExplanation(
             "Vendlink was not able to send your request sucessfully.  The line is busy. Please "
             "try again later.",
             SendMethod::kModem);
         return Outcome(o);
       }},
      {"wizard_227_failed_internet",
       [] {
         SendOutcome o;
         o.explanation =
             FailureExplanation(std::string(kNotSentMessage) + "  " +
                                    FormatText(kTextCertificateUntrusted,
                                               std::string_view("vendlink.northwind.example")),
                                SendMethod::kInternet);
         return Outcome(o);
       }},
      {"advisory", Advisory},
      {"receive_updates", TimedQuestion},
  };
}

}  // namespace vl::gui
