// The window side of a collector run: the wizard as the main window that is disabled while the
// collector runs, the screen it stands on, and the wait for the collector, during which Qt's event
// loop keeps turning (woken when the collector's process descriptor becomes readable, never by
// polling).
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "core/collection/collector_run.h"

namespace vl::gui {

class CollectionHost : public CollectorHost {
 public:
  using Attach = std::function<void(SupportRequest&, const std::string&)>;
  CollectionHost(QWidget* main_window, Prompter& prompter, Attach attach)
      : main_window_(main_window), prompter_(prompter), attach_(std::move(attach)) {}

  Prompter& prompter() override { return prompter_; }
  PixelRect MainWindowRect() override;
  PixelRect ScreenRect() override;
  void EnableMainWindow(bool enabled) override;
  void WaitForExit(ChildProcess& child) override;
  void AttachDiagnosticFile(SupportRequest& request, const std::string& path) override {
    attach_(request, path);
  }

 private:
  QPointer<QWidget> main_window_;
  Prompter& prompter_;
  Attach attach_;
};

// Waits for `child` to end while the event loop runs; returns early only when the application is
// quitting.
void WaitWithEventLoop(ChildProcess& child);

}  // namespace vl::gui
