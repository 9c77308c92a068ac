/*
 * Answers the send operation's calls through the wizard, its pages and its buttons, and logs the
 * start and the outcome of a run. Pages are looked up by id at the time of the call, so a wizard
 * that lacks one still works: status goes to a window that draws nothing, and outcome texts for a
 * page that is not there are dropped.
 */
#include "gui/app/send_host.h"

#include <QApplication>

#include "core/settings/send_method_options.h"
#include "gui/dialogs/advisory_dialog.h"
#include "gui/options/send_options.h"
#include "gui/pages/failed_page.h"
#include "gui/pages/send_page.h"
#include "gui/pages/success_page.h"
#include "gui/ui/log.h"
#include "gui/wizard/request_wizard.h"

namespace vl::gui {

// Gives a StatusWindow something to draw on when there is no Send page; whatever it is told to
// show is discarded.
struct WizardSendHost::NoDisplay : StatusDisplay {
  void ShowStage(int, bool, StagePicture) override {}
  void ShowFourthLabel(std::string_view) override {}
  void ShowStatusLine(std::string_view) override {}
  void ShowMethod(std::string_view) override {}
  void ShowVendor(std::string_view) override {}
  void ShowNumber(std::string_view) override {}
  void ShowProgress(double) override {}
};

WizardSendHost::WizardSendHost(RequestWizard& wizard,
                               std::function<bool(QWidget*, OptionsPage)> open_options)
    : wizard_(wizard), open_options_(std::move(open_options)) {}

// Defined here, where NoDisplay is a complete type, because the unique_ptr to it cannot be
// destroyed where it is only declared.
WizardSendHost::~WizardSendHost() = default;

// The fallback is built on first need and then kept, so later calls get the same window. The
// display comes first because the window is constructed on it; the members are declared in that
// order too, so the window is destroyed before its display.
StatusWindow& WizardSendHost::status_window() {
  if (auto* page = dynamic_cast<SendPage*>(wizard_.PageWithId(kPageSend))) return page->status();
  if (!own_status_) {
    no_display_ = std::make_unique<NoDisplay>();
    own_status_ = std::make_unique<StatusWindow>(*no_display_);
  }
  return *own_status_;
}

void WizardSendHost::MarkSendPage() {
  wizard_.MarkSendPage();
}

// An empty result means the user did not press OK; otherwise the value is the state of the check
// box.
std::optional<bool> WizardSendHost::ShowAdvisory() {
  AdvisoryDialog dialog(wizard_.prompter(), &wizard_);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.hide_from_now_on();
}

SendHost::OptionsAnswer WizardSendHost::OpenOptionsBeforeSend() {
  const std::optional<OptionsPage> page = OptionsPageBeforeSend(wizard_.request());
  if (!page) return OptionsAnswer::kNotNeeded;
  // When a page is needed but no callback was given, the answer is kCancelled, as if the user had
  // closed the options without OK.
  return open_options_ && open_options_(&wizard_, *page) ? OptionsAnswer::kAccepted
                                                         : OptionsAnswer::kCancelled;
}

void WizardSendHost::SetRunning(bool running) {
  if (running) {
    const SendMethod method = wizard_.request().send.send_method;
    qCInfo(lcSend) << "connection run started:"
                   << (method == SendMethod::kModem      ? "by modem"
                       : method == SendMethod::kLan      ? "over the LAN"
                       : method == SendMethod::kInternet ? "over the Internet"
                                                         : "by an unknown method");
  }
  for (WizardButton b : {WizardButton::kOptions, WizardButton::kHelp, WizardButton::kBack})
    wizard_.EnableButton(b, !running);
  // Next is only ever switched off here. The end of a run gives back Options, Help and Back but
  // not Next, which StepBack() enables before it returns to the earlier page.
  if (running) wizard_.EnableButton(WizardButton::kNext, false);
}

void WizardSendHost::StepBack() {
  wizard_.EnableButton(WizardButton::kNext, true);
  wizard_.Back();
}

void WizardSendHost::ShowOutcome(const SendOutcome& outcome) {
  if (!outcome.success) {
    // The explanation's first line is the failure; the rest are hints.
    const std::string& text = outcome.explanation;
    // Without a line break find_first_of gives npos and substr keeps the whole text; "Busy\r\nTry
    // later" is logged as "Busy".
    qCWarning(lcSend).noquote() << "connection run failed:"
                                << QString::fromStdString(
                                       text.substr(0, text.find_first_of("\r\n")));
  } else if (outcome.check_run) {
    qCInfo(lcSend) << "check for replies done";
  } else {
    qCInfo(lcSend).noquote() << "request sent, confirmation number"
                             << QString::fromStdString(std::string(TextOf(outcome.confirmation)));
  }
  if (const size_t n = wizard_.received_replies().size())
    qCInfo(lcSend) << "replies taken in:" << n;
  if (outcome.update_received) qCInfo(lcSend) << "update received";
  if (!outcome.update_notice.empty())
    qCWarning(lcSend).noquote() << "update not installed:"
                                << QString::fromStdString(outcome.update_notice);
  if (!outcome.outbox_notice.empty())
    qCInfo(lcSend).noquote() << QString::fromStdString(outcome.outbox_notice)
                                    .replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  // Both outcome pages are filled whatever the result, and before the wizard is told to show the
  // outcome.
  if (auto* failed = dynamic_cast<FailedPage*>(wizard_.PageWithId(kPageFailed)))
    failed->ShowExplanation(outcome.explanation);
  if (auto* success = dynamic_cast<SuccessPage*>(wizard_.PageWithId(kPageSuccess))) {
    success->ShowConfirmation(std::string(TextOf(outcome.confirmation)));
    success->ShowUpdateReceived(outcome.update_received);
    success->ShowUpdateNotice(outcome.update_notice);
    success->ShowOutboxNotice(outcome.outbox_notice);
  }
  wizard_.ShowOutcome(outcome.success);
}

void WizardSendHost::Quit() {
  wizard_.EndModal(CWizardSheet::kEndCancel);
}

std::vector<ReplyRecord>& WizardSendHost::received_replies() {
  return wizard_.received_replies();
}

// Qt keeps override cursors on a stack, so each call with true needs one with false to bring the
// normal cursor back.
void WizardSendHost::BusyCursor(bool on) {
  if (on)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

}  // namespace vl::gui
