// vlpkg print-letter: handed to vlpkg-print-letter, so that vlpkg itself never loads Qt and its
// other commands start as fast as any small tool.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/platform/paths.h"
#include "print_letter.h"

namespace vl::vlpkg {
namespace {

int StartPrinter(const Args& args) {
  const std::string dir = ExecutableDirectory();
  if (dir.empty()) return Fail("print-letter: the directory of vlpkg cannot be told");
  const std::string printer = dir + VLPKG_PRINTER;
  // The command again as the user gave it, already checked against its usage; a value that
  // begins with '-' stays a value.
  std::vector<std::string> words{printer, "print-letter"};
  if (Verbose()) words.emplace_back("--verbose");
  for (const auto& [name, value] : args.options)
    words.push_back(name + "=" + value);
  words.insert(words.end(), args.positional.begin(), args.positional.end());
  std::vector<char*> argv;
  for (std::string& w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);
  ::execv(printer.c_str(), argv.data());
  return Fail("print-letter: " + printer + " cannot be started: " + std::strerror(errno));
}

const CommandRegistration kPrintLetter{PrintLetterCommand(StartPrinter)};

}  // namespace
}  // namespace vl::vlpkg
