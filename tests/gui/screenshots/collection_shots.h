// The System Diagnostic page in its states, the list of prior diagnostic files and the progress
// of the search for the vendor's files, for the screenshot program.
#pragma once

#include <vector>

#include "wizard_shots.h"

namespace vl::gui {

std::vector<NamedShot> CollectionShots();

}  // namespace vl::gui
