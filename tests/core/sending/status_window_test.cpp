// The StatusWindow's rules: which stage is active, what the "Status:" line shows, how far the bar
// is filled, and that a cancel is kept on the line.
#include "core/sending/status_window.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/transmission/transfer_client.h"
#include "support/temp_home.h"

namespace vl {
namespace {

// Keeps what the page would show and every call that changed it.
struct Display : StatusDisplay {
  // The stage is an unchecked index, so it must lie between 0 and kStageCount - 1.
  void ShowStage(int stage, bool active, StagePicture picture) override {
    stages[static_cast<size_t>(stage)] = {active, picture};
    calls.push_back("stage " + std::to_string(stage) + (active ? " on" : " off"));
  }
  void ShowFourthLabel(std::string_view text) override {
    fourth = text;
    calls.push_back("label " + fourth);
  }
  void ShowStatusLine(std::string_view text) override {
    line = text;
    calls.push_back("line " + line);
  }
  // Method, vendor and number are kept but not added to `calls`, so a count of calls covers
  // stages, label, line and bar.
  void ShowMethod(std::string_view text) override { method = text; }
  void ShowVendor(std::string_view text) override { vendor = text; }
  void ShowNumber(std::string_view text) override { number = text; }
  void ShowProgress(double f) override {
    fraction = f;
    calls.push_back("bar");
  }

  // The active stages, as "0123" digits.
  std::string Active() const {
    // One digit stands for each active stage, so "2" means that stage 2 alone is on and "" that
    // none is. This works for up to ten stages.
    std::string out;
    for (size_t i = 0; i < stages.size(); ++i)
      if (stages[i].first) out += static_cast<char>('0' + i);
    return out;
  }

