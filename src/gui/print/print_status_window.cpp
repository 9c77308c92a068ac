/*
 * Builds the small page-number window and repaints it from inside the running print, which never
 * returns to the event loop on its own.
 */
#include "gui/print/print_status_window.h"

#include <QApplication>
#include <QVBoxLayout>

namespace vl::gui {

PrintStatusWindow::PrintStatusWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("PrinterStatus"));
  setWindowTitle(QStringLiteral("Printer Status"));
  // CustomizeWindowHint drops the default title bar buttons, so the title stands without a close
  // button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  label_ = new QLabel(this);
  label_->setObjectName(QStringLiteral("PrinterStatusText"));
  label_->setAlignment(Qt::AlignCenter);
  const int line = fontMetrics().height();
  // Sizes follow the font height, so the window scales with the desktop font.
  label_->setMinimumWidth(line * 14);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(line * 2, line * 3 / 2, line * 2, line * 3 / 2);
  layout->addWidget(label_);
}

void PrintStatusWindow::ShowPage(int page) {
  label_->setText(QStringLiteral("Now printing page %1.").arg(page));
  // The window first appears with page 1, so a print that cannot start never flashes it.
  if (!isVisible()) show();
  // Printing runs on this thread: paint now, but take no input meanwhile.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace vl::gui
