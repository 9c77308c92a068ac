// The program's own options. They are taken from the command line before Qt and the request's
// switches (/nc, /r:…, core/app/command_line.h) see it: --help and --version answer without a
// display and end the run, --send-waiting sends the requests waiting in the outbox without one
// (core/app/send_waiting.h), --verbose asks for more on standard error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vl::gui {

struct ProgramOptions {
  bool help = false;
  bool version = false;
  bool verbose = false;
  bool send_waiting = false;  // send the outbox without a window, then end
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
