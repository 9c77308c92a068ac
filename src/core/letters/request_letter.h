// The request letter: every SupportRequest as the narrow plain text that the user reviews on the
// Letter View page, that is printed, and that travels in the package as its appended part. It is
// written to LETTERVW.RP_ in the Data directory (replaced atomically; a new file is private).
#pragma once

#include <cstdint>
#include <string>

#include "core/letters/letter_diagnostics.h"
#include "core/letters/letter_writer.h"
#include "core/platform/regular_file.h"
#include "core/request/support_request.h"

namespace vl {

class VendorDatabase;

inline constexpr std::string_view kLetterNotCreatedMessage =
    "ERROR: Letter file could not be created!";

// `Vendor Status` of a vendor that subscribes to the service.
inline constexpr int32_t kActiveVendorStatus = 3;

// What the letter needs beyond the request.
struct LetterContext {
  int width = kLetterWidth;                     // kLargeFontLetterWidth in the large-font mode
  int32_t vendor_status = kActiveVendorStatus;  // the vendor's `Vendor Status`
  LetterDiagnostics diagnostics;  // of the request's DiagnosticFile, when the letter shows it
};

// True when the letter of this request carries the system configuration summary: a Problem
// Report or Registration whose diagnostic choice (DataType) is not 2.
bool LetterShowsSummary(const SupportRequest& request);

// The context of the request as the program has it: the vendor's status from `db` (counted as
// active when there is no open database), and the diagnostics of the request's DiagnosticFile
// (package_path) when the letter shows them.
LetterContext MakeLetterContext(const SupportRequest& request, VendorDatabase* db,
                                bool large_fonts);

// The letter's text, CR LF line ends. The request's Attention becomes the department the
// letter is addressed to (for an Information Request the last of its departments).
std::string ComposeLetter(SupportRequest& request, const LetterContext& context);

// LETTERVW.RP_ in the request's Data directory.
std::string LetterFilePath(const SupportRequest& request);

struct LetterResult {
  bool written = false;  // false: the file could not be made; it is as it was
  int error = 0;         // then why, as errno
  std::string text;
};

// The message when the letter file could not be made: kLetterNotCreatedMessage, the file and the
// cause, and what to do.
std::string LetterNotCreatedMessage(const SupportRequest& request, int error);
// ComposeLetter, then the letter file replaced by it.
[[nodiscard]] LetterResult BuildLetter(SupportRequest& request, const LetterContext& context);

}  // namespace vl
