// The two ways in to the vendor service: TCP connections (what the modem line reaches) carrying
// frames, and the LAN spool directories carrying message files. Both run one ServiceSession per
// client session and log one line when it ends.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "core/transmission/session_crypto.h"

namespace vl::service {

struct ServeOptions {
  std::string state_dir;
  int session_timeout_ms = 120000;  // silence after which a session is given up
  int max_connections = 64;
  int spool_poll_ms = 500;  // the spool is looked at this often besides inotify
};

// One line per session: when it ended, how, for which installation. Never a key.
void LogLine(const std::string& line);
// With serve --verbose, a line more where a session begins (a connection, a spool session).
void LogDetail(const std::string& line);
void SetVerboseLog(bool verbose);

// Serves TCP connections on `address` ("HOST:PORT") until `stop` is set. False (after a log
// line) when it cannot listen. `bound` receives the port actually bound (useful with port 0).
bool ServeTcp(const std::string& address, const ServeOptions& options, const SigningKey& key,
              const std::atomic<bool>& stop, const std::function<void(int port)>& bound);

// Serves the spool directories until `stop` is set. False (after a log line) when either cannot
// be used: missing, not readable and writable, or writable by others without the sticky bit.
bool ServeSpool(const std::string& send_dir, const std::string& reply_dir,
                const ServeOptions& options, const SigningKey& key, const std::atomic<bool>& stop);

}  // namespace vl::service
