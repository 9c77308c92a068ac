// The DiagnosticRecordSet: the records of one DiagnosticFile decoded into memory, one fixed-size
// record per section type of the catalogue (core/summary/diagnostic_records.h), each at its
// defaults where the file lacks the section, plus the three variable-size blocks (Windows record
// and the two counted lists), which are read only on request. The program keeps one set for the
// whole run and reloads it whenever a DiagnosticFile is attached.
//
// Texts come back in the OEM code page (CP437), as the collector wrote them; whoever shows them
// converts them (core/platform/codepage.h).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/platform/result.h"
#include "core/summary/diagnostic_records.h"

namespace vl {

class DiagnosticRecordSet {
 public:
  DiagnosticRecordSet() { ResetRecordSet(); }

  // Every record at its defaults; the variable-size blocks are freed.
  void ResetRecordSet();
  // ResetRecordSet, then every section of the catalogue read into its record, in the order the
  // format gives. A section longer than its record fills it and the rest is dropped; a shorter
  // one leaves the rest at the default. A failure when the file's head cannot be read.
  [[nodiscard]] Status LoadRecordSet(const std::string& path);
  // The description record by itself (section 1 must be present), the collector's level and run
  // mode from section 72, and, when section 61 is present, sections 61, 73 and 72 whole.
  [[nodiscard]] Status ReadDescription(const std::string& path);
  // Sections 50, 58 and 59 (section 50 must be present; each at most kMaxVariableBlock bytes).
  // A failure keeps the blocks loaded before it; it names the first block that could not be.
  [[nodiscard]] Status LoadVariableBlocks(const std::string& path);
  void ReleaseVariableBlocks();

  // The record of `type`, empty for a type without a fixed-size record.
  std::span<const uint8_t> Record(int type) const;
  std::span<uint8_t> MutableRecord(int type);

  // Fields of a record; 0 (or empty) when the field lies outside it.
  int16_t Int16(int type, size_t offset) const;
  uint16_t UInt16(int type, size_t offset) const;
  uint32_t UInt32(int type, size_t offset) const;
  uint64_t UInt64(int type, size_t offset) const;
  double Double(int type, size_t offset) const;
  std::string Text(int type, size_t offset, size_t width) const;

  // The Windows record (empty unless loaded) and the counted lists 58 and 59: `which` 0 or 1.
  std::span<const uint8_t> windows_record() const { return windows_; }
  bool has_windows_record() const { return has_windows_; }
  int list_count(int which) const { return list_counts_[Which(which)]; }
  std::span<const uint8_t> list(int which) const { return lists_[Which(which)]; }

  // Text operations, in the OEM code page.
  // Maker text, a space and the processor name (record 70); without the maker only the name.
  std::string ProcessorText(bool with_maker) const;
  std::string CoprocessorText(bool with_maker) const;
  // The main bus; with the width " (%d bit)" follows unless the bus is unknown.
  std::string BusText(bool with_width) const;
  std::string BiosMakerText() const;
  // `adapter` 0 (primary) or 1.
  std::string MonitorText(int adapter) const;
  // "None" without a first adapter; else "VGA (256K)" and, with a second one, ", MDA (4K)".
  std::string VideoListText() const;
  // The machine model's row with the machine maker's name in place of its "%s".
  std::string MachineText() const;
  std::string DosVersionText() const;
  int SerialPortCount() const;
  int ParallelPortCount() const;

 private:
  static size_t Which(int which) { return which == 0 ? 0 : 1; }
  void SetDefaults();
  void ApplyCollectorDefaults();

  std::array<std::vector<uint8_t>, records::kLastRecordType + 1> records_;
  std::vector<uint8_t> windows_;
  bool has_windows_ = false;
  std::array<std::vector<uint8_t>, 2> lists_;
  std::array<int, 2> list_counts_{};
};

}  // namespace vl
