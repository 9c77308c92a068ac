// The diagnostic records: what the collector found about a machine, one fixed-layout record per
// section type of the DiagnosticFile (core/diagnostics/container.h). Offsets are offsets inside the
// decompressed section. All integers are little-endian; 16-bit fields are signed unless marked
// "u"; texts are NUL-terminated, CP437, inside their width. docs/diagnostic-records.md gives the
// same tables with the meaning of every value; keep the two in step.
//
// Catalogue (type, record, size in bytes):
//
//   1          description                  84
//   3          machine and BIOS             126
//   4          collection                   306
//   5, 6       collection details           512 each (carried; this collector writes none)
//   7          processor and bus            152
//   8, 9       hard disks (first, second)   403 each
//   10, 11     floppy drives (A, B)         43 each
//   12 to 15   serial ports COM1 to COM4    20 each
//   16 to 18   parallel ports LPT1 to LPT3  10 each
//   19, 20     video adapters               624 each
//   21         network                      528
//   22         CD-ROM                       168
//   23         sound                        20
//   24         mouse                        44
//   25, 28 to 47, 49, 62, 71, 73, 76, 78    further details, 512 each (carried; none written)
//   48         DOS                          512 (carried; none written: there is no DOS here)
//   50         Windows                      variable, at most kMaxVariableBlock (none written)
//   58, 59     counted lists                variable: u16 count, then the list (none written)
//   61         collection detail            64
//   63, 64     modems (first, second)       1688 each
//   65         buses                        780: ten entries of 78 bytes
//   70         processor names              256: four texts of 64
//   72         collector                    268
//
// Description record (1)
//   0    82  description text
//   82   2   collection source: 0 the collector alone, 1 run by the program (the program sets it)
// Machine and BIOS record (3)
//   0    2   machine class: 0 no extended memory, 1 AT class, 2 386 class and later    default 2
//   2    2   model index (machine models)                                             default 48
//   4    2   zero
//   6    2   maker index (machine makers); 0 no maker recognised                        default 0
//   8    41  system maker text          49   41  product name text
//   90   2   BIOS flags: bit 0 Plug and Play, bit 1 Flash
//   92   2   chassis type (the firmware's number; 0 unknown)
//   94   2   firmware: 0 unknown, 1 BIOS, 2 UEFI
//   96   2   BIOS maker index (BIOS makers)                                            default 1
//   98   12  BIOS date text ("mm/dd/yyyy")   110  16  BIOS version text
// Collection record (4)
//   0    2   level ([Collect] Level)     2   2   run mode ([Collect] Method)
//   4    2   cache setting (the program) 6   2   written 0 by the program
//   8    4u  base memory KB              12  4u  total memory KB
//   16   4u  available memory KB         20  4u  swap KB
//   24   4u  extended memory KB: total − base − 512, so that base + extended + 512 = total
//   28   64  the test-area string the collector used ("/E:" included)
//   92   4u  duration of the collection in milliseconds
// Processor and bus record (7)
//   2    2   processor index (processors)      4    2   processor maker index
//   6    8   speed in MHz, IEEE double         18   2   coprocessor present when not 0
//   20   2   logical processors    22   2   cores    24   2   packages
//   26   2   family                28   2   model    30   2   stepping
//   32   2   main bus index (buses)            34   2   main bus width in bits
//   36   2   physical address bits
//   40   4u  L1 data cache KB   44  4u  L1 instruction KB   48  4u  L2 KB   52  4u  L3 KB
//   56   16  architecture text ("x86_64")
// Hard disk record (8, 9)
//   0    2   present when not 0 (default 9)    2    2   kind (kDisk... below)
//   4    4u  size KB       kSaturated: larger, see the byte count at 107
//   8    4u  free KB       kSaturated: larger, see the byte count at 115
//   12   1   drive letter (default "C", "D")
//   13   32  device name   45   41  model text   86   21  serial text (private)
//   107  8u  size in bytes      115  8u  free bytes on the disk's mounted file systems
//   123  2   partitions    125  2   logical sector size    127  2   mounted file systems
// Floppy drive record (10, 11)
//   0    2   floppy type index (floppy types); 0 no drive (default 16)
//   2    1   drive letter (default "A", "B")   3    8   device name
// Serial port record (12 to 15)
//   0    2   port number 1 to 4   2   2u  base I/O address; the port exists when not 0
//   4    2   IRQ                  6   2   UART type (the kernel's number)   8   12  device name
// Parallel port record (16 to 18)
//   0    2   port number 1 to 3   2   2u  base I/O address; the port exists when not 0
//   4    2   IRQ (−1 none)        6   2   DMA channel (−1 none)
// Video adapter record (19, 20)
//   0    2   adapter index (video adapters); 0 none (default 13)
//   2    2u  PCI vendor id    4   2u  PCI device id    6   4u  video memory KB
//   10   64  adapter name     74  32  driver           106 16  PCI address
//   122  2   connected outputs    124 2  width in pixels   126 2  height in pixels
//   128  64  monitor name
//   454  2   monitor index (monitors) (default 8)
//   456  2   monitor width cm   458  2  height cm   460  2  year of manufacture
//   462  4   monitor maker id   466  21  monitor serial text (private)
// Network record (21)
//   0    2   adapters   2   2   Ethernet   4   2   wireless   6   2   with a link
//   8    480 eight adapter entries of 60 bytes:
//            0 16 name, 16 32 driver, 48 4u speed Mbit/s, 52 2 kind (1 Ethernet, 2 wireless,
//            3 other), 54 2 flags (bit 0 link up), 56 4u MTU
//   519  2   network index (networks); 0 none
// CD-ROM record (22)
//   0    2   drives   2   16  first drive's device name   18  64  its model text
//   164  2   present when not 0
// Sound record (23)
//   0    2   sound device index (sound devices) (default 1)
//   2    2   sound cards   4   16  first card's driver text
// Mouse record (24)
//   0    2   present when not 0 (default 8)
//   2    2   pointing devices   4   2   kind of the first (1 mouse, 2 touchpad, 3 other)
//   6    38  name of the first
// Collection detail record (61)
//   0    8u  start of the collection, seconds since 1970 (UTC)
//   8    4u  duration in milliseconds   12   2   sections the collector wrote
//   14   2   of them table sections (core/summary/table_section.h)
// Modem record (63, 64)
//   0    16  device name   16   64  description   80   2   kind (1 USB CDC-ACM, 2 WWAN)
//   1676 4   modem found when not 0   1684  2   fax flag   1686  2   second fax flag
// Bus record (65), entry k (0 to 9) at 78 × k; entries 1 to 8 are the bus kinds of the buses table
//   78k + 0   2   present when not 0   78k + 2   2   devices   78k + 4   32   detail text
//   468       2   (entry 6, VLB) the cache flag the program writes: 1 when its cache setting is 1.
//                 A collector never marks VLB, and the summary does not read it as a bus.
// Processor name record (70)
//   0    64  processor maker text      64   64  processor name text
//   128  64  coprocessor maker text    192  64  coprocessor name text
// Collector record (72)
//   0    256 collector text
//   256  2   collector code: kCollectorLinux (when the section is missing: 4 if the collection
//            source is not 0, else 0)
//   258  2   second code: 1 started as WQXDATA.EXE, 2 as QXDATA.EXE (same default rule)
//   260  2   version major   262  2   version minor ("%d.%02d")
//   264  2   collection level   266  2   run mode
// Windows record (50): 256 2 major version, 258 2 minor version.
// DOS record (48): 0 2 major version, 2 2 minor version.
//
// Sentinel: a 32-bit KB field of a disk record that cannot hold the size holds kSaturated
// (0xFFFFFFFF); the 64-bit byte count beside it then gives the size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vl::records {

