#include "core/app/run_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/platform/paths.h"
#include "core/settings/profile.h"
#include "recording_request_settings.h"
#include "support/gtest_prompter.h"
#include "support/temp_home.h"

namespace vl {
namespace {

// Start-up changes the current directory; each test puts it back.
class RunSettings : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::current_path(start_dir_); }
  test::TempHome home_;
  test::GtestPrompter prompter_;
  RunPaths paths_ = RunPaths::ForThisMachine();
  std::filesystem::path start_dir_ = std::filesystem::current_path();
};

TEST_F(RunSettings, FreshStartWritesDirectoriesAndAnEmptyConfirmation) {
  PlainRequestSettings request;
  PrepareDirectoriesAndSettings(paths_, request, prompter_);
  const std::string h = home_.home();
  EXPECT_EQ(home_.root().Read("windir/VENDLINK.INI"),
            "[Directories]\nMain=" + h + "\nProgram=" + h + "\nData=" + h + "Data\nPIF Files=" + h +
                "PIF\nReply=" + h + "Reply\nTemp=" + h + "Data/TEMP\nUpdate=" + h +
                "Update\n\n[UserInfo]\nConfirmation=\n");
  EXPECT_EQ(request.directories().temp, h + "Data/TEMP");
  EXPECT_EQ(std::filesystem::current_path().string() + "/", h);
}

TEST_F(RunSettings, StartRemovesWhatKilledPackageBuildsLeftBehind) {
  home_.root().Write("home/Data/.6AVP-001.02S.vltmp-k1lled", "half a package");
  home_.root().Write("home/Data/TEMP/.6AVP-002.02S.vltmp-k1lled", "half a package");
  home_.root().Write("home/Data/6AVP-003.02S", "a whole package");
  PlainRequestSettings request;
  PrepareDirectoriesAndSettings(paths_, request, prompter_);
  EXPECT_FALSE(std::filesystem::exists(home_.home() + "Data/.6AVP-001.02S.vltmp-k1lled"));
  EXPECT_FALSE(std::filesystem::exists(home_.home() + "Data/TEMP/.6AVP-002.02S.vltmp-k1lled"));
  EXPECT_EQ(home_.root().Read("home/Data/6AVP-003.02S"), "a whole package");
}

TEST_F(RunSettings, ConfirmationIsEmptiedWhereItStands) {
  home_.root().Write("windir/VENDLINK.INI",
                     "[UserInfo]\r\nFirstName=Ann\r\nConfirmation=Q12P3456.QX_\r\nFax=1\r\n");
  PlainRequestSettings request;
  PrepareDirectoriesAndSettings(paths_, request, prompter_);
  std::string ini = home_.root().Read("windir/VENDLINK.INI");
  EXPECT_EQ(ini.substr(0, ini.find("\r\n\r\n")),
            "[UserInfo]\r\nFirstName=Ann\r\nConfirmation=\r\nFax=1");
}

TEST_F(RunSettings, SectionsLoadInTheirOrderAndDialingSettingsAreRead) {
  home_.root().Write("home/CLIENT.INI", "[Client]\nPort=COM3\nDial=555\n");
  test::RecordingRequestSettings request;
  PrepareDirectoriesAndSettings(paths_, request, prompter_);
  const std::string f = paths_.settings_file;
  EXPECT_EQ(request.calls,
            (std::vector<std::string>{
                "LoadReqInfo(" + f + ", reset)", "LoadInformationRequest(" + f + ", reset)",
                "LoadSendMethod(" + f + ")", "LoadUserInfo(" + f + ", reset)",
                "LoadRegistrationRequest(" + f + ", reset)", "LoadProblemReport(" + f + ", reset)",
                "LoadComment(" + f + ", reset)", "LoadCollectSettings(" + f + ")"}));
  EXPECT_EQ(request.client_settings().port, 3);
  EXPECT_EQ(request.client_settings().dial, "555");
}

TEST_F(RunSettings, EndSavesTheSectionsAndTheDialingSettings) {
  test::RecordingRequestSettings request;
  request.client_settings().port = 2;
  request.client_settings().dial = "555";
  SaveRunSettings(paths_, request);
  const std::string f = paths_.settings_file;
  EXPECT_EQ(request.calls,
            (std::vector<std::string>{"SaveUserInfo(" + f + ")", "SaveSendMethod(" + f + ")",
                                      "SaveCollectSettings(" + f + ")"}));
  EXPECT_EQ(home_.root().Read("home/CLIENT.INI"),
            "[Client]\nDial=555\nCallWait=\nExternal=\nIntlPrefix=\nDialType=0\n"
            "Init=\nPort=COM2\nBaud=65302\n");
}

TEST_F(RunSettings, WorkFilesAreClearedButNotWhatMustStay) {
  PlainRequestSettings request;
  PrepareDirectoriesAndSettings(paths_, request, prompter_);
  const ProgramDirectories& d = request.directories();
  const test::TempDir& root = home_.root();
  root.Write("home/Data/VENDLINK.QX_", "work");
  root.Write("home/Data/Q12P3456.QX_", "a saved request");
  root.Write("home/Data/TEMP/SEND.QX_", "transfer");
  root.Write("home/Data/TEMP/.hidden", "x");
  root.Write("home/Data/TEMP/KEEP.RO", "read-only");
  ::chmod((root / "home/Data/TEMP/KEEP.RO").c_str(), 0444);
  root.Write("home/Data/TEMP/sub/inner", "in a folder");
  root.Write("outside.txt", "not ours");
  std::filesystem::create_symlink(root / "outside.txt", root / "home/Data/TEMP/link");

  ClearWorkFiles(d);
  EXPECT_FALSE(FileExists(root / "home/Data/VENDLINK.QX_"));
  EXPECT_TRUE(FileExists(root / "home/Data/Q12P3456.QX_"));
  EXPECT_FALSE(FileExists(root / "home/Data/TEMP/SEND.QX_"));
  EXPECT_FALSE(FileExists(root / "home/Data/TEMP/.hidden"));
  EXPECT_TRUE(FileExists(root / "home/Data/TEMP/KEEP.RO"));
  EXPECT_TRUE(FileExists(root / "home/Data/TEMP/sub/inner"));
  EXPECT_EQ(root.Read("outside.txt"), "not ours");

  // Nothing to clear: no error.
  ClearWorkFiles(d);
  ProgramDirectories no_temp = d;
  no_temp.temp.clear();
  ClearWorkFiles(no_temp);
}

TEST(ReadOnlyForUser, FollowsTheOwnersWriteBit) {
  test::TempDir dir;
  dir.Write("f", "x");
  EXPECT_FALSE(IsReadOnlyForUser(dir / "f"));
  ::chmod((dir / "f").c_str(), 0444);
  EXPECT_TRUE(IsReadOnlyForUser(dir / "f"));
  ::chmod((dir / "f").c_str(), 0200);
  EXPECT_FALSE(IsReadOnlyForUser(dir / "f"));
  EXPECT_FALSE(IsReadOnlyForUser(dir / "missing"));
}

}  // namespace
}  // namespace vl
