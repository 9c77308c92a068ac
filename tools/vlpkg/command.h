// vlpkg's commands. Each lives in its own source file and registers itself with a static
// CommandRegistration, so a new command is one more file in CMakeLists.txt:
//
//   namespace vl::vlpkg {
//   namespace {
//   int Run(const Args& args) { ... }
//   const CommandRegistration kRegistration{
//       {"request", "FILE", "print the request file carried in section 80", 1, 1, {}, {}, Run}};
//   }  // namespace
//   }  // namespace vl::vlpkg
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"

namespace vl::vlpkg {

// The words after the command's name: positional arguments, flags ("--json") and options with a
// value ("--confirmation C").
struct Args {
  std::vector<std::string> positional;
  std::map<std::string, std::string, std::less<>> options;
  bool Flag(std::string_view name) const { return options.contains(name); }
  std::string Option(std::string_view name) const {
    auto it = options.find(name);
    return it == options.end() ? std::string() : it->second;
  }
};

struct Command {
  std::string_view name;
  std::string_view usage;    // the arguments, as shown in the help
  std::string_view summary;  // one line
  size_t min_positional;
  size_t max_positional;
  std::vector<std::string_view> flags;    // without a value
  std::vector<std::string_view> options;  // followed by a value
  int (*run)(const Args& args);
};

struct CommandRegistration {
  explicit CommandRegistration(Command command);
};

// Every registered command, sorted by name.
const std::vector<Command>& Commands();

// Exit statuses, those of every tool.
inline constexpr int kOk = tools::kExitOk;
inline constexpr int kFailed = tools::kExitFailed;
inline constexpr int kUsage = tools::kExitUsage;

// Prints "vlpkg: message" on standard error; → kFailed.
int Fail(std::string_view message);
// With --verbose, prints "vlpkg: message" on standard error: one line for each file read or
// written. Never the text a package carries, only names and sizes.
void Note(std::string_view message);
void SetVerbose(bool verbose);
bool Verbose();
// The same for a wrong use of a command (a bad number among them); → kUsage.
int UsageError(std::string_view message);

// A section type: a 16-bit number other than 0. False (after a message) otherwise; the caller
// then exits with kUsage.
bool ParseSectionType(std::string_view text, int& type);
// A whole decimal number within [min, max].
bool ParseNumber(std::string_view text, long long min, long long max, long long& value);

}  // namespace vl::vlpkg
