// How requests travel ([SendMethod] `SendMethod`): by modem, over the Internet (which has no
// transmission and is refused when chosen), or through a send and a reply directory on a local
// network. The checks of the LAN directories are here; the options sheet shows their messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/names/stored_number.h"

namespace vl {

// The stored numbers are those of `SendMethod`.
enum class SendMethod : int16_t {
  kModem = 0,     // through the transfer client's modem line
  kInternet = 1,  // no transmission of its own: refused, and the request goes by modem
  kLan = 2,       // through the send and the reply directory
};

// "Modem", "Internet", "LAN", or "None." for a number that is none of them.
std::string_view SendMethodName(SendMethod method);

inline constexpr std::string_view kInternetNotImplemented =
    "Feature not implemented.  Defaulting to modem transmission mode.";
inline constexpr size_t kIpAddressLimit = 256;

enum class LanDirectoryCheck {
  kOk,
  kConflict,  // the program's own directory for the same use
  kEmpty,
  kNotAFullPath,  // not an absolute path to an existing directory
};

// Checks a LAN directory field's text against `own_directory` (the Data directory for the send
// directory, the Reply directory for the reply directory), in this order: the same directory
// (ignoring case and a trailing '/', or the same directory reached by another path), empty, not
// an absolute path of an existing directory.
LanDirectoryCheck CheckLanDirectory(std::string_view text, std::string_view own_directory);
// The message for a failed check, with the field's text in it; empty for kOk.
std::string LanDirectoryMessage(LanDirectoryCheck check, std::string_view text);

}  // namespace vl
