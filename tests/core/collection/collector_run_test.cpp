/*
 * Tests one run of the external collector and the verdict on its result. RunCollector checks that
 * the programs and the PIF exist, writes WQXDATA.INI and starts the collector with the main window
 * disabled, then loads the finished file into the host's records and draws the request's summary
 * from it. In drop-to-DOS mode it writes start-up settings for the next Windows session instead.
 * CheckCollectionSuccess is a separate, later step that reads the Success key the collector left
 * in WQXDATA.INI. The last test covers the placing of the DOS window, which is plain arithmetic.
 */
#include "core/collection/collector_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>

#include "collection_rig.h"
#include "core/collection/exclusion.h"
#include "core/diagnostics/container.h"
#include "core/diagnostics/file_io.h"
#include "core/platform/bytes.h"
#include "core/settings/profile.h"
#include "core/summary/summary.h"
#include "support/diagnostic_file.h"

namespace vl {
namespace {

class CollectorRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeDirectories(rig_.log()));
    request().collect.exclusion = "/E:M+G+C+9+A+5+7+B+J=8D=N=3I=H=6=EK2=OL";
  }
  // What the stand-in collector does when it runs, a line of shell.
  void Does(const std::string& script) {
    does_ = std::make_unique<test::ScopedEnv>("COLLECTOR_DOES", script);
  }
  // A collector that leaves a complete DiagnosticFile and reports success.
  void Succeeds() {
    // The script appends Success=1 to the settings file with >>, so it relies on RunCollector
    // having written that file first. This is why Success=1 is the last line of the settings the
    // default run compares.
    ASSERT_TRUE(test::MakeDiagnosticFile(rig_.home.root() / "collected.QX_"));
    Does("cp '" + rig_.home.root() / "collected.QX_" + "' '" + rig_.diagnostic_file() +
         "' && echo Success=1 >> '" + rig_.wqxdata_ini() + "'");
  }
  SupportRequest& request() { return rig_.request; }
  std::string Pif() const {
    std::string bytes;
    bytes = ReadWholeFile(rig_.pif()).value_or({});
    return bytes;
  }
  // Bit 8 of this 16-bit word is the full-screen flag: set for a full-screen run, clear for a
  // windowed one.
  uint16_t PifFlags() const {
    const std::string bytes = Pif();
    return GetU16(AsBytes(bytes), 413 + 16);
  }
  std::string Settings() const { return rig_.home.root().Read("windir/VENDLINK.INI"); }

  // rig_ must be declared before log_env_, whose initialiser asks it for the log directory. SetUp
  // creates that directory later, but still before a collector can write to it.
  test::CollectionRig rig_;
  test::ScopedEnv log_env_{"COLLECTOR_LOG", rig_.log()};
  std::unique_ptr<test::ScopedEnv> does_;
};

// Each case removes a single file from a fresh rig, so only that file's message can appear. The
// checks come before any side effect: with something missing, the window is not disabled and no
// WQXDATA.INI is written.
TEST_F(CollectorRunTest, MissingProgramsOrPifStopTheRunWithTheirMessages) {
  struct Case {
    const char* missing;
    const char* message;
  } cases[] = {
      {"home/WQXDATA.EXE",
       "WQXDATA.EXE does not exist in the vendlink directory.  Please place a copy of it in the "
       "vendlink directory."},
      {"home/QXDATA.EXE",
       "QXDATA.EXE does not exist in the vendlink directory.  Please place a copy of it in the "
       "vendlink directory."},
      {"home/PIF/QXDATA.PIF",
       "QXDATA.PIF does not exist in the PIF directory. Please place a copy of it in the PIF "
       "directory."},
  };
  for (const Case& c : cases) {
    test::CollectionRig rig;
    const std::string path = rig.home.root() / c.missing;
    ASSERT_EQ(::unlink(path.c_str()), 0) << path;
    rig.host.script().Expect(c.message);
    EXPECT_FALSE(RunCollector(rig.request, rig.host)) << c.missing;
    EXPECT_TRUE(rig.host.script().AllAnswered()) << c.missing;
    EXPECT_TRUE(rig.host.calls.empty()) << c.missing;
    EXPECT_FALSE(FileExists(rig.wqxdata_ini())) << c.missing;
  }
}

