// The modem and dialing settings as the options sheet shows and stores them: the port and speed
// lists, the dialing method and the phone number, over the [Client] settings of CLIENT.INI
// (client_settings.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/settings/client_settings.h"

namespace vl {

struct SpeedChoice {
  std::string_view label;
  uint16_t code;  // the Windows communications rate code the transfer client reads from `Baud`
};

// The "Maximum Speed:" list, by position.
inline constexpr std::array<SpeedChoice, 8> kSpeedChoices = {{
    {"1200", 65299},
    {"2400", 65300},
    {"9600", 65302},
    {"14400", 65303},
    {"19200", 65304},
    {"38400", 65307},
    {"57600", 65311},
    {"115200", 65315},
}};
// Selected when the stored code is not in the list.
inline constexpr int kDefaultSpeedPosition = 3;
// Stored when no speed is selected.
inline constexpr uint16_t kNoSpeedCode = 65300;

// The "Dialing Method:" list; the position is `DialType`.
inline constexpr std::array<std::string_view, 2> kDialingMethods = {"Tone", "Pulse"};
// The "Port:" list begins with this; COM1 and up follow at their numbers.
inline constexpr std::string_view kAutoPort = "Auto";

// What the page shows, by list position and text.
struct ModemChoice {
  int port = 0;  // 0 Auto, else the COM port's number
  int speed = kDefaultSpeedPosition;
  int dialing_method = 0;
  std::string init, dial, external, call_wait, intl_prefix;
  bool operator==(const ModemChoice&) const = default;
};

int SpeedPositionOf(uint16_t code);  // kDefaultSpeedPosition when the code is not in the list
uint16_t SpeedCodeAt(int position);  // kNoSpeedCode outside the list (no selection)

// Filling the page: a port outside 0 to `highest_port` shows as Auto; a dialing method outside
// the list shows as Tone; the product's dial-up number replaces the stored number, unless there is
// none (no database), which keeps the stored one.
ModemChoice ModemChoiceOf(const ClientSettings& settings, int highest_port,
                          std::string_view product_number);
// Storing the page into the settings. An empty phone number stores the product's number again, or
// the vendor service's own number when there is no product number to take, so that the modem is
// never left with nothing to dial.
void StoreModemChoice(const ModemChoice& choice, std::string_view product_number,
                      ClientSettings& settings);

}  // namespace vl
