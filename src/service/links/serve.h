// The service at work: the links a vendor asks for, on one state, until SIGTERM or Ctrl+C.
#pragma once

#include <string>

#include "service/links/link_options.h"
#include "service/links/web_front.h"
#include "service/session/partial_uploads.h"

namespace vl::service {

struct ServeRequest {
  ServeOptions options;  // with the state directory
  std::string tcp;       // "HOST:PORT", or empty
  std::string send_dir;  // the LAN spool, or empty
  std::string reply_dir;
  std::string port_file;  // where the TCP port bound is written, or empty
  // HTTPS ("HOST:PORT", with the certificate and key files), or plain HTTP on loopback behind a
  // reverse proxy; at most one of the two.
  std::string https, http;
  std::string tls_cert, tls_key;
  std::string path = "/vendlink";
  std::string http_port_file;  // where the HTTP(S) port bound is written, or empty
  WebFront* front = nullptr;   // the pages served beside the protocol over HTTP(S), or none
  PartialLimits partial_limits;
};

// Opens the state, makes the service's key when it has none (and writes its public half as
// service-key.pub), and serves until SIGTERM or SIGINT; SIGHUP reads the HTTPS certificate again.
// False after a log line when a link could not be served.
[[nodiscard]] bool Serve(const ServeRequest& request);

}  // namespace vl::service
