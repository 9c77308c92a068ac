// The options dialog on each of its pages, and the dialogs it opens, for the screenshot program.
#pragma once

#include <vector>

#include "wizard_shots.h"

namespace vl::gui {

std::vector<NamedShot> OptionsShots();

}  // namespace vl::gui
