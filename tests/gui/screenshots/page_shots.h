// The pick lists and the request pages over the sample vendor database, for the screenshot
// program.
#pragma once

#include <vector>

#include "wizard_shots.h"

namespace vl::gui {

std::vector<NamedShot> PageShots();

}  // namespace vl::gui
