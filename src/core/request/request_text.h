// A request file read back whole, and shown as plain text for the people who handle requests
// (vlpkg request).
#pragma once

#include <string>

#include "core/request/support_request.h"

namespace vl {

// Reads [UserInfo], [ReqInfo] and the section of the file's RequestType as a request is read
// (the flag 1 of the section operations). Sections of other types are not read.
void LoadRequestFile(SupportRequest& request, const std::string& path);

// The request as "Label: value" lines: the request type, vendor, product, personal information
// and the type's own answers, with the numbers of fixed choices followed by their text.
// Multi-line texts are indented below their label. Lines end in LF.
std::string RequestText(const SupportRequest& request);

}  // namespace vl
