#include "core/settings/program_directories.h"

#include <gtest/gtest.h>

#include "core/platform/paths.h"
#include "core/settings/profile.h"
#include "support/gtest_prompter.h"
#include "support/temp_home.h"

namespace vl {
namespace {

constexpr const char* kTempMessage = "Unable to create temporary directories";

TEST(ProgramDirectories, DefaultsFollowMainAndAreCreated) {
  test::TempHome home;
  test::GtestPrompter prompter;
  const std::string h = home.home();
  ProgramDirectories d = ReadProgramDirectories(IniFile::Load(SettingsFilePath()), h);
  EXPECT_EQ(d.main, h);
  EXPECT_EQ(d.program, h);
  EXPECT_EQ(d.data, h + "Data");
  EXPECT_EQ(d.pif_files, h + "PIF");
  EXPECT_EQ(d.reply, h + "Reply");
  EXPECT_EQ(d.update, h + "Update");
  EXPECT_EQ(d.temp, "");

  ResolveProgramDirectories(d, h, prompter);
  EXPECT_EQ(d.temp, h + "Data/TEMP");
  EXPECT_EQ(d.working_diagnostic_file, "VENDLINK.QX_");
  EXPECT_EQ(d.WorkingDiagnosticPath(), h + "Data/VENDLINK.QX_");
  for (const std::string& dir : {d.data, d.pif_files, d.reply, d.update, d.temp})
    EXPECT_TRUE(DirectoryExists(dir)) << dir;
}

// A directory is blocked by putting a regular file where it should be: permissions do not stop
// the superuser, who runs the tests in CI.
TEST(ProgramDirectories, FallbacksWhenADirectoryCannotBeMade) {
  struct Case {
    std::vector<std::string> blocked;            // regular files put in the module directory
    std::string data, pif, reply, update, temp;  // expected, below the module directory
    bool message;
  } cases[] = {
      {{}, "Data", "PIF", "Reply", "Update", "Data/TEMP", false},
      {{"Data"}, "", "PIF", "Reply", "Update", "TEMP", false},
      {{"PIF"}, "Data", "", "Reply", "Update", "Data/TEMP", false},
      {{"Reply", "Update"}, "Data", "PIF", "", "", "Data/TEMP", false},
      {{"Data/TEMP"}, "Data", "PIF", "Reply", "Update", "TEMP", false},
      {{"Data/TEMP", "TEMP"}, "Data", "PIF", "Reply", "Update", "", true},
      {{"Data", "TEMP"}, "", "PIF", "Reply", "Update", "", true},
  };
  for (const Case& c : cases) {
    test::TempHome home;
    test::GtestPrompter prompter;
    const std::string h = home.home();
    for (const std::string& name : c.blocked)
      home.root().Write("home/" + name, "in the way");
    if (c.message) prompter.Expect(kTempMessage, PromptAnswer::kOk, "Directory Error");
    ProgramDirectories d = ReadProgramDirectories(IniFile::Load(SettingsFilePath()), h);
    ResolveProgramDirectories(d, h, prompter);
    std::string what = "blocked: " + (c.blocked.empty() ? "" : c.blocked.front());
    EXPECT_EQ(d.main, h) << what;
    EXPECT_EQ(d.data, h + c.data) << what;
    EXPECT_EQ(d.pif_files, h + c.pif) << what;
    EXPECT_EQ(d.reply, h + c.reply) << what;
    EXPECT_EQ(d.update, h + c.update) << what;
    EXPECT_EQ(d.temp, c.temp.empty() ? "" : h + c.temp) << what;
    if (c.message) {
      ASSERT_EQ(prompter.shown().size(), 1u);
      EXPECT_EQ(prompter.shown()[0].icon, PromptIcon::kInformation);
    }
  }
}

TEST(ProgramDirectories, SettingsNameTheDirectories) {
  test::TempHome home;
  test::GtestPrompter prompter;
  const std::string h = home.home();
  const std::string other = home.root() / "elsewhere/";
  ASSERT_TRUE(MakeDirectories(other));
  ASSERT_TRUE(MakeDirectories(home.root() / "tools"));

  // Main elsewhere: the other defaults follow it; a Program that exists is kept.
  home.root().Write("windir/VENDLINK.INI",
                    "[Directories]\nMain=" + other + "\nProgram=" + home.root().path() + "tools\n");
  ProgramDirectories d = ReadProgramDirectories(IniFile::Load(SettingsFilePath()), h);
  ResolveProgramDirectories(d, h, prompter);
  EXPECT_EQ(d.main, other);
  EXPECT_EQ(d.program, home.root().path() + "tools");
  EXPECT_EQ(d.data, other + "Data");
  EXPECT_EQ(d.temp, other + "Data/TEMP");

  // A Main and a Program that do not exist fall back without being created. Defaults taken from
  // the Main that was read lie below a missing directory and cannot be created either; a Data
  // whose parent exists is created, one whose parent is missing falls back.
  home.root().Write("windir/VENDLINK.INI", "[Directories]\nMain=" + h + "gone\nProgram=" + h +
                                               "gone/too\nData=" + h + "Data2/\nReply=" + h +
                                               "no/Reply\n");
  d = ReadProgramDirectories(IniFile::Load(SettingsFilePath()), h);
  ResolveProgramDirectories(d, h, prompter);
  EXPECT_EQ(d.main, h);
  EXPECT_EQ(d.program, h);
  EXPECT_EQ(d.data, h + "Data2/");
  EXPECT_EQ(d.temp, h + "Data2/TEMP");
  EXPECT_EQ(d.pif_files, h);
  EXPECT_EQ(d.update, h);
  EXPECT_EQ(d.reply, h);
  EXPECT_TRUE(DirectoryExists(h + "Data2/TEMP"));
  EXPECT_FALSE(DirectoryExists(h + "gone"));
  EXPECT_FALSE(DirectoryExists(h + "no"));
}

TEST(ProgramDirectories, WrittenBackInTheirOrder) {
  test::TempHome home;
  ProgramDirectories d{"/m/", "/p", "/d", "/f", "/r", "/u", "/d/TEMP", "VENDLINK.QX_"};
  IniFile settings = IniFile::Load(SettingsFilePath());
  PutProgramDirectories(d, settings);
  ASSERT_TRUE(settings.Save());
  EXPECT_EQ(home.root().Read("windir/VENDLINK.INI"),
            "[Directories]\nMain=/m/\nProgram=/p\nData=/d\nPIF Files=/f\nReply=/r\n"
            "Temp=/d/TEMP\nUpdate=/u\n");

  // Keys already there keep their places; other sections are left alone.
  home.root().Write("windir/VENDLINK.INI",
                    "[UserInfo]\nFirstName=Ann\n\n[Directories]\nUpdate=/old\nMain=/old/\n");
  d.temp.clear();
  settings = IniFile::Load(SettingsFilePath());
  PutProgramDirectories(d, settings);
  ASSERT_TRUE(settings.Save());
  EXPECT_EQ(home.root().Read("windir/VENDLINK.INI"),
            "[UserInfo]\nFirstName=Ann\n\n[Directories]\nUpdate=/u\nMain=/m/\nProgram=/p\n"
            "Data=/d\nPIF Files=/f\nReply=/r\nTemp=\n");
}

}  // namespace
}  // namespace vl
