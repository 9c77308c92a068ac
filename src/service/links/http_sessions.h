// The sessions of the HTTPS link (section 7 of docs/transfer-protocol.md), apart from HTTP itself:
// a session outlives the connections that carry its messages, so it lives in this table under a
// random id, answers each message once in sequence, and gives its last answer again to a retry.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "core/transmission/protocol.h"
#include "core/transmission/session_crypto.h"
#include "service/links/link_options.h"
#include "service/links/peer_limits.h"
#include "service/session/partial_uploads.h"

namespace vl::service {

// What a request comes to, as the HTTP side sends it.
struct HttpAnswer {
  int status = 200;
  ByteVector body;        // the message (200) or a short text for a log (other statuses)
  std::string session;    // for Vendlink-Session, on the answer to a hello
  int retry_after_s = 0;  // for Retry-After, when not 0
};

class HttpSessions {
 public:
  HttpSessions(const ServeOptions& options, const SigningKey& key, PartialUploads& partials,
               std::string link);
  ~HttpSessions();
  HttpSessions(const HttpSessions&) = delete;
  HttpSessions& operator=(const HttpSessions&) = delete;

  // The longest body the next message of `session` may have (before reading it): a hello for a
  // new session; 0 for a session that is not known.
  size_t ReceiveLimit(const std::string& session);
  // POST {base}/session: a hello from `address` (what the limits count; `peer` for the log).
  HttpAnswer Start(std::span<const uint8_t> hello, const std::string& address,
                   const std::string& peer);
  // POST {base}/session/ID/SEQ.
  HttpAnswer Continue(const std::string& session, uint64_t seq, std::span<const uint8_t> body);
  // Ends the sessions whose time is up and forgets the ended ones whose retries are over.
  void Sweep();
  // Ends every session (the service stops).
  void EndAll();
  int count();

 private:
  using Clock = std::chrono::steady_clock;
  struct Session;
  // Logs the session's end and gives its slot back.
  void Finish(Session& s, const std::string& why);

  const ServeOptions& options_;
  const SigningKey& key_;
  PartialUploads& partials_;
  const std::string link_;
  Slots slots_;
  RefusalLog refusals_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Session>> sessions_;
};

}  // namespace vl::service
