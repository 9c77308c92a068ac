/*
 * Asks the user where to start and returns the answer from Run() as a StartMode. Run() first calls
 * Prepare(), which sets the choices from what the data and reply directories hold, then enters the
 * modal loop. OK looks up the checked button in kChoices and either closes with that row's answer
 * or, for the reply list, opens the list and keeps the dialog up. Quitting is confirmed first and
 * gives kStartNone.
 */
#include "gui/dialogs/home_dialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

#include "core/names/plain_name.h"
#include "core/request/outbox.h"
#include "gui/ui/images.h"
#include "gui/ui/logo.h"
#include "gui/ui/messages.h"
#include "gui/ui/picture.h"

namespace vl::gui {
namespace {

// One row per radio button: the constructor builds the buttons from these rows and accept() finds
// the answer in them, so a new choice needs its row here.
struct ChoiceInfo {
  HomeDialog::Choice id;
  const char* text;
  const char* object_name;
  StartMode answer;  // kStartNone: the reply list, which does not close the dialog
};

// The order of the rows is the order on screen. The size must follow the number of rows: too many
// do not compile, but too few leave a zeroed row with null texts, which would still become a
// button.
constexpr std::array<ChoiceInfo, 6> kChoices = {{
    {HomeDialog::kPersonalInfo,
     "Personal Information:  Provide contact information so that vendors can reach you.",
     "PersonalInfoChoice", kStartPersonalInfo},
    {HomeDialog::kNewRequest,
     "Create New Request:  Generate a new support request to be sent to a vendor.",
     "NewRequestChoice", kStartNewRequest},
    {HomeDialog::kCheckForReply, "Check For Reply:  See if vendor messages are waiting for you.",
     "CheckForReplyChoice", kStartCheckReplies},
    {HomeDialog::kPreviousRequest, "Open Previous Request:  Review prior requests.",
     "PreviousRequestChoice", kStartPreviousRequest},
    {HomeDialog::kPreviousReply, "Open Previous Reply:  Review prior replies from vendors.",
     "PreviousReplyChoice", kStartNone},
    // Its text carries the count (WaitingChoiceText); any connection run sends the outbox first.
    {HomeDialog::kSendWaiting, "", "SendWaitingChoice", kStartCheckReplies},
}};

}  // namespace

QString HomeDialog::WaitingChoiceText(size_t waiting) {
  return QStringLiteral(
             "Send Waiting Requests (%1):  Send the requests in the outbox now, and "
             "check for replies.")
      .arg(waiting);
}

QString HomeDialog::IntroductionText() {
  return QStringLiteral("Vendlink is your direct line of communication to your vendors. ") +
         QStringLiteral(
             "You can use it to: solve time-consuming problems without costly phone calls, ") +
         QStringLiteral(
             "receive product information about features, upgrades, and pricing, give ") +
         QStringLiteral(
             "vendors feedback on their services and future enhancements, and register ") +
         QStringLiteral("products on-line.");
}

HomeDialog::HomeDialog(SupportRequest& request, HomeServices& services, Prompter& prompter,
                       QWidget* parent)
    : QDialog(parent),
      request_(request),
      services_(services),
      prompter_(prompter),
      group_(new QButtonGroup(this)) {
  setObjectName(QStringLiteral("HomeDialog"));
  setWindowTitle(QStringLiteral("Vendlink"));
  setWindowIcon(ProgramIcon());
  const int line = fontMetrics().height();

  auto* logo = new QHBoxLayout;
  logo->addWidget(new Logo(2.2, kBrandColour, this));
  logo->addStretch(1);

  auto* intro = new QLabel(this);
  // Prepare() finds this label by its object name and fills in the text, so the two names must
  // agree.
  intro->setObjectName(QStringLiteral("IntroductionText"));
  intro->setWordWrap(true);
  intro->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  auto* about = new QHBoxLayout;
  about->setSpacing(line);
  about->addWidget(new Picture(ImageIcon(QStringLiteral("home")), 5.5, 5.5, this));
  about->addWidget(intro, 1);

  auto* box = new QGroupBox(QStringLiteral("Where do you want to start?"), this);
  box->setObjectName(QStringLiteral("StartGroup"));
  auto* choices = new QVBoxLayout(box);
  choices->setSpacing(line / 2);
  for (const ChoiceInfo& info : kChoices) {
    auto* radio = new QRadioButton(QString::fromLatin1(info.text), box);
    radio->setObjectName(QString::fromLatin1(info.object_name));
    // The choice's enum value is the button's id in the group; choice() and accept() both rely on
    // that.
    group_->addButton(radio, info.id);
    choices->addWidget(radio);
  }

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("OkButton"));
  ok->setDefault(true);
  QPushButton* quit = buttons->addButton(QStringLiteral("&Quit"), QDialogButtonBox::RejectRole);
  quit->setObjectName(QStringLiteral("QuitButton"));
  connect(buttons, &QDialogButtonBox::accepted, this, &HomeDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &HomeDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(line * 3 / 2, line, line * 3 / 2, line);
  layout->setSpacing(line);
  layout->addLayout(logo);
  layout->addLayout(about);
  layout->addWidget(box);
  layout->addWidget(buttons);
  intro->setMinimumWidth(line * 24);
}

// The cast holds because the constructor puts only radio buttons into the group. The result is
// null for an id that has no row in kChoices.
QRadioButton* HomeDialog::choice(Choice which) const {
  return static_cast<QRadioButton*>(group_->button(which));
}

// True at the first regular file with a request header, other than the working file, whose name is
// compared without regard to case. Subdirectories are not searched. A directory that cannot be
// opened sets `ec` at once and gives false.
bool HomeDialog::HoldsPreviousRequest(const std::string& data_directory,
                                      const std::string& working_file, HomeServices& services) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::directory_iterator it(data_directory, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec)) continue;
    // A file whose status cannot be read also ends up here and is skipped; increment() then sets
    // `ec` anew, so the scan goes on.
    if (!it->is_regular_file(ec)) continue;
    const std::string name = it->path().filename().string();
    if (SameNameIgnoringCase(name, working_file)) continue;
    if (services.HoldsRequestHeader(it->path().string())) return true;
  }
  return false;
}

