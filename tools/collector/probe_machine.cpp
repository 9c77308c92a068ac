// The operating system, the machine and its firmware, and memory (always), with the memory
// details (K) and swap areas (E).
#include <gnu/libc-version.h>
#include <sys/utsname.h>

#include <cctype>
#include <cstdlib>

#include "core/summary/diagnostic_records.h"
#include "core/summary/vocabulary.h"
#include "privacy.h"
#include "probes.h"
#include "system_files.h"

namespace vl::collector {
namespace {

using namespace records;

const char kDmi[] = "/sys/class/dmi/id/";

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// KEY=value lines of os-release, quotes removed.
std::map<std::string, std::string> ParseOsRelease(std::string_view text) {
  std::map<std::string, std::string> values;
  for (std::string_view line : Lines(text)) {
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || line.starts_with("#")) continue;
    std::string value = Trim(line.substr(eq + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    values[Trim(line.substr(0, eq))] = value;
  }
  return values;
}

// The words of a text in small letters, letters and digits only.
std::vector<std::string> LowerWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char ch : Lower(text)) {
    if (std::isalnum(static_cast<unsigned char>(ch)) || ch == '&' || ch == '-') {
      word += ch;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

bool HasWord(const std::vector<std::string>& words, std::string_view w) {
  for (const auto& x : words)
    if (x == w) return true;
  return false;
}

bool HypervisorPresent(std::string_view cpu_flags) {
  for (const auto& w : LowerWords(cpu_flags))
    if (w == "hypervisor") return true;
  return PathExists("/sys/hypervisor/type");
}

bool VirtualMachineName(std::string_view vendor, std::string_view product) {
  const std::string v = Lower(vendor), p = Lower(product);
  for (std::string_view name : {"qemu", "kvm", "vmware", "virtualbox", "innotek", "xen", "bochs",
                                "bhyve", "parallels", "google compute engine", "amazon ec2"})
    if (v.find(name) != std::string::npos || p.find(name) != std::string::npos) return true;
  return p.find("virtual machine") != std::string::npos;
}

// The machine models row for the firmware's chassis type.
int ModelOfChassis(int64_t chassis) {
  static const std::map<int64_t, int> kModels = {
      {3, vocab::kDesktopPc},   {4, vocab::kDesktopPc},   {5, vocab::kDesktopPc},
      {6, vocab::kDesktopPc},   {7, vocab::kDesktopPc},   {15, vocab::kDesktopPc},
      {16, vocab::kDesktopPc},  {24, vocab::kDesktopPc},  {8, vocab::kNotebookPc},
      {9, vocab::kNotebookPc},  {10, vocab::kNotebookPc}, {14, vocab::kNotebookPc},
      {17, vocab::kServer},     {23, vocab::kServer},     {25, vocab::kServer},
      {28, vocab::kServer},     {29, vocab::kServer},     {11, vocab::kTabletPc},
      {30, vocab::kTabletPc},   {31, vocab::kTabletPc},   {32, vocab::kTabletPc},
      {13, vocab::kAllInOnePc}, {35, vocab::kMiniPc},     {36, vocab::kMiniPc}};
  auto it = kModels.find(chassis);
  return it == kModels.end() ? vocab::kPc : it->second;
}

const char* ChassisName(int64_t chassis) {
  static const char* const kNames[] = {"",
                                       "Other",
                                       "Unknown",
                                       "Desktop",
                                       "Low Profile Desktop",
                                       "Pizza Box",
                                       "Mini Tower",
                                       "Tower",
                                       "Portable",
                                       "Laptop",
                                       "Notebook",
                                       "Hand Held",
                                       "Docking Station",
                                       "All in One",
                                       "Sub Notebook",
                                       "Space-saving",
                                       "Lunch Box",
                                       "Main Server Chassis",
                                       "Expansion Chassis",
                                       "SubChassis",
                                       "Bus Expansion Chassis",
                                       "Peripheral Chassis",
                                       "RAID Chassis",
                                       "Rack Mount Chassis",
                                       "Sealed-case PC",
                                       "Multi-system",
                                       "Compact PCI",
                                       "Advanced TCA",
                                       "Blade",
                                       "Blade Enclosure",
                                       "Tablet",
                                       "Convertible",
                                       "Detachable",
                                       "IoT Gateway",
                                       "Embedded PC",
                                       "Mini PC",
                                       "Stick PC"};
  return chassis >= 0 && chassis < static_cast<int64_t>(std::size(kNames)) ? kNames[chassis] : "";
}

std::string DeviceTreeModel() {
  std::string model = ReadPublic("/proc/device-tree/model", 4096).value_or("");
  return Trim(model.substr(0, model.find('\0')));
}

std::string FirmwareName() {
  if (IsDirectory("/sys/firmware/efi")) return "UEFI";
  if (IsDirectory(kDmi)) return "BIOS";
  return "";
}

}  // namespace

std::map<std::string, uint64_t> ParseMemInfo(std::string_view text) {
  std::map<std::string, uint64_t> values;
  for (std::string_view line : Lines(text)) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    int64_t v = ParseNumber(line.substr(colon + 1), -1);
    if (v >= 0) values[Trim(line.substr(0, colon))] = static_cast<uint64_t>(v);
  }
  return values;
}

int MachineMakerOf(std::string_view vendor) {
  const auto w = LowerWords(vendor);
  if (w.empty()) return 0;
  const std::string all = Lower(Squeeze(vendor));
  struct Rule {
    std::string_view text;
    int maker;
  };
  // By first word; longer names by the start of the whole text.
  static const Rule kFirstWords[] = {{"addonics", 1},
                                     {"amstrad", 2},
                                     {"alr", 3},
                                     {"compaq", 5},
                                     {"cordata", 6},
                                     {"dell", 7},
                                     {"dtk", 9},
                                     {"epson", 10},
                                     {"hp", 11},
                                     {"hpe", 11},
                                     {"hewlett-packard", 11},
                                     {"ibm", 12},
                                     {"kaypro", 13},
                                     {"mitsubishi", 14},
                                     {"ncr", 15},
                                     {"olivetti", 16},
                                     {"at&t", 16},
                                     {"tandy", 18},
                                     {"telex", 19},
                                     {"toshiba", 20},
                                     {"zenith", 22},
                                     {"acer", 23}};
  for (const Rule& r : kFirstWords)
    if (w[0] == r.text) return r.maker;
  static const Rule kStarts[] = {
      {"advanced logic research", 3}, {"ast research", 4},   {"ast computer", 4},
      {"digital equipment", 8},       {"seiko epson", 10},   {"hewlett packard", 11},
      {"sun moon star", 17},          {"wells american", 21}};
  for (const Rule& r : kStarts)
    if (all.starts_with(r.text)) return r.maker;
  return 0;
}

int BiosMakerOf(std::string_view vendor) {
  const auto w = LowerWords(vendor);
  const std::string all = Lower(Squeeze(vendor));
  if (w.empty()) return vocab::kBiosUnknown;
  struct Rule {
    std::string_view text;
    int maker;
  };
  static const Rule kPhrases[] = {{"american megatrends", vocab::kBiosAmi},
                                  {"access methods", 2},
                                  {"chips and technologies", 7},
                                  {"western digital", 35},
                                  {"tseng labs", 31},
                                  {"video seven", 34},
                                  {"efi development kit", vocab::kBiosEdk2},
                                  {"edk ii", vocab::kBiosEdk2},
                                  {"digital equipment", 11}};
  for (const Rule& r : kPhrases)
    if (all.find(r.text) != std::string::npos) return r.maker;
  static const Rule kWords[] = {{"ami", vocab::kBiosAmi},
                                {"award", vocab::kBiosAward},
                                {"phoenix", vocab::kBiosPhoenix},
                                {"insyde", vocab::kBiosInsyde},
                                {"insydeh2o", vocab::kBiosInsyde},
                                {"seabios", vocab::kBiosSea},
                                {"tianocore", vocab::kBiosEdk2},
                                {"ovmf", vocab::kBiosEdk2},
                                {"coreboot", vocab::kBiosCoreboot},
                                {"dell", vocab::kBiosDell},
                                {"hp", vocab::kBiosHp},
                                {"hpe", vocab::kBiosHp},
                                {"hewlett-packard", vocab::kBiosHp},
                                {"lenovo", vocab::kBiosLenovo},
                                {"apple", vocab::kBiosApple},
                                {"xen", vocab::kBiosXen},
                                {"vmware", vocab::kBiosVmware},
                                {"innotek", vocab::kBiosVirtualBox},
                                {"virtualbox", vocab::kBiosVirtualBox},
                                {"microsoft", vocab::kBiosMicrosoft},
                                {"google", vocab::kBiosGoogle},
                                {"amazon", vocab::kBiosAmazon},
                                {"u-boot", vocab::kBiosUBoot},
                                {"ibm", vocab::kBiosIbm},
                                {"intel", vocab::kBiosIntel},
                                {"compaq", vocab::kBiosCompaq},
                                {"toshiba", vocab::kBiosToshiba},
                                {"acer", vocab::kBiosAcer},
                                {"amstrad", 4},
                                {"ati", 5},
                                {"cirrus", 8},
                                {"cordata", 10},
                                {"dtk", 12},
                                {"epson", 14},
                                {"mitsubishi", 20},
                                {"ncr", 21},
                                {"olivetti", 23},
                                {"quadtel", 25},
                                {"tandy", 26},
                                {"trident", 30},
                                {"systemsoft", 32},
                                {"zenith", 37}};
  for (const Rule& r : kWords)
    if (HasWord(w, r.text)) return r.maker;
  return vocab::kBiosUnknown;
}

void ProbeSystem(ProbeContext& c) {
  auto os = ParseOsRelease(
      ReadPublic("/etc/os-release").value_or(ReadPublic("/usr/lib/os-release").value_or("")));
  utsname u{};
  ::uname(&u);
  TableBuilder t = TableBuilder::KeyValue("system");
  t.Add("distribution", Oem(os["PRETTY_NAME"].empty() ? os["NAME"] : os["PRETTY_NAME"]));
  t.Add("distribution_id", Oem(os["ID"]));
  t.Add("distribution_version", Oem(os["VERSION_ID"]));
  t.Add("kernel", Oem(std::string(u.sysname) + " " + u.release));
  t.Add("kernel_build", Oem(u.version));
  t.Add("architecture", Oem(u.machine));
  t.Add("libc", std::string("GNU C Library ") + gnu_get_libc_version());
  // The environment holds nothing else this table needs.
  t.Add("desktop", Oem(Env("XDG_CURRENT_DESKTOP")));
  t.Add("session", Oem(Env("XDG_SESSION_TYPE")));
  std::string locale = Env("LC_ALL");
  if (locale.empty()) locale = Env("LANG");
  t.Add("locale", Oem(locale));
  t.Add("firmware", FirmwareName());
  const CpuInfo info = ParseCpuInfo(ReadPublic("/proc/cpuinfo").value_or(""));
  t.Add("hypervisor", HypervisorPresent(info.Field("flags")) ? "present" : "none");
  t.Add("uptime_seconds", std::to_string(ParseNumber(ReadValue("/proc/uptime"))));
  t.Add("kernel_tainted", ReadValue("/proc/sys/kernel/tainted"));
  c.out.Table(table::kSystem, t);
}

void ProbeMachine(ProbeContext& c) {
  auto dmi = [](const char* name) { return Squeeze(ReadValue(std::string(kDmi) + name)); };
  std::string vendor = dmi("sys_vendor"), product = dmi("product_name");
  const std::string tree_model = DeviceTreeModel();
  if (vendor.empty() && product.empty() && !tree_model.empty()) {
    product = tree_model;
    vendor = tree_model.substr(0, tree_model.find(' '));
  }
  const int64_t chassis = ReadNumber(std::string(kDmi) + "chassis_type", 0);
  const CpuInfo info = ParseCpuInfo(ReadPublic("/proc/cpuinfo").value_or(""));
  const bool virtual_machine =
      HypervisorPresent(info.Field("flags")) || VirtualMachineName(vendor, product);
  const std::string bios_vendor = dmi("bios_vendor");

  int flags = 0;
  if (!ListNames("/sys/bus/pnp/devices").empty()) flags |= machine::kFlagPlugAndPlay;
  // UEFI firmware lives in flash memory and is updated there; of older firmware we cannot tell.
  const std::string firmware = FirmwareName();
  if (firmware == "UEFI") flags |= machine::kFlagFlash;

  c.out.Word(kMachine, machine::kClass, machine::kClass386);
  c.out.Word(kMachine, machine::kModel,
             virtual_machine ? vocab::kVirtualMachine : ModelOfChassis(chassis));
  c.out.Word(kMachine, machine::kMaker, MachineMakerOf(vendor));
  c.out.Text(kMachine, machine::kMakerText, machine::kMakerTextWidth, Oem(vendor));
  c.out.Text(kMachine, machine::kProductText, machine::kProductTextWidth, Oem(product));
  c.out.Word(kMachine, machine::kBiosFlags, flags);
  c.out.Word(kMachine, machine::kChassis, static_cast<int>(chassis));
  c.out.Word(kMachine, machine::kFirmware,
             firmware == "UEFI"   ? machine::kFirmwareUefi
             : firmware == "BIOS" ? machine::kFirmwareBios
                                  : 0);
  c.out.Word(kMachine, machine::kBiosMaker, BiosMakerOf(bios_vendor));
  c.out.Text(kMachine, machine::kBiosDate, machine::kBiosDateWidth, Oem(dmi("bios_date")));
  c.out.Text(kMachine, machine::kBiosVersion, machine::kBiosVersionWidth, Oem(dmi("bios_version")));

  TableBuilder t = TableBuilder::KeyValue("machine");
  t.Add("vendor", Oem(vendor));
  t.Add("product", Oem(product));
  for (const char* key : {"product_version", "product_family", "product_sku", "board_vendor",
                          "board_name", "board_version", "chassis_vendor", "chassis_version"})
    t.Add(key, Oem(dmi(key)));
  t.Add("chassis_type", ChassisName(chassis));
  t.Add("virtual_machine", virtual_machine ? "yes" : "no");
  t.Add("firmware", firmware);
  t.Add("bios_vendor", Oem(bios_vendor));
  for (const char* key : {"bios_version", "bios_date", "bios_release", "ec_firmware_release"})
    t.Add(key, Oem(dmi(key)));
  t.Add("device_tree_model", Oem(tree_model));
  c.out.Table(table::kMachine, t);
}

void ProbeMemory(ProbeContext& c) {
  auto mem = ParseMemInfo(ReadPublic("/proc/meminfo").value_or(""));
  const uint64_t total = mem["MemTotal"];
  // Conventional memory is 640 KB on every PC; the rest is extended memory, less the 512 KB the
  // summary adds back for a machine with extended memory, so that the summary shows the total.
  const uint64_t base = collection::kBaseMemoryKb;
  const uint64_t beyond = base + collection::kSummaryAddedKb;
  c.out.Long(kCollection, collection::kBaseMemory, base);
  c.out.Long(kCollection, collection::kTotalMemory, total);
  c.out.Long(kCollection, collection::kAvailableMemory, mem["MemAvailable"]);
  c.out.Long(kCollection, collection::kSwap, mem["SwapTotal"]);
  c.out.Long(kCollection, collection::kExtendedMemory, total > beyond ? total - beyond : 0);
}

void ProbeMemoryDetail(ProbeContext& c) {
  auto mem = ParseMemInfo(ReadPublic("/proc/meminfo").value_or(""));
  TableBuilder t = TableBuilder::KeyValue("memory");
  for (const char* key : {"MemTotal", "MemFree", "MemAvailable", "Buffers", "Cached", "Active",
                          "Inactive", "Shmem", "Slab", "SwapTotal", "SwapFree", "CommitLimit",
                          "Committed_AS", "HugePages_Total", "Hugepagesize"})
    if (mem.contains(key)) t.Add(key, std::to_string(mem[key]));
  int nodes = 0;
  for (const std::string& name : ListNames("/sys/devices/system/node"))
    if (name.starts_with("node")) ++nodes;
  if (nodes) t.Add("numa_nodes", std::to_string(nodes));
  c.out.Table(table::kMemory, t);
}

void ProbeSwap(ProbeContext& c) {
  TableBuilder t("swap");
  t.Column("device").Column("type").Column("size_kb").Column("used_kb").Column("priority");
  auto lines = ReadLines("/proc/swaps");
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string line = Squeeze(lines[i]);
    if (line.empty()) continue;
    std::vector<std::string> fields;
    for (size_t at = 0; at <= line.size();) {
      size_t end = line.find(' ', at);
      fields.push_back(line.substr(at, end - at));
      if (end == std::string::npos) break;
      at = end + 1;
    }
    fields.resize(5);
    // A swap file lies where the user put it, perhaps in a home; a partition has a kernel name.
    if (!c.TakesPrivate())
      fields[0] =
          fields[0].starts_with("/dev/") ? PublicDevice(fields[0], {}) : PublicPath(fields[0]);
    fields[0] = Oem(fields[0]);
    t.Row(fields);
  }
  c.out.Table(table::kSwap, t);
}

}  // namespace vl::collector
