/*
 * Holds the name tables that turn the numeric codes of the records into text, and wraps each in a
 * Vocabulary. A code is simply a row's position, so rows must not be moved, removed or inserted in
 * the middle: that would rename what existing records say. New rows go at the end, after the given
 * ones. The assertions check chosen positions at compile time, and the Vocabulary objects at the
 * bottom are what other code uses.
 */
#include "core/summary/vocabulary.h"

#include <array>
#include <string_view>

namespace vl {
namespace {

using namespace std::string_view_literals;

// The sv suffix gives all elements one type, so the compiler deduces both the element type and the
// row count, and a new row needs no size change. ClassLine in summary.cpp compares these positions
// by number (10, 11, 14 and 15), so they are tied to its tests as well.
constexpr std::array kProcessorRows = {
    "None"sv, "8088"sv, "8086"sv, "V20"sv, "V30"sv, "V40"sv, "V50"sv, "80188"sv, "80186"sv,
    "80286"sv, "80386SX"sv, "80386SL"sv, "80386DX"sv, "RapidCAD"sv, "386SLC"sv, "486SLC"sv,
    "486DLC"sv, "80486SX"sv, "80486DX2"sv, "80486DX"sv, "Pentium"sv, "Nx586"sv, "Blue Lightning"sv,
    "Unknown"sv,
    // This project's rows.
    "x86-64"sv, "IA-32"sv, "AArch64"sv, "ARM"sv, "RISC-V"sv, "POWER"sv};

// Rows 0 and 9 are blank on purpose of position: they hold their numbers so that later makers keep
// theirs, such as "NexGen" at 10.
constexpr std::array kProcessorMakerRows = {
    ""sv, "Intel"sv, "IBM"sv, "C&T"sv, "AMD"sv, "Cyrix"sv, "IIT"sv, "Harris"sv, "NEC"sv, ""sv,
    "NexGen"sv, "TI"sv, "Unknown"sv,
    // This project's rows.
    "VIA"sv, "Hygon"sv, "Zhaoxin"sv, "Transmeta"sv, "ARM"sv, "Broadcom"sv, "Cavium"sv,
    "HiSilicon"sv, "NVIDIA"sv, "Qualcomm"sv, "Apple"sv, "Ampere"sv};

// "Unknown" comes first here, not last among the given rows as with the processors. BusLine in
// summary.cpp walks these positions and uses the same number to find a bus's entry in the record,
// so the order ties text and record layout together.
constexpr std::array kBusRows = {"Unknown"sv, "ISA"sv, "EISA"sv,   "MCA"sv, "PNP"sv,
                                 "PCI"sv,     "VLB"sv, "PCMCIA"sv, "SCSI"sv};

// Two rows stand for a missing name: "N/A" at 0 and "Unknown" at 1. The given rows end with "Acer"
// at 38, and this project's rows run from "Insyde" at 39 to "U-Boot" at 53.
constexpr std::array kBiosMakerRows = {
    "N/A"sv, "Unknown"sv, "Access Methods"sv, "AMI"sv, "Amstrad"sv, "ATI"sv, "Award"sv, "C&T"sv,
    "Cirrus"sv, "Compaq"sv, "Cordata"sv, "Digital"sv, "DTK"sv, "DTK/ERSO"sv, "Epson"sv, "Excel"sv,
    "Gemini"sv, "Headland"sv, "IBM"sv, "Intel"sv, "Mitsubishi"sv, "NCR"sv, "Oak Tech"sv,
    "Olivetti"sv, "Phoenix"sv, "Quadtel"sv, "Tandy"sv, "Telex"sv, "TIGA"sv, "Toshiba"sv,
    "Trident"sv, "Tseng Labs"sv, "SystemSoft"sv, "Vano/Innovation"sv, "Video Seven"sv,
    "Western Digital"sv, "Yangtech"sv, "Zenith"sv, "Acer"sv,
    // This project's rows.
    "Insyde"sv, "SeaBIOS"sv, "EDK II"sv, "coreboot"sv, "Dell"sv, "HP"sv, "Lenovo"sv, "Apple"sv,
    "Xen"sv, "VMware"sv, "VirtualBox"sv, "Microsoft"sv, "Google"sv, "Amazon"sv, "U-Boot"sv};

// The "Type n" rows keep their own number as position, so "2.88M" stays at 6 between "Type 5" and
// "Type 7". FloppyLine appends " Floppy", which is why the rows leave that word out.
constexpr std::array kFloppyRows = {
    "None"sv,    "360K(5 1/4\")"sv,  "1.2M(5 1/4\")"sv, "720K(3 1/2\")"sv, "1.44M(3 1/2\")"sv,
    "Type 5"sv,  "2.88M(3 1/2\")"sv, "Type 7"sv,        "Type 8"sv,        "Type 9"sv,
    "Type 10"sv, "Type 11"sv,        "Type 12"sv,       "Type 13"sv,       "Type 14"sv,
    "Type 15"sv, "Unknown"sv};

// Only the adapter's name belongs here; the memory size in a text such as "VGA (256K)" is added
// when the video list is put together.
constexpr std::array kVideoRows = {
    "None"sv, "MDA"sv, "HGA"sv, "HGA+"sv, "InColor"sv, "CGA"sv, "EGA"sv, "MCGA"sv, "VGA"sv,
    "SVGA"sv, "VESA"sv, "XGA"sv, "PGA"sv, "Unknown"sv,
    // This project's rows.
    "Intel Graphics"sv, "AMD Graphics"sv, "NVIDIA Graphics"sv, "Virtual Graphics"sv,
    "ASPEED Graphics"sv, "Matrox Graphics"sv, "Display Controller"sv, "Framebuffer"sv};

constexpr std::array kMonitorRows = {"None"sv,          "MDA Monochrome"sv, "CGA Color"sv,
                                     "EGA Color"sv,     "VGA Mono"sv,       "VGA Color"sv,
                                     "Digital Color"sv, "5175 Color"sv,     "Unknown"sv};

// Row 5, "Unknown Network", closes the given rows; "Ethernet Network" follows at 6.
constexpr std::array kNetworkRows = {"No Network Driver Loaded"sv, "Novell Netware"sv,
                                     "Novell Netware Light"sv, "TOPS Network"sv,
                                     "NETBIOS Network"sv, "Unknown Network"sv,
                                     // This project's rows.
                                     "Ethernet Network"sv, "Wireless Network"sv,
                                     "Ethernet and Wireless Network"sv, "TCP/IP Network"sv};

// "Internal Speaker" stands at 0, 1 and 15, so a text cannot be turned back into a single code.
// Index 0 therefore reads as a speaker, while the absence of any device has a row of its own, 20.
constexpr std::array kSoundRows = {
    "Internal Speaker"sv, "Internal Speaker"sv, "Adlib"sv, "Adlib Compatible"sv, "Game Blaster"sv,
    "Sound Blaster"sv, "Sound Blaster Compatible"sv, "ATI F/X"sv, "MediaVision SB Compatible"sv,
    "Pro Audio Spectrum"sv, "Pro Audio Spectrum 16"sv, "MediaVision AudioPort"sv,
    "Covox Speech Thing"sv, "Disney Sound Source"sv, "Orchid Sound Wave 32"sv, "Internal Speaker"sv,
    "Reserved"sv,
    // This project's rows.
    "High Definition Audio"sv, "USB Audio"sv, "Sound Device"sv, "No Sound Device"sv};

// These names replace the "%s" of the model rows. ClassLine treats maker 0, "Generic", as no maker
// and describes the machine by its processor instead.
constexpr std::array kMachineMakerRows = {
    "Generic"sv, "Addonics"sv,        "Amstrad"sv,       "ALR"sv,     "AST"sv,
    "Compaq"sv,  "Cordata"sv,         "Dell"sv,          "Digital"sv, "DTK"sv,
    "Epson"sv,   "Hewlett-Packard"sv, "IBM"sv,           "Kaypro"sv,  "Mitsubishi"sv,
    "NCR"sv,     "Olivetti/AT&T"sv,   "Sun Moon Star"sv, "Tandy"sv,   "Telex"sv,
    "Toshiba"sv, "Wells American"sv,  "Zenith"sv,        "Acer"sv};

// Rows with "%s" take the maker's name: maker 7 (Dell) with model 1 gives "Dell AT Compatible",
// and with model 86 "Dell Notebook PC". Rows without it already carry a brand, so the maker does
// not show. Some texts repeat, as at 50 and 51; each repeat is a separate code, and merging two
// would shift all rows after them.
constexpr std::array kMachineModelRows = {
    "%s XT Compatible"sv,
    "%s AT Compatible"sv,
    "%s Micro Channel Compatible"sv,
    "%s PS/2 Model 30 Compatible"sv,
    "AST Bravo/286"sv,
    "AST Premium 386"sv,
    "AST Premium 286"sv,
    "AT&T PC 6300"sv,
    "AT&T PC 6300 Plus"sv,
    "Epson Equity I+"sv,
    "Epson Equity Ie"sv,
    "HP Vectra (Older Model)"sv,
    "HP Vectra (Newer Model)"sv,
    "IBM PC"sv,
    "IBM XT (Older Model)"sv,
    "IBM XT (Newer Model)"sv,
    "IBM XT-286"sv,
    "IBM PCjr"sv,
    "IBM PC/AT"sv,
    "IBM AT 339"sv,
    "IBM Convertible"sv,
    "IBM PS/2 Model 25"sv,
    "IBM PS/2 Model 30"sv,
    "IBM PS/2 Model 30 286"sv,
    "IBM PS/2 Model 35"sv,
    "IBM PS/2 Model 45"sv,
    "IBM PS/2 Model 50"sv,
    "IBM PS/2 Model 55"sv,
    "IBM PS/2 Model 60"sv,
    "IBM PS/2 Model 65"sv,
    "IBM PS/2 Model 70 (Type 1)"sv,
    "IBM PS/2 Model 70 (Type 2)"sv,
    "IBM PS/2 Model 70 (Type 3)"sv,
    "IBM PS/2 Model 80"sv,
    "Tandy 3000HL"sv,
    "Toshiba T1000"sv,
    "Toshiba T1000SE"sv,
    "Toshiba T1000XE"sv,
    "Toshiba T1100"sv,
    "Toshiba T1200"sv,
    "Toshiba T1600"sv,
    "Toshiba T2000SX"sv,
    "Toshiba T3100"sv,
    "Toshiba T3100e"sv,
    "Toshiba T3200"sv,
    "Toshiba T3200SX"sv,
    "Toshiba T5100"sv,
    "Toshiba T5200"sv,
    "Unknown Machine Type"sv,
    "IBM PS/2 8570"sv,
    "IBM PS/2 8573P70"sv,
    "IBM PS/2 8573P70"sv,
    "IBM PS/2 8573P75"sv,
    "IBM PS/2 8580.1"sv,
    "IBM PS/2 8580.2"sv,
    "IBM PS/2 8580.3"sv,
    "IBM PS/2 8590.1-0Gx"sv,
    "IBM PS/2 8590.1-0Gx"sv,
    "IBM PS/2 8590.2-0Hx"sv,
    "IBM PS/2 8590.2-0Hx"sv,
    "IBM PS/2 8590.1-0Jx"sv,
    "IBM PS/2 8590.1-0Kx"sv,
    "IBM PS/2 8590.2-0Lx"sv,
    "IBM PS/2 8590.1-xxx"sv,
    "IBM PS/2 8590.3-0Xx"sv,
    "IBM PS/2 8595.2-0Gx"sv,
    "IBM PS/2 8595.2-0Gx"sv,
    "IBM PS/2 8595.2-0Hx"sv,
    "IBM PS/2 8595.2-0Hx"sv,
    "IBM PS/2 8595.1-0Jx"sv,
    "IBM PS/2 8595.1-0Kx"sv,
    "IBM PS/2 8595.2-0Lx"sv,
    "IBM PS/2 8595.1-0Mx"sv,
    "IBM PS/2 8595.3-0Mx"sv,
    "IBM PS/2 955X"sv,
    "IBM PS/2 957X-0xx"sv,
    "IBM PS/2 8551-03X"sv,
    "IBM PS/2 8555.12"sv,
    "IBM PS/2 8557"sv,
    "IBM PS/2 8557"sv,
    "IBM PS/2 8570.1"sv,
    "IBM PS/2 8570.2"sv,
    "IBM PS/2 8570.3"sv,
    "IBM PS/2 Advanced"sv,
    "Acer PC-Compatible"sv,
    // This project's rows.
    "%s Desktop PC"sv,
    "%s Notebook PC"sv,
    "%s Server"sv,
    "%s Tablet PC"sv,
    "%s Virtual Machine"sv,
    "%s PC"sv,
    "%s All-in-One PC"sv,
    "%s Mini PC"sv,
};

// The given rows of each table; keep in step with docs/diagnostic-records.md.
static_assert(kProcessorRows[vocab::kProcessorUnknown] == "Unknown");
static_assert(kProcessorMakerRows[vocab::kMakerUnknown] == "Unknown");
// Checking both the last given row and the last added one catches a row slipped into either part.
static_assert(kBiosMakerRows[38] == "Acer" && kBiosMakerRows[vocab::kBiosUBoot] == "U-Boot");
// All floppy rows are given ones, so the size itself is fixed.
static_assert(kFloppyRows.size() == 17);
static_assert(kVideoRows[vocab::kVideoUnknown] == "Unknown");
static_assert(kNetworkRows[vocab::kNetworkUnknown] == "Unknown Network");
static_assert(kSoundRows[vocab::kSoundReserved] == "Reserved");
// The size must stay 24 because kMachineMakers below names row 23 by number as its last.
static_assert(kMachineMakerRows.size() == 24);
static_assert(kMachineModelRows[vocab::kUnknownMachine] == "Unknown Machine Type");
// Two fixed points in a long list: a row lost or added before 33, or between 33 and 84, stops the
// build.
static_assert(kMachineModelRows[33] == "IBM PS/2 Model 80" &&
              kMachineModelRows[84] == "Acer PC-Compatible");
static_assert(kMachineModelRows[vocab::kMiniPc] == "%s Mini PC");

}  // namespace

// The arguments are the rows, the row that stands for an unknown code, and the number of given
// rows. Here 24 covers rows 0 to 23, so "x86-64" at 24 is the first of this project's. Adding a
// row at the end leaves the last number unchanged.
const Vocabulary kProcessors{kProcessorRows, vocab::kProcessorUnknown, 24};
const Vocabulary kProcessorMakers{kProcessorMakerRows, vocab::kMakerUnknown, 13};
// All nine rows are given, so the count equals the table's size.
const Vocabulary kBuses{kBusRows, vocab::kBusUnknown, 9};
const Vocabulary kBiosMakers{kBiosMakerRows, vocab::kBiosUnknown, 39};
const Vocabulary kFloppyTypes{kFloppyRows, vocab::kFloppyUnknown, 17};
const Vocabulary kVideoAdapters{kVideoRows, vocab::kVideoUnknown, 14};
const Vocabulary kMonitors{kMonitorRows, vocab::kMonitorUnknown, 9};
const Vocabulary kNetworks{kNetworkRows, vocab::kNetworkUnknown, 6};
// No "Unknown" row: the last given row, "Reserved", stands for an index outside the table.
const Vocabulary kSoundDevices{kSoundRows, vocab::kSoundReserved, 17};
// No "Unknown" row either: the last given row stands for an index outside the table.
const Vocabulary kMachineMakers{kMachineMakerRows, 23, 24};
// The unknown row is 48, well inside the given rows, which run on to 84; the count of 85 therefore
// cannot be derived from it.
const Vocabulary kMachineModels{kMachineModelRows, vocab::kUnknownMachine, 85};

}  // namespace vl
