// The collector on this machine: the real program in a temporary home, and the collection core
// with each test area left out in turn.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "collection.h"
#include "core/diagnostics/container.h"
#include "core/diagnostics/file_io.h"
#include "core/platform/atomic_file.h"
#include "core/platform/bytes.h"
#include "core/platform/paths.h"
#include "core/settings/collect_options.h"
#include "core/settings/profile.h"
#include "core/summary/diagnostic_records.h"
#include "core/summary/summary.h"
#include "core/summary/table_section.h"
#include "probes.h"
#include "support/planted_collection.h"
#include "support/temp_home.h"
#include "system_files.h"

// Handed to posix_spawn in Output, so the child runs with this process's environment.
extern char** environ;

namespace vl::collector {
namespace {

using namespace records;

// Returns the program's exit code, which the tests compare with 0, 1 or 2. Each entry of `extra`
// is an environment setting written as NAME=value.
int RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& extra = {}) {
  return test::RunWithoutDisplay(program, args, extra);
}

// Runs `program` with `args` and gives what it wrote on standard output.
std::string Output(const std::string& program, const std::vector<std::string>& args) {
  // fds[0] is the end this process reads from, fds[1] the end the child writes to.
  int fds[2];
  if (::pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, standard output becomes the pipe's write end, and the read end, which only the
  // parent uses, is closed.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  // posix_spawn wants pointers to non-const characters. They point into `program` and `args`,
  // which outlive the call, and the list has to end with a null pointer.
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  // The error comes back as the return value, and `pid` is meaningful only when that is 0; the
  // read loop and the wait below both depend on it.
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  // The parent's own copy of the write end has to be closed before reading starts. While it stayed
  // open, read would never report the end of the output and the loop would hang.
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  // Reads to the end before waiting for the child. The other way round, a child with more output
  // than the pipe can hold would block on its write while this process waited for it to exit.
  for (ssize_t n; rc == 0 && (n = ::read(fds[0], buf, sizeof buf)) > 0;)
    out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  if (rc == 0) ::waitpid(pid, nullptr, 0);
  return out;
}

// Gives each test a temporary home with a Windows-style directory for WQXDATA.INI and a Data
// directory for the result. A test writes the settings, runs the real program, then reads the
// outcome from the Success key and from the file at `file_`. The directories must exist before the
// program starts, so SetUp makes them and stops the test if it can't.
class CollectorRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeDirectories(windir_));
    ASSERT_TRUE(MakeDirectories(data_));
  }
  // The text has no Success key, so a value read after the run was put there by the run, unless
  // the test itself added one.
  void WriteSettings(const std::string& level, const std::string& exclusion,
                     const std::string& file_name = "VENDLINK.QX_") {
    home_.root().Write("windir/WQXDATA.INI",
                       "[Collect]\nDescription=NetWidget: 2.1\nLevel=" + level +
                           "\nExclusion=" + exclusion + "\nData=" + data_ +
                           "\nFileName=" + file_name + "\nParent=VENDLINK\nMethod=2\n");
  }
  // The fallback "(none)" keeps a key that was never written apart from a recorded "0" or "1".
  std::string Success() { return GetProfileText("Collect", "Success", "(none)", ini_); }

  // Must stay the first member: the paths below are computed from it, and members are initialised
  // in the order of their declaration.
  test::TempHome home_;
  std::string windir_ = home_.windir();
  std::string data_ = home_.root() / "Data";
  std::string ini_ = windir_ + "WQXDATA.INI";
  // Matches the Data directory and the default file name in WriteSettings. A test that passes
  // another name has to look elsewhere.
  std::string file_ = data_ + "/VENDLINK.QX_";
};

