// The address of the vendor service on the Internet link: "https://" HOST [":" PORT] [PATH], or
// "http://" to a loopback address (127.0.0.0/8, [::1], localhost) for a reverse proxy or a test on
// the same machine. Plain HTTP anywhere else would carry the session past anyone on the path, so
// it is refused. No user name, query or fragment; the path is checked as FTPDir is
// (core/settings/send_method_options.h) and loses its trailing '/'.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vl {

struct ServiceUrl {
  bool tls = true;
  std::string host;  // as written, brackets of an IPv6 address included
  int port = 443;
  std::string path;  // "" for the host's root, else "/..." without a trailing '/'
  // The base the requests' paths are put after: scheme, host, the port when one was written, path.
  std::string base;
};

// The URL, or nothing with what is wrong with it in `problem` (words for a message: "it is not an
// https:// address").
std::optional<ServiceUrl> ParseServiceUrl(std::string_view url, std::string& problem);

// Whether `host` names this machine's loopback: an address in 127.0.0.0/8, [::1] or localhost.
bool IsLoopbackHost(std::string_view host);

}  // namespace vl
