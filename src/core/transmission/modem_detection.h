// Finding the modem and making sure its port is free, directly on the serial ports (termios),
// not through the transfer client.
//
// Probe: ports COM1 to the highest port ([Ports] of the SettingsFile, core/settings/
// client_settings.h), the first port where a modem answers wins. On each port that opens, up to
// three passes at 38400, 9600 and 1200 bit/s: wait 500 ms, configure the line, wait 500 ms, raise
// DTR, flush, wait 500 ms, write "AT\r", wait up to 2000 ms for the answer (it ends as soon as the
// answer says OK or ERROR), look for "OK" in the answer upper-cased, flush, lower DTR. Every wait
// goes through the Pump, by its clock, so the window stays alive.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/platform/prompter.h"
#include "core/settings/client_settings.h"

namespace vl {

// The speed codes detection stores, pass by pass.
inline constexpr uint16_t kCode38400 = 65307;
inline constexpr uint16_t kCode9600 = 65302;
inline constexpr uint16_t kCode1200 = 65299;

inline constexpr std::string_view kTextLookingForModem = "Looking for Modem...";
inline constexpr std::string_view kTextLookingOnPort = "Looking for Modem on COM%d, pass #%d...";
inline constexpr std::string_view kTextNoPortFound =
    "Unable to locate a communications port, or the port is in use by another program.";

// What the StatusWindow does during a detection.
class DetectionStatus {
 public:
  virtual ~DetectionStatus() = default;
  // State 0 with "Looking for Modem...".
  virtual void ShowLooking() = 0;
  // State 0 with "Looking for Modem on COM%d, pass #%d..." (pass numbered from 1); false when
  // the user has cancelled.
  virtual bool ShowPass(int port, int pass_number) = 0;
  virtual void BusyCursor(bool /*on*/) {}
};

struct ProbeResult {
  int port = -1;  // the port that answered, or −1
  uint16_t speed_code = 0;
  bool cancelled = false;
};

struct DetectionOptions {
  std::string lock_directory = "/run/lock";
};

ProbeResult ProbeModems(DetectionStatus& status, Pump& pump, const DetectionOptions& options = {});

// → true to go on with the transmission. A stored port (1 and up) is kept as it is. Otherwise the
// probe runs; a cancel gives false without a message; no answer gives the message
// kTextNoPortFound and false, storing nothing; an answer stores the port and its speed code in
// `settings` and writes the modem keys of CLIENT.INI (`client_ini`).
bool DetectModem(ClientSettings& settings, const std::string& client_ini, DetectionStatus& status,
                 Prompter& prompter, Pump& pump, const DetectionOptions& options = {});

// → true when the port opens (no other process holds it); it is then flushed both ways, DTR and
// RTS lowered, and closed.
bool CheckPortFree(int port, const DetectionOptions& options = {});

std::string LookingOnPortText(int port, int pass_number);

}  // namespace vl
