// The sections of a DiagnosticFile as a privacy review sees them: grouped into areas the user may
// leave out as a whole, shown as text, and redacted without breaking their layout.
//
// Areas, by section type (docs/diagnostic-records.md has the records and tables):
//
//   area      records                               tables
//   System    3, 5, 6, 7, 61, 70, 72, 73            100 system, 101 machine, 102 processor,
//                                                   113 clock, 114 modules, 117 capabilities,
//                                                   118 benchmark
//   Memory    4                                     103 memory, 120 swap
//   Drives    8, 9, 10, 11, 22                      104 disks, 105 mounts
//   Network   21                                    108 network
//   Devices   12 to 20, 23, 24, 63, 64, 65          106 pci, 107 usb, 109 display, 110 sound,
//                                                   111 input, 112 power, 115 interrupts,
//                                                   116 ioports, 119 ports
//   Other     every other type (the records carried as read, 50, 58, 59, unknown ones)
//
// The program's own sections belong to no area: 1 (the description, whose presence marks a
// complete file), 80 (the request file), 82 to 86 and 87 to 91 (the vendor's and the user's files).
//
// Redaction keeps each layout: in a record of known layout every text field is redacted inside
// its width (core/privacy/redactor.h: InField), and whatever is left anywhere else in the record is
// replaced in place; a record of unknown layout is redacted in place; a table section is text, and
// its marks hold no TAB or line feed, so its rows keep their fields.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/privacy/identifiers.h"
#include "core/privacy/redactor.h"

namespace vl {

enum class DiagnosticArea : uint8_t { kSystem, kMemory, kDrives, kNetwork, kDevices, kOther };

inline constexpr std::array<DiagnosticArea, 6> kDiagnosticAreas = {
    DiagnosticArea::kSystem,  DiagnosticArea::kMemory,  DiagnosticArea::kDrives,
    DiagnosticArea::kNetwork, DiagnosticArea::kDevices, DiagnosticArea::kOther};

// "System", "Memory", "Drives", "Network", "Devices", "Other records".
std::string_view AreaName(DiagnosticArea area);

// The area of a section type; none for the program's own sections.
std::optional<DiagnosticArea> AreaOf(int type);

// A NUL-terminated text field of a record.
struct RecordTextField {
  size_t offset = 0;
  size_t width = 0;
  std::string name;
  // The field's whole value is an identifier of this kind (a disk's serial number), whatever
  // its shape.
  std::optional<IdentifierKind> identifies;
};

// The text fields of the record of `type`, empty for a type whose layout is not known here.
const std::vector<RecordTextField>& RecordTextFields(int type);

// A section as the review shows it.
struct SectionView {
  std::string text;                     // UTF-8, lines ended by LF, a heading first
  std::vector<Identifier> identifiers;  // what its layout says identifies (private fields)
};

// Section `type` of `bytes` (decoded): a record's text fields as "name: value" lines; a table's
// column names and rows with their fields between TABs, a list of named values as "key: value"
// lines; a record of unknown layout as the texts
// found in it.
SectionView ViewSection(int type, std::string_view bytes);

// The section with every redacted value replaced, its layout kept.
std::string RedactSection(int type, std::string_view bytes, const Redactor& redactor);

// Texts of at least `min_length` printable bytes in binary data, one per line.
std::string PrintableRuns(std::string_view bytes, size_t min_length = 4);

}  // namespace vl
