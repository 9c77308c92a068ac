// The Letter View page with the letters of a Problem Report with diagnostics and of an
// Information Request, and a page of the printed letter, for the screenshot program.
#pragma once

#include <vector>

#include "wizard_shots.h"

namespace vl::gui {

std::vector<NamedShot> LetterShots();

}  // namespace vl::gui
