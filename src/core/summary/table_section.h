// Table sections: what the collector found that the fixed records cannot hold (the distribution
// and kernel, device names and drivers, mounts, loaded modules ...), one table per section, in
// section types 100 to 120, which the record format leaves unused. docs/diagnostic-records.md
// lists the tables and their columns.
//
// Layout of a table section (decompressed): text in CP437, every line ended by LF (0x0A):
//
//   line 1    "#" table name, then for each column a TAB (0x09) and the column's name
//   line 2…   one row each: its fields separated by TAB, as many as there are columns (a short
//             row has empty fields at its end; fields beyond the columns are dropped)
//
// A field never holds TAB, CR or LF. A column whose name begins with "!" holds what identifies
// the machine or a person (serial numbers, MAC addresses); the "!" is not part of the name, and the
// privacy review (core/privacy) may replace those fields by its marks. Tables of two columns named
// "key" and "value" are lists of named values.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

inline constexpr int kFirstTableSection = 100;
inline constexpr int kLastTableSection = 120;
// What a reader takes from one table section at most.
inline constexpr size_t kMaxTableBytes = 256 * 1024;
inline constexpr size_t kMaxTableColumns = 32;

struct TableKind {
  int type;
  std::string_view name;  // as in the table's first line
  std::string_view title;
};

// Keep in step with docs/diagnostic-records.md.
inline constexpr std::array<TableKind, 21> kTableKinds = {{
    {100, "system", "Operating system"},
    {101, "machine", "Machine"},
    {102, "processor", "Processor"},
    {103, "memory", "Memory"},
    {104, "disks", "Disks and partitions"},
    {105, "mounts", "Mounted file systems"},
    {106, "pci", "PCI devices"},
    {107, "usb", "USB devices"},
    {108, "network", "Network interfaces"},
    {109, "display", "Displays"},
    {110, "sound", "Sound cards"},
    {111, "input", "Input devices"},
    {112, "power", "Power supplies"},
    {113, "clock", "Clock"},
    {114, "modules", "Loaded kernel modules"},
    {115, "interrupts", "Interrupts"},
    {116, "ioports", "I/O ports"},
    {117, "capabilities", "Device capabilities"},
    {118, "benchmark", "Benchmark"},
    {119, "ports", "Serial and parallel ports"},
    {120, "swap", "Swap areas"},
}};

namespace table {
inline constexpr int kSystem = 100, kMachine = 101, kProcessor = 102, kMemory = 103, kDisks = 104,
                     kMounts = 105, kPci = 106, kUsb = 107, kNetwork = 108, kDisplay = 109,
                     kSound = 110, kInput = 111, kPower = 112, kClock = 113, kModules = 114,
                     kInterrupts = 115, kIoPorts = 116, kCapabilities = 117, kBenchmark = 118,
                     kPorts = 119, kSwap = 120;
}

// The kind of a table section type, or nullptr.
const TableKind* TableKindOf(int type);

struct TableColumn {
  std::string name;
  bool is_private = false;
};

struct Table {
  std::string name;
  std::vector<TableColumn> columns;
  std::vector<std::vector<std::string>> rows;  // each as long as `columns`

  bool is_key_value() const {
    return columns.size() == 2 && columns[0].name == "key" && columns[1].name == "value";
  }
};

// Builds a table: Column for each column first, then rows.
class TableBuilder {
 public:
  explicit TableBuilder(std::string_view name);
  // A key/value table.
  static TableBuilder KeyValue(std::string_view name);

  TableBuilder& Column(std::string_view name, bool is_private = false);
  // A row of fields; tabs and line breaks in them become spaces.
  void Row(std::vector<std::string> fields);
  // A row of a key/value table; an empty value is left out.
  void Add(std::string_view key, std::string_view value);
  bool empty() const { return table_.rows.empty(); }
  const Table& table() const { return table_; }
  // The section's bytes.
  std::string Serialize() const;

 private:
  Table table_;
};

// The section's text as a table. False (and `out` empty) when the first line is not a table head
// or the text is longer than kMaxTableBytes.
bool ParseTable(std::string_view text, Table& out);

}  // namespace vl
