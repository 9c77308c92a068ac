// vlpkg summary FILE: the 22 system summary lines the program draws from a package's diagnostic
// records, one per line, each after its index.
#include "core/summary/summary.h"

#include <fcntl.h>

#include <cstdio>

#include "command.h"
#include "core/diagnostics/file_io.h"
#include "core/platform/codepage.h"

namespace vl::vlpkg {
namespace {

int Run(const Args& args) {
  const std::string& path = args.positional[0];
  FileHandle file(path, O_RDONLY);
  if (!file.ok() || file.Size() < 0) return Fail(path + ": cannot open (missing or not a file)");
  DiagnosticRecordSet set;
  if (!set.LoadRecordSet(path))
    return Fail(path + ": not a diagnostic file (shorter than its 2754-byte head)");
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
