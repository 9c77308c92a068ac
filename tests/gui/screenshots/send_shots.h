// A transmission as the user sees it: the Send page while a request goes out and while a reply
// comes in, the Success page with its confirmation number, the Failed page, the international
// call advisory and the timed update question, for the screenshot program.
#pragma once

#include <vector>

#include "wizard_shots.h"

namespace vl::gui {

std::vector<NamedShot> SendShots();

}  // namespace vl::gui
