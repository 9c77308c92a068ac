/*
 * Checks the object that holds the request record while the program runs, from loading the
 * settings at start-up to saving them at the end. The settings file is read under the rules of a
 * reset, so much of an old request in it is ignored unless the command line contains dqr. The last
 * test covers launch files that are not regular files.
 */
#include "core/request/support_request_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/app/run_settings.h"
#include "support/gtest_prompter.h"
#include "support/hang_guard.h"
#include "support/temp_home.h"

namespace vl {
namespace {

// Start-up changes the current directory; each test puts it back.
class SupportRequestSettingsTest : public ::testing::Test {
 protected:
  // The starting directory is recorded when the fixture is built, before the test body can change
  // it. TearDown runs before the members are destroyed, so the process is back there before home_
  // goes away.
  void TearDown() override { std::filesystem::current_path(start_dir_); }
  test::TempHome home_;
  test::GtestPrompter prompter_;
  std::filesystem::path start_dir_ = std::filesystem::current_path();

  void WriteSettings() {
    // The file mixes values that start-up takes over, such as SysMake and SendDir, with remains of
    // an old request that it must leave out: RequestType, Vendor, DataType and the symptom line.
    home_.root().Write("windir/VENDLINK.INI",
                       "[UserInfo]\nFirstName=Ada\nRequestType=3\nConfirmation=6AVF0001.02S\n"
                       "[ReqInfo]\nSysMake=Acme\nVendor=Old vendor\n"
                       "[SendMethod]\nSendMethod=1\nSendDir=/spool\n"
                       "[Settings]\nMethod=3\nDataType=2\n"
                       "[Support Request]\n0=Old line\nProblems=1\n");
  }
};

TEST_F(SupportRequestSettingsTest, StartLoadsTheRecordAndTheEndSavesIt) {
  WriteSettings();
  home_.root().Write("home/CLIENT.INI", "[Client]\nPort=COM2\n");
  SupportRequestSettings settings;
  RunPaths paths = RunPaths::ForThisMachine();
  ASSERT_TRUE(PrepareDirectoriesAndSettings(paths, settings, prompter_).not_saved.empty());
  const SupportRequest& r = settings.request();
  EXPECT_EQ(r.dirs.data, home_.home() + "Data");
  EXPECT_EQ(r.user.first_name, "Ada");
  EXPECT_EQ(r.user.request_type, RequestType::kProblemReport)
      << "RequestType is read only from a request";
  EXPECT_EQ(TextOf(r.user.confirmation), "6AVF0001.02S")
      << "read before start-up empties it in the file";
  EXPECT_EQ(r.req.sys_make, "Acme");
  EXPECT_EQ(r.req.vendor, "");
  EXPECT_EQ(r.send.send_dir, "/spool");
  EXPECT_EQ(r.collect.method, CollectionLevel::kCustom);
  EXPECT_EQ(r.collect.data_type, DataType::kCollect);
  EXPECT_TRUE(r.problem.symptom_lines.empty());
  // The port comes from the second file, CLIENT.INI, where it is written as COM2; the record keeps
  // only the number.
  EXPECT_EQ(r.client.port, 2);

  settings.request().user.last_name = "Lovelace";
  settings.request().send.ip_address = "10.0.0.5";
  ASSERT_TRUE(SaveRunSettings(paths, settings).empty());
  // A new object reads the saved file, so the values must have gone through the disk. The false
  // says that this is not the reading of a request.
  SupportRequestSettings again;
  const IniFile saved = IniFile::Load(paths.settings_file);
  again.LoadUserInfo(saved, false);
  again.LoadSendMethod(saved);
  EXPECT_EQ(again.request().user.last_name, "Lovelace");
  EXPECT_EQ(again.request().send.ip_address, "10.0.0.5");
}

TEST_F(SupportRequestSettingsTest, DqrOnTheCommandLineReadsEveryRequestKey) {
  WriteSettings();
  const IniFile settings = IniFile::Load(SettingsFilePath());
  SupportRequestSettings plain("vendlink /r:ty");
  plain.LoadReqInfo(settings, false);
  EXPECT_EQ(plain.request().req.vendor, "");
  // The word counts without a slash too. The file and the false flag are the same as for the first
  // object, so the command line alone makes the vendor appear.
  SupportRequestSettings dqr("vendlink dqr");
  dqr.LoadReqInfo(settings, false);
  EXPECT_EQ(dqr.request().req.vendor, "Old vendor");
  EXPECT_EQ(dqr.request().req.sys_make, "Acme");
}

TEST_F(SupportRequestSettingsTest, ALaunchFileThatIsAFifoIsNotWaitedFor) {
  test::HangGuard guard;
  // Opening a FIFO for reading in the usual way waits until something opens it for writing, which
  // nothing does here. The load has to return with an empty product name, and the same object must
  // still be able to read a regular file afterwards.
  ASSERT_EQ(::mkfifo((home_.root() / "launch.ini").c_str(), 0600), 0);
  SupportRequestSettings settings;
  settings.LoadLaunchFile(home_.root() / "launch.ini");
  EXPECT_EQ(settings.request().launch.product_name, "");

  home_.root().Write("real.ini", "[Vendlink]\nProdName=Widget\n");
  settings.LoadLaunchFile(home_.root() / "real.ini");
  EXPECT_EQ(settings.request().launch.product_name, "Widget");
}

}  // namespace
}  // namespace vl
