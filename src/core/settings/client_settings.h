// The dialing settings shared with the transfer client: section [Client] of CLIENT.INI in the
// module directory, and the serial ports they name.
#pragma once

#include <cstdint>
#include <string>

#include "core/settings/profile.h"

namespace vl {

// 65302 (hex FF16): the rate code of 9600 baud.
inline constexpr uint16_t kDefaultBaudCode = 65302;

struct ClientSettings {
  std::string dial;                  // Dial: number to dial
  std::string call_wait;             // CallWait: prefix that turns call waiting off
  std::string external;              // External: prefix for an outside line
  std::string intl_prefix;           // IntlPrefix
  std::string transfer_file;         // Transfer File: written by the transfer client, never by us
  int16_t exit_code = 0;             // ExitCode: written by the transfer client, never by us
  std::string text;                  // Text: explanation of the last failure
  int16_t dial_type = 0;             // DialType: tone or pulse
  std::string init;                  // Init: modem initialisation command
  int port = 0;                      // Port: 1 to the highest port; 0 = none chosen
  uint16_t baud = kDefaultBaudCode;  // Baud: a rate code
};

std::string ClientIniPath();  // CLIENT.INI in the module directory

// Reads [Client]. Port: "COM" and a digit; shorter than 4 characters, a non-digit fourth character
// or a number above `highest_port` reads as 0. Baud: 0 reads as 65302.
ClientSettings LoadClientSettings(const std::string& path, int highest_port);
// Writes Dial, CallWait, External, IntlPrefix, DialType, Init, Port, Baud, in this order.
// Transfer File, ExitCode and Text belong to others and are left as they are.
[[nodiscard]] Status SaveClientSettings(const ClientSettings& settings, const std::string& path);
// Writes Text alone (cleared before a send, or a failure text of the program's own).
[[nodiscard]] Status SaveClientText(const std::string& text, const std::string& path);

// COM ports: [Ports] of the SettingsFile names the device of each (key "COM1" ...); without a key
// COMn is /dev/ttyS<n-1>. The highest port is 4 unless [Ports] names a higher one, at most 9.
int HighestComPort(const IniFile& settings);
int HighestComPort();
std::string ComPortDevice(int port, const IniFile& settings);
std::string ComPortDevice(int port);

}  // namespace vl
