// vlpkg letter: the request letter of a package, byte for byte as the program writes it for that
// request (CR LF line ends, Windows-1252), for the people who handle requests.
#include <cstdio>

#include "command.h"
#include "package_request.h"

namespace vl::vlpkg {
namespace {

int Letter(const Args& args) {
  const std::string& package = args.positional[0];
  SupportRequest request;
  if (int failed = LoadLetterRequest(package, request)) return failed;
  LetterContext context;
  if (int failed = LetterContextFromArgs(args, request, context)) return failed;
  const std::string letter = ComposeLetter(request, context);
  if (std::fwrite(letter.data(), 1, letter.size(), stdout) != letter.size() ||
      std::fflush(stdout) != 0)
    return Fail("cannot write the letter");
  return kOk;
}

const CommandRegistration kLetter{{"letter",
                                   "FILE [--width 40|31] [--database DB]",
                                   "the request letter of a package, as the program writes it",
                                   1,
                                   1,
                                   {},
                                   {"--width", "--database"},
                                   Letter}};

}  // namespace
}  // namespace vl::vlpkg
