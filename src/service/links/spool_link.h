// The LAN spool: message files in the clients' send directory, answers in their reply
// directory (core/transmission/spool_channel.h), one ServiceSession per spool session. One thread
// watches the send directory and hands each file's name to the worker of its session; a few
// workers, each with its own connection to the state, handle their sessions side by side.
#pragma once

#include <atomic>
#include <string>

#include "core/transmission/session_crypto.h"
#include "service/links/link_options.h"
#include "service/session/partial_uploads.h"

namespace vl::service {

// Serves the spool directories until `stop` is set. False (after a log line) when either cannot
// be used: missing, not readable and writable, or writable by others without the sticky bit.
bool ServeSpool(const std::string& send_dir, const std::string& reply_dir,
                const ServeOptions& options, const SigningKey& key, PartialUploads& partials,
                const std::atomic<bool>& stop);

}  // namespace vl::service
