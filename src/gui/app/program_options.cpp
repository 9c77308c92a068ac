/*
 * Handles the options that belong to the program itself, holds its help text and sets up how log
 * lines look. RunApplication calls TakeProgramOptions twice: on a copy of the raw arguments before
 * the Qt application exists, to see whether the run ends early, and again on what Qt left, where
 * only the removal counts.
 */
#include "gui/app/program_options.h"

#include <QLoggingCategory>
#include <algorithm>

namespace vl::gui {

// RunApplication writes these bytes unchanged, so the text brings its own final newline.
const std::string_view kProgramHelp =
    "usage: vendlink [--verbose] [/nc] [/nv] [/cl] [/s:LETTER] [/r:MODE[:LAUNCHFILE]] [dqr]\n"
    "       vendlink [--verbose] --send-waiting\n"
    "       vendlink --help | --version\n"
    "Support requests to the vendors of your PC's hardware and software.\n"
    "\n"
    "  /nc                    collect no diagnostics for this request\n"
    "  /nv                    search for no vendor-requested files\n"
    "  /cl                    close after the reply check\n"
    "  /s:LETTER              the type of support, a to n\n"
    "  /r:MODE[:LAUNCHFILE]   start at once: ry checks for replies; ht, pr, rg, fb, ir\n"
    "                         (a request of that type), ty (a new request), or (the reply\n"
    "                         list) and pi (personal information) need a LAUNCHFILE\n"
    "  dqr                    anywhere: no splash wait and no home dialog\n"
    "  --send-waiting         send the requests waiting in the outbox, without a window,\n"
    "                         and end: status 0 all sent, 1 some still wait, 2 no start\n"
    "  --verbose              tell more on standard error\n"
    "  --help                 print this text and end\n"
    "  --version              print the version and end\n"
    "\n"
    "The standard options of Qt programs (such as -platform and -style) are taken too.\n"
    "Settings: ~/.config/vendlink/VENDLINK.INI; requests and the vendor database:\n"
    "~/.local/share/vendlink/. See vendlink(1).\n";

ProgramOptions TakeProgramOptions(std::vector<std::string>& words) {
  ProgramOptions options;
  // Each assignment yields true, which both sets the flag and tells erase_if to drop the word.
  // Matching is exact and repeats are all removed: "--verbose /nc --verbose" leaves "/nc" with
  // verbose set.
  std::erase_if(words, [&options](const std::string& word) {
    if (word == "--help") return options.help = true;
    if (word == "--version") return options.version = true;
    if (word == "--verbose") return options.verbose = true;
    if (word == "--send-waiting") return options.send_waiting = true;
    // Other words stay, even unknown ones starting with "--".
    return false;
  });
  return options;
}

void SetUpLogging(bool verbose) {
  qSetMessagePattern(QStringLiteral(
      "vendlink: %{if-warning}warning: %{endif}%{if-critical}error: %{endif}%{if-fatal}error: "
      "%{endif}%{message}"));
  // Categories such as lcStartup start at warning level, so without the second rule their
  // information lines would stay hidden.
  QLoggingCategory::setFilterRules(verbose ? QStringLiteral("vendlink.*=true")
                                           : QStringLiteral("vendlink.*.info=true"));
}

}  // namespace vl::gui