// The summary's processor line from the kernel's own words: the maker, the model name without
// a first word that repeats the maker, and the speed.
TEST_F(CollectorRun, ADefaultCollectionDescribesThisMachine) {
  WriteSettings("1", "/E:M+G+C+9+A+5+7+B+J=8D=N=3I=H=6=EK2=OL");
  ASSERT_EQ(RunProgram(WQXDATA_PATH, {"/P:" + windir_ + "VENDLINK", "--no-window"}), 0);
  EXPECT_EQ(Success(), "1");

  struct stat st {};
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  // The mask removes the file type bits; what is left must be read and write for the owner and
  // nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_LT(st.st_size, 64 * 1024);
  ASSERT_TRUE(ReadFileInfo(file_));

  DiagnosticRecordSet set;
  ASSERT_TRUE(set.LoadRecordSet(file_));
  SummaryStrings summary;
  BuildSummary(set, summary);

  // The expected values are taken from the running machine, so the test is not tied to one
  // processor. Some kernels give no "model name", and the checks of the line are skipped there.
  const CpuInfo cpu = ParseCpuInfo(ReadPublic("/proc/cpuinfo").value_or(""));
  const std::string model = cpu.Field("model name");
  if (!model.empty()) {
    const std::string& line = summary[kSummaryCpu];
    // Each word of the model name after the first is in the line, in order.
    size_t at = 0;
    std::string words = Squeeze(model);
    // `start` is the space before the current word, so the walk begins with the second word. For
    // the last word `end` is npos: substr then takes everything that is left, `start` becomes npos
    // and the loop stops.
    for (size_t start = words.find(' '); start != std::string::npos;) {
      size_t end = words.find(' ', start + 1);
      std::string word = words.substr(start + 1, end - start - 1);
      at = line.find(word, at);
      ASSERT_NE(at, std::string::npos) << word << " not in " << line;
      start = end;
    }
    if (cpu.Field("vendor_id") == "GenuineIntel") {
      EXPECT_TRUE(line.starts_with("Intel ")) << line;
    }
    if (cpu.Field("vendor_id") == "AuthenticAMD") {
      EXPECT_TRUE(line.starts_with("AMD ")) << line;
    }
    EXPECT_TRUE(line.ends_with(" MHz")) << line;
  }

  const uint64_t mem_total = ParseMemInfo(ReadPublic("/proc/meminfo").value_or(""))["MemTotal"];
  long long mb = std::atoll(summary[kSummaryMemory].c_str());
  EXPECT_TRUE(summary[kSummaryMemory].ends_with(" MB Memory")) << summary[kSummaryMemory];
  // MemTotal is in kB, so 24680664 becomes 24102 MB. A difference of 1 is allowed because the
  // summary may round where this division cuts off.
  EXPECT_LE(std::llabs(mb - static_cast<long long>(mem_total / 1024)), 1)
      << summary[kSummaryMemory];

  // The collector's own record, read with the description.
  ASSERT_TRUE(set.ReadDescription(file_));
  EXPECT_EQ(set.Text(kDescription, description::kText, description::kTextWidth), "NetWidget: 2.1");
  EXPECT_EQ(set.Int16(kCollector, collector_record::kCode), collector_record::kCollectorLinux);
  EXPECT_EQ(set.Int16(kCollector, collector_record::kCode2), collector_record::kStartedAsWqxdata);
  EXPECT_EQ(set.Int16(kCollector, collector_record::kLevel), 1);
  EXPECT_EQ(set.Int16(kCollector, collector_record::kVersionMajor), kVersionMajor);
  // A machine with a disk has it in the summary, and nothing claims a floppy drive that is not
  // there.
  bool has_disk = false;
  // A disk counts only if its kernel name has one of these beginnings and sysfs says it is not
  // removable. Loop devices and USB sticks therefore do not make the test expect a hard drive
  // line.
  for (const std::string& name : ListNames("/sys/block"))
    for (const char* kind : {"sd", "vd", "nvme", "hd", "xvd", "mmcblk"})
      has_disk = has_disk ||
                 (name.starts_with(kind) && ReadValue("/sys/block/" + name + "/removable") == "0");
  if (has_disk) {
    EXPECT_TRUE(summary[kSummaryHardDrive1].ends_with(" MB Hard Drive"))
        << summary[kSummaryHardDrive1];
  }
  // Checked only without an fd0, since a machine that has one may rightly show a floppy drive.
  if (!PathExists("/sys/block/fd0")) {
    EXPECT_EQ(summary[kSummaryFloppy1], "");
  }
}

