// SIGTERM and SIGINT (the desktop logging out, Ctrl+C, kill) end the run as a quit request does:
// every window loop ends, long work stops (`on_quit`, before the loops are told), and the end of
// the run still saves the settings and clears the work files. The handler only writes to a pipe;
// the event loop does the rest.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>

namespace vl::gui {

class QuitOnSignals : public QObject {
 public:
  explicit QuitOnSignals(std::function<void()> on_quit = {});
  ~QuitOnSignals() override;
  QuitOnSignals(const QuitOnSignals&) = delete;
  QuitOnSignals& operator=(const QuitOnSignals&) = delete;

 private:
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace vl::gui
