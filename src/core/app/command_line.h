// The command line. Another program that starts Vendlink for its product, or a user, may pass:
//
//   /nc          no collection of diagnostics
//   /nv          no vendor-requested files
//   /cl          close after the reply check
//   /s:x         type of support: x's distance from 'a' (0 to 13); "/s" without a letter gives 2
//   /r:xx[:f]    start mode, some with a LaunchFile f (see kLaunchSwitches for the order)
//   dqr          anywhere, even inside a file name: quick run, no splash wait, no home dialog
//
// The line is kept lower-cased for other code that looks for its own texts in it.
//
// On this platform paths are full of '/', so a switch counts only where a word begins (at the
// start of the line or after a blank); "/srv/nc/launch.ini" is a file name, not /s and /nc.
// A LaunchFile name is taken from the line as given, not lower-cased, because file names here
// are case-sensitive; a relative name is made absolute against the directory the program was
// started in, because the program changes its current directory before it reads the file.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/settings/start_mode.h"

namespace vl {

// Longest LaunchFile name accepted. A longer name is treated like a name of no existing file
// (the switch is ignored): cutting it could name a different file that happens to exist.
inline constexpr size_t kStartFileNameLimit = 259;

struct LaunchSwitch {
  std::string_view text;
  StartMode mode;
};

// Tried in this order; the last one accepted wins.
inline constexpr std::array<LaunchSwitch, 9> kLaunchSwitches = {{{"/r:ht", kStartHowTo},
                                                                 {"/r:pr", kStartProblemReport},
                                                                 {"/r:rg", kStartRegistration},
                                                                 {"/r:fb", kStartFeedback},
                                                                 {"/r:ir", kStartInformation},
                                                                 {"/r:ty", kStartNewRequest},
                                                                 {"/r:ry", kStartCheckReplies},
                                                                 {"/r:or", kStartReplyList},
                                                                 {"/r:pi", kStartPersonalInfo}}};

struct CommandLine {
  std::string text;  // lower-cased
  StartMode start_mode = kStartNone;
  std::string start_file;  // the LaunchFile of the accepted /r: switch, absolute
  bool no_collection = false;
  bool no_vendor_files = false;
  bool close_after_check = false;
  int16_t support_index = 0;  // type of support, 0 to 13

  // "dqr" anywhere: no splash wait, no home dialog, no LaunchFile.
  bool Quick() const { return text.find("dqr") != std::string::npos; }
};

using FileExistsFn = std::function<bool(const std::string&)>;

// `raw` is the command line as given (the program's arguments joined by single blanks);
// `start_directory` is the current directory at start (ends in '/'), for relative file names.
CommandLine ParseCommandLine(std::string_view raw, std::string_view start_directory,
                             const FileExistsFn& file_exists);
CommandLine ParseCommandLine(std::string_view raw, std::string_view start_directory);

// ASCII letters only: other bytes are parts of file names in the file system's encoding.
std::string LowerAscii(std::string_view text);

}  // namespace vl