struct RecordKind {
  int type;
  size_t size;
};

inline constexpr size_t kDetailSize = 512;
// Sections 50, 58 and 59 are loaded only up to this size.
inline constexpr size_t kMaxVariableBlock = 1 << 20;

// Every fixed-size record of the set, by section type.
inline constexpr std::array<RecordKind, 57> kCatalogue = {{
    {1, 84},           {3, 126},          {4, 306},          {5, kDetailSize},  {6, kDetailSize},
    {7, 152},          {8, 403},          {9, 403},          {10, 43},          {11, 43},
    {12, 20},          {13, 20},          {14, 20},          {15, 20},          {16, 10},
    {17, 10},          {18, 10},          {19, 624},         {20, 624},         {21, 528},
    {22, 168},         {23, 20},          {24, 44},          {25, kDetailSize}, {28, kDetailSize},
    {29, kDetailSize}, {30, kDetailSize}, {31, kDetailSize}, {32, kDetailSize}, {33, kDetailSize},
    {34, kDetailSize}, {35, kDetailSize}, {36, kDetailSize}, {37, kDetailSize}, {38, kDetailSize},
    {39, kDetailSize}, {40, kDetailSize}, {41, kDetailSize}, {42, kDetailSize}, {43, kDetailSize},
    {44, kDetailSize}, {45, kDetailSize}, {46, kDetailSize}, {47, kDetailSize}, {48, kDetailSize},
    {49, kDetailSize}, {61, 64},          {62, kDetailSize}, {63, 1688},        {64, 1688},
    {65, 780},         {70, 256},         {71, kDetailSize}, {72, 268},         {73, kDetailSize},
    {76, kDetailSize}, {78, kDetailSize},
}};
// The highest type of the catalogue.
inline constexpr int kLastRecordType = 78;

