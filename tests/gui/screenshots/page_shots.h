// The pick lists and the request pages over the sample vendor database, for the screenshot
// program.
#pragma once

#include <QPixmap>
#include <functional>
#include <string>
#include <vector>

namespace vl::gui {

struct PageShot {
  std::string name;
  std::function<QPixmap()> render;
};

std::vector<PageShot> PageShots();

}  // namespace vl::gui
