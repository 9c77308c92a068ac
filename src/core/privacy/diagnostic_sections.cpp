/*
 * Sorts numbered sections into areas, turns them into UTF-8 text and replaces identifiers in them.
 * One static map of record layouts serves both sides: ViewSection reads fields through it to show
 * text and collect identifiers, and RedactSection walks the same fields to redact them, so a field
 * added to the map is shown and redacted alike. Tables go another way, through ParseTable for the
 * view and Redactor::InText for redaction. Neither path changes the bytes it is given or needs the
 * other to have run.
 */
#include "core/privacy/diagnostic_sections.h"

#include <algorithm>
#include <map>
#include <span>

#include "core/diagnostics/container.h"
#include "core/platform/codepage.h"
#include "core/summary/diagnostic_records.h"
#include "core/summary/table_section.h"

namespace vl {
namespace {

using namespace records;

// Both ends are inclusive, so a single type is written {3, 3}. The array below must have exactly
// as many rows as its size says: a spare element would be {0, 0, kSystem} and claim type 0.
struct AreaRange {
  int first, last;
  DiagnosticArea area;
};

// Keep in step with the table at the top of diagnostic_sections.h.
constexpr std::array<AreaRange, 23> kAreaRanges = {{
    {3, 3, DiagnosticArea::kSystem},      {5, 7, DiagnosticArea::kSystem},
    {61, 61, DiagnosticArea::kSystem},    {70, 70, DiagnosticArea::kSystem},
    {72, 73, DiagnosticArea::kSystem},    {100, 102, DiagnosticArea::kSystem},
    {113, 114, DiagnosticArea::kSystem},  {117, 118, DiagnosticArea::kSystem},
    {4, 4, DiagnosticArea::kMemory},      {103, 103, DiagnosticArea::kMemory},
    {120, 120, DiagnosticArea::kMemory},  {8, 11, DiagnosticArea::kDrives},
    {22, 22, DiagnosticArea::kDrives},    {104, 105, DiagnosticArea::kDrives},
    {21, 21, DiagnosticArea::kNetwork},   {108, 108, DiagnosticArea::kNetwork},
    {12, 20, DiagnosticArea::kDevices},   {23, 24, DiagnosticArea::kDevices},
    {63, 65, DiagnosticArea::kDevices},   {106, 107, DiagnosticArea::kDevices},
    {109, 112, DiagnosticArea::kDevices}, {115, 116, DiagnosticArea::kDevices},
    {119, 119, DiagnosticArea::kDevices},
}};

// The range is half-open and ends after the fifth user file, so another user file would need the 5
// raised here.
bool IsProgramSection(int type) {
  return type == kDescriptionSection || type == kRequestFileSection ||
         (type >= kFirstVendorFileSection && type < kFirstUserFileSection + 5);
}

// Fields are listed in the order ViewSection prints them. An empty list means that the record is
// known to have no text to show, which is not the same as having no Layout.
struct Layout {
  std::string title;
  std::vector<RecordTextField> fields;
};

// Without `identifies` a field is still shown and redacted, but ViewSection does not report its
// value as an identifier.
RecordTextField Field(size_t offset, size_t width, std::string name,
                      std::optional<IdentifierKind> identifies = std::nullopt) {
  return {offset, width, std::move(name), identifies};
}

// The records whose layout is known (core/summary/diagnostic_records.h), by section type.
const std::map<int, Layout>& Layouts() {
  // Built at the first call and then kept for the life of the program, so pointers and references
  // into the map stay valid.
  static const std::map<int, Layout> layouts = [] {
    std::map<int, Layout> m;
    // Marks the fields whose value is reported whole, because a serial number has no shape that a
    // text search could recognise.
    constexpr auto kSerial = IdentifierKind::kSerialNumber;
    m[kDescription] = {"Description", {Field(description::kText, description::kTextWidth, "text")}};
    m[kMachine] = {"Machine and BIOS",
                   {Field(machine::kMakerText, machine::kMakerTextWidth, "maker"),
                    Field(machine::kProductText, machine::kProductTextWidth, "product"),
                    Field(machine::kBiosDate, machine::kBiosDateWidth, "BIOS date"),
                    Field(machine::kBiosVersion, machine::kBiosVersionWidth, "BIOS version")}};
    m[kCollection] = {"Collection and memory",
                      {Field(collection::kTests, collection::kTestsWidth, "tests")}};
    m[kProcessor] = {
        "Processor and bus",
        {Field(processor::kArchitecture, processor::kArchitectureWidth, "architecture")}};
    // The section types of the two disks are consecutive while the title counts from 1: i = 0
    // gives kFirstDisk and "Hard disk 1". The other numbered records below rely on consecutive
    // types too.
    for (int i = 0; i < 2; ++i)
      m[kFirstDisk + i] = {"Hard disk " + std::to_string(i + 1),
                           {Field(disk::kName, disk::kNameWidth, "device"),
                            Field(disk::kModel, disk::kModelWidth, "model"),
                            Field(disk::kSerial, disk::kSerialWidth, "serial", kSerial)}};
    for (int i = 0; i < 2; ++i)
      m[kFirstFloppy + i] = {std::string("Floppy drive ") + static_cast<char>('A' + i),
                             {Field(floppy::kName, floppy::kNameWidth, "device")}};
    for (int i = 0; i < kSerialPorts; ++i)
      m[kFirstSerial + i] = {"Serial port COM" + std::to_string(i + 1),
                             {Field(port::kName, port::kNameWidth, "device")}};
    for (int i = 0; i < 2; ++i)
      m[kFirstVideo + i] = {
          i == 0 ? "Video adapter" : "Second video adapter",
          {Field(video::kName, video::kNameWidth, "name"),
           Field(video::kDriver, video::kDriverWidth, "driver"),
           Field(video::kAddress, video::kAddressWidth, "PCI address"),
           Field(video::kMonitorName, video::kMonitorNameWidth, "monitor"),
           Field(video::kMonitorMaker, video::kMonitorMakerWidth, "monitor maker"),
           Field(video::kMonitorSerial, video::kMonitorSerialWidth, "monitor serial", kSerial)}};
    // The record holds a fixed number of entries of equal size. Field offsets count from the start
    // of the record, not of the entry, hence `at` is added to each.
    Layout net{"Network", {}};
    for (size_t e = 0; e < network::kEntryCount; ++e) {
      const size_t at = network::kEntries + e * network::kEntrySize;
      const std::string n = std::to_string(e + 1);
      net.fields.push_back(
          Field(at + network::kEntryName, network::kEntryNameWidth, "adapter " + n + " name"));
      net.fields.push_back(Field(at + network::kEntryDriver, network::kEntryDriverWidth,
                                 "adapter " + n + " driver"));
    }
    m[kNetwork] = net;
    m[kCdRom] = {"CD-ROM",
                 {Field(cdrom::kName, cdrom::kNameWidth, "device"),
                  Field(cdrom::kModel, cdrom::kModelWidth, "model")}};
    m[kSound] = {"Sound", {Field(sound::kDriver, sound::kDriverWidth, "driver")}};
    m[kMouse] = {"Mouse", {Field(mouse::kName, mouse::kNameWidth, "name")}};
    for (int i = 0; i < 2; ++i)
      m[kFirstModem + i] = {i == 0 ? "Modem" : "Second modem",
                            {Field(modem::kName, modem::kNameWidth, "device"),
                             Field(modem::kDescription, modem::kDescriptionWidth, "description")}};
    // Ten entries from offset 0 on, named "bus 0 detail" to "bus 9 detail"; unlike the adapters
    // they count from 0.
    Layout buses{"Buses", {}};
    for (size_t k = 0; k < 10; ++k)
      buses.fields.push_back(Field(k * bus::kEntrySize + bus::kDetail, bus::kDetailWidth,
                                   "bus " + std::to_string(k) + " detail"));
    m[kBus] = buses;
    m[kProcessorNames] = {"Processor names",
                          {Field(names::kProcessorMaker, names::kWidth, "processor maker"),
                           Field(names::kProcessorName, names::kWidth, "processor"),
                           Field(names::kCoprocessorMaker, names::kWidth, "coprocessor maker"),
                           Field(names::kCoprocessorName, names::kWidth, "coprocessor")}};
    m[kCollector] = {"Collector",
                     {Field(collector_record::kText, collector_record::kTextWidth, "collector")}};
    // Listed without fields so that ViewSection prints "numbers only" instead of searching the
    // binary data for chance texts.
    for (int i = 0; i < kParallelPorts; ++i)
      m[kFirstParallel + i] = {"Parallel port LPT" + std::to_string(i + 1), {}};
    m[kCollectionDetail] = {"Collection detail", {}};
    return m;
  }();
  return layouts;
}

// The pointer leads into the static map, so the caller must not free it; null means that the
// layout is unknown.
const Layout* LayoutOf(int type) {
  const auto& all = Layouts();
  const auto it = all.find(type);
  return it == all.end() ? nullptr : &it->second;
}

// A record may be shorter than its layout. The offset is tested first because substr throws when
// it lies past the end; a field at 8 of width 4 in a record of 10 bytes gives the last 2.
std::string_view Window(std::string_view bytes, size_t offset, size_t width) {
  if (offset >= bytes.size()) return {};
  return bytes.substr(offset, std::min(width, bytes.size() - offset));
}

// A field's text: up to its first NUL.
std::string FieldText(std::string_view bytes, const RecordTextField& f) {
  std::string_view w = Window(bytes, f.offset, f.width);
  // Without a NUL, find returns npos, the largest size_t, and min then takes the whole window: a
  // text may fill its field completely.
  return std::string(w.substr(0, std::min(w.find('\0'), w.size())));
}

// Bytes from 0x80 up count as text, since the data is in code page 437. A line feed does not, so a
// run never spans two lines.
bool IsPrintable(unsigned char c) {
  return c == '\t' || (c >= 0x20 && c != 0x7F);
}

// Type 50 with the title "Record" gives "Record (section 50)" as long as 50 is no table.
std::string SectionHeading(int type, std::string_view title) {
  const bool table = TableKindOf(type) != nullptr;
  return std::string(title) + (table ? " (table " : " (section ") + std::to_string(type) + ")\n";
}

// Keeps the order of first appearance and drops repeats, so a serial number standing in several
// rows is listed once.
void AddIdentifier(std::vector<Identifier>& out, IdentifierKind kind, std::string value) {
  if (value.empty()) return;
  Identifier id{kind, std::move(value)};
  if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(std::move(id));
}

// Parsing decides only the head line, the identifiers and the "key: value" form. When it fails,
// the lines are still shown as they stand, the first included, but no identifiers are reported.
SectionView ViewTable(int type, const TableKind& kind, std::string_view bytes) {
  SectionView view;
  view.text = SectionHeading(type, kind.title);
  Table table;
  const bool parsed = ParseTable(bytes, table);
  std::string_view rest = bytes;
  // The head line names the columns; a private one is marked with "!" as in the file.
  if (parsed) {
    // The head line is taken off here because it is rebuilt from the columns or, for a list of
    // named values, left out. A table without a line feed is all head and has no rows.
    const size_t first = bytes.find('\n');
    rest = first == std::string_view::npos ? std::string_view() : bytes.substr(first + 1);
    if (!table.is_key_value()) {
      std::string head;
      for (const TableColumn& c : table.columns)
        head += (head.empty() ? "" : "\t") + std::string(c.is_private ? "!" : "") + c.name;
      view.text += Cp437ToUtf8(head) + "\n";
    }
    // A row may have fewer or more fields than there are columns; both limits are needed to keep
    // either index in range.
    for (const auto& row : table.rows)
      for (size_t c = 0; c < row.size() && c < table.columns.size(); ++c)
        if (table.columns[c].is_private)
          AddIdentifier(view.identifiers,
                        table.columns[c].name == "mac" ? IdentifierKind::kHardwareAddress
                                                       : IdentifierKind::kSerialNumber,
                        Cp437ToUtf8(row[c]));
  }
  // Every line as the file holds it, fields beyond the columns included.
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string shown;
    // Only the first TAB separates key from value, later ones become blanks: "cpu", TAB, "a", TAB,
    // "b" is shown as "cpu: a b". A line without a TAB is shown as it is, without a colon.
    if (parsed && table.is_key_value()) {
      const size_t tab = line.find('\t');
      shown = std::string(line.substr(0, tab));
      if (tab != std::string_view::npos) {
        std::string value(line.substr(tab + 1));
        std::replace(value.begin(), value.end(), '\t', ' ');
        shown += ": " + value;
      }
    } else {
      shown = std::string(line);
    }
    view.text += Cp437ToUtf8(shown) + "\n";
    // The last line may lack its line feed. When it has one, `rest` becomes empty below and the
    // loop ends without adding a blank line.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return view;
}

}  // namespace

std::string_view AreaName(DiagnosticArea area) {
  switch (area) {
    case DiagnosticArea::kSystem:
      return "System";
    case DiagnosticArea::kMemory:
      return "Memory";
    case DiagnosticArea::kDrives:
      return "Drives";
    case DiagnosticArea::kNetwork:
      return "Network";
    case DiagnosticArea::kDevices:
      return "Devices";
    case DiagnosticArea::kOther:
      return "Other records";
  }
  return "Other records";
}

// The program's own sections are tested first; they are not in the table and would otherwise fall
// into kOther, where the user could leave them out.
std::optional<DiagnosticArea> AreaOf(int type) {
  if (IsProgramSection(type)) return std::nullopt;
  for (const AreaRange& r : kAreaRanges)
    if (type >= r.first && type <= r.last) return r.area;
  return DiagnosticArea::kOther;
}

// A reference is returned, so the empty result needs an object that outlives the call. Callers
// cannot tell an unknown layout from one without text fields.
const std::vector<RecordTextField>& RecordTextFields(int type) {
  static const std::vector<RecordTextField> none;
  const Layout* layout = LayoutOf(type);
  return layout ? layout->fields : none;
}

std::string PrintableRuns(std::string_view bytes, size_t min_length) {
  std::string out;
  for (size_t i = 0; i < bytes.size();) {
    size_t end = i;
    while (end < bytes.size() && IsPrintable(static_cast<unsigned char>(bytes[end])))
      ++end;
    if (end - i >= min_length) {
      out.append(bytes.substr(i, end - i));
      out += '\n';
    }
    // The byte at `end` stopped the run and is skipped, so the loop advances even when the run was
    // empty.
    i = end + 1;
  }
  return out;
}

SectionView ViewSection(int type, std::string_view bytes) {
  if (const TableKind* kind = TableKindOf(type)) return ViewTable(type, *kind, bytes);
  SectionView view;
  if (const Layout* layout = LayoutOf(type)) {
    view.text = SectionHeading(type, layout->title);
    for (const RecordTextField& f : layout->fields) {
      // Converted before it is stored, so that the identifier is spelt exactly as in the shown
      // text.
      const std::string text = Cp437ToUtf8(FieldText(bytes, f));
      if (text.empty()) continue;
      view.text += f.name + ": " + text + "\n";
      if (f.identifies) AddIdentifier(view.identifiers, *f.identifies, text);
    }
    if (layout->fields.empty()) view.text += "numbers only\n";
    return view;
  }
  view.text = SectionHeading(type, "Record") + std::to_string(bytes.size()) +
              " bytes, carried as the collector wrote them";
  const std::string runs = PrintableRuns(bytes);
  view.text += runs.empty() ? "\n" : "; the texts in it:\n" + Cp437ToUtf8(runs);
  return view;
}

// With nothing to replace, the section is returned byte for byte.
std::string RedactSection(int type, std::string_view bytes, const Redactor& redactor) {
  if (redactor.empty() || !redactor.Leaks(bytes)) return std::string(bytes);
  if (TableKindOf(type)) {
    // Replacements in a table may change its length. If the result would exceed the size limit,
    // the original bytes are redacted in place below instead, where they cannot grow.
    std::string text = redactor.InText(bytes);
    if (text.size() <= kMaxTableBytes) return text;
  }
  // `all` points into the buffer of `out`, so `out` must not be resized while the span is in use.
  // Its fixed length is what keeps the offsets of a record unchanged.
  std::string out(bytes);
  std::span<uint8_t> all(reinterpret_cast<uint8_t*>(out.data()), out.size());
  for (const RecordTextField& f : RecordTextFields(type)) {
    // In a record cut short, a field beyond the end is skipped, since subspan must not start past
    // it; one that straddles the end is clipped.
    if (f.offset >= all.size()) continue;
    redactor.InField(all.subspan(f.offset, std::min(f.width, all.size() - f.offset)));
  }
  // What is left outside the fields (or in a record of unknown layout) goes in place.
  redactor.InPlace(all);
  return out;
}

}  // namespace vl