// The size of the record of `type`, 0 for a type that has no fixed-size record.
constexpr size_t RecordSize(int type) {
  for (const RecordKind& k : kCatalogue)
    if (k.type == type) return k.size;
  return 0;
}

// Section types.
inline constexpr int kDescription = 1;
inline constexpr int kMachine = 3;
inline constexpr int kCollection = 4;
inline constexpr int kProcessor = 7;
inline constexpr int kFirstDisk = 8;       // and 9
inline constexpr int kFirstFloppy = 10;    // and 11
inline constexpr int kFirstSerial = 12;    // to 15
inline constexpr int kFirstParallel = 16;  // to 18
inline constexpr int kFirstVideo = 19;     // and 20
inline constexpr int kNetwork = 21;
inline constexpr int kCdRom = 22;
inline constexpr int kSound = 23;
inline constexpr int kMouse = 24;
inline constexpr int kDos = 48;
inline constexpr int kWindows = 50;
inline constexpr int kFirstList = 58;  // and 59
inline constexpr int kCollectionDetail = 61;
inline constexpr int kFirstModem = 63;  // and 64
inline constexpr int kBus = 65;
inline constexpr int kProcessorNames = 70;
inline constexpr int kCollector = 72;
inline constexpr int kCollectionDetail2 = 73;
inline constexpr int kSerialPorts = 4;
inline constexpr int kParallelPorts = 3;

inline constexpr uint32_t kSaturated = 0xFFFFFFFF;

