/*
 * Shows prompts as modal message boxes and lets a caller wait while the windows stay alive. Show
 * maps a prompt's icon and buttons to a QMessageBox, then the pressed button back to a
 * PromptAnswer. The waits of QtPump run the event loop, so other handlers can run before Wait or
 * DispatchPending returns.
 */
#include "gui/ui/qt_prompter.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>

namespace vl::gui {

PromptAnswer QtPrompter::Show(const Prompt& prompt) {
  QMessageBox box(parent_.data());
  box.setWindowTitle(FromBytes(prompt.caption));
  box.setText(FromBytes(prompt.text));
  switch (prompt.icon) {
    case PromptIcon::kInformation:
      box.setIcon(QMessageBox::Information);
      break;
    case PromptIcon::kWarning:
      box.setIcon(QMessageBox::Warning);
      break;
    case PromptIcon::kQuestion:
      box.setIcon(QMessageBox::Question);
      break;
    case PromptIcon::kStop:
      box.setIcon(QMessageBox::Critical);
      break;
  }
  switch (prompt.buttons) {
    case PromptButtons::kOk:
      box.setStandardButtons(QMessageBox::Ok);
      break;
    case PromptButtons::kYesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(QMessageBox::Yes);
      // Esc or closing the box thus answers kNo.
      box.setEscapeButton(QMessageBox::No);
      break;
    case PromptButtons::kOkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      box.setDefaultButton(QMessageBox::Ok);
      break;
  }
  switch (box.exec()) {
    case QMessageBox::Yes:
      return PromptAnswer::kYes;
    case QMessageBox::No:
      return PromptAnswer::kNo;
    case QMessageBox::Cancel:
      return PromptAnswer::kCancel;
    // Ok lands here, and so does closing a box with Ok alone, whose single button is also its
    // escape button.
    default:
      return PromptAnswer::kOk;
  }
}

QtPump::QtPump() {
  clock_.start();
}

void QtPump::Wait(int milliseconds) {
  if (stopping_) return;
  // A nested loop sleeps until the timer or an event arrives, instead of spinning.
  QEventLoop loop;
  // A negative time counts as 0, which still runs the loop until the timer fires.
  QTimer::singleShot(std::max(0, milliseconds), &loop, &QEventLoop::quit);
  loop.exec();
}

void QtPump::DispatchPending(int max) {
  for (int i = 0; i < max; ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Counts from the construction of the pump, not from a calendar date, so only differences between
// two readings mean something.
int64_t QtPump::NowMs() {
  return clock_.elapsed();
}

}  // namespace vl::gui