  std::array<std::pair<bool, StagePicture>, kStageCount> stages{};
  std::string fourth, line, method, vendor, number;
  // A value no drawn bar has, so an untouched bar differs from an empty one.
  double fraction = -1;
  std::vector<std::string> calls;
};

class StatusWindowTest : public ::testing::Test {
 protected:
  // Each test starts from a reset window. The display is declared before status_, which is built
  // over it.
  StatusWindowTest() { status_.Reset(); }
  Display display_;
  StatusWindow status_{display_};
};

// The rows run on one window, so each is also a move from the row before. Code 5 after 4 switches
// the active stage off, and 3 after 5 switches stage 2 on again. The last row expects the line of
// the row before it, but with no active stage.
TEST_F(StatusWindowTest, EachStateCodeShowsItsTextAndStage) {
  struct Case {
    int code;
    std::string line;
    std::string active;
  } cases[] = {
      {0, "Looking for Modem...", "0"}, {1, "Setting up communications link...", "0"},
      {2, "Connecting...", "1"},        {3, "Logging in...", "2"},
      {4, "Sending data...", "3"},      {5, "Logging out...", ""},
      {3, "Logging in...", "2"},        {6, "Closing communications link...", ""},
      {2, "Connecting...", "1"},        {9, "Connecting...", ""},
  };
  for (const Case& c : cases) {
    status_.Report(c.code);
    EXPECT_EQ(display_.line, c.line) << c.code;
    EXPECT_EQ(status_.status_text(), c.line) << c.code;
    EXPECT_EQ(display_.Active(), c.active) << c.code;
  }
  // A text given with the code takes the place of the code's own.
  status_.Report(0, "Looking for Modem on COM2, pass #1...");
  EXPECT_EQ(display_.line, "Looking for Modem on COM2, pass #1...");
}

TEST_F(StatusWindowTest, OnlyTheActiveStageShowsItsActivePicture) {
  status_.Report(kProgressConnecting);
  EXPECT_EQ(display_.stages[1], std::make_pair(true, StagePicture::kActive));
  status_.Report(kProgressBlockSent);
  EXPECT_EQ(display_.stages[1], std::make_pair(false, StagePicture::kIdle));
  EXPECT_EQ(display_.stages[3], std::make_pair(true, StagePicture::kActive));
  // Sending and receiving share stage 3; a received block changes its picture and its label.
  status_.Receiving("6AVP-001.007", 1000);
  status_.Report(kProgressBlockReceived);
  EXPECT_EQ(display_.stages[3], std::make_pair(true, StagePicture::kReceiving));
  EXPECT_EQ(display_.fourth, "Receiving");
}

TEST_F(StatusWindowTest, TheSameReportTwiceRedrawsNothing) {
  status_.Report(kProgressConnecting);
  const size_t calls = display_.calls.size();
  status_.Report(kProgressConnecting);
  EXPECT_EQ(display_.calls.size(), calls);
}

// Each block counts as 128 bytes: 4 blocks of an expected 1000 give 512 / 1000 = 0.512, and 8
// would give 1.024, which is capped at 1.
TEST_F(StatusWindowTest, BlocksFillTheBarOverTheExpectedTotal) {
  status_.Receiving("REPLY", 1000);
  struct Step {
    int blocks;
    double fraction;
  } steps[] = {{1, 0.128}, {4, 0.512}, {7, 0.896}, {8, 1.0}, {9, 1.0}};
  int reported = 0;
  for (const Step& s : steps) {
    // The steps are running totals, so only the difference is reported: from 1 to 4 takes three
    // more blocks.
    for (; reported < s.blocks; ++reported)
      status_.Report(kProgressBlockReceived);
    EXPECT_NEAR(display_.fraction, s.fraction, 1e-9) << s.blocks;
    EXPECT_DOUBLE_EQ(status_.Fraction(), s.fraction);
  }
  // Without an expected total the bar stays empty.
  status_.ResetProgress();
  for (int i = 0; i < 5; ++i)
    status_.Report(kProgressBlockSent);
  EXPECT_EQ(status_.block_count(), 5u);
  EXPECT_EQ(display_.fraction, 0);
}

TEST_F(StatusWindowTest, TheExpectedTotalOfAResetIsTheFileSize) {
  test::TempDir dir;
  dir.Write("6AVP-001.007", std::string(1000, 'x'));
  status_.Reset(dir / "6AVP-001.007");
  EXPECT_EQ(status_.expected_total(), 1000u);
  // Four blocks come to about half of the 1000 bytes: 512 / 1000 is 0.512, within the 0.02
  // allowed.
  for (int i = 0; i < 4; ++i)
    status_.Report(kProgressBlockSent);
  EXPECT_NEAR(display_.fraction, 0.5, 0.02);
  // A file that isn't there gives a total of 0 and not an error, which also clears the 1000 from
  // before.
  status_.Reset(dir / "missing");
  EXPECT_EQ(status_.expected_total(), 0u);
}

TEST_F(StatusWindowTest, EachReceivedFileIsNamedOnItsFirstBlock) {
  status_.Receiving("6AVP-001.007", 300);
  status_.Report(kProgressBlockReceived);
  EXPECT_EQ(display_.line, "Receiving File 6AVP-001.007...");
  status_.Report(kProgressBlockReceived);
  EXPECT_EQ(display_.line, "Receiving File 6AVP-001.007...");
  // Naming another file sets the block count back to 0, so the next block is a first one again and
  // changes the line.
  status_.Receiving("vendors.002", 300);
  EXPECT_EQ(status_.block_count(), 0u);
  status_.Report(kProgressBlockReceived);
  EXPECT_EQ(display_.line, "Receiving File vendors.002...");
}

TEST_F(StatusWindowTest, CheckingNamesTheFileAndStartsTheCountAgain) {
  status_.Receiving("A", 1000);
  // One block is counted beforehand, so that the zero count and empty bar below show a real
  // restart.
  status_.Report(kProgressBlockReceived);
  status_.Checking("6AVP-002.007");
  EXPECT_EQ(display_.line, "Checking for file 6AVP-002.007...");
  EXPECT_EQ(display_.fourth, "Checking");
  EXPECT_EQ(status_.block_count(), 0u);
  EXPECT_EQ(display_.fraction, 0);
}

// After a cancel the shown line and status_text() part ways: the display holds the
// acknowledgement, while status_text() follows the latest report. Stages still move, here from 1
// to 2.
TEST_F(StatusWindowTest, ACancelKeepsItsLineWhileTheStagesMoveOn) {
  status_.Report(kProgressConnecting);
  status_.Cancel();
  EXPECT_TRUE(status_.cancelled());
  EXPECT_EQ(display_.line, "Acknowledging Cancel...");
  // The callback answers 0 once cancelled, and 1 again after the Reset below.
  EXPECT_EQ(status_.Callback(kProgressLoggingIn), 0);
  status_.Checking("6AVP-002.007");
  EXPECT_EQ(display_.line, "Acknowledging Cancel...");
  EXPECT_EQ(display_.Active(), "2");
  EXPECT_EQ(status_.status_text(), "Checking for file 6AVP-002.007...");
  EXPECT_FALSE(status_.ShowPass(1, 1));

  // Reset ends the cancel and clears the line and the stages; without it the window would go on
  // holding the acknowledgement.
  status_.Reset();
  EXPECT_FALSE(status_.cancelled());
  EXPECT_EQ(display_.line, "");
  EXPECT_EQ(display_.fourth, "Sending");
  EXPECT_EQ(display_.Active(), "");
  EXPECT_EQ(status_.Callback(kProgressSettingUp), 1);
}

TEST_F(StatusWindowTest, TheLinesOfMethodVendorAndNumber) {
  status_.ShowMethod(SendMethod::kLan);
  EXPECT_EQ(display_.method, "LAN");
  // A stored number of 7 is shown as "None." and doesn't fail.
  status_.ShowMethod(FromStoredNumber<SendMethod>(7));
  EXPECT_EQ(display_.method, "None.");
  status_.ShowVendor("Northwind Systems");
  status_.ShowNumber("9,555-0100");
  // An empty name leaves the vendor already shown in place.
  status_.ShowVendor("");
  EXPECT_EQ(display_.vendor, "Northwind Systems");
  EXPECT_EQ(display_.number, "9,555-0100");
}

}  // namespace
}  // namespace vl
