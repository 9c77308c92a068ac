// The system configuration summary: a class line and one line per hardware area, drawn from the
// DiagnosticRecordSet of the request's DiagnosticFile. The request keeps the 22 lines as its
// SummaryStrings; nineteen of them travel to the vendor in the RequestFile's [SystemSummary].
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/summary/record_set.h"

namespace vl {

// The SummaryStrings, in their order. Those with a [SystemSummary] key are listed with the keys in
// core/request/request_sections.cpp.
enum SummaryIndex : int {
  kSummaryClass,
  kSummaryCpu,
  kSummaryNpu,
  kSummaryBus,
  kSummaryMemory,
  kSummaryBios,
  kSummaryBiosMaker,
  kSummaryHardDrive1,
  kSummaryHardDrive2,
  kSummaryFreeSpace1,
  kSummaryFreeSpace2,
  kSummaryFloppy1,
  kSummaryFloppy2,
  kSummaryLptPorts,
  kSummaryComPorts,
  kSummaryMouse,
  kSummarySound,
  kSummaryMonitor,
  kSummaryVideo,
  kSummaryCdRom,
  kSummaryModem,
  kSummaryNetwork,
  kSummaryStringCount
};
using SummaryStrings = std::array<std::string, kSummaryStringCount>;

// The summary's texts from the string table that are not formats, by their ids.
struct SummaryText {
  int id;
  std::string_view text;
};
inline constexpr std::array<SummaryText, 21> kSummaryTexts = {{
    {44023, "Ultra-high Performance PC"},
    {44024, "High Performance PC"},
    {44026, "Mid-Level Performance PC"},
    {44027, "Generic AT Compatible"},
    {44028, "Generic XT Compatible"},
    {54015, "No NPU"},
    {54020, "Bus"},
    {54023, "No Hard Disk"},
    {54029, "Windows Mouse Driver"},
    {54030, "No Mouse"},
    {47164, "Mouse"},
    {54031, "CD-ROM Drive"},
    {54047, "No CD-ROM Drive"},
    {54048, "Modem/FAX"},
    {47165, "Modem"},
    {54050, "No Modem"},
    {54051, "No Network Adapter"},
    {54041, "BIOS:  "},
    {54043, "Plug and Play"},
    {54045, "Standard"},
    {54044, "Flash"},
}};

// The text of a string-table id of the summary; empty for another id.
std::string_view SummaryTextOf(int id);

// Recomputes all 22 lines from the record set. It shows nothing and cannot fail. Every text that
// comes from the records or a vocabulary table, except the class line, is converted from the OEM
// code page to Windows-1252.
void BuildSummary(const DiagnosticRecordSet& records, SummaryStrings& summary);

}  // namespace vl
