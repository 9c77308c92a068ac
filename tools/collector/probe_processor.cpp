// The processor (M) and its floating-point unit (G).
#include <sys/utsname.h>

#include <cstdlib>
#include <set>

#include "core/summary/diagnostic_records.h"
#include "core/summary/vocabulary.h"
#include "probes.h"
#include "system_files.h"

namespace vl::collector {
namespace {

using namespace records;

// Describes the machine's processor and its floating-point unit from /proc/cpuinfo, uname and the
// cpu tree in sysfs. ParseCpuInfo turns the text into a CpuInfo, and the maker lookup works from
// that object alone, while the index lookup also takes the architecture name. ProbeProcessor joins
// their results with the topology, frequency and cache files and reports twice: as numbered fields
// in records and as a key/value table. ProbeCoprocessor parses cpuinfo again for itself, so it
// takes nothing from ProbeProcessor.
const char kCpuDir[] = "/sys/devices/system/cpu/";

// Gives an empty string when uname fails; ProcessorIndexOf then has just the cpuinfo flags to go
// by.
std::string Architecture() {
  utsname u{};
  return ::uname(&u) == 0 ? std::string(u.machine) : std::string();
}

// strtod stops at the first character that is not part of a number, so a unit may follow:
// "3000.000000MHz" gives 3000. Text with no leading number gives 0, which callers take as "not
// known".
double ParseDouble(std::string_view text) {
  std::string t = Trim(text);
  return t.empty() ? 0.0 : std::strtod(t.c_str(), nullptr);
}

// Splits on single blanks, so it counts on Squeeze to have reduced longer runs. A set lets callers
// test for a whole flag: looking for "fp" does not match "fpu".
std::set<std::string> Words(std::string_view text) {
  std::set<std::string> words;
  std::string s = Squeeze(text);
  size_t at = 0;
  while (at < s.size()) {
    size_t end = s.find(' ', at);
    // On the last word end is npos, and the huge count that results is cut by substr to the rest
    // of the string.
    words.insert(s.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return words;
}

// The processors the kernel has online: "0-3,6" gives 0, 1, 2, 3, 6.
std::vector<int> OnlineCpus() {
  std::vector<int> cpus;
  std::string list = ReadValue(std::string(kCpuDir) + "online");
  size_t at = 0;
  while (at < list.size()) {
    size_t end = list.find(',', at);
    std::string piece = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
    size_t dash = piece.find('-');
    // With no dash, substr takes the whole piece, and last is then set equal to first. The
    // fallback of -1 makes the loop below add nothing for a piece that is not a number.
    int first = static_cast<int>(ParseNumber(piece.substr(0, dash), -1));
    int last = dash == std::string::npos
                   ? first
                   : static_cast<int>(ParseNumber(piece.substr(dash + 1), -1));
    // The size test bounds the whole list, not just one range, so an absurd range cannot fill
    // memory.
    for (int i = first; i >= 0 && i <= last && cpus.size() < 65536; ++i)
      cpus.push_back(i);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return cpus;
}

// "32K" or "8M" in KB.
uint64_t CacheKb(std::string_view size) {
  int64_t n = ParseNumber(size, 0);
  // "8M" becomes 8 * 1024 = 8192; a K suffix needs no scaling because the result is in KB already.
  if (!size.empty() && (size.back() == 'M' || size.back() == 'm')) n *= 1024;
  return n < 0 ? 0 : static_cast<uint64_t>(n);
}

std::string MhzText(double mhz) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f", mhz);
  return buf;
}

}  // namespace

// A missing field and an empty one look the same to callers, which is what lets them chain
// fallbacks on empty().
std::string CpuInfo::Field(const std::string& name) const {
  auto it = fields.find(name);
  return it == fields.end() ? std::string() : it->second;
}

// Flattens the per-processor blocks into one set of fields and counts the "processor" lines. Lines
// without a colon are dropped, and a line is split at its first colon, so the value may hold more
// of them.
CpuInfo ParseCpuInfo(std::string_view text) {
  CpuInfo info;
  bool first_block = true;
  for (std::string_view line : Lines(text)) {
    if (Trim(line).empty()) {
      // Blank lines ahead of the first "processor" line do not end the first block.
      if (info.processors > 0) first_block = false;
      continue;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string key = Trim(line.substr(0, colon));
    std::string value = Trim(line.substr(colon + 1));
    if (key == "processor") ++info.processors;
    // The board's serial number some ARM kernels print here is not the processor's business.
    if (key == "Serial") continue;
    // Once the first block is over, a key is added just when it is new. The first processor's
    // model and speed therefore stand, while lines that follow all the blocks, such as "Hardware"
    // on ARM, still get in.
    if (first_block || !info.fields.contains(key)) info.fields.emplace(key, value);
  }
  return info;
}

// Tries the x86 vendor string, then the ARM implementer code, then the POWER name, since each kind
// of kernel prints a different field. A value that is not in its table falls through to the next
// test instead of ending the search.
int ProcessorMakerOf(const CpuInfo& info) {
  static const std::map<std::string, int> kVendors = {
      {"GenuineIntel", vocab::kIntel},    {"AuthenticAMD", vocab::kAmd},
      {"CyrixInstead", vocab::kCyrix},    {"NexGenDriven", vocab::kNexGen},
      {"CentaurHauls", vocab::kVia},      {"HygonGenuine", vocab::kHygon},
      {"Shanghai", vocab::kZhaoxin},      {"GenuineTMx86", vocab::kTransmeta},
      {"TransmetaCPU", vocab::kTransmeta}};
  static const std::map<int64_t, int> kImplementers = {
      {0x41, vocab::kArmLtd},    {0x42, vocab::kBroadcom},  {0x43, vocab::kCavium},
      {0x48, vocab::kHiSilicon}, {0x4e, vocab::kNvidiaCpu}, {0x51, vocab::kQualcomm},
      {0x61, vocab::kApple},     {0xc0, vocab::kAmpere}};
  if (auto it = kVendors.find(Trim(info.Field("vendor_id"))); it != kVendors.end())
    return it->second;
  // The kernel prints this code in hexadecimal, such as 0x41, so the lookup needs ParseNumber to
  // accept the 0x prefix.
  if (std::string impl = info.Field("CPU implementer"); !impl.empty())
    if (auto it = kImplementers.find(ParseNumber(impl, -1)); it != kImplementers.end())
      return it->second;
  if (StartsWithNoCase(info.Field("cpu"), "POWER")) return vocab::kIbm;
  return vocab::kMakerUnknown;
}

// Sorts from the specific to the general, and the order matters: the first test that holds
// decides.
int ProcessorIndexOf(std::string_view architecture, const CpuInfo& info) {
  const std::string arch = Lower(architecture);
  const std::set<std::string> flags = Words(info.Field("flags"));
  // "lm" is the kernel's flag for long mode, so a 64-bit processor under a 32-bit kernel that
  // reports "i686" still counts as x86-64.
  if (arch == "x86_64" || flags.contains("lm")) return vocab::kX86_64;
  // Matches i386 to i686. That digit tells what the kernel reports, so the processor is picked by
  // the family and model in cpuinfo: family 4 with model 3 gives k80486Dx2, and family 6 ends at
  // kIa32.
  if (arch.size() == 4 && arch[0] == 'i' && arch.substr(2) == "86") {
    const int64_t family = ParseNumber(info.Field("cpu family"), 0);
    const int64_t model = ParseNumber(info.Field("model"), 0);
    if (family == 3) return vocab::k80386Dx;
    if (family == 4)
      return model == 2 ? vocab::k80486Sx : model == 3 ? vocab::k80486Dx2 : vocab::k80486Dx;
    if (family == 5 && ProcessorMakerOf(info) == vocab::kIntel) return vocab::kPentium;
    if (family == 5 && ProcessorMakerOf(info) == vocab::kNexGen) return vocab::kNx586;
    return vocab::kIa32;
  }
  // Must come before the "arm" prefix test, which "arm64" would also pass.
  if (arch == "aarch64" || arch == "arm64") return vocab::kAarch64;
  if (arch.starts_with("arm")) return vocab::kArm;
  if (arch.starts_with("riscv")) return vocab::kRiscV;
  if (arch.starts_with("ppc")) return vocab::kPower;
  return vocab::kProcessorUnknown;
}

// Drops the first word of the name when it is the maker, so that the two can be shown side by
// side: "Intel(R) Core(TM) i7" with maker "Intel" gives "Core(TM) i7". A name of a single word is
// kept, as removing it would leave nothing.
std::string NameWithoutMaker(std::string_view name, std::string_view maker) {
  std::string n = Squeeze(name);
  size_t space = n.find(' ');
  if (maker.empty() || space == std::string::npos) return n;
  std::string first = n.substr(0, space);
  // The marks are taken out of a copy of the first word, for the comparison alone; the returned
  // name keeps its own.
  for (std::string_view mark : {"(R)", "(r)", "(TM)", "(tm)", "\xC2\xAE", "\xE2\x84\xA2"})
    for (size_t at; (at = first.find(mark)) != std::string::npos;)
      first.erase(at, mark.size());
  if (Lower(first) != Lower(maker)) return n;
  return n.substr(space + 1);
}

// Gathers all values first and writes them afterwards, so records and table report the same
// numbers. An unreadable cpuinfo is treated as empty text, and the fallbacks below then apply.
void ProbeProcessor(ProbeContext& c) {
  const CpuInfo info = ParseCpuInfo(ReadPublic("/proc/cpuinfo").value_or(""));
  const std::string arch = Architecture();
  const int maker = ProcessorMakerOf(info);
  const int index = ProcessorIndexOf(arch, info);
  std::string maker_text(kProcessorMakers.Text(maker));
  // A vendor string that is not in the table is still shown as the kernel gives it, though the
  // numeric maker stays unknown.
  if (maker == vocab::kMakerUnknown && !info.Field("vendor_id").empty())
    maker_text = info.Field("vendor_id");

  std::string model = info.Field("model name");
  // The first of these fields with any text wins, because model is tested again on each round.
  for (const char* other : {"Processor", "cpu", "uarch"})
    if (model.empty()) model = info.Field(other);
  if (model.empty()) model = std::string(kProcessors.Text(index));

  // The rated speed where the kernel knows it, else the speed it measured.
  double mhz =
      static_cast<double>(ReadNumber(std::string(kCpuDir) + "cpu0/cpufreq/cpuinfo_max_freq")) /
      1000.0;
  // The sysfs value is in kHz, so 3600000 became 3600 above; the cpuinfo fields are in MHz and are
  // not divided.
  if (mhz <= 0) mhz = ParseDouble(info.Field("cpu MHz"));
  if (mhz <= 0) mhz = ParseDouble(info.Field("clock"));  // POWER: "3000.000000MHz"

  std::vector<int> cpus = OnlineCpus();
  std::set<int64_t> packages;
  // Core numbers can repeat from one package to the next, so a core is known by the pair. Two
  // packages with cores 0 to 3 give 8 pairs, not 4, and threads of one core share a pair and count
  // once.
  std::set<std::pair<int64_t, int64_t>> cores;
  for (int cpu : cpus) {
    const std::string topology = std::string(kCpuDir) + "cpu" + std::to_string(cpu) + "/topology/";
    int64_t package = ReadNumber(topology + "physical_package_id", -1);
    packages.insert(package);
    // Without a core_id the logical number stands in, which makes each such processor a core of
    // its own.
    cores.insert({package, ReadNumber(topology + "core_id", cpu)});
  }
  // Falls back on the count of "processor" lines when sysfs lists no processors online.
  const int logical = cpus.empty() ? info.processors : static_cast<int>(cpus.size());

  c.out.Word(kProcessor, processor::kIndex, index);
  c.out.Word(kProcessor, processor::kMaker, maker);
  c.out.Real(kProcessor, processor::kSpeed, mhz);
  c.out.Word(kProcessor, processor::kLogical, logical);
  c.out.Word(kProcessor, processor::kCores, static_cast<int>(cores.size()));
  c.out.Word(kProcessor, processor::kPackages, static_cast<int>(packages.size()));
  c.out.Word(kProcessor, processor::kFamily,
             static_cast<int>(ParseNumber(info.Field("cpu family"))));
  c.out.Word(kProcessor, processor::kModel, static_cast<int>(ParseNumber(info.Field("model"))));
  c.out.Word(kProcessor, processor::kStepping,
             static_cast<int>(ParseNumber(info.Field("stepping"))));
  // The kernel's text starts with the physical width, as in "39 bits physical, 48 bits virtual".
  // The record has room for one number; the table below keeps the whole text.
  c.out.Word(kProcessor, processor::kAddressBits,
             static_cast<int>(ParseNumber(info.Field("address sizes"))));
  c.out.Text(kProcessor, processor::kArchitecture, processor::kArchitectureWidth, Oem(arch));
  c.out.Text(kProcessorNames, names::kProcessorMaker, names::kWidth, Oem(maker_text));
  c.out.Text(kProcessorNames, names::kProcessorName, names::kWidth,
             Oem(NameWithoutMaker(model, maker_text)));

  TableBuilder t = TableBuilder::KeyValue("processor");
  t.Add("model_name", Oem(Squeeze(model)));
  t.Add("vendor", Oem(info.Field("vendor_id").empty() ? maker_text : info.Field("vendor_id")));
  t.Add("architecture", arch);
  t.Add("family", info.Field("cpu family"));
  t.Add("model", info.Field("model"));
  t.Add("stepping", info.Field("stepping"));
  t.Add("logical_processors", std::to_string(logical));
  t.Add("cores", std::to_string(cores.size()));
  t.Add("packages", std::to_string(packages.size()));
  // An unknown speed is left blank here, where the record above holds a 0.
  t.Add("mhz", mhz > 0 ? MhzText(mhz) : "");
  if (int64_t min_khz = ReadNumber(std::string(kCpuDir) + "cpu0/cpufreq/cpuinfo_min_freq");
      min_khz > 0)
    t.Add("min_mhz", MhzText(static_cast<double>(min_khz) / 1000.0));
  t.Add("address_sizes", info.Field("address sizes"));
  if (c.Advanced('M')) {
    t.Add("microcode", info.Field("microcode"));
    // Sizes come from the caches that serve cpu0 and are not summed over cores or packages. Zero
    // stands for a level that was not found.
    uint64_t l1d = 0, l1i = 0, l2 = 0, l3 = 0;
    const std::string cache = std::string(kCpuDir) + "cpu0/cache/";
    for (const std::string& index_dir : ListNames(cache)) {
      if (!index_dir.starts_with("index")) continue;
      const std::string dir = cache + index_dir + "/";
      const int64_t level = ReadNumber(dir + "level");
      const std::string type = ReadValue(dir + "type");
      const uint64_t kb = CacheKb(ReadValue(dir + "size"));
      if (level == 1 && type == "Data") l1d = kb;
      if (level == 1 && type == "Instruction") l1i = kb;
      if (level == 2) l2 = kb;
      if (level == 3) l3 = kb;
    }
    c.out.Long(kProcessor, processor::kL1Data, l1d);
    c.out.Long(kProcessor, processor::kL1Instruction, l1i);
    c.out.Long(kProcessor, processor::kL2, l2);
    c.out.Long(kProcessor, processor::kL3, l3);
    // The records get the zeros too, but the table leaves out a level that has no size.
    for (auto [key, kb] : {std::pair{"l1d_cache_kb", l1d},
                           {"l1i_cache_kb", l1i},
                           {"l2_cache_kb", l2},
                           {"l3_cache_kb", l3}})
      if (kb) t.Add(key, std::to_string(kb));
    // x86 kernels call this list "flags" and ARM kernels "Features".
    t.Add("flags", info.Field("flags").empty() ? info.Field("Features") : info.Field("flags"));
    t.Add("bugs", info.Field("bugs"));
  }
  c.out.Table(table::kProcessor, t);
}

// Decides first whether there is a floating-point unit, from flags, the RISC-V instruction set
// string or the architecture, and at the advanced level adds the vector extensions to its name.
void ProbeCoprocessor(ProbeContext& c) {
  const CpuInfo info = ParseCpuInfo(ReadPublic("/proc/cpuinfo").value_or(""));
  // Joining both fields spares a case for each architecture; the blank keeps the last word of one
  // from running into the first of the other.
  const std::set<std::string> flags = Words(info.Field("flags") + " " + info.Field("Features"));
  const std::string arch = Lower(Architecture());
  std::string isa = Lower(info.Field("isa"));  // RISC-V: "rv64imafdc..."
  // Looks for f or d in the single-letter extensions, between the "rv64" prefix and the first
  // underscore. "rv64imac_zifencei" gives "imac" and so no unit; without the cut, the f in
  // "zifencei" would match. If there is no underscore, the count is still huge and substr takes
  // the rest.
  const bool riscv_float =
      isa.starts_with("rv") && isa.size() > 4 &&
      isa.substr(4, isa.find('_') - 4).find_first_of("fd") != std::string::npos;
  const bool has_fpu = flags.contains("fpu") || flags.contains("fp") || flags.contains("vfp") ||
                       flags.contains("vfpv3") || flags.contains("vfpv4") || riscv_float ||
                       arch.starts_with("ppc") || arch == "aarch64";
  c.out.Word(kProcessor, processor::kCoprocessor, has_fpu ? 1 : 0);
  // Without a unit, the maker and name fields are not written.
  if (!has_fpu) return;
  std::string name = "Integrated FPU";
  if (c.Advanced('G')) {
    std::vector<std::string> units;
    // Ordered from newest to oldest, and the loop stops at the first hit, so one SSE level stands
    // for those below it. "pni" is the kernel's name for SSE3.
    for (const char* sse : {"sse4_2", "sse4_1", "ssse3", "pni", "sse2", "sse"}) {
      if (!flags.contains(sse)) continue;
      static const std::map<std::string, std::string> kNames = {
          {"sse4_2", "SSE4.2"}, {"sse4_1", "SSE4.1"}, {"ssse3", "SSSE3"},
          {"pni", "SSE3"},      {"sse2", "SSE2"},     {"sse", "SSE"}};
      units.push_back(kNames.at(sse));
      break;
    }
    if (flags.contains("avx512f"))
      units.push_back("AVX-512");
    else if (flags.contains("avx2"))
      units.push_back("AVX2");
    else if (flags.contains("avx"))
      units.push_back("AVX");
    if (flags.contains("fma")) units.push_back("FMA");
    if (flags.contains("asimd") || flags.contains("neon")) units.push_back("NEON");
    if (flags.contains("sve")) units.push_back("SVE");
    // Gives, for example, "Integrated FPU (SSE4.2, AVX2, FMA)"; with no extensions found there are
    // no empty brackets.
    if (!units.empty()) {
      name += " (";
      for (size_t i = 0; i < units.size(); ++i)
        name += (i ? ", " : "") + units[i];
      name += ")";
    }
  }
  c.out.Text(kProcessorNames, names::kCoprocessorMaker, names::kWidth,
             Oem(kProcessorMakers.Text(ProcessorMakerOf(info))));
  c.out.Text(kProcessorNames, names::kCoprocessorName, names::kWidth, name);
}

}  // namespace vl::collector
