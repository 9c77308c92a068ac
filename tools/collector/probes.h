// The probes: each examines one area of the machine and fills its records and tables
// (docs/diagnostic-records.md says which). A probe reads only what every user may read
// (system_files.h) and never writes to a device. The parsers are exposed for the tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "collected.h"

namespace vl::collector {

// Always examined: the operating system (table 100), the machine and its firmware (record 3,
// table 101), memory (record 4), input devices and the mouse (record 24, table 111), CD-ROM
// drives (record 22).
void ProbeSystem(ProbeContext& c);
void ProbeMachine(ProbeContext& c);
void ProbeMemory(ProbeContext& c);
void ProbeInput(ProbeContext& c);
void ProbeCdRom(ProbeContext& c);

// By test area.
void ProbeProcessor(ProbeContext& c);      // M: records 7, 70; table 102
void ProbeCoprocessor(ProbeContext& c);    // G: record 7, 70
void ProbeBuses(ProbeContext& c);          // C: records 7, 65; tables 106, 107
void ProbeSerialPorts(ProbeContext& c);    // 9: records 12 to 15; table 119
void ProbeParallelPorts(ProbeContext& c);  // A: records 16 to 18; table 119
void ProbeDisks(ProbeContext& c);          // 5: records 8, 9; table 104
void ProbeVideo(ProbeContext& c);          // 7: records 19, 20; table 109
void ProbeSound(ProbeContext& c);          // B: record 23; table 110
void ProbeMounts(ProbeContext& c);         // J: table 105
void ProbeInterrupts(ProbeContext& c);     // 8: table 115
void ProbeIoPorts(ProbeContext& c);        // D: table 116
void ProbeNetwork(ProbeContext& c);        // N: record 21; table 108
void ProbeBenchmark(ProbeContext& c);      // 3: table 118
void ProbeModems(ProbeContext& c);         // I: records 63, 64
void ProbeClock(ProbeContext& c);          // H: table 113
void ProbeFloppies(ProbeContext& c);       // 6: records 10, 11
void ProbeSwap(ProbeContext& c);           // E: table 120
void ProbeMemoryDetail(ProbeContext& c);   // K: table 103
void ProbeModules(ProbeContext& c);        // 2: table 114
void ProbeCapabilities(ProbeContext& c);   // O: table 117
void ProbePower(ProbeContext& c);          // L: table 112

// /proc/cpuinfo: the fields of its first processor, and how many processors it lists.
struct CpuInfo {
  std::map<std::string, std::string> fields;
  int processors = 0;
  std::string Field(const std::string& name) const;
};
CpuInfo ParseCpuInfo(std::string_view text);

// The processor maker index for a cpuinfo vendor (x86 vendor_id, or an ARM implementer "0x41").
int ProcessorMakerOf(const CpuInfo& info);
// The processors table index for the machine's architecture (uname) and cpuinfo.
int ProcessorIndexOf(std::string_view architecture, const CpuInfo& info);
// The processor's name without a leading maker word that repeats the maker's name
// ("Intel(R) Core(TM) i7" with maker "Intel" gives "Core(TM) i7").
std::string NameWithoutMaker(std::string_view name, std::string_view maker);

// /proc/meminfo values in KB, by name.
std::map<std::string, uint64_t> ParseMemInfo(std::string_view text);

// The machine makers row for a firmware vendor text, 0 when the table has none for it.
int MachineMakerOf(std::string_view vendor);
// The BIOS makers row for a firmware vendor text, 1 (Unknown) when the table has none for it.
int BiosMakerOf(std::string_view vendor);

// What an EDID block says about its monitor.
struct Edid {
  bool valid = false;
  bool digital = false;
  bool monochrome = false;
  std::string maker;  // three letters
  std::string name, serial;
  int width_cm = 0, height_cm = 0, year = 0;
};
Edid ParseEdid(std::string_view bytes);

// /proc/bus/input/devices, one entry per device.
struct InputDevice {
  std::string name, handlers, bus;
  int kind = 0;  // 1 mouse, 2 touchpad, 3 other pointer, 4 keyboard, 0 other
};
std::vector<InputDevice> ParseInputDevices(std::string_view text);

// /proc/asound/cards, one entry per card.
struct SoundCard {
  int index = 0;
  std::string id, driver, name, long_name;
};
std::vector<SoundCard> ParseSoundCards(std::string_view text);

}  // namespace vl::collector
