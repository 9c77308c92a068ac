// Request packages as the program leaves them in the Data directory, for the tests and the
// screenshots of the previous-request list.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "core/platform/clock.h"
#include "core/request/support_request.h"

namespace vl::test {

// The local time as a file time.
std::timespec LocalFileTime(const LocalMoment& when);
// Sets the file's modification (and access) time; false when it cannot.
bool SetModified(const std::string& path, std::timespec when);

// Builds the request's package in `data_directory` as the letter page's Save does, collected and
// last modified at `built`, with a letter as its part unless `with_letter` is false; the package's
// path (empty when the build failed). The request's RequestFile is used as it is set; `excerpt` is
// a Problem Report's first symptom.
std::string SaveRequestPackage(SupportRequest request, const std::string& data_directory,
                               const LocalMoment& built, bool with_letter = true,
                               std::string_view excerpt = {});

// The package as the vendor service's answer leaves it: renamed to its confirmation number in
// the same directory, its part carrying the confirmation number and `status` (0 Open, 1 Closed,
// 2 Pending, 3 Unread), its modification time kept. The new path; empty when the package has no
// part to rewrite.
std::string MarkPackageSent(const std::string& package, const std::string& confirmation,
                            int status);

}  // namespace vl::test
