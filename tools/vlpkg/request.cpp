// vlpkg request: the request a package carries (its request file, section 80), for the people who
// answer it.
#include <cstdio>
#include <string>

#include "command.h"
#include "core/platform/codepage.h"
#include "core/request/request_text.h"
#include "package_request.h"

namespace vl::vlpkg {
namespace {

int Request(const Args& args) {
  const std::string& path = args.positional[0];
  ScratchFile scratch("request");
  if (int failed = ExtractRequestFile(path, scratch)) return failed;
  SupportRequest request;
  LoadRequestFile(request, scratch.path());
  std::string text = Cp1252ToUtf8(RequestText(request));
  std::fwrite(text.data(), 1, text.size(), stdout);
  return kOk;
}

const CommandRegistration kRequest{{"request",
                                    "FILE",
                                    "print the request carried in section 80, readably",
                                    1,
                                    1,
                                    {},
                                    {},
                                    Request}};

}  // namespace
}  // namespace vl::vlpkg
