// Which screen a run opens with, once start-up is done: the home dialog, or the request wizard at
// a start mode. A LaunchFile named on the command line is read into the request record here, and
// for the direct modes applied (the product looked up in the vendor database, the request
// filled); when that fails the run falls back to the home dialog without a message.
#pragma once

#include <functional>
#include <string_view>

#include "core/app/command_line.h"
#include "core/settings/request_settings.h"

namespace vl {

enum class FirstScreenKind { kHomeDialog, kWizard };

struct FirstScreen {
  FirstScreenKind kind = FirstScreenKind::kHomeDialog;
  StartMode mode = kStartNone;  // told to the home dialog, or where the wizard starts
  bool operator==(const FirstScreen&) const = default;
};

// Fills the request from the LaunchFile for a direct mode; false when the product is unknown or
// the LaunchFile lacks what a direct start needs.
using ApplyLaunchFileFn = std::function<bool(StartMode)>;

FirstScreen ChooseFirstScreen(const CommandLine& command_line, RequestSettings& request,
                              std::string_view settings_file,
                              const ApplyLaunchFileFn& apply_launch_file);

}  // namespace vl