TEST_F(CollectorRun, VlpkgShowsTheCollectedFile) {
  WriteSettings("1", "");
  ASSERT_EQ(RunProgram(WQXDATA_PATH, {"/P:" + windir_ + "VENDLINK", "--no-window"}), 0);
  DiagnosticRecordSet set;
  ASSERT_TRUE(set.LoadRecordSet(file_));
  SummaryStrings summary;
  BuildSummary(set, summary);
  std::string expected;
  // Rebuilds the text the tool should print: the index padded to two places, a space, then the
  // summary string. Index 3 gives " 3 " and 12 gives "12 ". The buffer has room for the longest
  // 64-bit index, which needs 22 bytes with the space and the terminator.
  for (size_t i = 0; i < summary.size(); ++i) {
    char index[32];
    std::snprintf(index, sizeof index, "%2zu ", i);
    expected += index + summary[i] + "\n";
  }
  // Compares the whole output, so a missing, extra or reordered line fails as well as a wrong one.
  EXPECT_EQ(Output(VLPKG_PATH, {"summary", file_}), expected);

  // Most values differ from machine to machine, so only the frame of the JSON and a few fixed
  // pieces are compared.
  const std::string json = Output(VLPKG_PATH, {"records", file_, "--json"});
  EXPECT_TRUE(json.starts_with("{\"file\":")) << json.substr(0, 80);
  EXPECT_TRUE(json.ends_with("]}\n"));
  EXPECT_NE(json.find("{\"type\":72,\"name\":\"collector\",\"present\":true"), std::string::npos);
  EXPECT_NE(json.find("{\"type\":100,\"name\":\"system\""), std::string::npos);
  const std::string text = Output(VLPKG_PATH, {"records", file_});
  EXPECT_NE(text.find("[4] collection\n    level: 1\n"), std::string::npos) << text.substr(0, 400);
  EXPECT_NE(text.find("[100] Operating system (system)\n"), std::string::npos);
}

TEST_F(CollectorRun, TheSecondNameWritesTheSameFileFromAnIniPath) {
  WriteSettings("0", "");
  // Differs from the other runs in three ways: the program's second name, a lower-case switch, and
  // the full path of the INI file where they pass the directory followed by VENDLINK.
  ASSERT_EQ(RunProgram(QXDATA_PATH, {"/p:" + ini_, "--no-window"}), 0);
  EXPECT_EQ(Success(), "1");
  DiagnosticRecordSet set;
  ASSERT_TRUE(set.ReadDescription(file_));
  EXPECT_EQ(set.Int16(kCollector, collector_record::kCode2), collector_record::kStartedAsQxdata);
  // No exclusion string: the Minimum level's areas, which leave out the serial ports.
  ASSERT_TRUE(set.LoadRecordSet(file_));
  EXPECT_EQ(set.Text(kCollection, collection::kTests, collection::kTestsWidth),
            "/E:M=G=C=9A+5=7=B=J=8D=N3IH=6=E=K=2=OL");
  // A negative result means that the file has no such section.
  EXPECT_LT(FindSection(file_, kFirstSerial), 0);
}

TEST_F(CollectorRun, ARunThatCannotWriteTheFileLeavesSuccess0) {
  WriteSettings("1", "");
  // An earlier run's success must not stand for this one.
  IniFile ini = IniFile::Load(ini_);
  // Loading after WriteSettings keeps the settings in the file; saving then adds the old success
  // to them.
  ini.Set("Collect", "Success", "1");
  ASSERT_TRUE(ini.Save());
  // The file's place is taken by a directory, which no write can replace, even as root.
  ASSERT_TRUE(MakeDirectories(file_ + "/taken"));
  EXPECT_EQ(RunProgram(WQXDATA_PATH, {"/P:" + windir_ + "VENDLINK", "--no-window"}), 1);
  EXPECT_EQ(Success(), "0");
}

