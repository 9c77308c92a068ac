#include "core/settings/send_method_options.h"

#include <sys/stat.h>

#include <array>

#include "core/names/plain_name.h"
#include "core/platform/paths.h"

namespace vl {
namespace {

// Stops at one character, so the root "/" survives: "/a//" gives "/a", "//" gives "/".
std::string_view WithoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/')
    path.remove_suffix(1);
  return path;
}

// Inode numbers are unique only within one file system, so the device must match too. A path that
// cannot be examined counts as different.
bool SameDirectory(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && S_ISDIR(sa.st_mode) &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool IsDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

bool IsPortNumber(std::string_view text) {
  if (!IsDigits(text) || text.size() > 5) return false;
  int value = 0;
  for (char c : text)
    value = value * 10 + (c - '0');
  return value >= 1 && value <= 65535;
}

bool IsLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsIpv6(std::string_view text) {
  if (text.size() < 2 || text.find(':') == std::string_view::npos) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
          c == '.'))
      return false;
  return true;
}

bool IsDnsName(std::string_view text) {
  if (text.empty() || text.size() > 253) return false;
  size_t start = 0;
  while (start <= text.size()) {
    size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) dot = text.size();
    const std::string_view label = text.substr(start, dot - start);
    // A name may end in the root's dot; no other label is empty.
    if (label.empty()) return dot == text.size() && start == text.size() && start > 0;
    if (label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
      if (!IsLetterOrDigit(c) && c != '-') return false;
    start = dot + 1;
  }
  return true;
}

bool IsWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool HasWhitespace(std::string_view text) {
  for (char c : text)
    if (IsWhitespace(c)) return true;
  return false;
}

}  // namespace

bool IsHostName(std::string_view host) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    return IsIpv6(host.substr(1, host.size() - 2));
  return IsDnsName(host);
}

bool IsServicePath(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  size_t start = 1;
  while (start < path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view segment = path.substr(start, slash - start);
    if (segment == "." || segment == "..") return false;
    for (char c : segment)
      if (!IsLetterOrDigit(c) && c != '-' && c != '.' && c != '_' && c != '~' && c != '%')
        return false;
    start = slash + 1;
  }
  return true;
}

InternetAddressCheck CheckInternetAddress(std::string_view text) {
  if (text.empty()) return InternetAddressCheck::kEmpty;
  if (HasWhitespace(text)) return InternetAddressCheck::kSpaces;
  if (text.find("://") != std::string_view::npos) return InternetAddressCheck::kScheme;
  if (text.size() > kIpAddressLimit) return InternetAddressCheck::kNotHost;
  std::string_view host = text;
  const size_t close = text.rfind(']');
  const size_t colon = text.rfind(':');
  if (colon != std::string_view::npos && (close == std::string_view::npos || colon > close)) {
    const std::string_view port = text.substr(colon + 1);
    if (!IsPortNumber(port)) return InternetAddressCheck::kNotHost;
    host = text.substr(0, colon);
  }
  return IsHostName(host) ? InternetAddressCheck::kOk : InternetAddressCheck::kNotHost;
}

InternetDirectoryCheck CheckInternetDirectory(std::string_view text) {
  if (HasWhitespace(text)) return InternetDirectoryCheck::kSpaces;
  if (text.empty() || IsServicePath(text)) return InternetDirectoryCheck::kOk;
  return InternetDirectoryCheck::kNotPath;
}

std::string InternetAddressMessage(InternetAddressCheck check, std::string_view text) {
  const std::string quoted = "'" + std::string(text) + "'";
  switch (check) {
    case InternetAddressCheck::kEmpty:
      return "You have entered an empty IP address, please type\nthe host name or address of the "
             "vendor service.";
    case InternetAddressCheck::kSpaces:
      return quoted +
             " contains spaces.\nPlease type the host name or address alone, for instance "
             "vendlink.example.com.";
    case InternetAddressCheck::kScheme:
      return quoted +
             " is more than a host name.\nPlease type the host name or address without "
             "\"https://\", and the path in the Directory field.";
    case InternetAddressCheck::kNotHost:
      return quoted +
             " is not a host name or address.\nPlease type one, optionally followed by a colon "
             "and a port number, for instance vendlink.example.com:8443.";
    case InternetAddressCheck::kOk:
      break;
  }
  return {};
}

std::string InternetDirectoryMessage(InternetDirectoryCheck check, std::string_view text) {
  const std::string quoted = "'" + std::string(text) + "'";
  switch (check) {
    case InternetDirectoryCheck::kSpaces:
      return quoted + " contains spaces.\nPlease type the path on the host, for instance " +
             std::string(kDefaultServicePath) + ".";
    case InternetDirectoryCheck::kNotPath:
      return quoted + " is not a path on the host.\nPlease type one that starts with '/', for " +
             "instance " + std::string(kDefaultServicePath) + ".";
    case InternetDirectoryCheck::kOk:
      break;
  }
  return {};
}

std::string InternetServiceUrl(std::string_view address, std::string_view directory) {
  if (directory.empty()) directory = kDefaultServicePath;
  // "/" alone is the host's root: the requests go to /session there.
  while (!directory.empty() && directory.back() == '/')
    directory.remove_suffix(1);
  return "https://" + std::string(address) + std::string(directory);
}

std::string_view SendMethodName(SendMethod method) {
  switch (method) {
    case SendMethod::kModem:
      return "Modem";
    case SendMethod::kInternet:
      return "Internet";
    case SendMethod::kLan:
      return "LAN";
  }
  return "None.";
}

LanDirectoryCheck CheckLanDirectory(std::string_view text, std::string_view own_directory) {
  const std::string path(text);
  if (!own_directory.empty() &&
      (SameNameIgnoringCase(WithoutTrailingSlashes(text), WithoutTrailingSlashes(own_directory)) ||
       SameDirectory(path, std::string(own_directory))))
    return LanDirectoryCheck::kConflict;
  if (text.empty()) return LanDirectoryCheck::kEmpty;
  if (text.front() != '/' || !DirectoryExists(path)) return LanDirectoryCheck::kNotAFullPath;
  return LanDirectoryCheck::kOk;
}

std::string LanDirectoryMessage(LanDirectoryCheck check, std::string_view text) {
  const std::string quoted = "'" + std::string(text) + "'";
  switch (check) {
    case LanDirectoryCheck::kConflict:
      return quoted +
             " conflicts with program specific directories.\nUsing this directory may cause your "
             "files to become corrupted.";
    case LanDirectoryCheck::kEmpty:
      return "You have entered an empty directory, please retype\nanother directory or use the "
             "'Browse' button.";
    case LanDirectoryCheck::kNotAFullPath:
      return quoted +
             " is not a valid full path name.\nPlease use another one, or use the 'Browse' button.";
    case LanDirectoryCheck::kOk:
      break;
  }
  return {};
}

}  // namespace vl
