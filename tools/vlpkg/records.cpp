// vlpkg records FILE [--json]: the diagnostic records of a package as the program decodes them,
// field by field, and the collector's table sections.
#include <fcntl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "core/diagnostics/container.h"
#include "core/diagnostics/file_io.h"
#include "core/platform/codepage.h"
#include "core/summary/diagnostic_records.h"
#include "core/summary/record_set.h"
#include "core/summary/table_section.h"
#include "core/summary/vocabulary.h"
#include "files.h"
#include "record_file.h"

namespace vl::vlpkg {
namespace {

using namespace records;

enum class Kind { kI16, kU16, kHex16, kU32, kU64, kReal, kText, kIndex };

struct Field {
  const char* name;
  Kind kind;
  size_t offset;
  size_t width = 0;                        // texts
  const Vocabulary* vocabulary = nullptr;  // indexes
  bool is_private = false;
};

struct RecordLayout {
  int first_type, last_type;
  const char* name;
  std::vector<Field> fields;
};

Field Text(const char* name, size_t offset, size_t width, bool is_private = false) {
  return {name, Kind::kText, offset, width, nullptr, is_private};
}
Field Index(const char* name, size_t offset, const Vocabulary& v) {
  return {name, Kind::kIndex, offset, 0, &v};
}

// The fields of each record, as docs/diagnostic-records.md gives them.
const std::vector<RecordLayout>& Layouts() {
  using K = Kind;
  static const std::vector<RecordLayout> layouts = {
      {1,
       1,
       "description",
       {Text("text", description::kText, description::kTextWidth),
        {"collection_source", K::kI16, description::kSource}}},
      {3,
       3,
       "machine",
       {{"class", K::kI16, machine::kClass},
        Index("model", machine::kModel, kMachineModels),
        Index("maker", machine::kMaker, kMachineMakers),
        Text("maker_text", machine::kMakerText, machine::kMakerTextWidth),
        Text("product_text", machine::kProductText, machine::kProductTextWidth),
        {"bios_flags", K::kI16, machine::kBiosFlags},
        {"chassis", K::kI16, machine::kChassis},
        {"firmware", K::kI16, machine::kFirmware},
        Index("bios_maker", machine::kBiosMaker, kBiosMakers),
        Text("bios_date", machine::kBiosDate, machine::kBiosDateWidth),
        Text("bios_version", machine::kBiosVersion, machine::kBiosVersionWidth)}},
      {4,
       4,
       "collection",
       {{"level", K::kI16, collection::kLevel},
        {"run_mode", K::kI16, collection::kRunMode},
        {"cache", K::kI16, collection::kCache},
        {"base_memory_kb", K::kU32, collection::kBaseMemory},
        {"total_memory_kb", K::kU32, collection::kTotalMemory},
        {"available_memory_kb", K::kU32, collection::kAvailableMemory},
        {"swap_kb", K::kU32, collection::kSwap},
        {"extended_memory_kb", K::kU32, collection::kExtendedMemory},
        Text("tests", collection::kTests, collection::kTestsWidth),
        {"duration_ms", K::kU32, collection::kDuration}}},
      {7,
       7,
       "processor",
       {Index("processor", processor::kIndex, kProcessors),
        Index("maker", processor::kMaker, kProcessorMakers),
        {"speed_mhz", K::kReal, processor::kSpeed},
        {"coprocessor", K::kI16, processor::kCoprocessor},
        {"logical_processors", K::kI16, processor::kLogical},
        {"cores", K::kI16, processor::kCores},
        {"packages", K::kI16, processor::kPackages},
        {"family", K::kI16, processor::kFamily},
        {"model", K::kI16, processor::kModel},
        {"stepping", K::kI16, processor::kStepping},
        Index("bus", processor::kBus, kBuses),
        {"bus_width", K::kI16, processor::kBusWidth},
        {"address_bits", K::kI16, processor::kAddressBits},
        {"l1_data_kb", K::kU32, processor::kL1Data},
        {"l1_instruction_kb", K::kU32, processor::kL1Instruction},
        {"l2_kb", K::kU32, processor::kL2},
        {"l3_kb", K::kU32, processor::kL3},
        Text("architecture", processor::kArchitecture, processor::kArchitectureWidth)}},
      {8,
       9,
       "disk",
       {{"present", K::kI16, disk::kPresent},
        {"kind", K::kI16, disk::kKind},
        {"size_kb", K::kU32, disk::kSize},
        {"free_kb", K::kU32, disk::kFree},
        Text("letter", disk::kLetter, 1),
        Text("name", disk::kName, disk::kNameWidth),
        Text("model", disk::kModel, disk::kModelWidth),
        Text("serial", disk::kSerial, disk::kSerialWidth, true),
        {"size_bytes", K::kU64, disk::kSizeBytes},
        {"free_bytes", K::kU64, disk::kFreeBytes},
        {"partitions", K::kI16, disk::kPartitions},
        {"sector_size", K::kI16, disk::kSectorSize},
        {"mounted", K::kI16, disk::kMounted}}},
      {10,
       11,
       "floppy",
       {Index("type", floppy::kType, kFloppyTypes), Text("letter", floppy::kLetter, 1),
        Text("name", floppy::kName, floppy::kNameWidth)}},
      {12,
       15,
       "serial_port",
       {{"number", K::kI16, port::kNumber},
        {"address", K::kHex16, port::kAddress},
        {"irq", K::kI16, port::kIrq},
        {"uart", K::kI16, port::kUart},
        Text("name", port::kName, port::kNameWidth)}},
      {16,
       18,
       "parallel_port",
       {{"number", K::kI16, port::kNumber},
        {"address", K::kHex16, port::kAddress},
        {"irq", K::kI16, port::kIrq},
        {"dma", K::kI16, port::kDma}}},
      {19,
       20,
       "video",
       {Index("adapter", video::kAdapter, kVideoAdapters),
        {"vendor_id", K::kHex16, video::kVendorId},
        {"device_id", K::kHex16, video::kDeviceId},
        {"memory_kb", K::kU32, video::kMemory},
        Text("name", video::kName, video::kNameWidth),
        Text("driver", video::kDriver, video::kDriverWidth),
        Text("address", video::kAddress, video::kAddressWidth),
        {"outputs", K::kI16, video::kOutputs},
        {"width", K::kI16, video::kWidth},
        {"height", K::kI16, video::kHeight},
        Text("monitor_name", video::kMonitorName, video::kMonitorNameWidth),
        Index("monitor", video::kMonitor, kMonitors),
        {"monitor_width_cm", K::kI16, video::kMonitorWidthCm},
        {"monitor_height_cm", K::kI16, video::kMonitorHeightCm},
        {"monitor_year", K::kI16, video::kMonitorYear},
        Text("monitor_maker", video::kMonitorMaker, video::kMonitorMakerWidth),
        Text("monitor_serial", video::kMonitorSerial, video::kMonitorSerialWidth, true)}},
      {21,
       21,
       "network",
       {{"adapters", K::kI16, network::kAdapters},
        {"ethernet", K::kI16, network::kEthernet},
        {"wireless", K::kI16, network::kWireless},
        {"linked", K::kI16, network::kLinked},
        Index("network", network::kIndex, kNetworks)}},
      {22,
       22,
       "cdrom",
       {{"drives", K::kI16, cdrom::kDrives},
        Text("name", cdrom::kName, cdrom::kNameWidth),
        Text("model", cdrom::kModel, cdrom::kModelWidth),
        {"present", K::kI16, cdrom::kPresent}}},
      {23,
       23,
       "sound",
       {Index("device", sound::kDevice, kSoundDevices),
        {"cards", K::kI16, sound::kCards},
        Text("driver", sound::kDriver, sound::kDriverWidth)}},
      {24,
       24,
       "mouse",
       {{"present", K::kI16, mouse::kPresent},
        {"count", K::kI16, mouse::kCount},
        {"kind", K::kI16, mouse::kKind},
        Text("name", mouse::kName, mouse::kNameWidth)}},
      {48, 48, "dos", {{"major", K::kI16, dos::kMajor}, {"minor", K::kI16, dos::kMinor}}},
      {61,
       61,
       "collection_detail",
       {{"start", K::kU64, collection_detail::kStart},
        {"duration_ms", K::kU32, collection_detail::kDuration},
        {"sections", K::kI16, collection_detail::kSections},
        {"tables", K::kI16, collection_detail::kTables}}},
      {63,
       64,
       "modem",
       {Text("name", modem::kName, modem::kNameWidth),
        Text("description", modem::kDescription, modem::kDescriptionWidth),
        {"kind", K::kI16, modem::kKind},
        {"found", K::kU32, modem::kFound},
        {"fax", K::kI16, modem::kFax},
        {"fax2", K::kI16, modem::kFax2}}},
      {65, 65, "bus", {}},
      {70,
       70,
       "processor_names",
       {Text("processor_maker", names::kProcessorMaker, names::kWidth),
        Text("processor_name", names::kProcessorName, names::kWidth),
        Text("coprocessor_maker", names::kCoprocessorMaker, names::kWidth),
        Text("coprocessor_name", names::kCoprocessorName, names::kWidth)}},
      {72,
       72,
       "collector",
       {Text("text", collector_record::kText, collector_record::kTextWidth),
        {"code", K::kI16, collector_record::kCode},
        {"code2", K::kI16, collector_record::kCode2},
        {"version_major", K::kI16, collector_record::kVersionMajor},
        {"version_minor", K::kI16, collector_record::kVersionMinor},
        {"level", K::kI16, collector_record::kLevel},
        {"run_mode", K::kI16, collector_record::kRunMode}}},
  };
  return layouts;
}

const RecordLayout* LayoutOf(int type) {
  for (const RecordLayout& l : Layouts())
    if (type >= l.first_type && type <= l.last_type) return &l;
  return nullptr;
}

// One field's value: the text for people, the JSON value for programs.
struct Value {
  std::string text;
  Json json;
};

Value ValueOf(const DiagnosticRecordSet& set, int type, const Field& f) {
  char buf[64];
  switch (f.kind) {
    case Kind::kI16: {
      const auto v = set.Int16(type, f.offset);
      return {std::to_string(v), v};
    }
    case Kind::kU16: {
      const auto v = set.UInt16(type, f.offset);
      return {std::to_string(v), v};
    }
    case Kind::kHex16:
      std::snprintf(buf, sizeof buf, "0x%04x", set.UInt16(type, f.offset));
      return {buf, set.UInt16(type, f.offset)};
    case Kind::kU32: {
      const auto v = set.UInt32(type, f.offset);
      return {std::to_string(v), v};
    }
    case Kind::kU64: {
      const auto v = set.UInt64(type, f.offset);
      return {std::to_string(v), v};
    }
    case Kind::kReal: {
      // Three decimals, as the text shows them.
      std::snprintf(buf, sizeof buf, "%.3f", set.Double(type, f.offset));
      return {buf, std::strtod(buf, nullptr)};
    }
    case Kind::kText: {
      std::string utf8 = Cp437ToUtf8(set.Text(type, f.offset, f.width));
      return {"\"" + utf8 + "\"", utf8};
    }
    case Kind::kIndex: {
      const int index = set.Int16(type, f.offset);
      std::string word = Cp437ToUtf8(f.vocabulary->Text(index));
      if (f.vocabulary == &kMachineModels) word = Cp437ToUtf8(set.MachineText());
      return {std::to_string(index) + " (" + word + ")", {{"index", index}, {"text", word}}};
    }
  }
  return {};
}

struct TableEntry {
  int type;
  Table table;
};

// Every present table section, read whole within the reader's bound.
std::vector<TableEntry> ReadTables(const std::string& path) {
  std::vector<TableEntry> tables;
  for (int type = kFirstTableSection; type <= kLastTableSection; ++type) {
    SectionEntry e;
    if (FindSection(path, type, &e) < 0 || static_cast<size_t>(e.length) > kMaxTableBytes) continue;
    std::vector<uint8_t> bytes(static_cast<size_t>(e.length), 0);
    if (!ReadSection(path, type, bytes)) continue;
    Table t;
    if (ParseTable(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), t))
      tables.push_back({type, std::move(t)});
  }
  return tables;
}

// The bus record's entries: each bus kind's line for people (those present), every kind for
// programs.
void BusEntries(const DiagnosticRecordSet& set, std::string* text, Json* json) {
  for (int k = bus::kFirstKind; k <= bus::kLastKind; ++k) {
    const size_t at = bus::kEntrySize * static_cast<size_t>(k);
    if (k == bus::kVlb) continue;
    const int present = set.Int16(kBus, at + bus::kPresent);
    const int devices = set.Int16(kBus, at + bus::kDevices);
    const std::string detail = Cp437ToUtf8(set.Text(kBus, at + bus::kDetail, bus::kDetailWidth));
    const std::string name(kBuses.Text(k));
    if (json) {
      json->push_back({{"kind", k},
                       {"name", name},
                       {"present", present},
                       {"devices", devices},
                       {"detail", detail}});
    } else if (present) {
      *text += "    bus " + std::to_string(k) + " (" + name + "): " + std::to_string(devices) +
               " devices" + (detail.empty() ? "" : ", " + detail) + "\n";
    }
  }
  if (text) *text += "    cache_flag: " + std::to_string(set.Int16(kBus, bus::kCacheFlag)) + "\n";
}

// The network record's adapters, those with a name.
void NetworkEntries(const DiagnosticRecordSet& set, std::string* text, Json* json) {
  for (size_t i = 0; i < network::kEntryCount; ++i) {
    const size_t at = network::kEntries + network::kEntrySize * i;
    const std::string name =
        Cp437ToUtf8(set.Text(kNetwork, at + network::kEntryName, network::kEntryNameWidth));
    if (name.empty()) continue;
    const std::string driver =
        Cp437ToUtf8(set.Text(kNetwork, at + network::kEntryDriver, network::kEntryDriverWidth));
    const auto speed = set.UInt32(kNetwork, at + network::kEntrySpeed);
    const int kind = set.Int16(kNetwork, at + network::kEntryKind);
    const int flags = set.Int16(kNetwork, at + network::kEntryFlags);
    const auto mtu = set.UInt32(kNetwork, at + network::kEntryMtu);
    if (json) {
      json->push_back({{"name", name},
                       {"driver", driver},
                       {"speed_mbit", speed},
                       {"kind", kind},
                       {"flags", flags},
                       {"mtu", mtu}});
    } else {
      *text += "    adapter " + name + ": driver \"" + driver + "\", kind " + std::to_string(kind) +
               ", " + (flags & 1 ? "up" : "down") + ", " + std::to_string(speed) + " Mbit/s, MTU " +
               std::to_string(mtu) + "\n";
    }
  }
}

std::string TextReport(const std::string& path, const DiagnosticRecordSet& set,
                       const std::vector<TableEntry>& tables) {
  std::string out = "File: " + path + "\n";
  std::string absent;
  for (const RecordKind& k : kCatalogue) {
    if (FindSection(path, k.type) < 0) {
      absent += (absent.empty() ? "" : ", ") + std::to_string(k.type);
      continue;
    }
    const RecordLayout* layout = LayoutOf(k.type);
    out += "[" + std::to_string(k.type) + "] " + (layout ? layout->name : "detail") + "\n";
    if (!layout) {
      out += "    (" + std::to_string(k.size) + " bytes, carried as read)\n";
      continue;
    }
    for (const Field& f : layout->fields)
      out += std::string("    ") + f.name + ": " + ValueOf(set, k.type, f).text +
             (f.is_private ? "  (private)" : "") + "\n";
    if (k.type == kBus) BusEntries(set, &out, nullptr);
    if (k.type == kNetwork) NetworkEntries(set, &out, nullptr);
  }
  out +=
      "Records not in the file (at their defaults): " + (absent.empty() ? "none" : absent) + "\n";
  for (const TableEntry& e : tables) {
    const TableKind* kind = TableKindOf(e.type);
    out += "[" + std::to_string(e.type) + "] " + (kind ? std::string(kind->title) : e.table.name) +
           " (" + e.table.name + ")\n";
    if (e.table.is_key_value()) {
      for (const auto& row : e.table.rows)
        out += "    " + Cp437ToUtf8(row[0]) + ": " + Cp437ToUtf8(row[1]) + "\n";
      continue;
    }
    std::string head = "   ";
    for (const TableColumn& c : e.table.columns)
      head += " " + c.name + (c.is_private ? "(private)" : "");
    out += head + "\n";
    for (const auto& row : e.table.rows) {
      std::string line = "   ";
      for (const std::string& field : row)
        line += " | " + (field.empty() ? "-" : Cp437ToUtf8(field));
      out += line + "\n";
    }
  }
  return out;
}

std::string JsonReport(const std::string& path, const DiagnosticRecordSet& set,
                       const std::vector<TableEntry>& tables) {
  Json out;
  out["file"] = path;
  Json& records = out["records"] = Json::array();
  for (const RecordKind& k : kCatalogue) {
    const RecordLayout* layout = LayoutOf(k.type);
    const bool present = FindSection(path, k.type) >= 0;
    if (!present && !layout) continue;
    Json record = {{"type", k.type},
                   {"name", layout ? layout->name : "detail"},
                   {"present", present},
                   {"size", k.size}};
    if (layout) {
      Json& fields = record["fields"] = Json::object();
      Json& private_fields = record["private"] = Json::array();
      for (const Field& f : layout->fields) {
        fields[f.name] = ValueOf(set, k.type, f).json;
        if (f.is_private) private_fields.push_back(f.name);
      }
      if (k.type == kBus) {
        BusEntries(set, nullptr, &(record["buses"] = Json::array()));
        record["cache_flag"] = set.Int16(kBus, bus::kCacheFlag);
      }
      if (k.type == kNetwork) NetworkEntries(set, nullptr, &(record["adapters"] = Json::array()));
    }
    records.push_back(std::move(record));
  }
  Json& table_list = out["tables"] = Json::array();
  for (const TableEntry& entry : tables) {
    const Table& t = entry.table;
    Json table = {{"type", entry.type}, {"name", t.name}, {"columns", Json::array()}};
    for (const TableColumn& c : t.columns)
      table["columns"].push_back({{"name", c.name}, {"private", c.is_private}});
    Json& rows = table["rows"] = Json::array();
    for (const auto& row : t.rows) {
      Json cells = Json::array();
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
  if (std::string problem = LoadRecords(path, set); !problem.empty()) return Fail(problem);
  // The collector's record comes with the description (section 72 is not among the records a
  // load reads).
  (void)set.ReadDescription(path);
  const std::vector<TableEntry> tables = ReadTables(path);
  const std::string report =
      args.Flag("--json") ? JsonReport(path, set, tables) : TextReport(path, set, tables);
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
