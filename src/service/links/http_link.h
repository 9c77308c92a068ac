// The Internet link: the session's messages inside HTTP requests (section 7 of
// docs/transfer-protocol.md), over TLS with --https, or in plain HTTP on loopback behind a reverse
// proxy that ends TLS with --http. The HTTP server is libmicrohttpd, one thread per connection;
// it bounds the connections (how many, from one address, their memory, their silence), and this
// link adds deadlines for the request head, a least rate for bodies and answers, and the limits
// of the sessions before the login.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "core/transmission/session_crypto.h"
#include "service/links/link_options.h"
#include "service/links/web_front.h"
#include "service/session/partial_uploads.h"

namespace vl::service {

struct HttpLinkOptions {
  std::string address;  // "HOST:PORT"
  bool tls = true;
  std::string cert_file, key_file;  // with tls
  std::string path = "/vendlink";   // where the protocol is served
  WebFront* front = nullptr;        // what is served outside `path` (else 404)
};

// A --path the service can serve: '/' and then names of letters, digits and ".-_~", separated by
// single '/', not ending in one.
bool IsServablePath(const std::string& path);

// Serves until `stop` is set. `reloads` counts SIGHUPs: each one reads the certificate and key
// again. False (after a log line) when it cannot listen, when the certificate cannot be read at
// the start, or when plain HTTP is asked for on an address other than loopback. `bound` receives
// the port bound (useful with port 0).
bool ServeHttp(const HttpLinkOptions& link, const ServeOptions& options, const SigningKey& key,
               PartialUploads& partials, const std::atomic<bool>& stop,
               const std::atomic<unsigned>& reloads, const std::function<void(int port)>& bound);

}  // namespace vl::service
