// The modem options over the [Client] settings: speed codes, the port and dialing lists, and the
// phone number taken from the product.
#include "core/settings/modem_options.h"

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace vl {
namespace {

TEST(ModemOptions, SpeedCodes) {
  struct Case {
    uint16_t code;
    int position;
  } cases[] = {{65299, 0}, {65302, 2}, {65315, 7}, {65301, 3}, {0, 3}, {9600, 3}};
  for (const Case& c : cases)
    EXPECT_EQ(SpeedPositionOf(c.code), c.position) << c.code;
  EXPECT_EQ(SpeedCodeAt(6), 65311);
  EXPECT_EQ(SpeedCodeAt(-1), kNoSpeedCode);
  EXPECT_EQ(SpeedCodeAt(8), kNoSpeedCode);
}

TEST(ModemOptions, FillingFromTheSettings) {
  ClientSettings s;
  s.port = 7;
  s.baud = 65299;
  s.dial_type = 1;
  s.dial = "555-0100";
  s.init = "ATZ";
  ModemChoice c = ModemChoiceOf(s, 4, "1-800-555-0142");
  EXPECT_EQ(c.port, 0);  // above the highest port: Auto
  EXPECT_EQ(c.speed, 0);
  EXPECT_EQ(c.dialing_method, 1);
  EXPECT_EQ(c.init, "ATZ");
  EXPECT_EQ(c.dial, "1-800-555-0142");
  // Where [Ports] names a seventh port it can be chosen; without a database the stored number
  // stays; an unknown dialing method shows as Tone.
  s.dial_type = 4;
  c = ModemChoiceOf(s, 7, "");
  EXPECT_EQ(c.port, 7);
  EXPECT_EQ(c.dial, "555-0100");
  EXPECT_EQ(c.dialing_method, 0);
  s.port = -2;
  EXPECT_EQ(ModemChoiceOf(s, 4, "").port, 0);
}

TEST(ModemOptions, StoringIntoTheSettings) {
  ClientSettings s;
  s.text = "kept";
  ModemChoice c;
  c.port = 2;
  c.speed = 6;
  c.dialing_method = 1;
  c.init = "AT&F";
  c.dial = "";
  c.external = "9";
  c.call_wait = "*70";
  c.intl_prefix = "011";
  StoreModemChoice(c, "1-800-555-0142", s);
  EXPECT_EQ(s.port, 2);
  EXPECT_EQ(s.baud, 65311);
  EXPECT_EQ(s.dial_type, 1);
  EXPECT_EQ(s.init, "AT&F");
  EXPECT_EQ(s.dial, "1-800-555-0142");
  EXPECT_EQ(s.external, "9");
  EXPECT_EQ(s.call_wait, "*70");
  EXPECT_EQ(s.intl_prefix, "011");
  EXPECT_EQ(s.text, "kept");
  c.speed = -1;
  c.dial = "555-0199";
  StoreModemChoice(c, "1-800-555-0142", s);
  EXPECT_EQ(s.baud, 65300);
  EXPECT_EQ(s.dial, "555-0199");
  // With no product number to fall back on, the service's own number.
  c.dial = "";
  StoreModemChoice(c, "", s);
  EXPECT_EQ(s.dial, "1-800-555-0199");
}

TEST(ModemOptions, StoredPageWritesClientIniInItsKeyOrder) {
  test::TempHome home;
  ClientSettings s;
  s.port = 7;
  ModemChoice c = ModemChoiceOf(s, 4, "1-800-555-0142");
  c.speed = 6;
  StoreModemChoice(c, "1-800-555-0142", s);
  ASSERT_TRUE(SaveClientSettings(s, ClientIniPath()));
  EXPECT_EQ(home.root().Read("home/CLIENT.INI"),
            "[Client]\nDial=1-800-555-0142\nCallWait=\nExternal=\nIntlPrefix=\nDialType=0\n"
            "Init=\nPort=COM0\nBaud=65311\n");
}

}  // namespace
}  // namespace vl
