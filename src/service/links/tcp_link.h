// TCP connections, what a modem pool (or modemsim) reaches the service by, carrying the session's
// frames (core/transmission/framed_channel.h): one thread and one ServiceSession per admitted
// connection; peers beyond the slots are told the service is busy by the accepting thread.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "core/transmission/session_crypto.h"
#include "service/links/link_options.h"
#include "service/session/partial_uploads.h"

namespace vl::service {

// Serves TCP connections on `address` ("HOST:PORT") until `stop` is set. False (after a log
// line) when it cannot listen, or when the address is not loopback and `insecure_tcp` is not
// set. `bound` receives the port actually bound (useful with port 0).
bool ServeTcp(const std::string& address, const ServeOptions& options, const SigningKey& key,
              PartialUploads& partials, const std::atomic<bool>& stop,
              const std::function<void(int port)>& bound);

}  // namespace vl::service
