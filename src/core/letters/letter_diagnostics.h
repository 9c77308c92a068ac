// The facts of a DiagnosticFile that the letter's summary block prints beside the request's
// SummaryStrings: read straight from the file's records, each falling back to the record's
// default when its section is missing. Offsets are inside the decompressed section; integers are
// little-endian, 16-bit fields signed.
//
//   section  offset  width  field                                default
//   1        0       82     description text, NUL-terminated     (section 1 marks the file whole)
//   12-15    2       2      serial port base address; 0 no port  0
//   16-18    2       2      parallel port base address; 0 none   0
//   21       519     2      network index; 0 none                0
//   22       164     2      CD-ROM drive present when not 0      0
//   48       0       2      DOS major version                    0
//   48       2       2      DOS minor version                    0
//   50       256     2      Windows major version                (no record: no Windows line)
//   50       258     2      Windows minor version
//   72       260     2      collector version, major             0
//   72       262     2      collector version, minor             0
//
// The file's format version and collection date come from its head and the entry of section 1
// (ReadFileInfo).
#pragma once

#include <string>

#include "core/diagnostics/container.h"

namespace vl {

struct LetterDiagnostics {
  bool has_file_info = false;  // ReadFileInfo succeeded
  FileInfo file_info;
  bool has_description = false;  // section 1 is present
  std::string description;       // as the file holds it
  bool has_windows = false;      // section 50 is present
  int windows_major = 0, windows_minor = 0;
  int dos_major = 0, dos_minor = 0;
  int serial_ports = 0, parallel_ports = 0;
  bool cd_rom = false;
  int network_index = 0;
  int collector_major = 0, collector_minor = 0;
};

// What `path` holds; a missing or unreadable file gives the defaults throughout.
LetterDiagnostics ReadLetterDiagnostics(const std::string& path);

}  // namespace vl
