// "What Is Sent" over a request whose package carries identifiers in its contact record, an
// attached file, a vendor-requested file and its diagnostic records, for the screenshot program.
#pragma once

#include <vector>

#include "wizard_shots.h"

namespace vl::gui {

std::vector<NamedShot> WhatIsSentShots();

}  // namespace vl::gui