TEST_F(CollectorRunTest, ADefaultRunTellsTheCollectorEverythingAndWaitsForIt) {
  Succeeds();
  request().collect.cache = 1;
  ASSERT_TRUE(RunCollector(request(), rig_.host));

  const std::string& data = request().dirs.data;
  EXPECT_EQ(rig_.home.root().Read("windir/WQXDATA.INI"),
            "[Collect]\nDescription=NetWidget 2000: 2.1\nLevel=1\n"
            "Exclusion=/E:M+G+C+9+A+5+7+B+J=8D=N=3I=H=6=EK2=OL\nData=" +
                data + "\nFileName=VENDLINK.QX_\nParent=VENDLINK\nMethod=2\nSuccess=1\n");
  EXPECT_EQ(request().collect.description, "NetWidget 2000: 2.1");
  // WQXDATA.EXE with one argument, started in the Program directory.
  EXPECT_EQ(rig_.Logged("args"), "/P:" + rig_.home.windir() + "VENDLINK\n");
  // pwd prints the directory without a trailing slash, so the slash is cut from the expected path.
  EXPECT_EQ(rig_.Logged("cwd"),
            request().dirs.program.substr(0, request().dirs.program.size() - 1) + "\n");
  EXPECT_EQ(rig_.host.calls, (std::vector<std::string>{"disable", "wait", "enable"}));
  EXPECT_EQ(request().collect.collect_status, CollectStatus::kFinished);
  EXPECT_EQ(request().package_path, rig_.diagnostic_file());

  // The DOS collector's program information file and window.
  const std::string pif = Pif();
  const auto b = AsBytes(pif);
  EXPECT_EQ(GetTextField(b, 2, 30), "QXDATA");
  EXPECT_EQ(GetTextField(b, 36, 63), request().dirs.main + "QXDATA.EXE");
  // The DOS collector gets the full path of WQXDATA.INI, unlike the argument of WQXDATA.EXE above.
  // It stands in two fields of the PIF, and both must be updated together.
  EXPECT_EQ(GetTextField(b, 165, 64), "/P:" + rig_.wqxdata_ini());
  EXPECT_EQ(GetTextField(b, 453, 64), "/P:" + rig_.wqxdata_ini());
  EXPECT_EQ(GetTextField(b, 101, 64), data);
  EXPECT_EQ(PifFlags() & 8, 0) << "windowed";
  // The value follows from the rig's main window, 100,100 to 700,550, which places the DOS window
  // at 160,252 to 640,397. The last test works through the same numbers.
  EXPECT_EQ(GetProfileText(key::kDosApplications, rig_.pif(), "", key::kDosappIni),
            "1 8 12 648 328 22 0 1 65535 65535 65535 65535 160 327 640 472");

  // The collected file carries the cache setting in sections 4 and 65.
  std::array<uint8_t, 306> collection{};
  // The buffers have exactly the size of the two sections. The entry lengths are checked as well,
  // since patching the cache setting into a section must not change its size.
  std::array<uint8_t, 780> bus{};
  ASSERT_TRUE(ReadSection(rig_.diagnostic_file(), 4, collection));
  ASSERT_TRUE(ReadSection(rig_.diagnostic_file(), 65, bus));
  SectionEntry entry;
  ASSERT_GE(FindSection(rig_.diagnostic_file(), 4, &entry), 0);
  EXPECT_EQ(entry.length, 306);
  ASSERT_GE(FindSection(rig_.diagnostic_file(), 65, &entry), 0);
  EXPECT_EQ(entry.length, 780);
  EXPECT_EQ(GetU16(collection, 4), 1);
  EXPECT_EQ(GetU16(collection, 6), 0);
  EXPECT_EQ(GetU16(bus, 468), 1);
  // The run's record set holds the file, marked as this program's collection, and the request's
  // summary is drawn from it.
  DiagnosticRecordSet& records = rig_.host.records();
  EXPECT_EQ(GetU16(records.Record(1), 82), 1);
  EXPECT_EQ(GetU16(records.Record(4), 4), 1);
  EXPECT_EQ(GetU16(records.Record(65), 468), 1);
  EXPECT_EQ(records.SerialPortCount(), 2);
  // The expected summary is built separately from the same records. Two empty summaries would also
  // be equal, so the serial port line is checked to hold text.
  SummaryStrings expected;
  BuildSummary(records, expected);
  EXPECT_EQ(request().summary, expected);
  EXPECT_FALSE(request().summary[kSummaryComPorts].empty());
  // Nothing of this went into the drop-to-DOS settings.
  EXPECT_FALSE(FileExists(rig_.home.windir() + "WIN.INI"));
}

