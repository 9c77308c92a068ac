// SIGTERM and SIGINT (the desktop logging out, Ctrl+C, kill) end the run as a quit request does:
// every window loop ends, and the end of the run still saves the settings and clears the work
// files. The handler only writes to a pipe; the event loop does the rest.
#pragma once

#include <QObject>
#include <QSocketNotifier>

namespace vl::gui {

class QuitOnSignals : public QObject {
 public:
  QuitOnSignals();
  ~QuitOnSignals() override;
  QuitOnSignals(const QuitOnSignals&) = delete;
  QuitOnSignals& operator=(const QuitOnSignals&) = delete;

 private:
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace vl::gui
