// A request file read back whole, and shown as plain text for the people who handle requests
// (vlpkg request).
#pragma once

#include <cstdint>
#include <string>

#include "core/request/support_request.h"

namespace vl {

// A request file is a few kilobytes; reading one takes many times its size in memory, so one
// larger than this is refused.
inline constexpr uint64_t kRequestFileLimit = 1 << 20;

struct RequestReadResult {
  std::string error;  // why the request could not be read, in words; empty when it was
  bool ok() const { return error.empty(); }
  explicit operator bool() const { return ok(); }
};

// Reads [UserInfo], [ReqInfo] and the section of the file's RequestType as a request is read
// (the flag 1 of the section operations). Sections of other types are not read. Refused, with
// `request` unchanged, when `path` is no regular file or larger than kRequestFileLimit.
[[nodiscard]] RequestReadResult LoadRequestFile(SupportRequest& request, const std::string& path);

// The request a package carries: its section 80, when it is at most kRequestFileLimit bytes and
// decodes whole, is extracted to `scratch_path` (replaced) and read as LoadRequestFile reads.
[[nodiscard]] RequestReadResult LoadPackageRequest(SupportRequest& request,
                                                   const std::string& package,
                                                   const std::string& scratch_path);

// The request as "Label: value" lines: the request type, vendor, product, personal information
// and the type's own answers, with the numbers of fixed choices followed by their text.
// Multi-line texts are indented below their label. Lines end in LF.
std::string RequestText(const SupportRequest& request);

}  // namespace vl
