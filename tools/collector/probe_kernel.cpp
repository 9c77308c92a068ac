// The clock (H), loaded modules (2), interrupts (8), I/O ports (D), device capabilities (O) and
// the benchmark (3).
#include <sys/timex.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <vector>

#include "probes.h"
#include "system_files.h"

namespace vl::collector {
namespace {

std::string Str(int64_t v) {
  return std::to_string(v);
}

std::vector<std::string> Fields(std::string_view line) {
  std::vector<std::string> fields;
  std::string s = Squeeze(line);
  for (size_t at = 0; at < s.size();) {
    size_t end = s.find(' ', at);
    fields.push_back(s.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return fields;
}

std::string TimeZone() {
  std::string zone = ReadValue("/etc/timezone");
  if (!zone.empty()) return zone;
  std::string target = RealPath("/etc/localtime");
  size_t at = target.find("zoneinfo/");
  return at == std::string::npos ? std::string() : target.substr(at + 9);
}

}  // namespace

void ProbeClock(ProbeContext& c) {
  TableBuilder t = TableBuilder::KeyValue("clock");
  const std::string rtc = "/sys/class/rtc/rtc0/";
  const std::time_t now = std::time(nullptr);
  char utc[32];
  std::tm tm{};
  ::gmtime_r(&now, &tm);
  std::strftime(utc, sizeof utc, "%Y-%m-%d %H:%M:%S UTC", &tm);
  t.Add("system_time", utc);
  t.Add("time_zone", Oem(TimeZone()));
  t.Add("rtc", Oem(ReadValue(rtc + "name")));
  t.Add("rtc_date", ReadValue(rtc + "date"));
  t.Add("rtc_time", ReadValue(rtc + "time"));
  if (int64_t since = ReadNumber(rtc + "since_epoch", 0); since > 0)
    t.Add("rtc_offset_seconds", Str(since - static_cast<int64_t>(now)));
  t.Add("rtc_sets_system_time", ReadValue(rtc + "hctosys") == "1" ? "yes" : "");
  const std::string source = "/sys/devices/system/clocksource/clocksource0/";
  t.Add("clock_source", ReadValue(source + "current_clocksource"));
  t.Add("clock_sources", ReadValue(source + "available_clocksource"));
  // Reading the kernel's clock discipline needs no privilege (no mode bits set).
  timex tx{};
  const int state = ::adjtimex(&tx);
  if (state >= 0)
    t.Add("synchronized", state == TIME_ERROR || (tx.status & STA_UNSYNC) ? "no" : "yes");
  c.out.Table(table::kClock, t);
}

void ProbeModules(ProbeContext& c) {
  TableBuilder t("modules");
  t.Column("name").Column("size").Column("users");
  // "name size refcount deps state address"; the address (zero for users anyway) is not taken.
  for (const std::string& line : ReadLines("/proc/modules")) {
    std::vector<std::string> f = Fields(line);
    if (f.size() >= 3) t.Row({f[0], f[1], f[2]});
  }
  c.out.Table(table::kModules, t);
}

void ProbeInterrupts(ProbeContext& c) {
  TableBuilder t("interrupts");
  t.Column("irq").Column("description");
  if (c.Advanced('8')) t.Column("count");
  auto lines = ReadLines("/proc/interrupts");
  const size_t cpus = lines.empty() ? 0 : Fields(lines[0]).size();
  for (size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string> f = Fields(lines[i]);
    if (f.empty() || f[0].back() != ':') continue;
    uint64_t total = 0;
    size_t k = 1;
    for (; k < f.size() && k <= cpus; ++k) {
      int64_t n = ParseNumber(f[k], -1);
      if (n < 0) break;
      total += static_cast<uint64_t>(n);
    }
    std::string description;
    for (; k < f.size(); ++k)
      description += (description.empty() ? "" : " ") + f[k];
    std::vector<std::string> row = {f[0].substr(0, f[0].size() - 1), Oem(description)};
    if (c.Advanced('8')) row.push_back(Str(static_cast<int64_t>(total)));
    t.Row(row);
  }
  c.out.Table(table::kInterrupts, t);
}

void ProbeIoPorts(ProbeContext& c) {
  TableBuilder t("ioports");
  t.Column("range").Column("name").Column("depth");
  // "  0000-0cf7 : PCI Bus 0000:00", two blanks of indent per level. The kernel shows the
  // addresses as zeros to users without privilege; the names are what is left then.
  for (const std::string& line : ReadLines("/proc/ioports")) {
    size_t indent = line.find_first_not_of(' ');
    size_t colon = line.find(" : ");
    if (indent == std::string_view::npos || colon == std::string_view::npos) continue;
    const size_t depth = indent / 2;
    if (depth > 0 && !c.Advanced('D')) continue;
    t.Row({Trim(line.substr(indent, colon - indent)), Oem(Trim(line.substr(colon + 3))),
           Str(static_cast<int64_t>(depth))});
  }
  c.out.Table(table::kIoPorts, t);
}

void ProbeCapabilities(ProbeContext& c) {
  TableBuilder t = TableBuilder::KeyValue("capabilities");
  const CpuInfo info = ParseCpuInfo(ReadPublic("/proc/cpuinfo").value_or(""));
  const std::string flags = " " + info.Field("flags") + " ";
  t.Add("virtualization", flags.find(" vmx ") != std::string::npos   ? "Intel VT-x"
                          : flags.find(" svm ") != std::string::npos ? "AMD-V"
                                                                     : "none");
  t.Add("kvm", PathExists("/dev/kvm") ? "available" : "not available");
  t.Add("iommu_groups", Str(static_cast<int64_t>(ListNames("/sys/kernel/iommu_groups").size())));
  if (std::string tpm = ReadValue("/sys/class/tpm/tpm0/tpm_version_major"); !tpm.empty())
    t.Add("tpm", "TPM " + tpm);
  else
    t.Add("tpm", PathExists("/sys/class/tpm/tpm0") ? "present" : "none");
  // The SecureBoot variable: four bytes of attributes, then 1 when secure boot is on.
  const std::string efivars = "/sys/firmware/efi/efivars/";
  for (const std::string& name : ListNames(efivars)) {
    if (!name.starts_with("SecureBoot-")) continue;
    std::string v = ReadPublic(efivars + name, 64).value_or("");
    if (v.size() >= 5) t.Add("secure_boot", v[4] == 1 ? "on" : "off");
  }
  const std::string vulnerabilities = "/sys/devices/system/cpu/vulnerabilities/";
  for (const std::string& name : ListNames(vulnerabilities))
    t.Add("vulnerability_" + name, Oem(ReadValue(vulnerabilities + name)));
  c.out.Table(table::kCapabilities, t);
}

void ProbeBenchmark(ProbeContext& c) {
  using Clock = std::chrono::steady_clock;
  auto millis = [](Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
  };
  // Integer work: a linear congruential sequence, which the compiler cannot fold away.
  const auto t0 = Clock::now();
  volatile uint32_t sink = 0;
  uint32_t x = 12345;
  constexpr uint32_t kSteps = 10'000'000;
  for (uint32_t i = 0; i < kSteps; ++i)
    x = x * 1664525u + 1013904223u;
  sink = x;
  const auto t1 = Clock::now();
  // Memory copies of a block larger than the caches.
  std::vector<char> from(16 << 20, 1), to(16 << 20);
  const auto t2 = Clock::now();
  constexpr int kCopies = 4;
  for (int i = 0; i < kCopies; ++i) {
    std::memcpy(to.data(), from.data(), from.size());
    from[static_cast<size_t>(i)] = to[static_cast<size_t>(i) + 1];
  }
  const auto t3 = Clock::now();
  (void)sink;
  char buf[32];
  TableBuilder t = TableBuilder::KeyValue("benchmark");
  std::snprintf(buf, sizeof buf, "%.0f", kSteps / millis(t1 - t0) / 1000.0);
  t.Add("integer_mops", buf);
  std::snprintf(buf, sizeof buf, "%.0f", kCopies * 16.0 / (millis(t3 - t2) / 1000.0));
  t.Add("memory_copy_mb_s", buf);
  std::snprintf(buf, sizeof buf, "%.0f", millis(t1 - t0) + millis(t3 - t2));
  t.Add("duration_ms", buf);
  c.out.Table(table::kBenchmark, t);
}

}  // namespace vl::collector
