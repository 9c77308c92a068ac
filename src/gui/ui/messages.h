// Texts that more than one window shows.
#pragma once

#include <string_view>

namespace vl::gui {

// Every way out of the home dialog and the wizard asks this first.
inline constexpr std::string_view kExitQuestion = "Do you want to exit?";

}  // namespace vl::gui
