#include "gui/app/application.h"

#include <QApplication>

namespace vl::gui {

int RunApplication(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Vendlink");
  return 0;
}

}  // namespace vl::gui
