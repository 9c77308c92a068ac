// The smaller start-up steps: the display check, the splash wait and the choice of first screen.
#include <gtest/gtest.h>

#include "core/app/display.h"
#include "core/app/first_screen.h"
#include "core/app/splash_wait.h"
#include "recording_request_settings.h"
#include "support/gtest_prompter.h"

namespace vl {
namespace {

// The rows sit on both sides of each limit. Large fonts begin above 96 dpi, so 97 counts and 96
// does not; the warning begins above 120, so 121 warns and 120 stays quiet. Only a depth of 8 is
// 256-colour, and bitmap mode holds for the depths from 8 up but not for 4 or 1.
TEST(Display, FlagsAndTheCustomFontWarning) {
  struct Case {
    int dpi, depth;
    bool large, is256, bitmap, warned;
  } cases[] = {
      {96, 24, false, false, true, false}, {97, 24, true, false, true, false},
      {120, 32, true, false, true, false}, {121, 32, true, false, true, true},
      {144, 16, true, false, true, true},  {96, 8, false, true, true, false},
      {96, 4, false, false, false, false}, {72, 1, false, false, false, false},
  };
  for (const Case& c : cases) {
    test::GtestPrompter prompter;
    if (c.warned)
      prompter.Expect("Vendlink will not display correctly when running with a custom font size.",
                      PromptAnswer::kOk, "Vendlink");
    DisplayInfo info = CheckDisplay({c.dpi, c.depth}, prompter);
    EXPECT_EQ(info.colour_depth, c.depth);
    EXPECT_EQ(info.large_fonts, c.large) << c.dpi;
    EXPECT_EQ(info.is_256_colour, c.is256) << c.depth;
    EXPECT_EQ(info.BitmapMode(), c.bitmap) << c.depth;
    if (c.warned) {
      EXPECT_EQ(prompter.shown().at(0).icon, PromptIcon::kInformation);
    }
  }
}

// The height is points times dpi over 72, with the fraction dropped: 8 * 96 / 72 is 10.67 and
// gives 10, where rounding would give 11. 9 points at 96 dpi come out at exactly 12.
TEST(Display, FontHeightsAreTruncated) {
  EXPECT_EQ(FontPixelHeight(8, 96), 10);
  EXPECT_EQ(FontPixelHeight(9, 96), 12);
  EXPECT_EQ(FontPixelHeight(8, 120), 13);
  EXPECT_EQ(FontPixelHeight(8, 144), 16);
}

TEST(SplashWait, AtLeastTheMinimumSinceTheSplashAppeared) {
  test::ClockPump pump;
  // Starting the clock at 500 makes the moment of appearance differ from zero, so a wait measured
  // from zero instead of from `shown` would end too soon and fail the check.
  pump.Advance(500);
  const int64_t shown = pump.NowMs();
  pump.Advance(1500);  // the start-up work done while the splash shows counts
  WaitForSplash(pump, shown, [] { return false; });
  EXPECT_EQ(pump.NowMs() - shown, kSplashMinimumMs);

  // Start-up took longer than the minimum: no wait at all.
  test::ClockPump slow;
  slow.Advance(kSplashMinimumMs + 1);
  WaitForSplash(slow, 0, [] { return false; });
  EXPECT_EQ(slow.waits(), 0);
}

TEST(SplashWait, AClickEndsItEarly) {
  test::ClockPump pump;
  // The click is a condition on the clock, so the wait must keep asking while time passes. The
  // upper bound lets it notice the click up to 100 ms late.
  WaitForSplash(pump, 0, [&] { return pump.NowMs() >= 1000; });  // clicked after a second
  EXPECT_GE(pump.NowMs(), 1000);
  EXPECT_LT(pump.NowMs(), 1100);
}

// The word dqr leads straight to the wizard and leaves the LaunchFile unread, even when /r:ht:x
// names a mode; without a mode it becomes a new request. When applying the LaunchFile is refused,
// ht and ir fall back to the home dialog with kStartNone, while ty still reaches the wizard.
TEST(FirstScreen, ChosenFromTheCommandLine) {
  struct Case {
    const char* text;
    StartMode mode;
    bool applies;  // what applying the LaunchFile answers
    FirstScreen want;
    bool reads_launch_file;
  } cases[] = {
      {"", kStartNone, true, {FirstScreenKind::kHomeDialog, kStartNone}, false},
      {"dqr", kStartNone, true, {FirstScreenKind::kWizard, kStartNewRequest}, false},
      {"/r:ht:x dqr", kStartHowTo, false, {FirstScreenKind::kWizard, kStartHowTo}, false},
      {"/r:ry", kStartCheckReplies, true, {FirstScreenKind::kWizard, kStartCheckReplies}, false},
      {"/r:pi:x", kStartPersonalInfo, true, {FirstScreenKind::kWizard, kStartPersonalInfo}, true},
      {"/r:ty:x", kStartNewRequest, false, {FirstScreenKind::kWizard, kStartNewRequest}, true},
      {"/r:or:x", kStartReplyList, true, {FirstScreenKind::kHomeDialog, kStartReplyList}, true},
      {"/r:ht:x", kStartHowTo, true, {FirstScreenKind::kWizard, kStartHowTo}, true},
      {"/r:ht:x", kStartHowTo, false, {FirstScreenKind::kHomeDialog, kStartNone}, true},
      {"/r:ir:x", kStartInformation, false, {FirstScreenKind::kHomeDialog, kStartNone}, true},
  };
  for (const Case& c : cases) {
    CommandLine cl;
    cl.text = c.text;
    cl.start_mode = c.mode;
    cl.start_file = "/launch.ini";
    test::RecordingRequestSettings request;
    std::vector<StartMode> applied;
    FirstScreen got = ChooseFirstScreen(cl, request, "/w/VENDLINK.INI", [&](StartMode m) {
      applied.push_back(m);
      return c.applies;
    });
    EXPECT_EQ(got, c.want) << c.text;
    std::vector<std::string> reads;
    if (c.reads_launch_file)
      reads = {"LoadLaunchFile(/launch.ini)", "LoadUserInfo(/w/VENDLINK.INI, reset)"};
    // The order counts too: the LaunchFile is loaded before the user info. An empty list proves
    // that neither was touched.
    EXPECT_EQ(request.calls, reads) << c.text;
    EXPECT_EQ(applied.size(), c.reads_launch_file && IsDirectMode(c.mode) ? 1u : 0u) << c.text;
  }
}

}  // namespace
}  // namespace vl