namespace description {
inline constexpr size_t kText = 0, kTextWidth = 82, kSource = 82;
}
namespace machine {
inline constexpr size_t kClass = 0, kModel = 2, kMaker = 6, kMakerText = 8, kMakerTextWidth = 41,
                        kProductText = 49, kProductTextWidth = 41, kBiosFlags = 90, kChassis = 92,
                        kFirmware = 94, kBiosMaker = 96, kBiosDate = 98, kBiosDateWidth = 12,
                        kBiosVersion = 110, kBiosVersionWidth = 16;
inline constexpr int kFlagPlugAndPlay = 1, kFlagFlash = 2;
inline constexpr int kClassNoExtended = 0, kClass386 = 2;
inline constexpr int kFirmwareBios = 1, kFirmwareUefi = 2;
}  // namespace machine
namespace collection {
inline constexpr size_t kLevel = 0, kRunMode = 2, kCache = 4, kZero = 6, kBaseMemory = 8,
                        kTotalMemory = 12, kAvailableMemory = 16, kSwap = 20, kExtendedMemory = 24,
                        kTests = 28, kTestsWidth = 64, kDuration = 92;
// The memory the summary adds for a machine with extended memory.
inline constexpr uint32_t kSummaryAddedKb = 512;
inline constexpr uint32_t kBaseMemoryKb = 640;
}  // namespace collection
namespace processor {
inline constexpr size_t kIndex = 2, kMaker = 4, kSpeed = 6, kCoprocessor = 18, kLogical = 20,
                        kCores = 22, kPackages = 24, kFamily = 26, kModel = 28, kStepping = 30,
                        kBus = 32, kBusWidth = 34, kAddressBits = 36, kL1Data = 40,
                        kL1Instruction = 44, kL2 = 48, kL3 = 52, kArchitecture = 56,
                        kArchitectureWidth = 16;
}
namespace disk {
inline constexpr size_t kPresent = 0, kKind = 2, kSize = 4, kFree = 8, kLetter = 12, kName = 13,
                        kNameWidth = 32, kModel = 45, kModelWidth = 41, kSerial = 86,
                        kSerialWidth = 21, kSizeBytes = 107, kFreeBytes = 115, kPartitions = 123,
                        kSectorSize = 125, kMounted = 127;
inline constexpr int kKindUnknown = 0, kKindHardDisk = 1, kKindSolidState = 2, kKindNvme = 3,
                     kKindVirtual = 4, kKindUsb = 5;
}  // namespace disk
namespace floppy {
inline constexpr size_t kType = 0, kLetter = 2, kName = 3, kNameWidth = 8;
}
namespace port {
inline constexpr size_t kNumber = 0, kAddress = 2, kIrq = 4, kUart = 6, kName = 8, kNameWidth = 12;
inline constexpr size_t kDma = 6;  // parallel ports
}  // namespace port
namespace video {
inline constexpr size_t kAdapter = 0, kVendorId = 2, kDeviceId = 4, kMemory = 6, kName = 10,
                        kNameWidth = 64, kDriver = 74, kDriverWidth = 32, kAddress = 106,
                        kAddressWidth = 16, kOutputs = 122, kWidth = 124, kHeight = 126,
                        kMonitorName = 128, kMonitorNameWidth = 64, kMonitor = 454,
                        kMonitorWidthCm = 456, kMonitorHeightCm = 458, kMonitorYear = 460,
                        kMonitorMaker = 462, kMonitorMakerWidth = 4, kMonitorSerial = 466,
                        kMonitorSerialWidth = 21;
}
namespace network {
inline constexpr size_t kAdapters = 0, kEthernet = 2, kWireless = 4, kLinked = 6, kEntries = 8,
                        kEntrySize = 60, kEntryCount = 8, kIndex = 519;
// Inside an entry.
inline constexpr size_t kEntryName = 0, kEntryNameWidth = 16, kEntryDriver = 16,
                        kEntryDriverWidth = 32, kEntrySpeed = 48, kEntryKind = 52, kEntryFlags = 54,
                        kEntryMtu = 56;
static_assert(kEntries + kEntrySize * kEntryCount <= kIndex);
}  // namespace network
namespace cdrom {
inline constexpr size_t kDrives = 0, kName = 2, kNameWidth = 16, kModel = 18, kModelWidth = 64,
                        kPresent = 164;
}
namespace sound {
inline constexpr size_t kDevice = 0, kCards = 2, kDriver = 4, kDriverWidth = 16;
}
namespace mouse {
inline constexpr size_t kPresent = 0, kCount = 2, kKind = 4, kName = 6, kNameWidth = 38;
}
namespace collection_detail {
inline constexpr size_t kStart = 0, kDuration = 8, kSections = 12, kTables = 14;
}
namespace modem {
inline constexpr size_t kName = 0, kNameWidth = 16, kDescription = 16, kDescriptionWidth = 64,
                        kKind = 80, kFound = 1676, kFax = 1684, kFax2 = 1686;
}
namespace bus {
inline constexpr size_t kEntrySize = 78, kPresent = 0, kDevices = 2, kDetail = 4, kDetailWidth = 32;
inline constexpr int kFirstKind = 1, kLastKind = 8;
// The program's cache flag lies where the VLB entry's presence flag is.
inline constexpr size_t kCacheFlag = 468;
inline constexpr int kVlb = 6;
static_assert(kCacheFlag == kEntrySize * kVlb);
}  // namespace bus
namespace names {
inline constexpr size_t kWidth = 64, kProcessorMaker = 0, kProcessorName = 64,
                        kCoprocessorMaker = 128, kCoprocessorName = 192;
}
namespace collector_record {
inline constexpr size_t kText = 0, kTextWidth = 256, kCode = 256, kCode2 = 258, kVersionMajor = 260,
                        kVersionMinor = 262, kLevel = 264, kRunMode = 266;
// What the codes are when section 72 is missing and the collection source is not 0.
inline constexpr int kDefaultCodeWithSource = 4;
inline constexpr int kCollectorLinux = 16;
inline constexpr int kStartedAsWqxdata = 1, kStartedAsQxdata = 2;
}  // namespace collector_record
namespace windows {
inline constexpr size_t kMajor = 256, kMinor = 258;
}
namespace dos {
inline constexpr size_t kMajor = 0, kMinor = 2;
}

}  // namespace vl::records
