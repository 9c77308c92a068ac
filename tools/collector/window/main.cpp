// wqxdata-window: the collector's progress window. The collector starts it with its progress on
// standard input; it ends with status 0 when that input ends and with 3 when the user cancels.
#include <QApplication>

#include "window/collector_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  vl::collector::CollectorWindow window(0);
  window.show();
  return window.exec() == QDialog::Accepted ? 0 : 3;
}
