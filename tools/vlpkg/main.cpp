// vlpkg: inspect, extract and build request packages (DiagnosticFiles) from the command line.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "command.h"
#include "command_line.h"

namespace vl::vlpkg {
namespace {

bool g_verbose = false;

// Registrations in other source files run during static initialisation, in no fixed order between
// files. A static local is built on first use, so the vector exists whichever registration comes
// first.
std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}

}  // namespace

CommandRegistration::CommandRegistration(Command command) {
  Registry().push_back(std::move(command));
}

// Sorts the shared vector in place and returns it. Pointers to its elements, such as those main
// keeps, name the same command only until the next registration or a later sort that moves them.
const std::vector<Command>& Commands() {
  auto& all = Registry();
  std::sort(all.begin(), all.end(),
            [](const Command& a, const Command& b) { return a.name < b.name; });
  return all;
}

int Fail(std::string_view message) {
  std::fprintf(stderr, "vlpkg: %.*s\n", static_cast<int>(message.size()), message.data());
  return kFailed;
}

void Note(std::string_view message) {
  if (g_verbose)
    std::fprintf(stderr, "vlpkg: %.*s\n", static_cast<int>(message.size()), message.data());
}

void SetVerbose(bool verbose) {
  g_verbose = verbose;
}

bool Verbose() {
  return g_verbose;
}

// Uses Fail for the message alone and drops its kFailed, so the caller exits with the usage
// status.
int UsageError(std::string_view message) {
  Fail(message);
  return kUsage;
}

bool ParseNumber(std::string_view text, long long min, long long max, long long& value) {
  return tools::ParseWholeNumber(text, min, max, value);
}

bool ParseSectionType(std::string_view text, int& type) {
  long long v = 0;
  // "-5" is accepted, while "0" and "40000" are refused; `type` is left untouched on failure.
  if (!ParseNumber(text, INT16_MIN, INT16_MAX, v) || v == 0) {
    Fail("section type must be a number from -32768 to 32767 other than 0, not \"" +
         std::string(text) + "\"");
    return false;
  }
  type = static_cast<int>(v);
  return true;
}

}  // namespace vl::vlpkg

int main(int argc, char** argv) {
  using namespace vl::vlpkg;
  vl::tools::CommandLine line("vlpkg", "COMMAND [ARGUMENTS]",
                              "Inspect, extract and build Vendlink request packages (diagnostic "
                              "files).");
  bool verbose = false;
  line.AddFlag(nullptr, "--verbose", verbose,
               "one line on standard error for each file read or written\n(before or after "
               "COMMAND)");
  // Each command's words, flags and options, kept where CLI11 writes them.
  struct Slots {
    std::vector<std::string> words;
    std::map<std::string_view, bool> flags;
    std::map<std::string_view, std::string> options;
  };
  // The parser is handed references into these slots and fills them during Parse. A std::map does
  // not move its elements when others are inserted, so the references survive as more commands are
  // added; a growing vector would break them.
  std::map<const vl::tools::Command*, std::pair<const Command*, Slots>> commands;
  for (const Command& c : Commands()) {
    vl::tools::Command* sub =
        line.AddCommand(std::string(c.name), std::string(c.usage), std::string(c.summary));
    auto& [command, slots] = commands[sub];
    command = &c;
    line.AddWords(sub, slots.words, c.min_positional, c.max_positional);
    for (std::string_view flag : c.flags)
      line.AddFlag(sub, std::string(flag), slots.flags[flag], "");
    for (std::string_view option : c.options)
      line.AddOption(sub, std::string(option), slots.options[option], "", "");
  }
  line.SetNotes(
      "Section types are numbers (1 description, 80 request file, 82-86 vendor files,\n"
      "87-91 attachments). An OUT of - is standard output; an existing OUT is replaced\n"
      "only with --force. A file that is not a diagnostic file, or is damaged, is refused.\n");
  line.SetExitStatusText("Exit status: 0 success, 1 failure or damage, 2 wrong usage.");
  if (auto status = line.Parse(argc, argv)) return *status;
  // Set before the command runs, because Note reads it on each call.
  SetVerbose(verbose);
  auto& [command, slots] = commands.at(line.command());
  Args args;
  args.positional = std::move(slots.words);
  // A flag is stored with an empty value, since Args::Flag looks only at whether the name is
  // there.
  for (const auto& [name, given] : slots.flags)
    if (given) args.options.emplace(std::string(name), std::string());
  // Given is asked instead of testing for empty text, so an option passed with an empty value
  // still counts as present.
  for (const auto& [name, value] : slots.options)
    if (line.Given(std::string(name))) args.options.emplace(std::string(name), value);
  return command->run(args);
}
