// The request a package carries, read back from its request file (section 80) for the commands
// that show it.
#pragma once

#include <cstdint>
#include <string>

#include "command.h"
#include "core/letters/request_letter.h"
#include "core/request/support_request.h"

namespace vl::vlpkg {

// The request as the program held it when it saved the package (core/letters/package_letter.h),
// from a file recognised as a package. kOk, or kFailed after a message.
int LoadLetterRequest(const std::string& package, SupportRequest& request);

// The letter's context from the command's options: --width (40 or 31) and --database, a
// VENDORS.DB read for the vendor's status (without it the vendor counts as active); the
// diagnostics of the package when the letter shows them. kOk, kUsage or kFailed after a message.
int LetterContextFromArgs(const Args& args, const SupportRequest& request, LetterContext& context);

}  // namespace vl::vlpkg
