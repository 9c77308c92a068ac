// The window side of a collector run: the wizard as the main window that is disabled while the
// collector runs, the screen it stands on, and the wait for the collector, during which Qt's event
// loop keeps turning (woken when the collector's process descriptor becomes readable, never by
// polling).
#pragma once

#include <QPointer>
#include <QWidget>

#include "core/collection/collector_run.h"

namespace vl::gui {

class CollectionHost : public CollectorHost {
 public:
  CollectionHost(QWidget* main_window, Prompter& prompter, DiagnosticRecordSet& records)
      : main_window_(main_window), prompter_(prompter), records_(records) {}

  Prompter& prompter() override { return prompter_; }
  PixelRect MainWindowRect() override;
  PixelRect ScreenRect() override;
  void EnableMainWindow(bool enabled) override;
  void WaitForExit(ChildProcess& child) override;
  DiagnosticRecordSet& records() override { return records_; }

 private:
  QPointer<QWidget> main_window_;
  Prompter& prompter_;
  DiagnosticRecordSet& records_;
};

// Waits for `child` to end while the event loop runs; returns early only when the application is
// quitting.
void WaitWithEventLoop(ChildProcess& child);

}  // namespace vl::gui
