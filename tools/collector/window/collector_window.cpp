/*
 * Shows progress read from a pipe as a label and a bar. The socket notifier calls ReadMore when
 * bytes wait, ReadMore hands them to Feed, and Feed cuts them into lines and updates the two
 * widgets. End of input accepts the dialog and Cancel rejects it, which is how the caller of exec
 * tells the two apart.
 */
#include "window/collector_window.h"

#include <unistd.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <cerrno>

namespace vl::collector {

CollectorWindow::CollectorWindow(int fd, QWidget* parent) : QDialog(parent), fd_(fd) {
  setWindowTitle(QStringLiteral("WQXDATA"));
  setObjectName(QStringLiteral("CollectorWindow"));
  auto* layout = new QVBoxLayout(this);
  auto* intro = new QLabel(tr("Vendlink is collecting information about this computer's hardware "
                              "and system configuration."),
                           this);
  intro->setWordWrap(true);
  layout->addWidget(intro);
  area_ = new QLabel(tr("Starting..."), this);
  area_->setObjectName(QStringLiteral("area"));
  layout->addWidget(area_);
  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("progress"));
  bar_->setRange(0, 100);
  bar_->setValue(0);
  layout->addWidget(bar_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  // Cancel and Esc reject the dialog: the collector is told to stop.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  setMinimumWidth(420);
  // Without a descriptor notifier_ stays null and the window changes only through Feed.
  if (fd_ >= 0) {
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &CollectorWindow::ReadMore);
  }
}

void CollectorWindow::ReadMore() {
  char buf[1024];
  ssize_t n = ::read(fd_, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  // A descriptor at its end stays readable, so the notifier is switched off first; otherwise it
  // would keep firing.
  if (n <= 0) {
    // The collector has finished: the window goes with it.
    notifier_->setEnabled(false);
    accept();
    return;
  }
  Feed(QByteArray(buf, static_cast<int>(n)));
}

void CollectorWindow::Feed(const QByteArray& bytes) {
  pending_ += bytes;
  int end;
  // A read may end inside a line: "40 Di" waits in pending_ until "sks\n" completes it.
  while ((end = pending_.indexOf('\n')) >= 0) {
    const QByteArray line = pending_.left(end);
    pending_.remove(0, end + 1);
    const int space = line.indexOf(' ');
    bool ok = false;
    const int percent = line.left(space).toInt(&ok);
    if (!ok) continue;
    // QProgressBar ignores a value outside its range, so 120 is shown as 100 instead of being
    // lost.
    bar_->setValue(qBound(0, percent, 100));
    if (space > 0) area_->setText(tr("Examining: %1").arg(QString::fromUtf8(line.mid(space + 1))));
  }
}

QString CollectorWindow::area() const {
  return area_->text();
}

int CollectorWindow::percent() const {
  return bar_->value();
}

}  // namespace vl::collector
