/*
 * Draws the state of a transmission and passes a cancel back to it. The StatusWindow held in
 * status_ is given this page as its StatusDisplay, and the Show methods turn what they are told
 * into labels, pictures and the bar. The controls exist only once CreatePage has run, so those
 * methods drop what arrives earlier instead of touching null pointers.
 */
#include "gui/pages/send_page.h"

#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "core/settings/send_method_options.h"
#include "gui/ui/images.h"
#include "gui/ui/text.h"

namespace vl::gui {
namespace {

// The pictures of each stage; keep in step with kStageLabels.
constexpr std::array<const char*, kStageCount> kStagePictures = {
    "stage_initializing", "stage_connecting", "stage_logging_in", "stage_sending"};
// The bar counts whole steps, so a fraction is shown to a thousandth.
constexpr int kProgressSteps = 1000;
// What an indicator tells assistive technology besides its stage's name.
constexpr const char* kUnderWay = "Under way";
constexpr const char* kNotUnderWay = "Not under way";

// The stage labels: bold, 14 points, in the desktop's sans font.
QFont StageFont(const QFont& base) {
  QFont font(base);
  font.setPointSizeF(14);
  font.setBold(true);
  return font;
}

// A value line of the page. Plain text makes characters such as < appear as they are instead of
// being read as markup, and the user can select the text to copy it.
QLabel* Line(QWidget* parent, const char* object_name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(object_name));
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

StageIndicator::StageIndicator(int stage, QWidget* parent) : QWidget(parent), stage_(stage) {
  setObjectName(QStringLiteral("Stage%1Picture").arg(stage));
  // Keeps the indicator at its size hint, so the grid cannot stretch the picture.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StageIndicator::Show(StagePicture picture) {
  // An unchanged picture needs no repaint; status reports may repeat the same one.
  if (picture == picture_) return;
  picture_ = picture;
  update();
}

QSize StageIndicator::sizeHint() const {
  // Two and a half text lines, so the picture grows with the font. Multiplying first keeps the
  // half: a height of 15 gives 75 / 2 = 37, where 5 / 2 taken first would give 30.
  const int side = fontMetrics().height() * 5 / 2;
  return {side, side};
}

void StageIndicator::paintEvent(QPaintEvent*) {
  // The picture name is built from stage and state: stage 1 gives "stage_connecting" when active
  // and "stage_connecting_idle" when idle. The receiving picture replaces the name altogether,
  // whatever the stage.
  QString name = QString::fromLatin1(kStagePictures[static_cast<size_t>(stage_)]);
  if (picture_ == StagePicture::kReceiving)
    name = QStringLiteral("stage_receiving");
  else if (picture_ == StagePicture::kIdle)
    name += QStringLiteral("_idle");
  QPainter painter(this);
  ImageIcon(name).paint(&painter, rect());
}

SendPage::SendPage(const PageInfo& info, SupportRequest& request, PageHost& wizard)
    : RequestPage(info, request, wizard) {}

bool SendPage::CreatePage() {
  const int line = fontMetrics().height();
  auto* stages = new QGridLayout;
  stages->setHorizontalSpacing(line);
  stages->setVerticalSpacing(line / 2);
  const QFont stage_font = StageFont(font());
  for (int i = 0; i < kStageCount; ++i) {
    auto* indicator = new StageIndicator(i, this);
    auto* label = new QLabel(FromBytes(kStageLabels[static_cast<size_t>(i)]), this);
    label->setObjectName(QStringLiteral("Stage%1Label").arg(i));
    label->setFont(stage_font);
    // Greyed until ShowStage reports the stage active.
    label->setEnabled(false);
    // The picture carries no text of its own, so assistive technology gets the stage's name and
    // state from here; ShowStage and ShowFourthLabel keep them current.
    indicator->setAccessibleName(label->text());
    indicator->setAccessibleDescription(QString::fromLatin1(kNotUnderWay));
    indicators_[static_cast<size_t>(i)] = indicator;
    labels_[static_cast<size_t>(i)] = label;
    stages->addWidget(indicator, i, 0);
    stages->addWidget(label, i, 1);
  }
  stages->setColumnStretch(1, 1);

  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("Progress"));
  progress_->setRange(0, kProgressSteps);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  progress_->setAccessibleName(QStringLiteral("Progress of the file"));
  progress_->setAccessibleDescription(
      QStringLiteral("How much of the file in hand has been sent or received"));

