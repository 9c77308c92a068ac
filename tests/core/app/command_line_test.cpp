#include "core/app/command_line.h"

#include <gtest/gtest.h>

#include "core/platform/paths.h"
#include "support/temp_home.h"

namespace vl {
namespace {

// "{T}" in a line or a file name stands for the test's directory.
std::string Expand(std::string text, const std::string& dir) {
  for (size_t at = text.find("{T}"); at != std::string::npos; at = text.find("{T}"))
    text.replace(at, 3, dir);
  return text;
}

TEST(CommandLine, SwitchesFlagsAndLaunchFiles) {
  test::TempDir dir;
  dir.Write("launch.ini", "[Vendlink]\n");
  dir.Write("Launch.INI", "[Vendlink]\n");
  dir.Write("srv/nc/launch.ini", "[Vendlink]\n");
  dir.Write("dqr.ini", "[Vendlink]\n");
  ASSERT_TRUE(MakeDirectories(dir / "folder.ini"));

  struct Case {
    const char* line;
    StartMode mode;
    const char* start_file;  // expected, "{T}..." or empty
    bool nc, nv, cl;
    int support;
  } cases[] = {
      {"", kStartNone, "", false, false, false, 0},
      {"/NC /nv /CL", kStartNone, "", true, true, true, 0},
      {"/nv", kStartNone, "", false, true, false, 0},
      // Type of support: the letter's distance from 'a', 13 from 'n' on, 0 below 'a', "c" unread.
      {"/s:a", kStartNone, "", false, false, false, 0},
      {"/s:m", kStartNone, "", false, false, false, 12},
      {"/s:n", kStartNone, "", false, false, false, 13},
      {"/s:z", kStartNone, "", false, false, false, 13},
      {"/S:C", kStartNone, "", false, false, false, 2},
      {"/s", kStartNone, "", false, false, false, 2},
      {"/s:", kStartNone, "", false, false, false, 2},
      {"/s:1", kStartNone, "", false, false, false, 0},
      {"/s: b", kStartNone, "", false, false, false, 0},
      // /r: with a LaunchFile that exists, with one that does not, without one.
      {"/r:ht:{T}launch.ini", kStartHowTo, "{T}launch.ini", false, false, false, 0},
      {"/r:ht:{T}missing.ini", kStartNone, "", false, false, false, 0},
      {"/r:ht", kStartNone, "", false, false, false, 0},
      {"/r:ht:", kStartNone, "", false, false, false, 0},
      {"/r:ht:{T}folder.ini", kStartNone, "", false, false, false, 0},
      {"/r:ry", kStartCheckReplies, "", false, false, false, 0},
      {"/r:ry /cl", kStartCheckReplies, "", false, false, true, 0},
      {"/r:ry:{T}missing.ini", kStartNone, "", false, false, false, 0},
      {"/r:ry:{T}launch.ini", kStartCheckReplies, "{T}launch.ini", false, false, false, 0},
      {"/r:pr:{T}launch.ini", kStartProblemReport, "{T}launch.ini", false, false, false, 0},
      {"/r:rg:{T}launch.ini /s:e /nc", kStartRegistration, "{T}launch.ini", true, false, false, 4},
      {"/r:fb:{T}launch.ini", kStartFeedback, "{T}launch.ini", false, false, false, 0},
      {"/r:ir:{T}launch.ini", kStartInformation, "{T}launch.ini", false, false, false, 0},
      {"/r:ty:{T}launch.ini", kStartNewRequest, "{T}launch.ini", false, false, false, 0},
      {"/r:or:{T}launch.ini", kStartReplyList, "{T}launch.ini", false, false, false, 0},
      {"/r:pi:{T}launch.ini", kStartPersonalInfo, "{T}launch.ini", false, false, false, 0},
      // The last accepted switch in the fixed order wins, whatever the order on the line.
      {"/r:pi:{T}launch.ini /r:pr:{T}launch.ini", kStartPersonalInfo, "{T}launch.ini", false, false,
       false, 0},
      {"/r:ry /r:ht:{T}launch.ini", kStartCheckReplies, "{T}launch.ini", false, false, false, 0},
      {"/r:pi:{T}missing.ini /r:pr:{T}launch.ini", kStartProblemReport, "{T}launch.ini", false,
       false, false, 0},
      // Any one character separates the switch from the name.
      {"/r:ht={T}launch.ini", kStartHowTo, "{T}launch.ini", false, false, false, 0},
      // Relative to the directory the program was started in; the name keeps its case.
      {"/r:ht:launch.ini", kStartHowTo, "{T}launch.ini", false, false, false, 0},
      {"/R:HT:{T}Launch.INI", kStartHowTo, "{T}Launch.INI", false, false, false, 0},
      // Switches count where a word begins, so a path is not read as switches.
      {"/r:pr:{T}srv/nc/launch.ini", kStartProblemReport, "{T}srv/nc/launch.ini", false, false,
       false, 0},
      {"x/nc y/s:a", kStartNone, "", false, false, false, 0},
  };
  for (const Case& c : cases) {
    std::string line = Expand(c.line, dir.path());
    CommandLine cl = ParseCommandLine(line, dir.path());
    EXPECT_EQ(cl.start_mode, c.mode) << line;
    EXPECT_EQ(cl.start_file, Expand(c.start_file, dir.path())) << line;
    EXPECT_EQ(cl.no_collection, c.nc) << line;
    EXPECT_EQ(cl.no_vendor_files, c.nv) << line;
    EXPECT_EQ(cl.close_after_check, c.cl) << line;
    EXPECT_EQ(cl.support_index, c.support) << line;
    EXPECT_EQ(cl.text, LowerAscii(line)) << line;
  }
}

TEST(CommandLine, DqrAnywhereEvenInAFileName) {
  test::TempDir dir;
  dir.Write("dqr.ini", "[Vendlink]\n");
  EXPECT_FALSE(ParseCommandLine("/r:ry", dir.path()).Quick());
  EXPECT_TRUE(ParseCommandLine("DQR", dir.path()).Quick());
  EXPECT_TRUE(ParseCommandLine("/nc xdqrx", dir.path()).Quick());
  CommandLine cl = ParseCommandLine("/r:ht:" + dir.path() + "dqr.ini", dir.path());
  EXPECT_TRUE(cl.Quick());
  EXPECT_EQ(cl.start_mode, kStartHowTo);
}

TEST(CommandLine, LaunchFileNamesLongerThanTheFieldAreIgnored) {
  test::TempDir dir;
  std::string fits = std::string(129, 'd') + "/" + std::string(129, 'e');  // 259 characters
  std::string too_long = std::string(129, 'd') + "/" + std::string(130, 'f');
  ASSERT_EQ(fits.size(), kStartFileNameLimit);
  dir.Write(fits, "[Vendlink]\n");
  dir.Write(too_long, "[Vendlink]\n");
  EXPECT_EQ(ParseCommandLine("/r:ht:" + fits, dir.path()).start_mode, kStartHowTo);
  CommandLine cl = ParseCommandLine("/r:ht:" + too_long + " /r:ry", dir.path());
  EXPECT_EQ(cl.start_mode, kStartCheckReplies);
  EXPECT_EQ(cl.start_file, "");
}

}  // namespace
}  // namespace vl
