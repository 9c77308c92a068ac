// vlpkg name DIR TYPE VENDOR: the next numbered package name in a directory.
#include <cstdio>

#include "command.h"
#include "core/diagnostics/package_name.h"
#include "core/platform/paths.h"
#include "files.h"

namespace vl::vlpkg {
namespace {

// Prints a name only after all three arguments pass. Malformed numbers or types give kUsage, while
// a bad directory or exhausted names give kFailed.
int Name(const Args& args) {
  const std::string& dir = args.positional[0];
  const std::string& type_text = args.positional[1];
  long long type = -1;
  // A single character is tried as a letter first, and whatever is not a known letter goes on to
  // the number test. "12" skips the letter step and then fails the range 0 to 4.
  if (const auto lettered =
          type_text.size() == 1 ? RequestTypeOfLetter(type_text[0]) : std::nullopt)
    type = StoredNumber(*lettered);
  else if (!ParseNumber(type_text, 0, 4, type))
    return UsageError("TYPE must be a request type, 0 to 4 or one of P H I F R, not \"" +
                      type_text + "\"");
  long long vendor = 0;
  if (!ParseNumber(args.positional[2], INT32_MIN, INT32_MAX, vendor))
    return UsageError(
        "VENDOR must be the vendor's number, a signed 32-bit number (-2147483648 to "
        "2147483647), not \"" +
        args.positional[2] + "\"");
  if (!DirectoryExists(dir)) {
    // Called only to learn why the directory test failed, so that a missing path and a
    // non-directory get different messages.
    FileError e = CheckRegularFile(dir);
    return Fail(dir + (e.problem == FileProblem::kNoSuchFile ? ": no such directory"
                                                             : ": is not a directory"));
  }
  // The vendor number was limited to the 32-bit range above, so this cast loses nothing.
  std::string name = MakeNumberedName(
      dir, FromStoredNumber<RequestType>(static_cast<int16_t>(type)), static_cast<int32_t>(vendor));
  if (name.empty()) return Fail(dir + ": no numbered name is left for today");
  std::printf("%s\n", name.c_str());
  return kOk;
}

const CommandRegistration kName{
    {"name",
     "DIR TYPE VENDOR",
     "the next free numbered package name in DIR for request TYPE (0-4 or P H I F R) to the "
     "vendor with number VENDOR (signed 32-bit); never one that exists",
     3,
     3,
     {},
     {},
     Name}};

}  // namespace
}  // namespace vl::vlpkg
