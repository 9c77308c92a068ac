// A DiagnosticFile attached to the request: the run's record set is reloaded from it and the
// request's SummaryStrings are drawn from the records, ready for [SystemSummary]
// (request_sections.h), the letter and the reports.
#pragma once

#include <string>

#include "core/request/support_request.h"
#include "core/summary/record_set.h"

namespace vl {

// Recomputes the request's 22 summary lines from `records`, which were loaded from the request's
// DiagnosticFile.
void BuildSummary(SupportRequest& request, const DiagnosticRecordSet& records);

// `path` becomes the request's DiagnosticFile (package_path), `records` is reloaded from it and
// the summary built. A failure when the file could not be read; the records are then at their
// defaults and the summary says so.
[[nodiscard]] Status AttachDiagnosticFile(SupportRequest& request, DiagnosticRecordSet& records,
                                          const std::string& path);

}  // namespace vl