  auto* lines = new QGridLayout;
  lines->setHorizontalSpacing(line);
  lines->setVerticalSpacing(line / 4);
  method_ = Line(this, "SendMethodLine");
  vendor_ = Line(this, "VendorLine");
  number_ = Line(this, "NumberLine");
  status_line_ = Line(this, "StatusLine");
  // Each caption is paired with its value label, so that the loop can lay them out and tie them
  // together as buddies.
  const std::array<std::pair<const char*, QLabel*>, 4> rows = {{{"Send Method:", method_},
                                                                {"Vendor:", vendor_},
                                                                {"at:", number_},
                                                                {"Status:", status_line_}}};
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    auto* caption = new QLabel(QString::fromLatin1(rows[static_cast<size_t>(i)].first), this);
    caption->setBuddy(rows[static_cast<size_t>(i)].second);
    lines->addWidget(caption, i, 0);
    lines->addWidget(rows[static_cast<size_t>(i)].second, i, 1);
  }
  lines->setColumnStretch(1, 1);

  auto* body = new QVBoxLayout;
  body->setContentsMargins(line, 0, line, 0);
  body->setSpacing(line);
  body->addLayout(stages);
  body->addWidget(progress_);
  body->addLayout(lines);
  body->addStretch(1);

  LayOutWithHeader(body);
  // Shows the request's method from the start; a later ShowMethod replaces it.
  method_->setText(FromBytes(SendMethodName(request().send.send_method)));
  return true;
}

bool SendPage::EnterPage() {
  if (!RequestPage::EnterPage()) return false;
  wizard().EnableButton(WizardButton::kNext, true);
  return true;
}

void SendPage::Command(PageCommand command, int value) {
  // Any value other than 1 leaves the transmission running.
  if (command == PageCommand::kCancelTransmission && value == 1) status_.Cancel();
}

// Stages run from 0 to kStageCount - 1, and a number outside that is ignored. Label, spoken state
// and picture change together, so the greyed text and the description agree; the picture is chosen
// by the caller.
void SendPage::ShowStage(int stage, bool active, StagePicture picture) {
  if (stage < 0 || stage >= kStageCount || !created()) return;
  labels_[static_cast<size_t>(stage)]->setEnabled(active);
  indicators_[static_cast<size_t>(stage)]->setAccessibleDescription(
      QString::fromLatin1(active ? kUnderWay : kNotUnderWay));
  indicators_[static_cast<size_t>(stage)]->Show(picture);
}

// Only the last stage, index 3, changes its wording, for example from "Sending" to "Receiving".
// The indicator's accessible name is taken from the label afterwards, so both say the same.
void SendPage::ShowFourthLabel(std::string_view text) {
  if (!created()) return;
  labels_[3]->setText(FromBytes(text));
  indicators_[3]->setAccessibleName(labels_[3]->text());
}

void SendPage::ShowStatusLine(std::string_view text) {
  if (created()) status_line_->setText(FromBytes(text));
}

void SendPage::ShowMethod(std::string_view text) {
  if (created()) method_->setText(FromBytes(text));
}

void SendPage::ShowVendor(std::string_view text) {
  if (created()) vendor_->setText(FromBytes(text));
}

void SendPage::ShowNumber(std::string_view text) {
  if (created()) number_->setText(FromPath(text));
}

// Expects 0 to 1 and cuts off the rest: 0.4567 becomes step 456. QProgressBar ignores a value
// outside its range, so 1.2 would leave the bar where it was.
void SendPage::ShowProgress(double fraction) {
  if (created()) progress_->setValue(static_cast<int>(fraction * kProgressSteps));
}

}  // namespace vl::gui
