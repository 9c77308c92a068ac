// A DiagnosticFile as the collector leaves one, for the tests of what the program reads from it:
// the records the letter and the summary look at, written as sections with a fixed stamp.
#pragma once

#include <cstdint>
#include <string>

#include "core/platform/clock.h"

namespace vl::test {

struct DiagnosticFacts {
  std::string description = "NetWidget: 2.1";
  int serial_ports = 2;    // COM1 and COM2 have base addresses
  int parallel_ports = 1;  // LPT1
  bool cd_rom = true;
  int16_t network_index = 1;
  int16_t dos_major = 6, dos_minor = 20;
  bool windows = true;  // section 50 is written
  int16_t windows_major = 3, windows_minor = 10;
  int16_t collector_major = 2, collector_minor = 5;
  char format_letter = 'F';  // the head's format letter: 'A' is 0.8, 'F' 1.3
};

// The moment the sections of MakeDiagnosticFile are stamped with: 5 July 1996, 9:07.
LocalMoment CollectionMoment();

// Writes a DiagnosticFile holding `facts` at `path`; false when a write failed.
bool MakeDiagnosticFile(const std::string& path, const DiagnosticFacts& facts = {});

// A collected DiagnosticFile as an earlier request leaves it in the Data directory.
struct PriorFileSpec {
  std::string description = "A collection";
  bool header = true;      // section 1
  bool collection = true;  // section 61
  long size = 30000;       // in bytes, all told
  LocalMoment modified{{2024, 3, 1}, 12, 0, 0};
};
bool MakePriorFile(const std::string& path, const PriorFileSpec& prior = {});

}  // namespace vl::test