// Each case starts with Success=1 in the file, so reading "0" afterwards shows that the program
// itself took the old value back.
TEST_F(CollectorRun, BadSettingsLeaveSuccess0) {
  struct Case {
    const char* what;
    std::string data;
    std::string file_name;
  } cases[] = {
      {"file name with a directory", data_, "../VENDLINK.QX_"},
      {"data directory missing", data_ + "/none", "VENDLINK.QX_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    home_.root().Write("windir/WQXDATA.INI", "[Collect]\nLevel=1\nData=" + c.data +
                                                 "\nFileName=" + c.file_name + "\nSuccess=1\n");
    EXPECT_EQ(RunProgram(WQXDATA_PATH, {"/P:" + windir_ + "VENDLINK", "--no-window"}), 1);
    EXPECT_EQ(Success(), "0");
    // "../VENDLINK.QX_" seen from the Data directory is a file in the home's root, so that is
    // where a name that was wrongly followed would leave its file.
    EXPECT_FALSE(PathExists(home_.root() / "VENDLINK.QX_"));
  }
  // A switch the program does not know ends with 2, apart from the 1 that bad settings give.
  EXPECT_EQ(RunProgram(WQXDATA_PATH, {"/X"}), 2);
}

TEST_F(CollectorRun, NothingFromTheHomeOrTheEnvironmentGoesIntoTheFile) {
  // The marker is planted as part of the home directory's name, as the content of a file in it and
  // as the value of a variable, so a leak by any of these ways shows up in the same search.
  const std::string marker = "vl-private-4b1f9";
  home_.root().Write("home-" + marker + "/notes.txt", marker);
  WriteSettings("2", std::string(kExclusionPrefix) + std::string(kLevelTestAreas[2]));
  ASSERT_EQ(RunProgram(WQXDATA_PATH, {"/P:" + windir_ + "VENDLINK", "--no-window"},
                       {"HOME=" + home_.root() / ("home-" + marker), "VL_SECRET=" + marker,
                        "XDG_CURRENT_DESKTOP=TestDesk"}),
            0);
  const Result<ContainerHead> read = ReadHead(file_);
  ASSERT_TRUE(read);
  const ContainerHead& head = *read;
  bool desktop_seen = false;
  // The search runs over the extracted sections, because text inside compressed data would not be
  // found in the file's raw bytes. Each extraction reuses the same scratch path.
  for (const SectionEntry& e : head.entries) {
    if (e.type == 0) continue;
    const std::string out = home_.root() / "section";
    ASSERT_EQ(ExtractSection(file_, e.type, out), ExtractResult::kExtracted);
    std::string bytes;
    const Result<std::string> read_bytes = ReadWholeFile(out);
    ASSERT_TRUE(read_bytes);
    bytes = read_bytes.value_or({});
    EXPECT_EQ(bytes.find(marker), std::string::npos) << "section " << e.type;
    // Finding TestDesk in some section proves that the given environment did reach the program.
    // Without that, the marker's absence would say nothing about variables.
    desktop_seen = desktop_seen || bytes.find("TestDesk") != std::string::npos;
  }
  // The one variable the system table asks for is there.
  EXPECT_TRUE(desktop_seen);
}

using namespace test::planted_run;

// Runs the first-named program with a login, label, host and, where possible, a network address
// planted. False means that the surroundings could not be set up and `status` should not be relied
// on; `address_planted` tells whether the address may be looked for.
bool RunWithPlantedNames(const std::string& windir, const std::string& marks, int& status,
                         bool& address_planted) {
  return test::RunWithPlantedNames(WQXDATA_PATH, windir, marks, status, address_planted);
}

