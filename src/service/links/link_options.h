// What the links of the vendor service allow each peer: how long, how many at once.
#pragma once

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
};

}  // namespace vl::service
