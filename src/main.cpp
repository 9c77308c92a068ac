#include "gui/app/application.h"

int main(int argc, char** argv) {
  return vl::gui::RunApplication(argc, argv);
}
