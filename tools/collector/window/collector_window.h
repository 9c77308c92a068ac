// The collector's progress window, titled "WQXDATA" (the program waits while it is there). It
// reads lines "<percent> <area>" from a descriptor (the collector's pipe) and closes when they
// end. Cancel, Esc or closing the window tells the collector to stop.
#pragma once

#include <QByteArray>
#include <QDialog>

class QLabel;
class QProgressBar;
class QSocketNotifier;

namespace vl::collector {

class CollectorWindow : public QDialog {
  Q_OBJECT

 public:
  // Reads progress from `fd` (not owned) when it is 0 or more.
  explicit CollectorWindow(int fd, QWidget* parent = nullptr);

  // Takes bytes as they come from the pipe; complete lines update the window.
  void Feed(const QByteArray& bytes);
  QString area() const;
  int percent() const;

 private:
  void ReadMore();

  int fd_;
  QByteArray pending_;
  QLabel* area_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace vl::collector
