/*
 * Shows numbered HTML help topics in a single top-level window that is reused. ShowTopic creates
 * the window if there is none, loads the topic and brings the window forward, while Instance only
 * looks it up.
 */
#include "gui/ui/help_window.h"

#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "core/platform/paths.h"
#include "gui/ui/images.h"

namespace vl::gui {
namespace {

// The QPointer becomes null if the window is destroyed, so the next ShowTopic builds a new one
// instead of using a dangling pointer.
QPointer<HelpWindow>& TheWindow() {
  static QPointer<HelpWindow> window;
  return window;
}

}  // namespace

QString HelpWindow::TopicPath(int context) {
  return QString::fromStdString(JoinPath(SharedDataDirectory(), "help")) +
         QStringLiteral("/%1.html").arg(context);
}

HelpWindow::HelpWindow() : browser_(new QTextBrowser(this)) {
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowTitle(QStringLiteral("Vendlink Help"));
  setWindowIcon(ProgramIcon());
  browser_->setObjectName(QStringLiteral("HelpText"));
  browser_->setAccessibleName(QStringLiteral("Help topic"));
  browser_->setOpenExternalLinks(false);
  auto* close = new QPushButton(QStringLiteral("&Close"), this);
  close->setObjectName(QStringLiteral("HelpCloseButton"));
  // Closing only hides the window, as WA_DeleteOnClose is not set here, so the same object serves
  // the next ShowTopic.
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(browser_);
  layout->addWidget(close, 0, Qt::AlignRight);
  // The size follows the font: a line height of 16 pixels gives 480 by 416.
  const int line = fontMetrics().height();
  resize(line * 30, line * 26);
}

HelpWindow* HelpWindow::Instance() {
  return TheWindow().data();
}

HelpWindow* HelpWindow::ShowTopic(int context) {
  QPointer<HelpWindow>& window = TheWindow();
  if (!window) window = new HelpWindow;
  window->Load(context);
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

void HelpWindow::Load(int context) {
  context_ = context;
  const QString path = TopicPath(context);
  QFile file(path);
  found_ = file.open(QIODevice::ReadOnly);
  if (found_) {
    // HTML set from a string has no location of its own, so relative links and images are looked
    // for in the topic's directory: "/x/help/12.html" gives "/x/help".
    browser_->setSearchPaths({path.section('/', 0, -2)});
    browser_->setHtml(QString::fromUtf8(file.readAll()));
  } else {
    browser_->setHtml(
        QStringLiteral("<h2>Vendlink Help</h2><p>There is no help for this topic.</p>"));
  }
}

}  // namespace vl::gui
