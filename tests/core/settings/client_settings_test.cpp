/*
 * Checks how the modem settings are read from and written to CLIENT.INI, how port numbers map to
 * devices, and how the time of the last check is stored. Each test builds a TempHome first, and
 * the path functions then lead into that temporary tree. Tests write a file, load it, or save and
 * compare the exact text, so key order and empty values matter too.
 */
#include "core/settings/client_settings.h"

#include <gtest/gtest.h>

#include "core/settings/last_check.h"
#include "core/settings/profile.h"
#include "support/temp_home.h"

namespace vl {
namespace {

// One digit after COM is read, in any case of letters: COM12 gives port 1. A number above the
// highest port, or no number, gives 0. A baud of 0 becomes the default code.
TEST(ClientSettings, PortAndBaudReadingRules) {
  test::TempHome home;
  struct Case {
    const char* port;
    int highest;
    int want;
  } cases[] = {{"COM3", 4, 3}, {"COM7", 4, 0}, {"COM7", 9, 7}, {"COM", 4, 0},
               {"COMx", 4, 0}, {"com2", 4, 2}, {"COM12", 9, 1}};
  for (const auto& c : cases) {
    home.root().Write("home/CLIENT.INI", std::string("[Client]\nPort=") + c.port + "\nBaud=0\n");
    ClientSettings s = LoadClientSettings(ClientIniPath(), c.highest);
    EXPECT_EQ(s.port, c.want) << c.port;
    EXPECT_EQ(s.baud, kDefaultBaudCode);
  }
}

TEST(ClientSettings, DefaultsAndWriteOrder) {
  test::TempHome home;
  ClientSettings s = LoadClientSettings(ClientIniPath(), 4);
  EXPECT_EQ(s.dial, "1-800-555-0199");
  EXPECT_EQ(s.port, 0);
  EXPECT_EQ(s.baud, 65302);
  s.port = 3;
  s.init = "AT&F";
  s.dial_type = 1;
  ASSERT_TRUE(SaveClientSettings(s, ClientIniPath()));
  EXPECT_EQ(home.root().Read("home/CLIENT.INI"),
            "[Client]\nDial=1-800-555-0199\nCallWait=\nExternal=\nIntlPrefix=\nDialType=1\n"
            "Init=AT&F\nPort=COM3\nBaud=65302\n");
  EXPECT_EQ(LoadClientSettings(ClientIniPath(), 4).port, 3);
}

// Text and ExitCode are loaded into the settings, but SaveClientSettings() does not write them
// back; SaveClientText() changes Text on its own.
TEST(ClientSettings, TransferClientKeysAreLeftAlone) {
  test::TempHome home;
  home.root().Write("home/CLIENT.INI",
                    "[Client]\nTransfer File=C:\\X.QX_\nExitCode=3\nText=busy\n");
  ClientSettings s = LoadClientSettings(ClientIniPath(), 4);
  EXPECT_EQ(s.exit_code, 3);
  EXPECT_EQ(s.text, "busy");
  s.text = "changed";
  s.exit_code = 0;
  ASSERT_TRUE(SaveClientSettings(s, ClientIniPath()));
  EXPECT_EQ(GetProfileText("Client", "Text", "", ClientIniPath()), "busy");
  EXPECT_EQ(GetProfileText("Client", "ExitCode", "", ClientIniPath()), "3");
  ASSERT_TRUE(SaveClientText("", ClientIniPath()));
  EXPECT_EQ(GetProfileText("Client", "Text", "x", ClientIniPath()), "");
}

// The highest port starts at 4 and rises when [Ports] names a higher one. Without an entry, COM1
// maps to ttyS0, as device numbers start at 0.
TEST(ClientSettings, PortsSectionNamesDevicesAndTheHighestPort) {
  test::TempHome home;
  EXPECT_EQ(HighestComPort(), 4);
  EXPECT_EQ(ComPortDevice(1), "/dev/ttyS0");
  home.root().Write("windir/VENDLINK.INI", "[Ports]\nCOM2=/dev/ttyUSB0\nCOM6=/dev/pts/9\n");
  EXPECT_EQ(HighestComPort(), 6);
  EXPECT_EQ(ComPortDevice(2), "/dev/ttyUSB0");
  EXPECT_EQ(ComPortDevice(6), "/dev/pts/9");
}

TEST(LastCheck, RoundTripsThroughTheSettingsFile) {
  test::TempHome home;
  EXPECT_EQ(LoadLastCheck().date, 0);
  FixedClock clock({{1997, 3, 3}, 9, 7, 30});
  ASSERT_TRUE(SaveLastCheck(clock));
  LastCheck lc = LoadLastCheck();
  EXPECT_EQ(lc.date, DayNumberFromCivil({1997, 3, 3}));
  // The time is kept as seconds since midnight: 32400 + 420 + 30 = 32850.
  EXPECT_EQ(lc.time, 9 * 3600 + 7 * 60 + 30);
  EXPECT_EQ(home.root().Read("windir/VENDLINK.INI"),
            "[Last Check]\nDate=" + std::to_string(lc.date) + "\nTime=32850\n");
}

}  // namespace
}  // namespace vl
