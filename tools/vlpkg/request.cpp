// vlpkg request: the request a package carries (its request file, section 80), for the people who
// answer it.
#include <cstdio>
#include <string>

#include "command.h"
#include "core/platform/codepage.h"
#include "core/request/request_text.h"
#include "files.h"
#include "scratch_file.h"

namespace vl::vlpkg {
namespace {

// Opens the package, makes sure that section 80 is there and prints the request it carries as
// UTF-8 text. LoadPackageRequest works through a temporary file, whose ScratchFile must stay in
// scope for that call and removes the file on every return after it. Output starts only once the
// request has been read.
int Request(const Args& args) {
  const std::string& path = args.positional[0];
  Package package;
  if (!OpenPackage(path, package)) return kFailed;
  if (FindSectionIn(package.head, kRequestFileSection) < 0)
    return Fail(path + ": carries no request file (section 80)");
  ScratchFile scratch("request");
  if (scratch.path().empty()) return Fail("cannot make a temporary file");
  SupportRequest request;
  if (RequestReadResult read = LoadPackageRequest(request, path, scratch.path()); !read)
    return Fail(read.error);
  std::string text = Printable(Cp1252ToUtf8(RequestText(request)), true);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return kOk;
}

// Exactly one FILE and no options; Request takes positional[0] without testing the count.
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
