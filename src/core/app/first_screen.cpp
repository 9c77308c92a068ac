/*
 * Chooses the opening screen from the parsed command line, reading the LaunchFile and saved user
 * info into the request first when the mode calls for them.
 */
#include "core/app/first_screen.h"

namespace vl {

FirstScreen ChooseFirstScreen(const CommandLine& command_line, RequestSettings& request,
                              std::string_view settings_file,
                              const ApplyLaunchFileFn& apply_launch_file) {
  StartMode mode = command_line.start_mode;
  // A quick run returns before a LaunchFile is read.
  if (command_line.Quick())
    return {FirstScreenKind::kWizard, mode == kStartNone ? kStartNewRequest : mode};

  bool names_launch_file = mode == kStartPersonalInfo || mode == kStartNewRequest ||
                           mode == kStartReplyList || IsDirectMode(mode);
  if (names_launch_file) {
    request.LoadLaunchFile(command_line.start_file);
    request.LoadUserInfo(IniFile::Load(std::string(settings_file)), false);
    // Clearing the mode makes the test below choose the home dialog, with no start mode passed on.
    if (IsDirectMode(mode) && !apply_launch_file(mode)) mode = kStartNone;
  }
  if (mode == kStartNone || mode == kStartReplyList) return {FirstScreenKind::kHomeDialog, mode};
  return {FirstScreenKind::kWizard, mode};
}

}  // namespace vl
