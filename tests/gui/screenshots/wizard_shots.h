// The home dialog, the request wizard at each of its pages and the small dialogs, for the
// screenshot program.
#pragma once

#include <QPixmap>
#include <functional>
#include <string>
#include <vector>

namespace vl::gui {

struct NamedShot {
  std::string name;
  std::function<QPixmap()> render;
};

std::vector<NamedShot> WizardShots();

}  // namespace vl::gui
