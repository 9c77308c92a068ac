// Texts that more than one window shows.
#pragma once

#include <string_view>

namespace vl::gui {

// Every way out of the home dialog and the wizard asks this first.
inline constexpr std::string_view kExitQuestion = "Do you want to exit?";

// The wizard's Back and Next, also on the dialogs that stand in the wizard's way ("Serial Number
// Missing"), with their pictures (data/images) where the wizard shows pictures.
inline constexpr const char* kBackText = "&Back";
inline constexpr const char* kBackPicture = "back";
inline constexpr const char* kNextPicture = "next";

}  // namespace vl::gui
