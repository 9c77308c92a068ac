// What the links of the vendor service allow each peer: how long, how many at once.
#pragma once

#include <cstdint>
#include <string>

namespace vl::service {

// Keep the figures in step with section 6 of docs/transfer-protocol.md.
struct ServeOptions {
  std::string state_dir;
  // After the login: silence between messages after which a session is given up, and a frame
  // not acknowledged for as long.
  int session_timeout_ms = 120000;
  // Before the login each stage has a deadline, however the peer paces its bytes: the hello
  // from the connection, the login from the hello (the challenge's way out included). A hello
  // takes about a second in frames at 1200 bit/s, a challenge and a login two more.
  int hello_ms = 10000;
  int login_ms = 10000;
  // After the login, inside a message: the longest wait for its next frame (a frame takes 9 s at
  // 1200 bit/s, and a lost one comes again after about 13 s).
  int stall_ms = 30000;
  int max_connections = 64;
  // Of those, sessions that have not logged in yet, so that logged-in sessions always find a
  // slot; and of those, sessions from one address.
  int max_unauthenticated = 48;
  int max_per_address = 4;
  // Refused peers are logged once per address in this time; the rest are counted.
  int refusal_log_ms = 60000;
  // TCP has no TLS: an address other than loopback is served only when asked for.
  bool insecure_tcp = false;
  int spool_poll_ms = 500;  // the spool is looked at this often besides inotify

  // HTTPS, and plain HTTP behind a reverse proxy (keep in step with section 7.4 of
  // docs/transfer-protocol.md). Connections, which libmicrohttpd bounds: how many at once, from
  // one address (not behind a proxy, whose connections all come from one), the memory each has
  // for its request head and buffers.
  int http_connections = 512;
  int http_connections_per_address = 32;
  int http_connection_memory = 32 * 1024;
  // A request head must be in within this time of the connection's start (the TLS handshake
  // included) or of the last answer; a body must come at this rate on average after its grace;
  // an answer must leave at the same rate.
  int http_head_ms = 10000;
  int http_body_grace_ms = 10000;
  int http_min_rate = 1024;  // bytes per second
  // Sessions, which outlive connections: all, those before the login (which share the per-address
  // limit above with TCP), and how long an ended session still answers a retry of its last
  // message.
  int http_sessions = 128;
  int http_unauthenticated = 96;
  int http_ended_ms = 30000;
  // The largest request package over HTTPS (serve --max-package).
  uint32_t max_package = 1u << 30;
};

}  // namespace vl::service