// Every section of the DiagnosticFile at `file`, decompressed, one after the other.
std::string AllSections(const std::string& file, const std::string& scratch) {
  // Any failure gives an empty string, even when earlier sections were read. Callers must check
  // for that, since a search for a forbidden name in an empty string finds nothing and would pass.
  const Result<ContainerHead> read = ReadHead(file);
  if (!read) return {};
  const ContainerHead& head = *read;
  std::string all;
  for (const SectionEntry& e : head.entries) {
    if (e.type == 0) continue;
    if (ExtractSection(file, e.type, scratch) != ExtractResult::kExtracted) return {};
    const Result<std::string> bytes = ReadWholeFile(scratch);
    if (!bytes) return {};
    all += *bytes;
  }
  return all;
}

TEST_F(CollectorRun, BelowTheAdvancedLevelNoLoginHostLabelOrAddressIsWritten) {
  if (!test::CanPlantNames())
    GTEST_SKIP() << "unshare(1) and /media or /mnt are needed to plant the names";
  // `private_names` says whether the planted login and label are expected in the file or forbidden
  // there.
  const struct {
    const char* level;
    std::string_view areas;
    bool private_names;
  } cases[] = {{"1", kLevelTestAreas[1], false},
               {"0", kLevelTestAreas[0], false},
               // Custom runs at the Default level, with every area's advanced test.
               {"1", "M+G+C+9+A+5+7+B+J+8+D+N=3=I=H=6=K=E=2=O=L=", false},
               {"2", kLevelTestAreas[2], true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("Level ") + c.level + " " + std::string(c.areas));
    WriteSettings(c.level, std::string(kExclusionPrefix) + std::string(c.areas));
    const std::string marks = home_.root() / ("marks-" + std::string(c.level) + "-");
    int status = -1;
    bool address_planted = false;
    // Skipping returns from the whole test, so the remaining cases are not run either.
    if (!RunWithPlantedNames(windir_, marks, status, address_planted))
      GTEST_SKIP() << "this system lets no user, mount and host namespaces be made";
    // These three checks come first so that a failed run or an unreadable file can't pass as one
    // that names nobody.
    ASSERT_EQ(status, 0);
    ASSERT_EQ(Success(), "1");
    const std::string all = AllSections(file_, home_.root() / "section");
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.find(kHost), std::string::npos) << "no level names the host";
    // At the advanced level the planted names must turn up. This also shows that the planting
    // works and that the collector sees the names, which gives their absence at the other levels
    // its meaning.
    if (c.private_names) {
      EXPECT_NE(all.find(std::string("/") + kLogin + "/" + kLabel), std::string::npos);
      EXPECT_NE(all.find(std::string("/dev/disk/by-label/") + kLabel), std::string::npos);
      if (address_planted) {
        EXPECT_NE(all.find(kAddress), std::string::npos);
      }
      continue;
    }
    // The last string is twelve hexadecimal digits without separators, the form in which an "enx"
    // interface name carries its address.
    for (const std::string& name : {std::string(kLogin), std::string(kLabel), std::string(kAddress),
                                    std::string("02a1b2c3d4e5")})
      EXPECT_EQ(all.find(name), std::string::npos) << name;
    // The mount is still listed (every level tests area J), without the names in its path.
    EXPECT_NE(all.find((PathExists("/media") ? "/media" : "/mnt") + std::string("/*")),
              std::string::npos);
    // The shortened interface name is expected only where an address was planted and the area
    // string contains "N=", as in the custom case.
    if (address_planted && std::string_view(c.areas).find("N=") != std::string_view::npos) {
      EXPECT_NE(all.find("enx*"), std::string::npos);
    }
  }
}

// Ignores the progress steps and can cancel after a set number of questions. With `cancel_after`
// at 3, the first three calls of Cancelled return false and the fourth returns true. At -1 it
// never cancels and `calls` is not counted. The count runs on from one Collect to the next when
// the object is reused.
class NullProgress : public Progress {
 public:
  void Step(int, std::string_view) override {}
  bool Cancelled() override { return cancel_after >= 0 && calls++ >= cancel_after; }
  int cancel_after = -1;
  int calls = 0;
};

// What each letter's area puts into the file; the types marked always there are written on
// every machine when the area is examined.
struct AreaSections {
  char letter;
  std::vector<int> types;
  std::vector<int> always;
};

