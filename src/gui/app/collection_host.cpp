#include "gui/app/collection_host.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>

namespace vl::gui {
namespace {

// Where the kernel offers no process descriptor, the process is asked this often.
constexpr int kFallbackPollMs = 100;

PixelRect ToPixels(const QRect& r) {
  return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

}  // namespace

PixelRect CollectionHost::MainWindowRect() {
  return main_window_ ? ToPixels(main_window_->frameGeometry()) : ScreenRect();
}

PixelRect CollectionHost::ScreenRect() {
  QScreen* screen = main_window_ ? main_window_->screen() : QGuiApplication::primaryScreen();
  return screen ? ToPixels(screen->availableGeometry()) : PixelRect{0, 0, 640, 480};
}

void CollectionHost::EnableMainWindow(bool enabled) {
  if (main_window_) main_window_->setEnabled(enabled);
}

void CollectionHost::WaitForExit(ChildProcess& child) {
  WaitWithEventLoop(child);
}

void WaitWithEventLoop(ChildProcess& child) {
  if (!child.Running()) return;
  QEventLoop loop;
  std::unique_ptr<QSocketNotifier> ended;
  QTimer poll;
  if (child.exit_descriptor() >= 0) {
    ended = std::make_unique<QSocketNotifier>(child.exit_descriptor(), QSocketNotifier::Read);
    QObject::connect(ended.get(), &QSocketNotifier::activated, &loop, &QEventLoop::quit);
  } else {
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (!child.Running()) loop.quit();
    });
    poll.start(kFallbackPollMs);
  }
  // A quit of the application ends the loop too; the collector is then left to finish alone.
  if (child.Running()) loop.exec();
  child.Running();
}

}  // namespace vl::gui
