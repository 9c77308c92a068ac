/*
 * Takes the service's address apart, checks each part and refuses plain HTTP to any host but the
 * local machine. ParseServiceUrl stops at the first fault and puts the reason in `problem`. The
 * loopback rule comes late because it needs the host without its port. Hosts are judged by their
 * text alone, and no name is looked up.
 */
#include "core/transmission/service_url.h"

#include "core/settings/send_method_options.h"

namespace vl {
namespace {

// Only `text` is folded, so `lower` must already be in lower case. The folding covers A to Z and
// does not depend on the locale.
bool LowerCaseEquals(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
    if (c != lower[i]) return false;
  }
  return true;
}

// An IPv4 address in dotted decimal, each part 0 to 255.
bool ParseIpv4(std::string_view text, unsigned (&parts)[4]) {
  size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (at >= text.size() || text[at] != '.') return false;
      ++at;
    }
    const size_t start = at;
    unsigned value = 0;
    // Three digits at most keep the value within 999. A fourth digit is left standing where a dot
    // or the end must come, and the address fails there.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 3)
      value = value * 10 + static_cast<unsigned>(text[at++] - '0');
    if (at == start || value > 255) return false;
    parts[i] = value;
  }
  return at == text.size();
}

}  // namespace

// The IPv6 form must be written exactly as [::1]. A name such as 127.0.0.1.example does not count,
// since ParseIpv4 has to reach the end of the text.
bool IsLoopbackHost(std::string_view host) {
  if (LowerCaseEquals(host, "localhost") || host == "[::1]") return true;
  unsigned parts[4];
  return ParseIpv4(host, parts) && parts[0] == 127;
}

std::optional<ServiceUrl> ParseServiceUrl(std::string_view url, std::string& problem) {
  ServiceUrl out;
  const size_t scheme_end = url.find("://");
  const std::string_view scheme =
      scheme_end == std::string_view::npos ? std::string_view() : url.substr(0, scheme_end);
  if (LowerCaseEquals(scheme, "https")) {
    out.tls = true;
    out.port = 443;
  } else if (LowerCaseEquals(scheme, "http")) {
    out.tls = false;
    out.port = 80;
  } else {
    problem = "it is not an https:// address";
    return std::nullopt;
  }
  std::string_view rest = url.substr(scheme_end + 3);
  const size_t path_at = rest.find('/');
  std::string_view authority = rest.substr(0, path_at);
  std::string_view path =
      path_at == std::string_view::npos ? std::string_view() : rest.substr(path_at);
  if (authority.find('@') != std::string_view::npos) {
    problem = "a user name does not belong in it";
    return std::nullopt;
  }
  if (rest.find_first_of("?#") != std::string_view::npos) {
    problem = "a query or a fragment does not belong in it";
    return std::nullopt;
  }
  if (CheckInternetAddress(authority) != InternetAddressCheck::kOk) {
    problem = "it names no host, or no port from 1 to 65535";
    return std::nullopt;
  }
  out.host = std::string(authority);
  const size_t close = authority.rfind(']');
  const size_t colon = authority.rfind(':');
  // A colon starts a port only behind the closing bracket: [::1] keeps the default port, while
  // [::1]:8080 gives host [::1] and port 8080.
  if (colon != std::string_view::npos && (close == std::string_view::npos || colon > close)) {
    out.host = std::string(authority.substr(0, colon));
    // This loop does no checking of its own and relies on CheckInternetAddress having accepted the
    // authority above.
    out.port = 0;
    for (char c : authority.substr(colon + 1))
      out.port = out.port * 10 + (c - '0');
  }
  while (!path.empty() && path.back() == '/')
    path.remove_suffix(1);
  if (!path.empty() && !IsServicePath(path)) {
    problem = "its path holds more than letters, digits and - . _ ~ %";
    return std::nullopt;
  }
  if (!out.tls && !IsLoopbackHost(out.host)) {
    problem = "http:// goes only to this machine (127.0.0.1, [::1] or localhost); use https://";
    return std::nullopt;
  }
  out.path = std::string(path);
  out.base = std::string(out.tls ? "https://" : "http://") + std::string(authority) + out.path;
  return out;
}

}  // namespace vl
