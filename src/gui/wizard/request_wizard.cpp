#include "gui/wizard/request_wizard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

#include "core/platform/email_address.h"
#include "core/request/request_flow.h"
#include "core/request/request_sections.h"
#include "core/sending/send_operation.h"
#include "core/settings/window_size.h"
#include "gui/dialogs/home_dialog.h"
#include "gui/dialogs/serial_number_dialog.h"
#include "gui/options/send_options.h"
#include "gui/pages/success_page.h"
#include "gui/ui/help_window.h"
#include "gui/ui/images.h"
#include "gui/ui/step_panel.h"

namespace vl::gui {
namespace {

struct ButtonInfo {
  WizardButton which;
  const char* text;
  const char* object_name;
  const char* icon;
};

// Keep in step with buttons_ and ButtonSlot.
constexpr std::array<ButtonInfo, 5> kButtons = {{
    {WizardButton::kOptions, "&Options", "OptionsButton", "options"},
    {WizardButton::kHelp, "&Help", "HelpButton", "help"},
    {WizardButton::kCancel, "&Cancel", "CancelButton", "cancel"},
    {WizardButton::kBack, kBackText, "BackButton", kBackPicture},
    {WizardButton::kNext, "&Next", "NextButton", kNextPicture},
}};

// The slot is the row in kButtons and also the index in buttons_. A value without a row falls back
// to slot 0, the Options button.
size_t ButtonSlot(WizardButton which) {
  for (size_t i = 0; i < kButtons.size(); ++i)
    if (kButtons[i].which == which) return i;
  return 0;
}

// The page that shows each step of a request.
struct StepPage {
  RequestStep step;
  int page;
};
constexpr std::array<StepPage, 12> kStepPages = {{
    {RequestStep::kPersonalInfo, kPagePersonalInfo},
    {RequestStep::kTypeOfRequest, kPageTypeOfRequest},
    {RequestStep::kProblemReport, kPageProblemReport},
    {RequestStep::kHowTo, kPageHowTo},
    {RequestStep::kInformation, kPageInformation},
    {RequestStep::kFeedback, kPageFeedback},
    {RequestStep::kRegistration, kPageRegistration},
    {RequestStep::kSystemDiagnostic, kPageSystemDiagnostic},
    {RequestStep::kLetterView, kPageLetterView},
    {RequestStep::kSend, kPageSend},
    {RequestStep::kSuccess, kPageSuccess},
    {RequestStep::kFailed, kPageFailed},
}};

int PageOf(RequestStep step) {
  for (const StepPage& s : kStepPages)
    if (s.step == step) return s.page;
  return kPagePersonalInfo;
}

std::optional<RequestStep> StepOf(int page) {
  for (const StepPage& s : kStepPages)
    if (s.page == page) return s.step;
  return std::nullopt;
}

static_assert(int(PanelMark::kNeverReached) == StepPanel::kNeverReached &&
              int(PanelMark::kReached) == StepPanel::kReached &&
              int(PanelMark::kCurrent) == StepPanel::kCurrent);

PanelMarks MarksOf(const StepPanel& panel) {
  PanelMarks marks{};
  for (int step = 1; step <= kPanelStepCount; ++step)
    marks[static_cast<size_t>(step - 1)] = static_cast<PanelMark>(panel.mark(step));
  return marks;
}

void ShowMarks(StepPanel& panel, const PanelMarks& marks) {
  for (int step = 1; step <= kPanelStepCount; ++step)
    panel.set_mark(step, static_cast<int>(MarkOf(marks, step)));
}

}  // namespace

// The four references are kept but not owned, so their objects must outlive the wizard.
RequestWizard::RequestWizard(WizardHost& host, SupportRequest& request, WizardServices& services,
                             Prompter& prompter)
    : host_(host), request_(request), services_(services), prompter_(prompter) {
  setObjectName(QStringLiteral("RequestWizard"));
  setWindowIcon(ProgramIcon());
  // The system menu keeps only Move: the window closes through Cancel.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                 Qt::WindowCloseButtonHint);
  BuildWindow();
}

RequestWizard::~RequestWizard() {
  // Hidden while still whole: hiding moves the focus, and the pages answer a focus change
  // through the wizard (the product's service levels), which ~QWidget would otherwise call on a
  // wizard already taken apart.
  hide();
}

int RequestWizard::TypePageOf(RequestType request_type) {
  return PageOf(TypeStep(request_type));
}

int RequestWizard::DirectModePage(StartMode mode) {
  const std::optional<RequestStep> step = DirectStartStep(mode);
  return step ? PageOf(*step) : 0;
}

void RequestWizard::BuildWindow() {
  step_panel_ = new StepPanel(this);
  // GoToStep tests the same three flags again, so a click that still arrives during such work has
  // no effect.
  step_panel_->set_can_jump([this] { return !sending_ && !collecting_ && !outcome_; });
  connect(step_panel_, &StepPanel::StepClicked, this, &RequestWizard::GoToStep);

  for (size_t i = 0; i < kButtons.size(); ++i) {
    auto* b = new QPushButton(QString::fromLatin1(kButtons[i].text), this);
    b->setObjectName(QString::fromLatin1(kButtons[i].object_name));
    b->setAutoDefault(false);
    // Pictures grow with the text.
    const int icon = b->fontMetrics().height() * 9 / 10;
    b->setIconSize(QSize(icon, icon));
    buttons_[i] = b;
  }
  connect(button(WizardButton::kOptions), &QPushButton::clicked, this, &RequestWizard::Options);
  connect(button(WizardButton::kHelp), &QPushButton::clicked, this, &RequestWizard::Help);
  connect(button(WizardButton::kCancel), &QPushButton::clicked, this, &RequestWizard::Cancel);
  connect(button(WizardButton::kBack), &QPushButton::clicked, this, &RequestWizard::Back);
  connect(button(WizardButton::kNext), &QPushButton::clicked, this, &RequestWizard::Next);
  button(WizardButton::kNext)->setDefault(true);

  // Widths and margins are multiples of the text height, so the window grows with the font: a
  // height of 16 gives Back and Next at least 96 pixels and the page area at least 480 by 320.
  const int line = fontMetrics().height();
  auto* side = step_panel_->footer();
  for (WizardButton b : {WizardButton::kOptions, WizardButton::kHelp, WizardButton::kCancel})
    side->addWidget(button(b));

  auto* nav = new QHBoxLayout;
  nav->addStretch(1);
  for (WizardButton b : {WizardButton::kBack, WizardButton::kNext}) {
    button(b)->setMinimumWidth(line * 6);
    nav->addWidget(button(b));
  }

  auto* right = new QVBoxLayout;
  right->setContentsMargins(line * 3 / 2, line * 5 / 4, line * 3 / 2, line);
  right->addWidget(page_area(), 1);
  right->addSpacing(line / 2);
  right->addLayout(nav);

  auto* root = new QHBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  root->addWidget(step_panel_);
  root->addLayout(right, 1);
  page_area()->setMinimumSize(line * 30, line * 20);
}

void RequestWizard::SetUp(PageFactory make_page) {
  // A page's index is its row in kPageTable, and the steps by one index in Next and Back depend on
  // that order. The factory must answer a page for each row, since the result is used at once. The
  // large-font flag is set here because the controls are built later, from FitToLargestPage.
  for (const PageInfo& info : kPageTable) {
    std::unique_ptr<RequestPage> page = make_page(info, request_, *this);
    page->set_large_fonts(host_.large_fonts());
    AddPage(std::move(page));
  }
  LoadUserInfo(request_, {}, LoadFlag::kReset);
}

RequestPage* RequestWizard::PageWithId(int id) const {
  // The cast holds because SetUp adds only RequestPage objects; an unknown id stays nullptr.
  return static_cast<RequestPage*>(PageById(id));
}

QPushButton* RequestWizard::button(WizardButton which) const {
  return buttons_[ButtonSlot(which)];
}

VendorDatabase* RequestWizard::database() {
  return host_.database();
}

void RequestWizard::EnableButton(WizardButton which, bool enabled) {
  button(which)->setEnabled(enabled);
}

// The page need not be the one on show, so a hidden page can be prepared before it is entered.
bool RequestWizard::SendToPage(int id, PageCommand command, int value) {
  RequestPage* page = PageWithId(id);
  if (!page) return false;
  page->Command(command, value);
  return true;
}

bool RequestWizard::PersonalInfoComplete() const {
  return IsPersonalInfoComplete(request_.user);
}

bool RequestWizard::StepReached(int step) const {
  return step_panel_->mark(step) != StepPanel::kNeverReached;
}

void RequestWizard::FitToLargestPage() {
  // The pages must exist before the size is asked for, as the page area only then is as large as
  // its largest page.
  CreateEveryPage();
  QSize size = sizeHint().expandedTo(minimumSizeHint());
  const WindowSize kept = LoadWizardSize();
  if (!kept.empty()) {
    QSize larger(kept.width, kept.height);
    // A size kept from a larger screen does not push the window off this one.
    if (QScreen* on = screen()) larger = larger.boundedTo(on->availableGeometry().size());
    // The kept size can enlarge the window but not shrink it below its pages: a fit of 900 by 600
    // with a kept 800 by 700 gives 900 by 700.
    size = size.expandedTo(larger);
  }
  resize(size);
  fitted_size_ = size;
}

void RequestWizard::Start(StartMode mode) {
  FitToLargestPage();
  const bool bitmaps = host_.bitmap_mode();
  for (size_t i = 0; i < kButtons.size(); ++i)
    buttons_[i]->setIcon(bitmaps ? ImageIcon(QString::fromLatin1(kButtons[i].icon)) : QIcon());
  for (int step = 1; step <= StepPanel::kStepCount; ++step)
    step_panel_->set_mark(step, StepPanel::kNeverReached);
  // Both buttons get their state before StartAt, because entering a page may change it again, as
  // PlaceholderPage does with Next.
  const bool complete = PersonalInfoComplete();
  EnableButton(WizardButton::kNext, complete);
  EnableButton(WizardButton::kBack, complete);
  StartAt(mode);
  // A mode that StartAt does not handle shows no page, and a switch may fail; the first page is
  // then the fallback.
  if (!ActivePage()) GoToIndex(0);
}

int RequestWizard::Run(StartMode mode) {
  Start(mode);
  const int code = RunModal();
  // A size the user gave the window is kept for the next run (the fitted one comes again by
  // itself); not being able to keep it is no reason to trouble the user at the end of a run.
  if (size() != fitted_size_) static_cast<void>(SaveWizardSize({width(), height()}));
  return code;
}

void RequestWizard::StartAt(StartMode mode) {
  const bool complete = PersonalInfoComplete();
  switch (mode) {
    case kStartPersonalInfo:
      GoTo(kPagePersonalInfo);
      // The reset comes after the switch, since PageActivated has just turned the previous current
      // step into a reached one. ResetLaterSteps leaves steps 1 and 2 alone, so step 2 is cleared
      // separately.
      ResetLaterSteps();
      step_panel_->set_mark(2, StepPanel::kNeverReached);
      EnableButton(WizardButton::kBack, complete);
      break;
    case kStartNewRequest:
      if (complete) {
        // The record is renewed before the page is entered, because entering fills the controls
        // from it.
        BeginNewRequest();
        GoTo(kPageTypeOfRequest);
        EnableButton(WizardButton::kBack, true);
      } else {
        GoTo(kPagePersonalInfo);
        ResetLaterSteps();
      }
      break;
    case kStartCheckReplies:
      last_outcome_ = kPageSend;
      GoTo(kPageSend);
      ResetLaterSteps();
      step_panel_->set_mark(1, StepPanel::kNeverReached);
      step_panel_->set_mark(2, StepPanel::kNeverReached);
      // ResetLaterSteps has just cleared step 6 along with the others, though the Send page is on
      // show, so its mark is set again. The check itself waits for the first paint.
      step_panel_->set_mark(6, StepPanel::kCurrent);
      first_paint_ = FirstPaint::kCheckForReplies;
      break;
    case kStartPreviousRequest:
      GoTo(kPageTypeOfRequest);
      first_paint_ = FirstPaint::kOpenPreviousRequest;
      break;
    case kStartHowTo:
    case kStartProblemReport:
    case kStartRegistration:
    case kStartFeedback:
    case kStartInformation:
      GoTo(complete ? DirectModePage(mode) : kPagePersonalInfo);
      // This is also done when the wizard has to stop at the personal details first: Next from
      // there goes straight to the registration page and does not pass NextFromTypeOfRequest.
      if (mode == kStartRegistration)
        services_.CompleteRegistration(request_.req.product, request_.req.priority);
      break;
    default:
      break;
  }
}

void RequestWizard::BeginNewRequest() {
  LoadReqInfo(request_, {}, LoadFlag::kReset, host_.command_line());
  LoadInformationRequest(request_, {}, LoadFlag::kReset);
  LoadSendMethod(request_, {});
  LoadRegistrationRequest(request_, {}, LoadFlag::kReset);
  LoadProblemReport(request_, {}, LoadFlag::kReset);
  LoadComment(request_, {}, LoadFlag::kReset);
  LoadCollectSettings(request_, {});
  ResetLaterSteps();
  SendToPage(kPageTypeOfRequest, PageCommand::kClearProduct);
  if (host_.command_line().find("dqr") == std::string::npos) {
    request_.req.vendor.clear();
    request_.req.email.clear();
    request_.req.serial_number.clear();
    request_.req.vendor_code = 0;
    request_.user.request_type = RequestType::kProblemReport;
    request_.req.product_number = 0;
  }
}

void RequestWizard::ResetLaterSteps() {
  last_outcome_ = kPageSend;
  if (StepReached(5)) SendToPage(kPageLetterView, PageCommand::kEnableSave);
  for (int step : {6, 5, 3, 4})
    step_panel_->set_mark(step, StepPanel::kNeverReached);
  request_.registration.include_diags = 1;
  request_.user.confirmation.reset();
  for (std::string& file : request_.req.vendor_files)
    file.clear();
  request_.privacy = {};
}

void RequestWizard::ResetRequest() {
  ResetLaterSteps();
}

bool RequestWizard::GoToIndex(int index) {
  // When the switch is refused, the marks and the Next button stay as they were, matching the page
  // still on show.
  if (!SetActivePage(index)) return false;
  PageActivated();
  return true;
}

bool RequestWizard::GoTo(int id) {
  const int index = IndexOf(id);
  // IndexOf answers -1 for an unknown id, and SetActivePage would take a negative index as a
  // request to show no page.
  return index >= 0 && GoToIndex(index);
}

void RequestWizard::PageActivated() {
  const int id = ActivePageId();
  QPushButton* next = button(WizardButton::kNext);
  if (id == kPageLetterView || id == kPageSend) {
    next->setText(QStringLiteral("Se&nd"));
    if (host_.bitmap_mode()) next->setIcon(ImageIcon(QStringLiteral("send")));
  } else if (id == kPageSuccess || id == kPageFailed) {
    next->setText(QStringLiteral("Fi&nish"));
    if (host_.bitmap_mode()) next->setIcon(ImageIcon(QStringLiteral("finish")));
  } else {
    next->setText(QStringLiteral("&Next"));
    if (host_.bitmap_mode()) next->setIcon(ImageIcon(QStringLiteral("next")));
  }

  // The Send step shows whether the run succeeded.
  step_panel_->set_outcome(id == kPageSuccess  ? StepPanel::Outcome::kDone
                           : id == kPageFailed ? StepPanel::Outcome::kFailed
                                               : StepPanel::Outcome::kUnderWay);
  if (const std::optional<RequestStep> step = StepOf(id))
    ShowMarks(*step_panel_,
              MarksOnArrival(MarksOf(*step_panel_), *step, IsDirectMode(host_.start_mode())));
  // The focus moves into the page: a screen reader names the step with it.
  if (CWizardPage* page = ActivePage()) page->setAccessibleName(step_panel_->CurrentStepText());
}

void RequestWizard::Next() {
  host_.PlaySound(kNavigationSound);
  switch (ActivePageId()) {
    case kPagePersonalInfo:
      NextFromPersonalInfo();
      break;
    case kPageTypeOfRequest:
      NextFromTypeOfRequest();
      break;
    case kPageProblemReport:
    case kPageHowTo:
    case kPageFeedback:
    case kPageInformation:
    case kPageRegistration: {
      const TypePageNext next = NextFromTypePage(*StepOf(ActivePageId()), request_,
                                                 [this] { return host_.TakeNoCollection(); });
      if (GoTo(PageOf(next.step)) && next.collect_now) NextFromDiagnostic();
      break;
    }
    case kPageSystemDiagnostic:
      NextFromDiagnostic();
      break;
    case kPageLetterView:
      last_outcome_ = kPageSend;
      if (GoTo(kPageSend)) {
        host_.set_start_mode(kStartNone);
        Transmit();
      }
      break;
    case kPageSend:
      host_.set_start_mode(kStartNone);
      Transmit();
      break;
    case kPageSuccess:
    case kPageFailed:
      Finish();
      break;
    default:
      GoToIndex(active_index() + 1);
      break;
  }
}

void RequestWizard::NextFromPersonalInfo() {
  const std::string& email = request_.user.email;
  // An empty address passes; only one that has been filled in is checked for its form.
  if (!email.empty() && !LooksLikeEmailAddress(email)) {
    prompter_.Info(kEmailFormatMessage);
    SendToPage(kPagePersonalInfo, PageCommand::kFocusEmail);
    EnableButton(WizardButton::kNext, false);
    return;
  }
  // DirectModePage answers 0 for a mode that is not direct, which selects the Type of Request
  // page.
  const int direct = DirectModePage(host_.start_mode());
  GoTo(direct ? direct : kPageTypeOfRequest);
}

void RequestWizard::NextFromTypeOfRequest() {
  const RequestType type = request_.user.request_type;
  if ((type == RequestType::kProblemReport || type == RequestType::kRegistration) &&
      request_.req.serial_number.empty() && !AskSerialNumberMissing()) {
    SendToPage(kPageTypeOfRequest, PageCommand::kFocusSerialNumber);
    EnableButton(WizardButton::kNext, true);
    return;
  }
  if (type == RequestType::kRegistration)
    services_.CompleteRegistration(request_.req.product, request_.req.priority);
  GoTo(TypePageOf(type));
}

bool RequestWizard::AskSerialNumberMissing() {
  SerialNumberDialog dialog(host_.bitmap_mode(), this);
  return dialog.exec() == QDialog::Accepted;
}

void RequestWizard::NextFromDiagnostic() {
  switch (vl::NextFromDiagnostic(request_.collect.data_type)) {
    case DiagnosticNext::kCollect:
      Collect();
      break;
    case DiagnosticNext::kUsePrevious:
      QApplication::setOverrideCursor(Qt::WaitCursor);
      services_.UsePreviousDiagnosticFile(*this);
      QApplication::restoreOverrideCursor();
      GoTo(kPageLetterView);
      break;
    case DiagnosticNext::kGoOn:
      GoTo(kPageLetterView);
      break;
  }
}

void RequestWizard::Collect() {
  // The flag is raised before the buttons are disabled because Escape and the window's close
  // button also reach Cancel, which returns at once while it is set.
  collecting_ = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  for (QPushButton* b : buttons_)
    b->setEnabled(false);
  const bool ran = services_.RunCollector(*this, *ActivePage());
  if (ran) {
    // Without vendor files the run still needs its success check, and the request goes on to
    // its letter like any other: staying here would only collect again on the next Next.
    services_.FinishCollection(*this, !host_.no_vendor_files());
    GoTo(kPageLetterView);
  } else {
    // Next is switched back on here only when the collector did not run, so that the user can try
    // again from the same page.
    EnableButton(WizardButton::kNext, true);
  }
  collecting_ = false;
  for (WizardButton b :
       {WizardButton::kOptions, WizardButton::kHelp, WizardButton::kBack, WizardButton::kCancel})
    EnableButton(b, true);
  QApplication::restoreOverrideCursor();
}

void RequestWizard::Transmit() {
  // The list is emptied before Send, so the Success page shows only replies from this run. While
  // Send is running, sending_ turns Cancel into a request to stop the transmission.
  received_replies_.clear();
  sending_ = true;
  services_.Send(*this);
  sending_ = false;
}

void RequestWizard::ShowOutcome(bool success) {
  last_outcome_ = success ? kPageSuccess : kPageFailed;
  outcome_ = true;
  if (!GoTo(last_outcome_) || !success) return;
  if (auto* page = dynamic_cast<SuccessPage*>(PageWithId(kPageSuccess))) {
    page->ShowReplies(received_replies_);
    // What the page shows was settled only now: its first control too.
    page->FocusFirstControl();
  }
}

void RequestWizard::SendNow() {
  // On the Send page the call does nothing, which keeps a second transmission from being started
  // from there.
  if (ActivePageId() == kPageSend) return;
  EnableButton(WizardButton::kNext, false);
  if (GoTo(kPageSend)) Transmit();
}

void RequestWizard::RetrySend() {
  // Answering no skips the options and sends at once.
  if (prompter_.Question(kRetryQuestion)) {
    // A Cancel there ends the retry.
    if (const std::optional<OptionsPage> page = OptionsPageForRetry(request_))
      if (!services_.OpenOptions(this, *page)) return;
  }
  SendNow();
}

void RequestWizard::CheckForReplies() {
  // This transmits without changing pages; StartAt has already gone to the Send page for this
  // mode.
  host_.set_start_mode(kStartCheckReplies);
  Transmit();
}

void RequestWizard::Finish() {
  // Quit ends the run with kEndCancel, so the end code does not tell a finished request from a
  // cancelled one.
  if (prompter_.Question(kExitQuestion)) {
    Quit();
    return;
  }
  // Clearing the flag lets the reached steps be clicked again now that the wizard goes on.
  outcome_ = false;
  GoTo(kPagePersonalInfo);
  if (PersonalInfoComplete()) ReturnToHome(false);
}

void RequestWizard::ReturnToHome(bool reset_after) {
  hide();
  if (!reset_after) ResetLaterSteps();
  StartMode answer;
  {
    // The inner block destroys the home dialog before the wizard is shown again or the run ends.
    HomeDialog home(request_, services_, prompter_);
    answer = home.Run(host_.start_mode());
  }
  if (reset_after) ResetLaterSteps();
  if (answer == kStartNone) {
    Quit();
    return;
  }
  host_.set_start_mode(answer);
  show();
  StartAt(answer);
}

void RequestWizard::Back() {
  EnableButton(WizardButton::kBack, false);
  host_.PlaySound(kNavigationSound);
  if (const std::optional<RequestStep> step = StepOf(ActivePageId())) {
    const BackMove move = BackFrom(*step, {IsDirectMode(host_.start_mode()), PersonalInfoComplete(),
                                           request_.user.request_type, MarksOf(*step_panel_)});
    if (move.to) GoTo(PageOf(*move.to));
    if (move.personal_info_reached) step_panel_->set_mark(1, StepPanel::kReached);
    if (move.home) ReturnToHome(true);
  }
  const std::optional<RequestStep> now = StepOf(ActivePageId());
  EnableButton(WizardButton::kBack, !now || BackEnabled(*now, PersonalInfoComplete()));
}

void RequestWizard::Cancel() {
  if (collecting_) return;
  host_.PlaySound(kNavigationSound);
  if (sending_) {
    SendToPage(kPageSend, PageCommand::kCancelTransmission, 1);
    return;
  }
  if (prompter_.Question(kExitQuestion, kDefaultCaption, PromptIcon::kWarning)) {
    if (CWizardPage* page = ActivePage()) page->CancelPage();
    EndModal(kEndCancel);
  }
}

void RequestWizard::Options() {
  const int id = ActivePageId();
  OptionsPage page = OptionsPage::kAbout;
  if (id == kPageSystemDiagnostic || id == kPageRegistration)
    page = OptionsPage::kCollectOptions;
  else if (id == kPageLetterView || id == kPageSend || id == kPageSuccess)
    page = request_.send.send_method != SendMethod::kModem ? OptionsPage::kSendMethod
                                                           : OptionsPage::kModemOptions;
  services_.OpenOptions(this, page);
  if (ActivePageId() == kPageLetterView) SendToPage(kPageLetterView, PageCommand::kRebuildLetter);
}

void RequestWizard::Help() {
  if (const PageInfo* info = FindPageInfo(ActivePageId()))
    HelpWindow::ShowTopic(info->help_context);
}

void RequestWizard::GoToStep(int step) {
  if (sending_ || collecting_ || outcome_) return;
  const std::optional<RequestStep> last_outcome = StepOf(last_outcome_);
  if (const std::optional<RequestStep> to =
          PanelClickStep(MarksOf(*step_panel_), step, request_.user.request_type,
                         last_outcome.value_or(RequestStep::kSend)))
    GoTo(PageOf(*to));
}

void RequestWizard::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      // A focused button takes Enter as a click, as in any dialog; elsewhere Enter is Next.
      auto* focused = qobject_cast<QPushButton*>(focusWidget());
      if (focused && focused->isEnabled())
        focused->click();
      else if (button(WizardButton::kNext)->isEnabled())
        Next();
      return;
    }
    case Qt::Key_Escape:
      Cancel();
      return;
    case Qt::Key_F1:
      if (button(WizardButton::kHelp)->isEnabled()) Help();
      return;
    default:
      CWizardSheet::keyPressEvent(event);
  }
}

void RequestWizard::closeEvent(QCloseEvent* event) {
  // The event is refused first, so the window does not close by itself; Cancel decides whether the
  // run ends.
  event->ignore();
  Cancel();
}

void RequestWizard::paintEvent(QPaintEvent* event) {
  CWizardSheet::paintEvent(event);
  // The zero timer lets the paint finish before a transmission or a page command starts. Several
  // paints may queue several calls, of which only the first finds an action.
  if (first_paint_ != FirstPaint::kNothing)
    QTimer::singleShot(0, this, &RequestWizard::RunFirstPaint);
}

void RequestWizard::RunFirstPaint() {
  const FirstPaint action = first_paint_;
  // The action is cleared before it runs, so a repaint during it does not start it again.
  first_paint_ = FirstPaint::kNothing;
  if (action == FirstPaint::kCheckForReplies) {
    CheckForReplies();
  } else if (action == FirstPaint::kOpenPreviousRequest) {
    host_.set_start_mode(kStartNone);
    const int id = ActivePageId();
    if (id == kPageTypeOfRequest || id == kPagePersonalInfo)
      SendToPage(kPageTypeOfRequest, PageCommand::kOpenPreviousRequest);
  }
}

}  // namespace vl::gui