// A single subdirectory is enough; plain files do not count, and what the subdirectory holds is
// not looked at.
bool HomeDialog::HoldsPreviousReply(const std::string& reply_directory) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::directory_iterator it(reply_directory, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_directory(ec)) return true;
  return false;
}

StartMode HomeDialog::Run(StartMode mode) {
  Prepare(mode);
  // A quit request ends the loop without OK: that is a Quit too.
  if (exec() != QDialog::Accepted) return kStartNone;
  return answer_;
}

// Runs on every Run(), so the disk is read afresh each time, but not again while the dialog is
// open. `mode` matters only for kStartReplyList, which has the reply list open by itself after the
// first paint; with any other value the dialog starts out the same.
void HomeDialog::Prepare(StartMode mode) {
  if (mode == kStartReplyList) open_replies_once_ = true;
  answer_ = kStartNewRequest;
  findChild<QLabel*>(QStringLiteral("IntroductionText"))->setText(IntroductionText());
  choice(kCheckForReply)->setEnabled(services_.HasSentRequests());
  choice(kPreviousRequest)
      ->setEnabled(HoldsPreviousRequest(request_.dirs.data, request_.dirs.working_diagnostic_file,
                                        services_));
  choice(kPreviousReply)->setEnabled(HoldsPreviousReply(request_.dirs.reply));
  const size_t waiting = CountWaiting(request_.dirs.data);
  choice(kSendWaiting)->setText(WaitingChoiceText(waiting));
  // With an empty outbox the choice is hidden rather than greyed out.
  choice(kSendWaiting)->setVisible(waiting > 0);
  // This choice is never disabled here, so it can always be the starting one. Checking it also
  // clears what was checked in an earlier run, as the group is exclusive.
  choice(kNewRequest)->setChecked(true);
  // The keyboard starts on the choice that is made, so that the arrow keys go on from it.
  choice(kNewRequest)->setFocus();
}

void HomeDialog::accept() {
  const int id = group_->checkedId();
  for (const ChoiceInfo& info : kChoices) {
    if (info.id != id) continue;
    if (info.id == kPreviousReply) {
      // Returns without QDialog::accept(), so the modal loop goes on and the user can choose
      // again.
      OpenReplyList();
      return;
    }
    answer_ = info.answer;
    QDialog::accept();
    return;
  }
}

// Escape and the window's close button come here in Qt as well as Quit. Unless the question is
// answered with yes, the dialog stays open and `answer_` keeps its value.
void HomeDialog::reject() {
  if (!prompter_.Question(kExitQuestion, kDefaultCaption, PromptIcon::kWarning)) return;
  answer_ = kStartNone;
  QDialog::reject();
}

void HomeDialog::OpenReplyList() {
  services_.OpenReplyList(this, request_.dirs, prompter_);
  // Back to the default choice, so that another OK does not simply open the reply list again.
  choice(kNewRequest)->setChecked(true);
}

void HomeDialog::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  if (open_replies_once_) {
    // Cleared before the timer is set, so that later repaints do not open the list again. Waiting
    // for a paint means the dialog has been drawn before the list opens, and with `this` as the
    // timer's context the call is dropped if the dialog is destroyed first.
    open_replies_once_ = false;
    // After the drawing is done, not inside it.
    QTimer::singleShot(0, this, &HomeDialog::OpenReplyList);
  }
}

}  // namespace vl::gui
