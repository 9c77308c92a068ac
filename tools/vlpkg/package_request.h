// The request a package carries, read back from its request file (section 80) for the commands
// that show it.
#pragma once

#include <cstdint>
#include <string>

#include "command.h"
#include "core/letters/request_letter.h"
#include "core/request/support_request.h"

namespace vl::vlpkg {

// The request as the program held it when it saved the package: the request file's personal
// information, request information and the type's own section, the summary texts of a Problem
// Report and the collection settings; the diagnostic choice is what the package carries (none
// when it holds no diagnostics) and the package is the request's DiagnosticFile. A request sent
// before keeps its confirmation number, with the package's date as the date it was sent.
// kOk, or kFailed after a message.
int LoadLetterRequest(const std::string& package, SupportRequest& request);

// The letter's context from the command's options: --width (40 or 31) and --database, a
// VENDORS.DB read for the vendor's status (without it the vendor counts as active); the
// diagnostics of the package when the letter shows them. kOk, kUsage or kFailed after a message.
int LetterContextFromArgs(const Args& args, const SupportRequest& request, LetterContext& context);

}  // namespace vl::vlpkg