// One row for each test area, built on first use. The numbers may name records or tables, as Holds
// looks in both. A type that another area can also write is kept out of `types`: kProcessorNames
// stands only in M's `always` list, because leaving out M alone does not remove it. G has empty
// lists for the same reason, and the test checks its fields one by one. An empty `always` with a
// filled `types` marks sections that some machines do not produce.
const std::vector<AreaSections>& Areas() {
  static const std::vector<AreaSections> areas = {
      {'M', {table::kProcessor}, {kProcessorNames, table::kProcessor}},
      {'G', {}, {}},
      {'C', {kBus, table::kPci, table::kUsb}, {kBus}},
      {'9', {12, 13, 14, 15}, {12, 13, 14, 15}},
      {'A', {16, 17, 18}, {16, 17, 18}},
      {'5', {8, 9, table::kDisks}, {8, 9}},
      {'7', {19, 20, table::kDisplay}, {19, 20}},
      {'B', {kSound, table::kSound}, {kSound}},
      {'J', {table::kMounts}, {}},
      {'8', {table::kInterrupts}, {}},
      {'D', {table::kIoPorts}, {}},
      {'N', {kNetwork, table::kNetwork}, {kNetwork}},
      {'3', {table::kBenchmark}, {table::kBenchmark}},
      {'I', {63, 64}, {63, 64}},
      {'H', {table::kClock}, {table::kClock}},
      {'6', {10, 11}, {10, 11}},
      {'E', {table::kSwap}, {}},
      {'K', {table::kMemory}, {table::kMemory}},
      {'2', {table::kModules}, {}},
      {'O', {table::kCapabilities}, {table::kCapabilities}},
      {'L', {table::kPower}, {}},
  };
  return areas;
}

// Records and tables are kept in separate maps under their type numbers, so a type counts as
// collected when either map has it.
bool Holds(const Collected& c, int type) {
  return c.records().contains(type) || c.tables().contains(type);
}

// Collects once with every area and then once more for each area with that one left out. The full
// run must hold what the area always writes, and the reduced run must hold none of the types that
// belong to it alone.
TEST(CollectorAreas, EachLeftOutAreaCollectsNothing) {
  // An area added to the program without a row in Areas() fails here instead of going untested.
  ASSERT_EQ(Areas().size(), kTestAreas.size());
  const std::string advanced(kLevelTestAreas[2]);
  // The benchmark takes the longest; it is examined only where it is the area tested.
  auto without = [&](std::string_view letters) {
    std::string tests;
    for (size_t i = 0; i < advanced.size(); ++i) {
      if (letters.find(advanced[i]) != std::string_view::npos) {
        // The mark after a letter belongs to it and has to go too, or it would attach itself to
        // the letter before. From "M+G+C+" without G comes "M+C+". Some letters have no mark, so
        // the next character is looked at before it is skipped, and only if there is one.
        if (i + 1 < advanced.size() && (advanced[i + 1] == '=' || advanced[i + 1] == '+')) ++i;
        continue;
      }
      tests += advanced[i];
    }
    return tests;
  };
  NullProgress progress;
  Collected all;
  ASSERT_TRUE(Collect({"", 2, 2, advanced, 1}, progress, all));
  for (const AreaSections& area : Areas()) {
    SCOPED_TRACE(area.letter);
    for (int type : area.always)
      EXPECT_TRUE(Holds(all, type)) << type;
    Collected some;
    // For area 3 itself the list becomes "33", which removes the same letter and does no harm.
    ASSERT_TRUE(Collect({"", 2, 2, without(std::string(1, area.letter) + "3"), 1}, progress, some));
    for (int type : area.types)
      EXPECT_FALSE(Holds(some, type)) << type;
  }
  // The coprocessor and the bus share records 7 and 70 with the processor.
  Collected no_npu;
  // The processor record is still written here because M is tested, so what shows the missing
  // coprocessor area is an empty field and not a missing record.
  ASSERT_TRUE(Collect({"", 2, 2, without("G3"), 1}, progress, no_npu));
  DiagnosticRecordSet r;
  // The collected record is plain bytes; copying it into a record set lets Int16 read the field by
  // its offset.
  std::copy(no_npu.records().at(kProcessor).begin(), no_npu.records().at(kProcessor).end(),
            r.MutableRecord(kProcessor).begin());
  EXPECT_EQ(r.Int16(kProcessor, processor::kCoprocessor), 0);
  EXPECT_EQ(GetTextField(no_npu.records().at(kProcessorNames), names::kCoprocessorName, 64), "");
  Collected no_cpu;
  // The opposite case: the coprocessor and bus areas still bring the record into being, while the
  // processor's own name stays empty and the coprocessor's is filled.
  ASSERT_TRUE(Collect({"", 2, 2, without("M3"), 1}, progress, no_cpu));
  ASSERT_TRUE(no_cpu.records().contains(kProcessor));
  EXPECT_EQ(GetU16(no_cpu.records().at(kProcessor), processor::kIndex), 23);
  // Record 70 holds only the coprocessor's names then.
  EXPECT_EQ(GetTextField(no_cpu.records().at(kProcessorNames), names::kProcessorName, 64), "");
  EXPECT_NE(GetTextField(no_cpu.records().at(kProcessorNames), names::kCoprocessorName, 64), "");
  Collected neither;
  // Only with M, G and C all left out does nothing write the record any more.
  ASSERT_TRUE(Collect({"", 2, 2, without("MGC3"), 1}, progress, neither));
  EXPECT_FALSE(neither.records().contains(kProcessor));
}

