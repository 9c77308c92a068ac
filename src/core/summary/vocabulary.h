// The vocabulary tables: the words for the index fields of the diagnostic records
// (core/summary/diagnostic_records.h). Each table keeps the rows the record format gives, with
// their indexes and texts; where no given row describes a present-day device truthfully, this
// project's rows follow them (docs/diagnostic-records.md lists both). An index outside a table
// reads as the table's fallback row: its "Unknown" row, or its last given row where it has none.
#pragma once

#include <span>
#include <string_view>

namespace vl {

struct Vocabulary {
  std::span<const std::string_view> rows;
  int fallback;  // the row for an index outside the table
  int given;     // rows 0 to given − 1 are the format's own; the rest are this project's

  std::string_view Text(int index) const {
    if (index < 0 || index >= static_cast<int>(rows.size())) index = fallback;
    return rows[static_cast<size_t>(index)];
  }
  int size() const { return static_cast<int>(rows.size()); }
};

extern const Vocabulary kProcessors;
extern const Vocabulary kProcessorMakers;
extern const Vocabulary kBuses;
extern const Vocabulary kBiosMakers;
extern const Vocabulary kFloppyTypes;
extern const Vocabulary kVideoAdapters;
extern const Vocabulary kMonitors;
extern const Vocabulary kNetworks;
extern const Vocabulary kSoundDevices;
extern const Vocabulary kMachineMakers;
// Rows 0 to 3 and this project's rows are formats whose "%s" takes the machine maker's name.
extern const Vocabulary kMachineModels;

// Rows the collector chooses by name.
namespace vocab {
// Processors
inline constexpr int k8088 = 1, k80286 = 9, k80386Sx = 10, k80386Dx = 12, k80486Sx = 17,
                     k80486Dx2 = 18, k80486Dx = 19, kPentium = 20, kNx586 = 21,
                     kProcessorUnknown = 23, kX86_64 = 24, kIa32 = 25, kAarch64 = 26, kArm = 27,
                     kRiscV = 28, kPower = 29;
// Processor makers
inline constexpr int kIntel = 1, kIbm = 2, kAmd = 4, kCyrix = 5, kNexGen = 10, kMakerUnknown = 12,
                     kVia = 13, kHygon = 14, kZhaoxin = 15, kTransmeta = 16, kArmLtd = 17,
                     kBroadcom = 18, kCavium = 19, kHiSilicon = 20, kNvidiaCpu = 21, kQualcomm = 22,
                     kApple = 23, kAmpere = 24;
// Buses
inline constexpr int kBusUnknown = 0, kIsa = 1, kEisa = 2, kMca = 3, kPnp = 4, kPci = 5, kVlb = 6,
                     kPcmcia = 7, kScsi = 8;
// BIOS makers
inline constexpr int kBiosUnknown = 1, kBiosAmi = 3, kBiosAward = 6, kBiosCompaq = 9, kBiosIbm = 18,
                     kBiosIntel = 19, kBiosPhoenix = 24, kBiosToshiba = 29, kBiosAcer = 38,
                     kBiosInsyde = 39, kBiosSea = 40, kBiosEdk2 = 41, kBiosCoreboot = 42,
                     kBiosDell = 43, kBiosHp = 44, kBiosLenovo = 45, kBiosApple = 46, kBiosXen = 47,
                     kBiosVmware = 48, kBiosVirtualBox = 49, kBiosMicrosoft = 50, kBiosGoogle = 51,
                     kBiosAmazon = 52, kBiosUBoot = 53;
// Floppy types
inline constexpr int kNoFloppy = 0, kFloppy360K = 1, kFloppy12M = 2, kFloppy720K = 3,
                     kFloppy144M = 4, kFloppy288M = 6, kFloppyUnknown = 16;
// Video adapters
inline constexpr int kNoVideo = 0, kVga = 8, kVideoUnknown = 13, kIntelGraphics = 14,
                     kAmdGraphics = 15, kNvidiaGraphics = 16, kVirtualGraphics = 17,
                     kAspeedGraphics = 18, kMatroxGraphics = 19, kDisplayController = 20,
                     kFramebuffer = 21;
// Monitors
inline constexpr int kNoMonitor = 0, kVgaMono = 4, kVgaColor = 5, kDigitalColor = 6,
                     kMonitorUnknown = 8;
// Networks
inline constexpr int kNoNetwork = 0, kNetworkUnknown = 5, kEthernetNetwork = 6,
                     kWirelessNetwork = 7, kEthernetAndWireless = 8, kTcpIpNetwork = 9;
// Sound devices
inline constexpr int kInternalSpeaker = 0, kSoundReserved = 16, kHdAudio = 17, kUsbAudio = 18,
                     kSoundDevice = 19, kNoSoundDevice = 20;
// Machine models
inline constexpr int kXtCompatible = 0, kAtCompatible = 1, kUnknownMachine = 48, kDesktopPc = 85,
                     kNotebookPc = 86, kServer = 87, kTabletPc = 88, kVirtualMachine = 89, kPc = 90,
                     kAllInOnePc = 91, kMiniPc = 92;
}  // namespace vocab

}  // namespace vl
