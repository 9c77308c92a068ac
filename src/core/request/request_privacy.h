// A request under its privacy choices (SupportRequest::privacy, core/privacy/privacy_choices.h):
// the texts its letter and its package's header show, and the line that tells the vendor what
// the sender kept back.
#pragma once

#include <string>
#include <string_view>

#include "core/request/support_request.h"

namespace vl {

// `text` (Windows-1252, as the request holds its texts) with every value the request's choices
// redact replaced by its mark.
std::string AsSent(const SupportRequest& request, std::string_view text);

// The request as its letter shows it: every text with the redacted values replaced, and the
// attached and requested files that are withheld left out of its lists.
SupportRequest RedactedForLetter(const SupportRequest& request);

// "Withheld by the sender: the attached file notes.txt; the diagnostic areas Network and
// Drives; 2 identifiers, replaced by their marks [email-1], [serial-1]." Empty when nothing is.
std::string WithheldText(const SupportRequest& request);

}  // namespace vl
