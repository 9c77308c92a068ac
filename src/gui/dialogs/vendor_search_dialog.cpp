/*
 * Keeps the user informed while a file search runs on the same thread. Begin shows the window and
 * sets the wait cursor, Searching updates the directory at a limited rate, and End restores the
 * cursor and hides the window. As the search does not return to the event loop in between, Begin
 * and Searching process pending events themselves.
 */
#include "gui/dialogs/vendor_search_dialog.h"

#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <chrono>
#include <utility>

#include "gui/ui/images.h"

namespace vl::gui {

int64_t VendorSearchDialog::SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

VendorSearchDialog::VendorSearchDialog(QWidget* parent, Clock now_ms)
    : QDialog(parent), now_ms_(std::move(now_ms)) {
  setObjectName(QStringLiteral("VendorSearchDialog"));
  setWindowTitle(QStringLiteral("Searching for vendor requested files..."));
  setWindowIcon(ProgramIcon());
  // No close button: the search cannot be stopped.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowModality(Qt::ApplicationModal);
  const int line = fontMetrics().height();

  count_ = new QLabel(QStringLiteral("0"), this);
  count_->setObjectName(QStringLiteral("RequestedCount"));
  directory_ = new QLabel(this);
  directory_->setObjectName(QStringLiteral("SearchDirectory"));
  directory_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  directory_->setTextFormat(Qt::PlainText);
  directory_->setMinimumWidth(line * 28);
  // The label's preferred width is ignored, so a long path cannot widen the window.
  directory_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(line, line, line, line);
  grid->setVerticalSpacing(line / 2);
  grid->addWidget(new QLabel(QStringLiteral("Total files requested:"), this), 0, 0);
  grid->addWidget(count_, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Looking in directory:"), this), 1, 0, 1, 2);
  grid->addWidget(directory_, 2, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  setMinimumWidth(line * 30);
}

void VendorSearchDialog::Begin(size_t count) {
  count_->setText(QString::number(count));
  QApplication::setOverrideCursor(Qt::WaitCursor);
  cursor_set_ = true;
  show();
  raise();
  activateWindow();
  QCoreApplication::processEvents();
  // Makes the first Searching call of this run show its directory at once, however recent the last
  // repaint of an earlier run was.
  repainted_ = false;
}

void VendorSearchDialog::Searching(std::string_view directory) {
  const int64_t now = now_ms_();
  // After a repaint at 1000 ms, a call at 1049 returns here and one at 1050 goes on.
  if (repainted_ && now - repainted_at_ < kRepaintMs) return;
  repainted_ = true;
  repainted_at_ = now;
  // A path is in the file system's encoding.
  const QString path =
      QFile::decodeName(QByteArray(directory.data(), static_cast<qsizetype>(directory.size())));
  // The middle of the path is cut to fit the label's present width, keeping its start and its end;
  // the tooltip holds all of it.
  directory_->setText(
      directory_->fontMetrics().elidedText(path, Qt::ElideMiddle, directory_->width()));
  directory_->setToolTip(path);
  directory_->repaint();
  ++repaints_;
  QCoreApplication::processEvents();
}

void VendorSearchDialog::End() {
  // Override cursors form a stack. The flag keeps an End without a Begin, or a second End, from
  // removing a cursor that was set elsewhere.
  if (cursor_set_) QApplication::restoreOverrideCursor();
  cursor_set_ = false;
  hide();
}

}  // namespace vl::gui