TEST_F(CollectorRunTest, CustomKeepsItsStringAndDescriptionAndTellsLevelOne) {
  Succeeds();
  request().collect.method = CollectionLevel::kCustom;
  request().collect.exclusion = "/E:M+G9";
  request().collect.description = "After the crash";
  request().collect.collect_type = kRunFullScreen;
  ASSERT_TRUE(RunCollector(request(), rig_.host));
  const std::string ini = rig_.wqxdata_ini();
  EXPECT_EQ(GetProfileText(key::kCollect, key::kDescription, "", ini), "After the crash");
  EXPECT_EQ(GetProfileText(key::kCollect, key::kLevel, "", ini), "1");
  EXPECT_EQ(GetProfileText(key::kCollect, key::kCollectExclusion, "", ini), "/E:M+G9");
  // Method carries collect_type, not the request's collect.method: full screen gives 1,
  // drop-to-DOS 0 and the default 2. The custom choice shows only in the description and the
  // exclusion string, as Level stays 1.
  EXPECT_EQ(GetProfileText(key::kCollect, key::kMethod, "", ini), "1");
  EXPECT_EQ(PifFlags() & 8, 8) << "full screen";
}

TEST_F(CollectorRunTest, DescriptionByLevelAndProduct) {
  SupportRequest r;
  r.req.product = "Widget";
  r.req.version = "";
  EXPECT_EQ(CollectionDescription(r), "Widget: ");
  r.collect.method = CollectionLevel::kCustom;
  EXPECT_EQ(CollectionDescription(r), "Widget: ") << "Custom without a description";
  r.collect.description = "Mine";
  EXPECT_EQ(CollectionDescription(r), "Mine");
  r.collect.method = CollectionLevel::kAdvanced;
  EXPECT_EQ(CollectionDescription(r), "Widget: ") << "only Custom has its own";
  // Without a product the description is empty, even though a version is set. With a product but
  // no version, the separator stays: "Widget: ".
  r.req.product.clear();
  r.req.version = "3";
  EXPECT_EQ(CollectionDescription(r), "");
}

