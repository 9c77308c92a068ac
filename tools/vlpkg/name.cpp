// vlpkg name DIR TYPE VENDOR: the next numbered package name in a directory.
#include <cstdio>

#include "command.h"
#include "core/diagnostics/package_name.h"

namespace vl::vlpkg {
namespace {

int Name(const Args& args) {
  const std::string& type_text = args.positional[1];
  long long type = -1;
  if (type_text.size() == 1 && kRequestTypeLetters.find(type_text[0]) != std::string_view::npos)
    type = static_cast<long long>(kRequestTypeLetters.find(type_text[0]));
  else if (!ParseNumber(type_text, 0, 4, type))
    return Fail("request type must be 0 to 4 or one of P H I F R, not \"" + type_text + "\"");
  long long vendor = 0;
  if (!ParseNumber(args.positional[2], INT32_MIN, INT32_MAX, vendor))
    return Fail("vendor code must be a 32-bit number, not \"" + args.positional[2] + "\"");
  std::string name =
      MakeNumberedName(args.positional[0], static_cast<int>(type), static_cast<int32_t>(vendor));
  std::printf("%s\n", name.c_str());
  return kOk;
}

const CommandRegistration kName{{"name",
                                 "DIR TYPE VENDOR",
                                 "the next numbered package name in DIR (TYPE 0-4 or P H I F R)",
                                 3,
                                 3,
                                 {},
                                 {},
                                 Name}};

}  // namespace
}  // namespace vl::vlpkg
