// How every command-line tool of the project reads its words (CLI11 underneath), so that all of
// them answer --help and --version alike, tell a wrong use in the same words and end with the
// same statuses. The help reads:
//
//   usage: NAME SYNOPSIS
//          NAME --help | --version
//   DESCRIPTION
//
//   commands:                                 (a tool with commands)
//     COMMAND USAGE                      SUMMARY
//   options:
//     --option VALUE                     what it does
//     --help                             this text
//     --version                          the version
//   NOTES
//   Exit status: 0 success, 1 failure, 2 wrong usage.
//
// "NAME COMMAND --help" prints the command's usage, its summary and the options it takes. A wrong
// use is one line on standard error and status 2: "NAME: PROBLEM (usage: NAME COMMAND USAGE)", or
// "(NAME --help)" when it concerns no command. A tool with commands started without any prints
// the help on standard error, with status 2.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// CLI11 stays inside command_line.cpp: a tool names its options through CommandLine alone.
namespace CLI {  // NOLINT(readability-identifier-naming): CLI11's own name
class App;
}  // namespace CLI

namespace vl::tools {

// A command of a tool; null stands for the program itself.
using Command = CLI::App;

// Exit statuses; keep in step with the EXIT STATUS section of each manual page.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

class CommandLine {
 public:
  // `synopsis` is the words after the name in the first usage line.
  CommandLine(std::string name, std::string synopsis, std::string description);
  ~CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  const std::string& name() const { return name_; }

  // A command: `usage` the words after its name as the help shows them, `summary` its line
  // there ('\n' goes on under it).
  Command* AddCommand(const std::string& command, std::string usage, std::string summary);

  // Options of the program (`command` null), which may also follow a command, or of a command.
  // `names` as "--tcp" or "-v,--verbose"; `type` names the value in the help ("HOST:PORT"). An
  // option given twice counts as given last.
  void AddOption(Command* command, const std::string& names, std::string& value,
                 const std::string& type, const std::string& description);
  void AddFlag(Command* command, const std::string& names, bool& value,
               const std::string& description);
  // An option given as often as wished, one value each time.
  void AddRepeated(Command* command, const std::string& names, std::vector<std::string>& values,
                   const std::string& type, const std::string& description);
  // An option followed by `count` values ("--lan SENDDIR REPLYDIR").
  void AddValues(Command* command, const std::string& names, std::vector<std::string>& values,
                 int count, const std::string& type, const std::string& description);
  // Leaves an option out of the help: one for tests, not for use.
  void Hide(Command* command, const std::string& name);
  // The words that are not options, of the program or of a command: at least `least` and at
  // most `most` of them.
  void AddWords(Command* command, std::vector<std::string>& words, size_t least, size_t most);

  // Text under the options in the help; lines end with '\n'.
  void SetNotes(std::string notes) { notes_ = std::move(notes); }
  // The program's name in the usage lines when it is not the name its messages begin with (the
  // collector's messages begin "WQXDATA", its program is WQXDATA.EXE).
  void SetProgramName(std::string program) { program_ = std::move(program); }
  // The last line of the help; the statuses above by default.
  void SetExitStatusText(std::string text) { exit_status_ = std::move(text); }

  // Reads the words. nullopt: go on, with command() the command given (null for none). Else the
  // status to end with, once the help, the version or the wrong use has been told.
  std::optional<int> Parse(int argc, const char* const* argv);
  Command* command() const { return command_; }
  // Whether the option `name` ("--force") was given, of the command given or of the program.
  bool Given(const std::string& name) const;

  // A wrong use found after Parse: told as above; → kExitUsage.
  int Usage(std::string_view problem) const;
  // "NAME: MESSAGE" on standard error; → kExitFailed.
  int Fail(std::string_view message) const;

  // The help of the program (`command` null) or of one command.
  std::string Help(const Command* command) const;

 private:
  struct Entry {
    std::string usage;
    std::string summary;
  };
  struct Words {
    std::vector<std::string>* words = nullptr;
    size_t least = 0, most = 0;
  };
  CLI::App& Owner(Command* command);
  std::string UsageOf(const Command* command) const;
  int TellWrongUse(std::string_view problem, const Command* command) const;

  std::string name_, program_, synopsis_, description_, notes_;
  std::string exit_status_ = "Exit status: 0 success, 1 failure, 2 wrong usage.";
  std::unique_ptr<CLI::App> app_;
  std::map<const Command*, Entry> commands_;
  std::vector<const Command*> command_order_;
  std::map<const Command*, Words> words_;
  std::vector<std::string> unknown_command_;
  Command* command_ = nullptr;
};

// A whole decimal number within [least, most], the whole text of it.
[[nodiscard]] bool ParseWholeNumber(std::string_view text, long long least, long long most,
                                    long long& value);

}  // namespace vl::tools
