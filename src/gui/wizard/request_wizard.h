// The request wizard: the program's main window. It shows one of its twelve pages at a time,
// walks between them by the request type and the start mode, marks the six steps of a request in
// its StepPanel, and hosts the buttons Options, Help, Cancel, Back and Next. It starts the
// collection on the System Diagnostic page and the transmission on the Send page (through
// WizardServices) and brings the home dialog back when the user goes back to the start or
// finishes a request. The run ends when the user cancels or finishes.
#pragma once

#include <QPushButton>
#include <array>
#include <string_view>

#include "core/platform/prompter.h"
#include "core/replies/reply_record.h"
#include "core/request/support_request.h"
#include "core/settings/start_mode.h"
#include "gui/pages/page_factory.h"
#include "gui/pages/request_page.h"
#include "gui/ui/messages.h"
#include "gui/ui/wizard_sheet.h"
#include "gui/wizard/wizard_host.h"
#include "gui/wizard/wizard_services.h"

namespace vl::gui {

class StepPanel;

class RequestWizard : public CWizardSheet, public PageHost {
  Q_OBJECT

 public:
  RequestWizard(WizardHost& host, SupportRequest& request, WizardServices& services,
                Prompter& prompter);
  ~RequestWizard() override;

  // Makes the twelve pages and reads [UserInfo] from the SettingsFile. Once per run.
  void SetUp(PageFactory make_page = &CreateRequestPage);
  // Prepares the window (buttons, marks) and starts at `mode`; Run also runs it modally and
  // answers the end code.
  void Start(StartMode mode);
  int Run(StartMode mode);

  // The wizard's commands, for its buttons, its keys, its pages and the transmission.
  void ResetRequest() override;  // the request type changed: forget the later steps
  void Next() override;
  void SendNow();          // unless on the Send page: go there and transmit
  void CheckForReplies();  // a reply check, from the Send page
  void Help();
  void Back();
  void Cancel();
  void Options();
  void GoToStep(int step);  // a click on a reached step of the StepPanel

  // The end of a transmission: the Success or the Failed page. The Success page shows the
  // replies received during the run.
  void ShowOutcome(bool success);
  // A transmission starts: the Send step returns to the Send page until it ends.
  void MarkSendPage() { last_outcome_ = kPageSend; }
  // Retry on the Failed page: asks whether to see the send options first, then sends again.
  void RetrySend() override;
  // The replies taken in during the run (emptied as each run starts), in order of arrival.
  std::vector<ReplyRecord>& received_replies() { return received_replies_; }

  void EnableButton(WizardButton which, bool enabled) override;
  QPushButton* button(WizardButton which) const;
  // Tells page `id` something; false when there is no such page.
  bool SendToPage(int id, PageCommand command, int value = 0);

  RequestPage* PageWithId(int id) const;
  StepPanel* step_panel() const { return step_panel_; }
  SupportRequest& request() const { return request_; }
  WizardHost& host() const { return host_; }
  Prompter& prompter() const override { return prompter_; }
  VendorDatabase* database() override;
  PackageHooks& package_hooks() override { return services_.package_hooks(); }
  bool sending() const { return sending_; }
  bool collecting() const { return collecting_; }
  bool outcome_shown() const { return outcome_; }
  int last_outcome_page() const { return last_outcome_; }

  // The page a request of `request_type` continues on (196, 197, 221, 219, 222), and the page a
  // direct start mode begins on (0 for a mode that is not direct).
  static int TypePageOf(RequestType request_type);
  static int DirectModePage(StartMode mode);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  enum class FirstPaint { kNothing, kCheckForReplies, kOpenPreviousRequest };

  void BuildWindow();
  // Every page built and the window as large as the largest, or as large as the user last had it.
  void FitToLargestPage();
  bool GoTo(int id);
  bool GoToIndex(int index);
  void PageActivated();
  void StartAt(StartMode mode);
  void BeginNewRequest();
  void ResetLaterSteps();
  void NextFromPersonalInfo();
  void NextFromTypeOfRequest();
  void NextFromDiagnostic();
  void Collect();
  void Transmit();
  void Finish();
  // Hides the wizard for the home dialog and starts again at its choice; a Quit there ends the
  // run. `reset_after` resets the later steps once it closes (else before it opens).
  void ReturnToHome(bool reset_after);
  void Quit() { EndModal(kEndCancel); }
  void RunFirstPaint();
  bool PersonalInfoComplete() const;
  bool StepReached(int step) const;
  bool AskSerialNumberMissing();

  WizardHost& host_;
  SupportRequest& request_;
  WizardServices& services_;
  Prompter& prompter_;
  StepPanel* step_panel_ = nullptr;
  std::array<QPushButton*, 5> buttons_{};  // Options, Help, Cancel, Back, Next
  bool sending_ = false;
  bool collecting_ = false;
  bool outcome_ = false;
  int last_outcome_ = kPageSend;
  FirstPaint first_paint_ = FirstPaint::kNothing;
  QSize fitted_size_;  // as FitToLargestPage made the window
  std::vector<ReplyRecord> received_replies_;
};

}  // namespace vl::gui
