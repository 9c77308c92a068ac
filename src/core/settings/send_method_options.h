// How requests travel ([SendMethod] `SendMethod`): by modem, over the Internet (HTTPS to the host
// in IPAddress, under the path in FTPDir), or through a send and a reply directory on a local
// network. The checks of the Internet fields and of the LAN directories are here; the options sheet
// shows their messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/names/stored_number.h"

namespace vl {

// The stored numbers are those of `SendMethod`.
enum class SendMethod : int16_t {
  kModem = 0,     // through the transfer client's modem line
  kInternet = 1,  // over HTTPS to the vendor service at IPAddress and FTPDir
  kLan = 2,       // through the send and the reply directory
};

// "Modem", "Internet", "LAN", or "None." for a number that is none of them.
std::string_view SendMethodName(SendMethod method);

inline constexpr size_t kIpAddressLimit = 256;

// The path the vendor service answers under when FTPDir is empty.
inline constexpr std::string_view kDefaultServicePath = "/vendlink";

enum class InternetAddressCheck {
  kOk,
  kEmpty,
  kSpaces,
  kScheme,   // "https://" or the like typed in front of the host
  kNotHost,  // no host name or address, with an optional ":port" from 1 to 65535
};
enum class InternetDirectoryCheck {
  kOk,  // an empty directory is the default path
  kSpaces,
  kNotPath,  // not a path from '/' of letters, digits and - . _ ~ %
};

// IPAddress: a host name (letters, digits, '-' and '.'), an IPv4 address or an IPv6 address in
// brackets, optionally followed by ":port"; at most kIpAddressLimit characters.
InternetAddressCheck CheckInternetAddress(std::string_view text);
InternetDirectoryCheck CheckInternetDirectory(std::string_view text);
// The messages for failed checks, with the field's text in them; empty for kOk.
std::string InternetAddressMessage(InternetAddressCheck check, std::string_view text);
std::string InternetDirectoryMessage(InternetDirectoryCheck check, std::string_view text);
// Whether `host` (without a port) is a host name, an IPv4 address or a bracketed IPv6 address.
bool IsHostName(std::string_view host);
// Whether `path` is a path the service may be reached under: '/' and then segments of letters,
// digits and - . _ ~ %, none of them "." or "..".
bool IsServicePath(std::string_view path);

// The vendor service's address as the Internet link reaches it: "https://", the host (and port),
// and the directory without a trailing '/' (kDefaultServicePath when it is empty; "/" is the
// host's root). Only for fields that pass the checks above.
std::string InternetServiceUrl(std::string_view address, std::string_view directory);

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
