/*
 * Attaches a file by setting its path, reloading the records and building the summary even when
 * loading fails, so all three change together.
 */
#include "core/request/request_summary.h"

namespace vl {

void BuildSummary(SupportRequest& request, const DiagnosticRecordSet& records) {
  BuildSummary(records, request.summary);
}

Status AttachDiagnosticFile(SupportRequest& request, DiagnosticRecordSet& records,
                            const std::string& path) {
  request.package_path = path;
  Status loaded = records.LoadRecordSet(path);
  BuildSummary(request, records);
  return loaded;
}

}  // namespace vl
