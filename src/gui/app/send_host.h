// The window side of a transmission: what the send operation (core/sending/send_operation.h) asks
// of the request wizard — its Send page as the StatusWindow, the advisory and the options dialog,
// the buttons while the run goes on, the outcome pages and the busy cursor.
#pragma once

#include <functional>

#include "core/sending/send_operation.h"
#include "gui/options/options_sheet_page.h"

class QWidget;

namespace vl::gui {

class RequestWizard;

class WizardSendHost : public SendHost {
 public:
  // `open_options` opens the options dialog on a page; true when it was closed with OK.
  WizardSendHost(RequestWizard& wizard, std::function<bool(QWidget*, OptionsPage)> open_options);
  ~WizardSendHost() override;

  StatusWindow& status_window() override;
  void MarkSendPage() override;
  std::optional<bool> ShowAdvisory() override;
  OptionsAnswer OpenOptionsBeforeSend() override;
  void SetRunning(bool running) override;
  void StepBack() override;
  void ShowOutcome(const SendOutcome& outcome) override;
  void Quit() override;
  std::vector<ReplyRecord>& received_replies() override;
  void BusyCursor(bool on) override;

 private:
  struct NoDisplay;

  RequestWizard& wizard_;
  std::function<bool(QWidget*, OptionsPage)> open_options_;
  std::unique_ptr<NoDisplay> no_display_;
  std::unique_ptr<StatusWindow> own_status_;  // when the wizard has no Send page of its own
};

}  // namespace vl::gui