TEST_F(CollectorRunTest, DropToDosLeavesThePifAndWritesTheStartSettings) {
  struct Case {
    const char* what;
    const char* load;  // nullptr: no [windows] load at all
    bool saves_old;
    std::string want;  // the Windows Load written to WIN.INI; "%s" is the program
  } cases[] = {
      {"another program loaded", "C:\\MOUSE.EXE", true, "C:\\MOUSE.EXE %s"},
      {"no load value", nullptr, true, "%s"},
      {"the program named already, in small letters", "x %s y", false, "x %s y"},
  };
  for (const Case& c : cases) {
    test::CollectionRig rig;
    ASSERT_TRUE(MakeDirectories(rig.log()));
    // The program's path is needed in two cases. WIN.INI is given the small-letter form, while the
    // code adds the capital one, so the third row passes only if the search for the program
    // ignores case.
    const std::string program = rig.request.dirs.main + "VENDLINK.EXE";
    std::string upper = program;
    for (char& ch : upper)
      ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    std::string lower = program;
    for (char& ch : lower)
      ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    auto fill = [](std::string text, const std::string& with) {
      if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, with);
      return text;
    };
    if (c.load)
      rig.home.root().Write("windir/WIN.INI", "[windows]\nload=" + fill(c.load, lower) + "\n");
    // The shipped PIF runs full screen; drop-to-DOS leaves that as it is.
    ASSERT_TRUE(SetPifFullScreen(rig.pif(), true));
    rig.request.collect.collect_type = kRunDropToDos;
    ASSERT_TRUE(RunCollector(rig.request, rig.host)) << c.what;
    EXPECT_EQ(GetProfileText(key::kCollect, key::kMethod, "", rig.wqxdata_ini()), "0");
    std::string pif;
    pif = ReadWholeFile(rig.pif()).value_or({});
    EXPECT_EQ(GetU16(AsBytes(pif), 413 + 16) & 8, 8) << c.what;
    // With C:\MOUSE.EXE loaded, the new value is that text, a space and the program in capitals.
    // If the program is named already, the old value is copied as it stands, small letters
    // included.
    const std::string want = fill(c.want, c.saves_old ? upper : lower);
    EXPECT_EQ(GetProfileText("windows", "Windows Load", "(none)", "WIN.INI"), want) << c.what;
    EXPECT_EQ(GetProfileText("windows", "load", "(none)", "WIN.INI"),
              c.load ? fill(c.load, lower) : "(none)")
        << c.what << ": the load entry itself is left alone";
    const std::string settings = "VENDLINK.INI";
    // The default "(none)" tells a missing key from an empty one. With no load value before, an
    // empty string is saved, which records that there was nothing to restore; if the program was
    // named already, the key is not written at all.
    EXPECT_EQ(GetProfileText("System", "Windows Load", "(none)", settings),
              c.saves_old ? (c.load ? fill(c.load, lower) : "") : "(none)")
        << c.what;
    EXPECT_EQ(GetProfileText("Configuration Files", "Last Used", "", settings),
              rig.diagnostic_file());
    EXPECT_EQ(GetProfileText("System", "Restart", "", settings), "True");
    EXPECT_EQ(GetProfileText("System", "Memory Test", "", settings), "False");
  }
}

TEST_F(CollectorRunTest, AProgramThatCannotStartIsReportedWithStatusThree) {
  const std::string collector = request().dirs.main + "WQXDATA.EXE";
  // The file still exists, so the check for missing programs passes and the failure comes from the
  // start itself. Error 13 is EACCES, permission denied.
  ASSERT_EQ(::chmod(collector.c_str(), 0600), 0);
  rig_.host.script().Expect("Failed Error:13\nRunning\"" + collector + " /P:" + rig_.home.windir() +
                            "VENDLINK\"");
  EXPECT_FALSE(RunCollector(request(), rig_.host));
  EXPECT_EQ(request().collect.collect_status, CollectStatus::kNotStarted);
  EXPECT_TRUE(rig_.host.calls.empty()) << "the window was never disabled";
}

TEST_F(CollectorRunTest, OddDirectoryNamesReachTheCollectorAsOneArgument) {
  // If the command line went through a shell, the semicolon would end the command and touch would
  // create PWNED in the Program directory, where the collector starts. The argument must arrive as
  // one piece with $(id) unexpanded.
  const std::string windir = rig_.home.root().path() + "win dir;touch PWNED $(id)/";
  ASSERT_TRUE(MakeDirectories(windir));
  test::ScopedEnv env("VENDLINK_WINDIR", windir);
  // This collector reports no success and leaves no file, yet RunCollector returns true: it
  // answers whether the program ran, and the result is judged by CheckCollectionSuccess.
  Does("true");
  ASSERT_TRUE(RunCollector(request(), rig_.host));
  EXPECT_EQ(rig_.Logged("args"), "/P:" + windir + "VENDLINK\n");
  EXPECT_FALSE(FileExists(request().dirs.program + "PWNED"));
  EXPECT_TRUE(FileExists(windir + "WQXDATA.INI"));
}

