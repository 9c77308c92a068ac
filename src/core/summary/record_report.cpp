/*
 * Turns a loaded record set and the package it came from into a report of named, decoded fields,
 * and that report into plain text. A static table of layouts says where the fields of a record
 * type lie and how to decode them. ReadRecordsReport walks the catalogue, looks up the layout of
 * each type and decodes its fields through the accessors of the set. It goes back to the file only
 * to see which sections exist and to read the table sections, so path and set must belong to the
 * same package. RecordsReportText then works from the report alone and uses the path just for its
 * heading.
 */
#include "core/summary/record_report.h"

#include <cstdio>
#include <cstdlib>

#include "core/diagnostics/container.h"
#include "core/platform/codepage.h"
#include "core/summary/diagnostic_records.h"
#include "core/summary/vocabulary.h"

namespace vl {
namespace {

using namespace records;

using Kind = RecordFieldKind;

// One row of a layout. The width matters only for kText and the vocabulary only for kIndex, where
// ValueOf dereferences it without a null check, so an index row must name a vocabulary, as Index()
// does.
struct Field {
  // RecordField keeps a view of this name and not a copy, so it has to be a string literal or
  // something else that outlives the reports.
  const char* name;
  Kind kind;
  size_t offset;
  size_t width = 0;                        // texts
  const Vocabulary* vocabulary = nullptr;  // indexes
  // Adds a "(private)" mark to the printed line; the value is still decoded and printed.
  bool is_private = false;
};

// A run of consecutive types with the same fields, both ends included: 8 and 9 are both "disk".
// Offsets count from the start of the single record, so one layout serves the whole run.
struct RecordLayout {
  int first_type, last_type;
  const char* name;
  std::vector<Field> fields;
};

Field Text(const char* name, size_t offset, size_t width, bool is_private = false) {
  return {name, Kind::kText, offset, width, nullptr, is_private};
}
// Stores the address of v, which must therefore live as long as the static layouts. ValueOf
// compares that address to recognise kMachineModels, and a copy of the table would not match.
Field Index(const char* name, size_t offset, const Vocabulary& v) {
  return {name, Kind::kIndex, offset, 0, &v};
}

// The fields of each record, as docs/diagnostic-records.md gives them.
const std::vector<RecordLayout>& Layouts() {
  using K = Kind;
  // Built on the first call and never changed afterwards, so the pointers LayoutOf returns stay
  // valid. The order of the fields here is the order in which they are printed. The bus row has no
  // fields on purpose: it makes the type count as known, and its contents come from BusEntries.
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

// The first range that holds the type wins, so ranges must not overlap. Type 17 falls in 16 to 18
// and gives "parallel_port"; type 5 lies between the rows for 4 and 7 and gives null. Null is an
// ordinary result, which ReadRecordsReport reports as a record that is not known.
const RecordLayout* LayoutOf(int type) {
  for (const RecordLayout& l : Layouts())
    if (type >= l.first_type && type <= l.last_type) return &l;
  return nullptr;
}

// One field's value, for people and for programs.
RecordField ValueOf(const DiagnosticRecordSet& set, int type, const Field& f) {
  // Only the members that suit the kind are filled and the others keep their defaults, so a
  // program must look at kind before it picks number, unsigned_number, real or utf8. The text is
  // set for each kind, because it is all that RecordsReportText prints of a value.
  RecordField out;
  out.name = f.name;
  out.kind = f.kind;
  out.is_private = f.is_private;
  char buf[64];
  switch (f.kind) {
    case Kind::kI16:
      // The sign is kept: the stored bytes FF FF give -1 here but 65535 as kU16.
      out.number = set.Int16(type, f.offset);
      out.text = std::to_string(out.number);
      break;
    case Kind::kU16:
      out.unsigned_number = set.UInt16(type, f.offset);
      out.text = std::to_string(out.unsigned_number);
      break;
    case Kind::kHex16:
      out.unsigned_number = set.UInt16(type, f.offset);
      // Padded to four digits, so 1016 reads 0x03f8. The cast is needed because %x expects an
      // unsigned int and the member has 64 bits.
      std::snprintf(buf, sizeof buf, "0x%04x", static_cast<unsigned>(out.unsigned_number));
      out.text = buf;
      break;
    case Kind::kU32:
      out.unsigned_number = set.UInt32(type, f.offset);
      out.text = std::to_string(out.unsigned_number);
      break;
    case Kind::kU64:
      out.unsigned_number = set.UInt64(type, f.offset);
      out.text = std::to_string(out.unsigned_number);
      break;
    case Kind::kReal:
      // Three decimals, as the text shows them.
      std::snprintf(buf, sizeof buf, "%.3f", set.Double(type, f.offset));
      out.text = buf;
      // Parsed back from the printed text so that number and text agree: a stored 66.66666 gives
      // "66.667" and 66.667. Both calls follow the same C locale, so a decimal comma would survive
      // the round trip too.
      out.real = std::strtod(buf, nullptr);
      break;
    case Kind::kText:
      out.utf8 = Cp437ToUtf8(set.Text(type, f.offset, f.width));
      // The quotes go into text only, while utf8 keeps the bare value. They make an empty field
      // visible as "".
      out.text = "\"" + out.utf8 + "\"";
      break;
    case Kind::kIndex:
      out.number = set.Int16(type, f.offset);
      out.utf8 = Cp437ToUtf8(f.vocabulary->Text(static_cast<int>(out.number)));
      // A row of this table may hold a "%s" that stands for the maker. MachineText fills it in,
      // and its result replaces the plain row set just above. It reads the machine record whatever
      // type was passed, which fits because only the machine layout uses this vocabulary.
      if (f.vocabulary == &kMachineModels) out.utf8 = Cp437ToUtf8(set.MachineText());
      out.text = std::to_string(out.number) + " (" + out.utf8 + ")";
      break;
  }
  return out;
}

// Every present table section, read whole within the reader's bound.
std::vector<TableEntry> ReadTables(const std::string& path) {
  // A section that is absent, too long, unreadable or not a valid table is passed over without an
  // error, so one bad table does not cost the report the others.
  std::vector<TableEntry> tables;
  for (int type = kFirstTableSection; type <= kLastTableSection; ++type) {
    SectionEntry e;
    // The entry is looked at only once the section has been found, and its length is bounded
    // before the buffer below is allocated. A negative length would become a huge size_t in the
    // cast and fail the same test.
    if (FindSection(path, type, &e) < 0 || static_cast<size_t>(e.length) > kMaxTableBytes) continue;
    std::vector<uint8_t> bytes(static_cast<size_t>(e.length), 0);
    if (!ReadSection(path, type, bytes)) continue;
    // A fresh table for each section, since the previous one has been moved into the result.
    Table t;
    if (ParseTable(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), t))
      tables.push_back({type, std::move(t)});
  }
  return tables;
}

// The bus record's entries: every kind but VLB, which the record does not fill.
std::vector<BusEntry> BusEntries(const DiagnosticRecordSet& set) {
  std::vector<BusEntry> out;
  for (int k = bus::kFirstKind; k <= bus::kLastKind; ++k) {
    // Entries are placed by kind and not by their position in the loop: kind 2 starts at twice
    // kEntrySize. The kind skipped below therefore still takes up its room, and later offsets do
    // not shift.
    const size_t at = bus::kEntrySize * static_cast<size_t>(k);
    if (k == bus::kVlb) continue;
    // Kinds with present at 0 are kept in the report; RecordsReportText is what leaves them out.
    out.push_back({k, std::string(kBuses.Text(k)), set.Int16(kBus, at + bus::kPresent),
                   set.Int16(kBus, at + bus::kDevices),
                   Cp437ToUtf8(set.Text(kBus, at + bus::kDetail, bus::kDetailWidth))});
  }
  return out;
}

// The network record's adapters, those with a name.
std::vector<NetworkAdapter> NetworkEntries(const DiagnosticRecordSet& set) {
  std::vector<NetworkAdapter> out;
  for (size_t i = 0; i < network::kEntryCount; ++i) {
    // Slots have a fixed size and follow one another from kEntries; the offsets used below count
    // from the start of the slot.
    const size_t at = network::kEntries + network::kEntrySize * i;
    std::string name =
        Cp437ToUtf8(set.Text(kNetwork, at + network::kEntryName, network::kEntryNameWidth));
    // An empty name marks an unused slot. It is skipped and does not end the loop, so a gap in the
    // middle does not hide the adapters after it.
    if (name.empty()) continue;
    // The values are matched to the members of NetworkAdapter by position, so a change of order in
    // that struct has to be repeated here.
    out.push_back(
        {std::move(name),
         Cp437ToUtf8(set.Text(kNetwork, at + network::kEntryDriver, network::kEntryDriverWidth)),
         set.UInt32(kNetwork, at + network::kEntrySpeed),
         set.Int16(kNetwork, at + network::kEntryKind),
         set.Int16(kNetwork, at + network::kEntryFlags),
         set.UInt32(kNetwork, at + network::kEntryMtu)});
  }
  return out;
}

}  // namespace

// Returns no status: a section that is not found shows as an absent record, and a table that
// cannot be read is left out.
RecordsReport ReadRecordsReport(const std::string& path, const DiagnosticRecordSet& set) {
  RecordsReport report;
  // Each catalogue type gets an entry even when the file lacks it; its fields then show the
  // defaults held by the set, and present tells the two cases apart.
  for (const RecordKind& k : kCatalogue) {
    RecordEntry entry;
    entry.type = k.type;
    entry.size = k.size;
    entry.present = FindSection(path, k.type) >= 0;
    const RecordLayout* layout = LayoutOf(k.type);
    entry.known = layout != nullptr;
    entry.name = layout ? layout->name : "detail";
    if (layout) {
      for (const Field& f : layout->fields)
        entry.fields.push_back(ValueOf(set, k.type, f));
      // Bus and network records hold repeated entries, which a flat list of fields cannot name, so
      // these go into lists of their own. This block runs only for a type with a layout, and so
      // depends on both types having one.
      if (k.type == kBus) {
        entry.buses = BusEntries(set);
        entry.cache_flag = set.Int16(kBus, bus::kCacheFlag);
      }
      if (k.type == kNetwork) entry.adapters = NetworkEntries(set);
    }
    report.records.push_back(std::move(entry));
  }
  report.tables = ReadTables(path);
  return report;
}

std::string RecordsReportText(const std::string& path, const RecordsReport& report) {
  std::string out = "File: " + path + "\n";
  // Collects the types the file lacks, to be printed as one list after the records, such as "5, 6,
  // 70".
  std::string absent;
  for (const RecordEntry& r : report.records) {
    if (!r.present) {
      absent += (absent.empty() ? "" : ", ") + std::to_string(r.type);
      continue;
    }
    out += "[" + std::to_string(r.type) + "] " + r.name + "\n";
    // Without a layout there are no fields to print, so only the size is given. It is the size
    // from the catalogue, not the length of the section in the file.
    if (!r.known) {
      out += "    (" + std::to_string(r.size) + " bytes, carried as read)\n";
      continue;
    }
    for (const RecordField& f : r.fields)
      out += std::string("    ") + std::string(f.name) + ": " + f.text +
             (f.is_private ? "  (private)" : "") + "\n";
    // Absent kinds are left out, but cache_flag is printed even when no bus is present.
    if (r.type == kBus) {
      for (const BusEntry& b : r.buses)
        if (b.present)
          out += "    bus " + std::to_string(b.kind) + " (" + b.name +
                 "): " + std::to_string(b.devices) + " devices" +
                 (b.detail.empty() ? "" : ", " + b.detail) + "\n";
      out += "    cache_flag: " + std::to_string(r.cache_flag) + "\n";
    }
    // Needs no test of the type, as the list is empty for other records. Only bit 0 of flags
    // decides the state: 1 and 3 print "up", 2 prints "down".
    for (const NetworkAdapter& a : r.adapters)
      out += "    adapter " + a.name + ": driver \"" + a.driver + "\", kind " +
             std::to_string(a.kind) + ", " + (a.flags & 1 ? "up" : "down") + ", " +
             std::to_string(a.speed_mbit) + " Mbit/s, MTU " + std::to_string(a.mtu) + "\n";
  }
  out +=
      "Records not in the file (at their defaults): " + (absent.empty() ? "none" : absent) + "\n";
  for (const TableEntry& e : report.tables) {
    // Null for a type without a known title; the heading then uses the name held in the table for
    // both of its parts.
    const TableKind* kind = TableKindOf(e.type);
    out += "[" + std::to_string(e.type) + "] " + (kind ? std::string(kind->title) : e.table.name) +
           " (" + e.table.name + ")\n";
    // Two fields are taken from each row without a check of its size, so is_key_value may hold
    // only for tables whose rows have at least two.
    if (e.table.is_key_value()) {
      for (const auto& row : e.table.rows)
        out += "    " + Cp437ToUtf8(row[0]) + ": " + Cp437ToUtf8(row[1]) + "\n";
      continue;
    }
    // Three spaces, because each column name brings one of its own; the names then start at the
    // same indent as the record fields.
    std::string head = "   ";
    for (const TableColumn& c : e.table.columns)
      head += " " + c.name + (c.is_private ? "(private)" : "");
    out += head + "\n";
    for (const auto& row : e.table.rows) {
      std::string line = "   ";
      // An empty field prints as "-" so that the columns can still be counted: the row "a", ""
      // ends in "| a | -".
      for (const std::string& field : row)
        line += " | " + (field.empty() ? "-" : Cp437ToUtf8(field));
      out += line + "\n";
    }
  }
  return out;
}

}  // namespace vl
