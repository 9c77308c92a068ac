// A request package's letter for the people who handle requests (vlpkg letter, the vendor
// service's show and extract): the request read back as the program held it when it saved the
// package, and the letter the package carries.
#pragma once

#include <string>

#include "core/request/request_text.h"
#include "core/request/support_request.h"

namespace vl {

// The request as the program held it when it saved the package: the request file's personal
// information, request information and the type's own section, the summary texts of a Problem
// Report and the collection settings; the diagnostic choice is what the package carries (none
// when it holds no diagnostics) and the package is the request's DiagnosticFile. A request sent
// before keeps its confirmation number, with the package's date as the date it was sent. The
// request file is extracted to `scratch_path` (replaced) on the way.
[[nodiscard]] RequestReadResult LoadLetterRequest(const std::string& package,
                                                  const std::string& scratch_path,
                                                  SupportRequest& request);

// A letter longer than this is no letter the program wrote.
inline constexpr uint32_t kPackageLetterLimit = 1 << 20;

struct PackageLetter {
  std::string text;       // Windows-1252, CR LF line ends, as the program writes it
  bool appended = false;  // the package's appended part; else composed from its request
};

// The letter the package carries behind its sections, else the one the program composes from the
// request (`request` as LoadLetterRequest gives it; its vendor counted as a subscriber).
// `saved_name` is the name the package had when it was saved, which the letter tells, for a
// package kept under another name; empty for its own.
[[nodiscard]] PackageLetter LetterOfPackage(const std::string& package,
                                            const std::string& saved_name, SupportRequest& request);

}  // namespace vl