// The value must be exactly 1: 11 is refused although it begins with 1, and a missing key counts
// as failure. A refused collection loses its file, and the data type, the attached flag and
// include_diags are all reset, so the request no longer claims to carry diagnostics.
TEST_F(CollectorRunTest, OnlySuccessOneKeepsTheCollection) {
  struct Case {
    const char* success;  // nullptr: the key is missing
    bool kept;
  } cases[] = {{"1", true}, {"0", false}, {"yes", false}, {"11", false}, {nullptr, false}};
  for (const Case& c : cases) {
    test::CollectionRig rig;
    const std::string what = c.success ? c.success : "(missing)";
    ASSERT_TRUE(test::MakeDiagnosticFile(rig.diagnostic_file()));
    rig.home.root().Write(
        "windir/WQXDATA.INI",
        c.success ? "[Collect]\nSuccess=" + std::string(c.success) + "\n" : "[Collect]\nLevel=1\n");
    rig.request.collect.data_type = DataType::kCollect;
    rig.request.registration.include_diags = 1;
    if (!c.kept)
      rig.host.script().Expect(
          "Unable to finish collection process.\nNot attaching system diagnostic file.");
    EXPECT_EQ(CheckCollectionSuccess(rig.request, rig.host.prompter()), c.kept) << what;
    EXPECT_EQ(FileExists(rig.diagnostic_file()), c.kept) << what;
    EXPECT_EQ(rig.request.collect.data_type, c.kept ? DataType::kCollect : DataType::kNone) << what;
    EXPECT_EQ(rig.request.req.is_collect_attached, c.kept ? 1 : 0) << what;
    EXPECT_EQ(rig.request.registration.include_diags, c.kept ? 1 : 0) << what;
    EXPECT_TRUE(rig.host.script().AllAnswered()) << what;
  }
}

// There is no DiagnosticFile to delete here, and that must not change the outcome: the same
// message appears and the data type is still reset.
TEST_F(CollectorRunTest, AFailedRunWithoutAFileStillGoesOnWithoutDiagnostics) {
  rig_.home.root().Write("windir/WQXDATA.INI", "[Collect]\nSuccess=0\n");
  rig_.host.script().Expect(
      "Unable to finish collection process.\nNot attaching system diagnostic file.");
  EXPECT_FALSE(CheckCollectionSuccess(request(), rig_.host.prompter()));
  EXPECT_EQ(request().collect.data_type, DataType::kNone);
}

// The DOS window is 480 by 145. For the first row, left is 100 + (600 - 480) / 2 = 160 and top is
// 100 + (450 - 145) / 2 = 252, with the half dropped. In the second row centring gives 760,678,
// which would end at 1240,823, so it is moved back to 544,623; the size is kept rather than cut.
// The third row would start at -340,-173 and is moved to 0,0.
TEST(DosWindowRect, CentredOnTheMainWindowAndKeptOnTheScreen) {
  const PixelRect screen{0, 0, 1024, 768};
  struct Case {
    PixelRect main;
    PixelRect want;
  } cases[] = {
      {{100, 100, 700, 550}, {160, 252, 640, 397}},
      {{900, 700, 1100, 800}, {544, 623, 1024, 768}},  // would stand out right and below
      {{-300, -200, 100, 0}, {0, 0, 480, 145}},        // out left and above
  };
  for (const Case& c : cases)
    EXPECT_EQ(DosWindowRect(c.main, screen), c.want);
  // In the last four numbers left and right are unchanged, while top and bottom are both 75
  // larger: 252 becomes 327 and 397 becomes 472.
  EXPECT_EQ(DosWindowValue({160, 252, 640, 397}),
            "1 8 12 648 328 22 0 1 65535 65535 65535 65535 160 327 640 472");
}

}  // namespace
}  // namespace vl
