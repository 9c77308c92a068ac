// vlpkg summary FILE: the 22 system summary lines the program draws from a package's diagnostic
// records, one per line, each after its index.
#include "core/summary/summary.h"

#include <fcntl.h>

#include <cstdio>

#include "command.h"
#include "core/diagnostics/file_io.h"
#include "core/platform/codepage.h"
#include "record_file.h"

namespace vl::vlpkg {
namespace {

int Run(const Args& args) {
  const std::string& path = args.positional[0];
  DiagnosticRecordSet set;
  if (std::string problem = LoadRecords(path, set); !problem.empty()) return Fail(problem);
  SummaryStrings summary;
  BuildSummary(set, summary);
  for (size_t i = 0; i < summary.size(); ++i)
    std::printf("%2zu %s\n", i, Cp1252ToUtf8(summary[i]).c_str());
  return kOk;
}

const CommandRegistration kRegistration{
    {"summary", "FILE", "the 22 system summary lines, each after its index", 1, 1, {}, {}, Run}};

}  // namespace
}  // namespace vl::vlpkg
