/*
 * Turns the decoded records of one machine into the lines of its summary. BuildSummary passes the
 * same read-only record set to small helpers, which pick fields, choose a fixed text by its id or
 * format a number, and hand back a finished string. No line is built from another, so the order of
 * the calls is free. Record and vocabulary texts, apart from the class line's, go through Ansi;
 * the fixed texts and numbers are plain ASCII and need no conversion.
 */
#include "core/summary/summary.h"

#include <cstdio>

#include "core/platform/codepage.h"
#include "core/summary/vocabulary.h"

namespace vl {
namespace {

using namespace records;

std::string Ansi(std::string_view oem) {
  return Cp437ToCp1252(oem);
}

std::string Text(int id) {
  return std::string(SummaryTextOf(id));
}

// A maker other than 0 names the machine directly; otherwise the class follows from the
// processor's row. The four Mid-Level rows have to be tested before p >= 10, or an 80386SX (row
// 10) would read as High Performance like the 80386DX (row 12).
std::string ClassLine(const DiagnosticRecordSet& r) {
  if (r.Int16(kMachine, machine::kMaker) != 0) return r.MachineText();
  const int p = r.Int16(kProcessor, processor::kIndex);
  const double mhz = r.Double(kProcessor, processor::kSpeed);
  // This range also takes in "Unknown" and the rows after it, so an x86-64 at 3000 MHz is
  // Ultra-high and an 80486SX at 25 MHz is High. The Nx586 falls through to p >= 10, where speed
  // plays no part.
  if (p >= vocab::k80486Sx && p != vocab::kNx586) return Text(mhz >= 33.0 ? 44023 : 44024);
  if (p == 10 || p == 11 || p == 14 || p == 15) return Text(44026);  // SX, SL, SLC, 486SLC
  if (p >= 10) return Text(44024);
  if (p == vocab::k80286) return Text(44027);
  return Text(44028);
}

std::string ProcessorLine(const DiagnosticRecordSet& r) {
  const double mhz = r.Double(kProcessor, processor::kSpeed);
  char buf[64];
  // Slow clocks keep one decimal: 4.77 gives ", 4.8 MHz". The field is at least three characters
  // wide, so 33 gives two spaces after the comma and 100 gives one.
  if (mhz >= 6.0)
    std::snprintf(buf, sizeof buf, ", %3.0lf MHz", mhz);  // 54013
  else
    std::snprintf(buf, sizeof buf, ", %3.1lf MHz", mhz);  // 54014
  return Ansi(r.ProcessorText(true)) + buf;
}

std::string CoprocessorLine(const DiagnosticRecordSet& r) {
  if (r.Int16(kProcessor, processor::kCoprocessor) == 0) return Text(54015);
  std::string text = r.CoprocessorText(true);
  // With nothing but spaces the search returns npos, and the erase then empties the text.
  text.erase(0, text.find_first_not_of(' '));
  return Ansi(text);
}

std::string BusLine(const DiagnosticRecordSet& r) {
  std::string names;
  for (int k = bus::kFirstKind; k <= bus::kLastKind; ++k) {
    // The VLB flag is where the program keeps its cache flag (diagnostic_records.h).
    if (k == bus::kVlb) continue;
    // Each kind has its own entry of kEntrySize bytes, so the kind number selects the entry.
    // Present flags for ISA and PCI give "Bus ISA, PCI".
    if (r.Int16(kBus, bus::kEntrySize * static_cast<size_t>(k) + bus::kPresent) == 0) continue;
    if (!names.empty()) names += ", ";
    names += kBuses.Text(k);
  }
  // With no kind flagged, the main bus stands in, with its width.
  if (names.empty()) names = r.BusText(true);
  // The label and the names are joined with a space.
  return Text(54020) + " " + Ansi(names);
}

std::string MemoryLine(const DiagnosticRecordSet& r) {
  // Counted in KB, in 64 bits so that adding two 32-bit fields cannot wrap.
  long long total = r.UInt32(kCollection, collection::kBaseMemory);
  if (r.Int16(kMachine, machine::kClass) != machine::kClassNoExtended)
    total += static_cast<long long>(r.UInt32(kCollection, collection::kExtendedMemory)) +
             collection::kSummaryAddedKb;
  char buf[64];
  // Exactly 1024 still prints as "1024 K Memory". Above that the division drops the remainder:
  // 2047 gives "1 MB Memory".
  if (total <= 1024)
    std::snprintf(buf, sizeof buf, "%lld K Memory", total);  // 54016
  else
    std::snprintf(buf, sizeof buf, "%lld MB Memory", total / 1024);  // 54017
  return buf;
}

std::string BiosLine(const DiagnosticRecordSet& r) {
  const int flags = r.Int16(kMachine, machine::kBiosFlags);
  std::string line = Text(54041) + Text(flags & machine::kFlagPlugAndPlay ? 54043 : 54045);
  // The kind and "Flash" are joined with a space.
  if (flags & machine::kFlagFlash) line += " " + Text(54044);
  return line;
}

// A disk record's KB field, or the byte count beside it when the field is saturated.
long long DiskKb(const DiagnosticRecordSet& r, int type, size_t kb_offset, size_t bytes_offset) {
  // A saturated field with a byte count of 0 is returned as it stands.
  uint32_t kb = r.UInt32(type, kb_offset);
  if (kb == kSaturated && r.UInt64(type, bytes_offset) != 0)
    return static_cast<long long>(r.UInt64(type, bytes_offset) / 1024);
  return kb;
}

// Only the first disk reports its absence; a missing second disk leaves both strings empty.
void DiskLines(const DiagnosticRecordSet& r, int type, bool first, std::string& size,
               std::string& free) {
  // The strings are reused between calls, so text from an earlier record set must go before the
  // early return.
  size.clear();
  free.clear();
  if (r.Int16(type, disk::kPresent) == 0) {
    if (first) size = Text(54023);
    return;
  }
  char buf[64];
  // KB are divided by 1000 here, not by 1024 as in MemoryLine: 2097152 KB prints as "2097 MB Hard
  // Drive".
  std::snprintf(buf, sizeof buf, "%lld MB Hard Drive",  // 54022
                DiskKb(r, type, disk::kSize, disk::kSizeBytes) / 1000);
  size = buf;
  std::snprintf(buf, sizeof buf, "%lld MB Available",  // 54024
                DiskKb(r, type, disk::kFree, disk::kFreeBytes) / 1000);
  free = buf;
}

std::string FloppyLine(const DiagnosticRecordSet& r, int type) {
  const int kind = r.Int16(type, floppy::kType);
  if (kind == vocab::kNoFloppy) return {};
  return Ansi(kFloppyTypes.Text(kind)) + " Floppy";  // 54021 "%s Floppy"
}

std::string PortsLine(int n, bool parallel) {
  char buf[32];
  if (parallel)
    std::snprintf(buf, sizeof buf, n == 1 ? "%d LPT Port" : "%d LPT Ports", n);  // 54046, 54027
  else
    std::snprintf(buf, sizeof buf, n == 1 ? "%d COM Port" : "%d COM Ports", n);  // 54025, 54026
  return buf;
}

std::string MouseLine(const DiagnosticRecordSet& r) {
  if (r.Int16(kMouse, mouse::kPresent) != 0) return Text(47164);
  const int source = r.Int16(kDescription, description::kSource);
  // Without a mouse record, these three source values report the Windows driver instead of "No
  // Mouse".
  if (source == 1 || source == 3 || source == 4) return Text(54029);
  return Text(54030);
}

std::string ModemLine(const DiagnosticRecordSet& r) {
  bool found = false, fax = false;
  for (int type : {kFirstModem, kFirstModem + 1}) {
    // Both records are merged: one found modem is enough, and a fax flag in either record then
    // makes the line "Modem/FAX". Fax flags alone still give "No Modem".
    found = found || r.UInt32(type, modem::kFound) != 0;
    fax = fax || r.Int16(type, modem::kFax) != 0 || r.Int16(type, modem::kFax2) != 0;
  }
  if (!found) return Text(54050);
  return Text(fax ? 54048 : 47165);
}

std::string NetworkLine(const DiagnosticRecordSet& r) {
  const int index = r.Int16(kNetwork, network::kIndex);
  // Index 0 is caught here, so row 0 of the network table does not appear in the summary.
  return index != 0 ? Ansi(kNetworks.Text(index)) : Text(54051);
}

}  // namespace

std::string_view SummaryTextOf(int id) {
  for (const SummaryText& t : kSummaryTexts)
    if (t.id == id) return t.text;
  return {};
}

void BuildSummary(const DiagnosticRecordSet& r, SummaryStrings& s) {
  s[kSummaryClass] = ClassLine(r);
  s[kSummaryCpu] = ProcessorLine(r);
  s[kSummaryNpu] = CoprocessorLine(r);
  s[kSummaryBus] = BusLine(r);
  s[kSummaryMemory] = MemoryLine(r);
  s[kSummaryBios] = BiosLine(r);
  s[kSummaryBiosMaker] = "BIOS Mfr: " + Ansi(r.BiosMakerText());  // 54019 "BIOS Mfr: %s"
  DiskLines(r, kFirstDisk, true, s[kSummaryHardDrive1], s[kSummaryFreeSpace1]);
  DiskLines(r, kFirstDisk + 1, false, s[kSummaryHardDrive2], s[kSummaryFreeSpace2]);
  s[kSummaryFloppy1] = FloppyLine(r, kFirstFloppy);
  s[kSummaryFloppy2] = FloppyLine(r, kFirstFloppy + 1);
  s[kSummaryLptPorts] = PortsLine(r.ParallelPortCount(), true);
  s[kSummaryComPorts] = PortsLine(r.SerialPortCount(), false);
  s[kSummaryMouse] = MouseLine(r);
  s[kSummarySound] = Ansi(kSoundDevices.Text(r.Int16(kSound, sound::kDevice)));
  s[kSummaryMonitor] = Ansi(r.MonitorText(0));
  s[kSummaryVideo] = Ansi(r.VideoListText());
  s[kSummaryCdRom] = Text(r.Int16(kCdRom, cdrom::kPresent) != 0 ? 54031 : 54047);
  s[kSummaryModem] = ModemLine(r);
  s[kSummaryNetwork] = NetworkLine(r);
}

}  // namespace vl
