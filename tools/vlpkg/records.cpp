// vlpkg records FILE [--json]: the diagnostic records of a package as the program decodes them,
// field by field, and the collector's table sections (core/summary/record_report.h).
#include <cstdio>
#include <string>

#include "command.h"
#include "core/platform/codepage.h"
#include "core/summary/diagnostic_records.h"
#include "core/summary/record_report.h"
#include "files.h"
#include "record_file.h"

namespace vl::vlpkg {
namespace {

// Prints a package's diagnostic records to standard output, as text or as one JSON document. Run
// loads the record set, adds the description to it and only then has the report drawn from path
// and set, so the order of these steps decides what the report can contain. The --json flag merely
// picks the renderer: JsonReport here, or RecordsReportText. JsonReport walks the records and then
// the tables, and gets the value of each field from FieldJson, which chooses the member to read by
// the field's kind.
Json FieldJson(const RecordField& f) {
  switch (f.kind) {
    case RecordFieldKind::kI16:
      return f.number;
    case RecordFieldKind::kU16:
    case RecordFieldKind::kHex16:
    case RecordFieldKind::kU32:
    case RecordFieldKind::kU64:
      return f.unsigned_number;
    case RecordFieldKind::kReal:
      return f.real;
    case RecordFieldKind::kText:
      return f.utf8;
    case RecordFieldKind::kIndex:
      return {{"index", f.number}, {"text", f.utf8}};
  }
  return {};
}

std::string JsonReport(const std::string& path, const RecordsReport& report) {
  Json out;
  out["file"] = path;
  Json& records = out["records"] = Json::array();
  for (const RecordEntry& r : report.records) {
    // Only a record that is both absent and unknown is left out. A known one that is absent still
    // appears with "present" false, and an unknown one that is present appears without "fields"
    // and "private".
    if (!r.present && !r.known) continue;
    Json record = {{"type", r.type}, {"name", r.name}, {"present", r.present}, {"size", r.size}};
    if (r.known) {
      Json& fields = record["fields"] = Json::object();
      Json& private_fields = record["private"] = Json::array();
      for (const RecordField& f : r.fields) {
        // The name is the key, so if a record had two fields of one name, the later value would
        // replace the earlier.
        fields[std::string(f.name)] = FieldJson(f);
        if (f.is_private) private_fields.push_back(f.name);
      }
      // Readers of the JSON find "buses" and "cache_flag" in this record type alone, and
      // "adapters" only in the network record below.
      if (r.type == records::kBus) {
        Json& buses = record["buses"] = Json::array();
        for (const BusEntry& b : r.buses)
          buses.push_back({{"kind", b.kind},
                           {"name", b.name},
                           {"present", b.present},
                           {"devices", b.devices},
                           {"detail", b.detail}});
        record["cache_flag"] = r.cache_flag;
      }
      if (r.type == records::kNetwork) {
        Json& adapters = record["adapters"] = Json::array();
        for (const NetworkAdapter& a : r.adapters)
          adapters.push_back({{"name", a.name},
                              {"driver", a.driver},
                              {"speed_mbit", a.speed_mbit},
                              {"kind", a.kind},
                              {"flags", a.flags},
                              {"mtu", a.mtu}});
      }
    }
    records.push_back(std::move(record));
  }
  Json& table_list = out["tables"] = Json::array();
  for (const TableEntry& entry : report.tables) {
    const Table& t = entry.table;
    Json table = {{"type", entry.type}, {"name", t.name}, {"columns", Json::array()}};
    for (const TableColumn& c : t.columns)
      table["columns"].push_back({{"name", c.name}, {"private", c.is_private}});
    Json& rows = table["rows"] = Json::array();
    for (const auto& row : t.rows) {
      Json cells = Json::array();
      // Cells are held in code page 437, while JSON text has to be UTF-8. They go in by position,
      // in the order of "columns".
      for (const std::string& cell : row)
        cells.push_back(Cp437ToUtf8(cell));
      rows.push_back(std::move(cells));
    }
    table_list.push_back(std::move(table));
  }
  return JsonText(out) + "\n";
}

int Run(const Args& args) {
  const std::string& path = args.positional[0];
  DiagnosticRecordSet set;
  // An empty text from LoadRecords means success; anything else is the whole message, path
  // included.
  if (std::string problem = LoadRecords(path, set); !problem.empty()) return Fail(problem);
  // The collector's record comes with the description (section 72 is not among the records a
  // load reads).
  (void)set.ReadDescription(path);
  const RecordsReport records = ReadRecordsReport(path, set);
  const std::string report =
      args.Flag("--json") ? JsonReport(path, records) : RecordsReportText(path, records);
  // Written by length, so a NUL inside the report would not cut it short.
  std::fwrite(report.data(), 1, report.size(), stdout);
  return kOk;
}

const CommandRegistration kRegistration{
    {"records",
     "FILE [--json]",
     "the diagnostic records, field by field, and the collector's tables",
     1,
     1,
     {"--json"},
     {},
     Run}};

}  // namespace
}  // namespace vl::vlpkg
