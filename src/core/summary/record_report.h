// The diagnostic records of a package field by field, for the people who handle requests
// (vlpkg records, the vendor's desk): each record's fields by the names docs/diagnostic-records.md
// gives them, with their values decoded as the program decodes them, the bus and network
// entries, and the collector's table sections.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/summary/record_set.h"
#include "core/summary/table_section.h"

namespace vl {

enum class RecordFieldKind { kI16, kU16, kHex16, kU32, kU64, kReal, kText, kIndex };

struct RecordField {
  std::string_view name;
  RecordFieldKind kind = RecordFieldKind::kI16;
  bool is_private = false;       // identifies the machine (a serial number)
  std::string text;              // as people read it: 12, 0x03f8, 66.000, "Acme", 3 (VGA)
  int64_t number = 0;            // the integer kinds, and an index
  uint64_t unsigned_number = 0;  // kU16, kHex16, kU32, kU64
  double real = 0;               // kReal, as the text rounds it
  std::string utf8;              // kText, and an index's word
};

struct BusEntry {
  int kind = 0;
  std::string name;
  int present = 0, devices = 0;
  std::string detail;
};

struct NetworkAdapter {
  std::string name, driver;
  uint32_t speed_mbit = 0;
  int kind = 0, flags = 0;  // flags bit 0: up
  uint32_t mtu = 0;
};

struct RecordEntry {
  int type = 0;
  size_t size = 0;
  bool present = false;  // in the file; else at its defaults
  bool known = false;    // its fields are named (else a detail record carried as read)
  std::string name;      // "machine", "disk" ... or "detail"
  std::vector<RecordField> fields;
  std::vector<BusEntry> buses;           // the bus record's kinds
  int cache_flag = 0;                    // the bus record's
  std::vector<NetworkAdapter> adapters;  // the network record's, those with a name
};

struct TableEntry {
  int type = 0;
  Table table;
};

struct RecordsReport {
  std::vector<RecordEntry> records;  // every record of the catalogue, in its order
  std::vector<TableEntry> tables;    // the table sections present
};

// The report of the package at `path`, whose records `set` holds (loaded, and with the collector's
// record read from the description).
RecordsReport ReadRecordsReport(const std::string& path, const DiagnosticRecordSet& set);

// The report as vlpkg records prints it (UTF-8, LF), headed by "File: `path`".
std::string RecordsReportText(const std::string& path, const RecordsReport& report);

}  // namespace vl
