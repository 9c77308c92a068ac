/*
 * Gathers the facts of one diagnostic file into a LetterDiagnostics, section by section. Records
 * are read into zero-filled buffers cut just long enough for the wanted fields, so most reads can
 * ignore their status and let zeros stand for missing data. File information, description and
 * Windows are tested for presence instead, and their has_ flags tell the letter whether to use
 * them.
 */
#include "core/letters/letter_diagnostics.h"

#include <array>
#include <vector>

#include "core/platform/bytes.h"

namespace vl {
namespace {

constexpr size_t kDescriptionTextWidth = 82;
constexpr int kFirstSerialSection = 12, kSerialSections = 4;
constexpr int kFirstParallelSection = 16, kParallelSections = 3;
constexpr size_t kPortBaseOffset = 2;
constexpr int kNetworkSection = 21;
constexpr size_t kNetworkIndexOffset = 519;
constexpr int kCdRomSection = 22;
constexpr size_t kCdRomOffset = 164;
constexpr int kDosSection = 48;
constexpr int kWindowsSection = 50;
constexpr size_t kWindowsVersionOffset = 256;
constexpr int kCollectorSection = 72;
constexpr size_t kCollectorVersionOffset = 260;

// The 16-bit field at `offset` of section `type`; 0 when the section or the field is missing.
int16_t Field16(const std::string& path, int type, size_t offset) {
  // The buffer ends right after the field, for example 521 bytes for the network index at 519, and
  // its zeros are the default.
  std::vector<uint8_t> record(offset + 2, 0);
  (void)ReadSection(path, type, record);
  return GetI16(record, offset);
}

int CountPorts(const std::string& path, int first, int count) {
  int ports = 0;
  // Counts every section with a non-zero base address without stopping at a gap: 0x3F8, 0, 0x3E8,
  // 0 gives 2.
  for (int type = first; type < first + count; ++type)
    if (Field16(path, type, kPortBaseOffset) != 0) ++ports;
  return ports;
}

}  // namespace

LetterDiagnostics ReadLetterDiagnostics(const std::string& path) {
  LetterDiagnostics d;
  if (Result<FileInfo> info = ReadFileInfo(path)) {
    d.has_file_info = true;
    d.file_info = *info;
  }

  std::array<uint8_t, kDescriptionRecordSize> description{};
  if (ReadSection(path, kDescriptionSection, description).ok()) {
    d.has_description = true;
    size_t length = 0;
    // The width limit ends the text when the record has no NUL, giving at most 82 characters.
    while (length < kDescriptionTextWidth && description[length] != 0)
      ++length;
    d.description.assign(reinterpret_cast<const char*>(description.data()), length);
  }

  // Presence is asked for separately because a zeroed record would look like version 0.0;
  // SummaryHardware leaves out the Windows line when the section is missing.
  if (FindSection(path, kWindowsSection) >= 0) {
    d.has_windows = true;
    std::array<uint8_t, kWindowsVersionOffset + 4> windows{};
    (void)ReadSection(path, kWindowsSection, windows);
    d.windows_major = GetI16(windows, kWindowsVersionOffset);
    d.windows_minor = GetI16(windows, kWindowsVersionOffset + 2);
  }

  std::array<uint8_t, 4> dos{};
  (void)ReadSection(path, kDosSection, dos);
  d.dos_major = GetI16(dos, 0);
  d.dos_minor = GetI16(dos, 2);

  d.serial_ports = CountPorts(path, kFirstSerialSection, kSerialSections);
  d.parallel_ports = CountPorts(path, kFirstParallelSection, kParallelSections);
  d.cd_rom = Field16(path, kCdRomSection, kCdRomOffset) != 0;
  d.network_index = Field16(path, kNetworkSection, kNetworkIndexOffset);

  std::array<uint8_t, kCollectorVersionOffset + 4> collector{};
  (void)ReadSection(path, kCollectorSection, collector);
  d.collector_major = GetI16(collector, kCollectorVersionOffset);
  d.collector_minor = GetI16(collector, kCollectorVersionOffset + 2);
  return d;
}

}  // namespace vl