// Combines the Default level with the advanced level's area string. The areas that read serial
// numbers and addresses are thus examined, and the level alone has to keep the values out.
TEST(CollectorAreas, OnlyTheAdvancedLevelTakesSerialNumbersAndAddresses) {
  NullProgress progress;
  Collected c;
  ASSERT_TRUE(Collect({"", 1, 2, std::string(kLevelTestAreas[2]), 1}, progress, c));
  for (const auto& [type, text] : c.tables()) {
    Table t;
    ASSERT_TRUE(ParseTable(text, t));
    for (size_t col = 0; col < t.columns.size(); ++col) {
      // A private column stays in the table at this level; its cells are empty, so the row keeps
      // its shape.
      if (!t.columns[col].is_private) continue;
      for (const auto& row : t.rows)
        EXPECT_EQ(row[col], "") << t.name << " " << t.columns[col].name;
    }
  }
  // Records 8 and 9 hold the serial number in a fixed field and not in a marked column, so they
  // are checked separately.
  for (int type : {8, 9})
    EXPECT_EQ(GetTextField(c.records().at(type), disk::kSerial, disk::kSerialWidth), "");
  // At the advanced level the network table carries the addresses the interfaces have.
  Collected advanced;
  ASSERT_TRUE(Collect({"", 2, 2, std::string(kLevelTestAreas[2]), 1}, progress, advanced));
  Table net;
  // The table may be missing on a machine without interfaces to list, which is no failure.
  if (advanced.tables().contains(table::kNetwork)) {
    ASSERT_TRUE(ParseTable(advanced.tables().at(table::kNetwork), net));
    // The first column is the interface's name, unshortened at this level and so usable in the
    // sysfs path; the last column is its address.
    for (const auto& row : net.rows)
      EXPECT_EQ(row.back(), ReadValue("/sys/class/net/" + row[0] + "/address")) << row[0];
  }
}

TEST(CollectorAreas, ACancelledCollectionStopsBetweenAreas) {
  NullProgress progress;
  // The fourth question is answered with a cancel. Collect must then return false, and the
  // description record must not have been written.
  progress.cancel_after = 3;
  Collected c;
  EXPECT_FALSE(Collect({"", 1, 2, std::string(kLevelTestAreas[1]), 1}, progress, c));
  EXPECT_FALSE(c.records().contains(kDescription));
}

}  // namespace
}  // namespace vl::collector
