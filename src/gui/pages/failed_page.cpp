/*
 * Shows why a send failed and offers ways on from there. The explanation is handed in through
 * ShowExplanation and kept as a string, so it can arrive before or after the controls exist. Retry
 * goes back to the wizard, Explain Failure opens a help topic, and Print builds a report from the
 * request and the kept string.
 */
#include "gui/pages/failed_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/letters/reports.h"
#include "core/sending/send_operation.h"
#include "gui/ui/help_window.h"
#include "gui/ui/images.h"
#include "gui/ui/picture.h"
#include "gui/ui/text.h"

namespace vl::gui {

FailedPage::FailedPage(const PageInfo& info, SupportRequest& request, PageHost& wizard)
    : RequestPage(info, request, wizard) {}

bool FailedPage::CreatePage() {
  const int line = fontMetrics().height();
  auto* text = new QLabel(FromBytes(kFailedPageText), this);
  text->setObjectName(QStringLiteral("FailedText"));
  text->setWordWrap(true);
  auto* top = new QHBoxLayout;
  top->setSpacing(line);
  top->addWidget(new Picture(ImageIcon(QStringLiteral("failed")), 2.5, 2.5, this), 0, Qt::AlignTop);
  top->addWidget(text, 1);

  auto* retry = new QPushButton(QStringLiteral("&Retry"), this);
  retry->setObjectName(QStringLiteral("RetryButton"));
  auto* explain = new QPushButton(QStringLiteral("&Explain Failure"), this);
  explain->setObjectName(QStringLiteral("ExplainFailureButton"));
  auto* print = new QPushButton(QStringLiteral("&Print"), this);
  print->setObjectName(QStringLiteral("PrintButton"));
  retry->setAccessibleDescription(QStringLiteral("Sends the request again"));
  explain->setAccessibleDescription(
      QStringLiteral("Opens the help on resolving the problem explained below"));
  print->setAccessibleDescription(
      QStringLiteral("Prints the explanation as the Explain Failure Report"));
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(line / 2);
  // In a dialog, an auto-default button becomes the one that Enter presses as soon as it has the
  // focus. These three leave that role to other buttons.
  for (QPushButton* b : {retry, explain, print}) {
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  buttons->addStretch(1);

  // After the buttons, as it stands below them: Tab follows the order of making.
  box_ = new QPlainTextEdit(this);
  box_->setObjectName(QStringLiteral("Explanation"));
  box_->setReadOnly(true);
  box_->setAccessibleName(QStringLiteral("Explanation"));
  auto* box_label = new QLabel(QStringLiteral("Explanation"), this);
  box_label->setBuddy(box_);

  auto* body = new QVBoxLayout;
  body->setContentsMargins(line, 0, line, 0);
  // Multiplying first matters in whole numbers: a line of 16 gives 32 / 3 = 10, while 2 / 3 taken
  // first would give 0.
  body->setSpacing(line * 2 / 3);
  body->addLayout(top);
  body->addLayout(buttons);
  body->addWidget(box_label);
  body->addWidget(box_, 1);

  LayOutWithHeader(body);

  connect(retry, &QPushButton::clicked, this, &FailedPage::Retry);
  connect(explain, &QPushButton::clicked, this, &FailedPage::ExplainFailure);
  connect(print, &QPushButton::clicked, this, &FailedPage::Print);
  // Picks up an explanation that was set before the box was made; without this line such a text
  // would stay unseen.
  box_->setPlainText(FromBytesLines(explanation_));
  return true;
}

bool FailedPage::EnterPage() {
  if (!RequestPage::EnterPage()) return false;
  wizard().EnableButton(WizardButton::kNext, true);
  return true;
}

// The string is stored in either case, since Print reads it and not the box. Before CreatePage has
// run box_ is null, and only the string is set.
void FailedPage::ShowExplanation(const std::string& explanation) {
  explanation_ = explanation;
  if (box_) box_->setPlainText(FromBytesLines(explanation_));
}

void FailedPage::Retry() {
  wizard().RetrySend();
}

void FailedPage::ExplainFailure() {
  HelpWindow::ShowTopic(kExplainFailureHelp);
}

void FailedPage::Print() {
  PrintWithDialog(this, ExplainFailureReport(request(), explanation_), wizard().prompter(),
                  choose_printer_);
}

}  // namespace vl::gui
