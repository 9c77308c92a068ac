/*
 * Asks a yes/no question without blocking and keeps the answer for a caller that polls answer().
 * Open() forgets the previous answer and shows the window, ShowCountdown() replaces the second
 * label, and both buttons and reject() end in Answer(), which records the choice and hides the
 * window. Close() hides it without recording anything, so answer() stays empty if nobody chose.
 */
#include "gui/dialogs/timed_question_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "gui/ui/text.h"

namespace vl::gui {

TimedQuestionDialog::TimedQuestionDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TimedQuestionDialog"));
  setWindowTitle(FromBytes(kReceiveUpdatesTitle));
  setModal(false);
  const int line = fontMetrics().height();

  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("Question"));
  // Plain text keeps Qt from reading a message that looks like markup as rich text.
  message_->setTextFormat(Qt::PlainText);
  countdown_ = new QLabel(this);
  countdown_->setObjectName(QStringLiteral("Countdown"));
  countdown_->setTextFormat(Qt::PlainText);
  auto* icon = new QLabel(this);
  const int side = line * 2;
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(side, side));

  auto* yes = new QPushButton(QStringLiteral("Yes"), this);
  yes->setObjectName(QStringLiteral("YesButton"));
  yes->setDefault(true);
  auto* no = new QPushButton(QStringLiteral("No"), this);
  no->setObjectName(QStringLiteral("NoButton"));
  yes->setAccessibleDescription(QStringLiteral("Download the updates now"));
  no->setAccessibleDescription(QStringLiteral("Go on without the updates"));
  // The buttons bypass accept() and reject(), so the choice is found in answer_ and not in
  // QDialog's result code.
  connect(yes, &QPushButton::clicked, this, [this] { Answer(true); });
  connect(no, &QPushButton::clicked, this, [this] { Answer(false); });

  auto* text = new QVBoxLayout;
  text->setSpacing(line);
  text->addWidget(message_);
  text->addWidget(countdown_);
  auto* row = new QHBoxLayout;
  row->setSpacing(line);
  row->addWidget(icon, 0, Qt::AlignTop);
  row->addLayout(text, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(yes);
  buttons->addWidget(no);
  buttons->addStretch(1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(line, line, line, line);
  layout->setSpacing(line);
  layout->addLayout(row);
  layout->addLayout(buttons);
}

void TimedQuestionDialog::Open(std::string_view message) {
  // The dialog can be opened again; an answer left from the last question would otherwise count
  // for this one at once.
  answer_.reset();
  message_->setText(FromBytes(message));
  // A screen reader names the dialog by its title; the question is what it is about.
  setAccessibleDescription(message_->text());
  show();
  raise();
  activateWindow();
}

void TimedQuestionDialog::ShowCountdown(std::string_view text) {
  countdown_->setText(FromBytes(text));
}

void TimedQuestionDialog::Close() {
  // Not close(): that would reach reject() through QDialog's close handling and record a No.
  hide();
}

void TimedQuestionDialog::reject() {
  // Esc and the window's close answer No, as the No button does.
  Answer(false);
}

void TimedQuestionDialog::Answer(bool yes) {
  answer_ = yes;
  hide();
}

}  // namespace vl::gui
