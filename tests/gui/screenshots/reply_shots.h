// The reply list and the Success page with the replies of a run, over replies stored in a
// temporary tree, for the screenshot program.
#pragma once

#include <vector>

#include "wizard_shots.h"

namespace vl::gui {

std::vector<NamedShot> ReplyShots();

}  // namespace vl::gui
