// A DiagnosticFile's records as the program loads and summarises them, and its table sections.
#include <cstdlib>
#include <string>
#include <vector>

#include "core/diagnostics/container.h"
#include "core/summary/diagnostic_records.h"
#include "core/summary/record_set.h"
#include "core/summary/summary.h"
#include "core/summary/table_section.h"
#include "scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const vl::fuzz::ScratchFile file("records");
  file.Write(data, size);
  const std::string& path = file.path();

  static vl::DiagnosticRecordSet set;
  const bool loaded = set.LoadRecordSet(path).ok();
  if (loaded != (size >= vl::kHeadSize)) std::abort();
  // Whatever the file says, every record keeps the size of its kind.
  for (const vl::records::RecordKind& k : vl::records::kCatalogue)
    if (set.Record(k.type).size() != k.size) std::abort();
  // Either may fail on a damaged file; what matters is what they leave behind.
  (void)set.ReadDescription(path);
  (void)set.LoadVariableBlocks(path);
  if (set.windows_record().size() > vl::records::kMaxVariableBlock) std::abort();

  vl::SummaryStrings summary;
  vl::BuildSummary(set, summary);
  for (const std::string& line : summary)
    if (line.size() > 512) std::abort();
  (void)set.DosVersionText();
  (void)set.MonitorText(1);

  for (int type = vl::kFirstTableSection; type <= vl::kLastTableSection; type += 7) {
    vl::SectionEntry e;
    if (vl::FindSection(path, type, &e) < 0 || static_cast<size_t>(e.length) > 4096) continue;
    std::vector<uint8_t> bytes(static_cast<size_t>(e.length));
    if (!vl::ReadSection(path, type, bytes)) continue;
    vl::Table t;
    if (vl::ParseTable({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, t))
      for (const auto& row : t.rows)
        if (row.size() != t.columns.size()) std::abort();
  }
  return 0;
}
