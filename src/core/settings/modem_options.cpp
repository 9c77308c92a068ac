/*
 * Converts the stored modem settings to list positions and texts for a page, and back again.
 * ModemChoiceOf replaces values the lists cannot show, while StoreModemChoice copies the port and
 * dialing method as they come.
 */
#include "core/settings/modem_options.h"

#include "core/settings/key_table.h"

namespace vl {

int SpeedPositionOf(uint16_t code) {
  for (size_t i = 0; i < kSpeedChoices.size(); ++i)
    if (kSpeedChoices[i].code == code) return static_cast<int>(i);
  return kDefaultSpeedPosition;
}

uint16_t SpeedCodeAt(int position) {
  // Code 65300 is also the list's 2400 entry, so position -1 stored through here shows as position
  // 1 next time.
  if (position < 0 || position >= static_cast<int>(kSpeedChoices.size())) return kNoSpeedCode;
  return kSpeedChoices[static_cast<size_t>(position)].code;
}

ModemChoice ModemChoiceOf(const ClientSettings& s, int highest_port,
                          std::string_view product_number) {
  ModemChoice c;
  c.call_wait = s.call_wait;
  c.init = s.init;
  c.external = s.external;
  c.intl_prefix = s.intl_prefix;
  c.speed = SpeedPositionOf(s.baud);
  // With highest_port 4, a stored 5 becomes 0, and storing the page then writes that 0.
  c.port = s.port < 0 || s.port > highest_port ? 0 : s.port;
  c.dialing_method =
      s.dial_type < 0 || s.dial_type >= static_cast<int>(kDialingMethods.size()) ? 0 : s.dial_type;
  c.dial = product_number.empty() ? s.dial : std::string(product_number);
  return c;
}

void StoreModemChoice(const ModemChoice& c, std::string_view product_number, ClientSettings& s) {
  s.call_wait = c.call_wait;
  s.init = c.init;
  s.external = c.external;
  s.intl_prefix = c.intl_prefix;
  s.baud = SpeedCodeAt(c.speed);
  s.port = c.port;
  s.dial_type = static_cast<int16_t>(c.dialing_method);
  s.dial = c.dial;
  if (s.dial.empty()) s.dial = product_number.empty() ? key::kDefaultServiceNumber : product_number;
}

}  // namespace vl
