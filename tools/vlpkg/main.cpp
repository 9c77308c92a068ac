// vlpkg: inspect, extract and build request packages (DiagnosticFiles) from the command line.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>

#include "command.h"

namespace vl::vlpkg {
namespace {

// Set through SetVerbose and read by Note, which prints nothing while it is false.
bool g_verbose = false;

// The list is created on first use because the commands register from static objects in several
// source files, whose construction order is not fixed. A plain global could be used before it
// exists.
std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}

void PrintHelp(std::FILE* out) {
  std::fprintf(out,
               "usage: vlpkg COMMAND [ARGUMENTS]\n"
               "Inspect, extract and build Vendlink request packages (diagnostic files).\n\n"
               "commands:\n");
  for (const Command& c : Commands()) {
    // Name and usage are joined first so that they are padded to 44 columns together; a longer
    // pair just pushes its summary to the right.
    std::string line = std::string(c.name) + " " + std::string(c.usage);
    std::fprintf(out, "  vlpkg %-44s %.*s\n", line.c_str(), static_cast<int>(c.summary.size()),
                 c.summary.data());
  }
  std::fprintf(out,
               "\n  vlpkg --help, vlpkg COMMAND --help   this text\n"
               "  vlpkg --version                      the version\n"
               "  vlpkg --verbose COMMAND ...          one line on standard error for each file\n"
               "                                       read or written (also after COMMAND)\n"
               "Section types are numbers (1 description, 80 request file, 82-86 vendor files,\n"
               "87-91 attachments). An OUT of - is standard output; an existing OUT is replaced\n"
               "only with --force. A file that is not a diagnostic file, or is damaged, is\n"
               "refused. Exit status: 0 success, 1 failure or damage, 2 wrong usage.\n");
}

// Returns kUsage so that a caller can print the problem and leave in one statement. The views are
// printed with explicit lengths because a string_view need not end in a null.
int Usage(const Command& c, std::string_view problem) {
  std::fprintf(stderr, "vlpkg: %.*s (usage: vlpkg %.*s %.*s)\n", static_cast<int>(problem.size()),
               problem.data(), static_cast<int>(c.name.size()), c.name.data(),
               static_cast<int>(c.usage.size()), c.usage.data());
  return kUsage;
}

// Gets only the words after the command name. It sorts them into options and positional arguments,
// checks the count and then calls the command, which can rely on that count.
int Run(const Command& c, int argc, char** argv) {
  Args args;
  for (int i = 0; i < argc; ++i) {
    std::string_view word = argv[i];
    // Acts as soon as it is reached, so help works without the required arguments. An unknown
    // option before it is still refused first.
    if (word == "--help" || word == "-h") {
      std::printf("usage: vlpkg %.*s %.*s\n%.*s\n", static_cast<int>(c.name.size()), c.name.data(),
                  static_cast<int>(c.usage.size()), c.usage.data(),
                  static_cast<int>(c.summary.size()), c.summary.data());
      return kOk;
    }
    if (word == "--verbose") {
      SetVerbose(true);
      continue;
    }
    // Only words with two dashes and something after them are options. "-" for standard output,
    // "--" alone and a negative number such as "-5" stay positional.
    if (word.starts_with("--") && word.size() > 2) {
      if (std::find(c.flags.begin(), c.flags.end(), word) != c.flags.end()) {
        args.options.emplace(std::string(word), std::string());
      } else if (std::find(c.options.begin(), c.options.end(), word) != c.options.end()) {
        if (i + 1 >= argc) return Usage(c, std::string(word) + " needs a value");
        // The next word is taken as the value whatever it looks like, even if it starts with
        // dashes. When an option is repeated, the last value wins.
        args.options[std::string(word)] = argv[++i];
      } else {
        return Usage(c, "unknown option " + std::string(word));
      }
      continue;
    }
    args.positional.emplace_back(word);
  }
  if (args.positional.size() < c.min_positional) return Usage(c, "missing arguments");
  if (args.positional.size() > c.max_positional) return Usage(c, "too many arguments");
  return c.run(args);
}

}  // namespace

CommandRegistration::CommandRegistration(Command command) {
  Registry().push_back(std::move(command));
}

// Sorts the registry in place on each call, since registration order is not fixed, and returns a
// reference to that same list.
const std::vector<Command>& Commands() {
  auto& all = Registry();
  std::sort(all.begin(), all.end(),
            [](const Command& a, const Command& b) { return a.name < b.name; });
  return all;
}

// Always returns kFailed, so a command can print its message and end with "return Fail(...)".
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

// Prints through Fail but replaces its result with kUsage.
int UsageError(std::string_view message) {
  Fail(message);
  return kUsage;
}

// The whole text must be a number: "5x", " 5" and "+5" fail. The value can be changed even on
// failure: "5" with a maximum of 4 stores 5 and returns false.
bool ParseNumber(std::string_view text, long long min, long long max, long long& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && !text.empty() && value >= min && value <= max;
}

// Zero is refused because it marks an unused directory entry. On failure the message is already
// printed and type is left alone.
bool ParseSectionType(std::string_view text, int& type) {
  long long v = 0;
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
  // Drops the word by moving argv up one place. For "vlpkg --verbose info F" argc goes from 4 to
  // 3, and argv[1] is "info" as in a call without it.
  if (argc >= 2 && std::string_view(argv[1]) == "--verbose") {
    SetVerbose(true);
    --argc;
    ++argv;
  }
  // No command is wrong usage, so the help goes to standard error and standard output stays empty.
  if (argc < 2) {
    PrintHelp(stderr);
    return kUsage;
  }
  std::string_view name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    PrintHelp(stdout);
    return kOk;
  }
  if (name == "--version") {
    std::printf("vlpkg %s\n", VENDLINK_VERSION_TEXT);
    return kOk;
  }
  for (const Command& c : Commands())
    if (c.name == name) return Run(c, argc - 2, argv + 2);
  std::fprintf(stderr, "vlpkg: unknown command \"%s\" (vlpkg --help lists them)\n", argv[1]);
  return kUsage;
}
