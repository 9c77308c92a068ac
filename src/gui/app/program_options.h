// The program's own options. They are taken from the command line before Qt and the request's
// switches (/nc, /r:…, core/app/command_line.h) see it: --help and --version answer without a
// display and end the run, --verbose asks for more on standard error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vl::gui {

struct ProgramOptions {
  bool help = false;
  bool version = false;
  bool verbose = false;
};

// Takes the options out of `words` (the command line after the program's name); the rest stays
// in order for the request's switches.
ProgramOptions TakeProgramOptions(std::vector<std::string>& words);

// What --help prints; keep in step with src/vendlink.1.md (a test compares the two).
extern const std::string_view kProgramHelp;

// Lines on standard error read "vendlink: message" ("vendlink: warning: …" for a warning);
// the program's categories show their information lines, and with `verbose` their debug lines
// too. QT_LOGGING_RULES and QT_MESSAGE_PATTERN still have the last word.
void SetUpLogging(bool verbose);

}  // namespace vl::gui
