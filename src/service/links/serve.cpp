/*
 * Runs the links that a request names, one thread each, over one signing key and one keeper of
 * partial uploads. Serve prepares the state and the key first, then installs the signal handlers,
 * then starts the threads and waits for them. The links share g_stop: a signal sets it, and so
 * does a link that fails, so that one failure brings the others down too. The return value tells
 * these two endings apart.
 */
#include "service/links/serve.h"

#include <signal.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/platform/atomic_file.h"
#include "core/transmission/session_crypto.h"
#include "core/transmission/update_signature.h"
#include "service/links/http_link.h"
#include "service/links/session_log.h"
#include "service/links/spool_link.h"
#include "service/links/tcp_link.h"
#include "service/storage/state_files.h"
#include "service/storage/storage.h"

namespace vl::service {
namespace {

std::atomic<bool> g_stop{false};
std::atomic<unsigned> g_reloads{0};

// A handler can interrupt a thread at any point, even one holding the log's mutex, so it touches
// an atomic and does not log.
void OnSignal(int) {
  g_stop = true;
}

void OnReload(int) {
  g_reloads.fetch_add(1);
}

void WritePort(const std::string& file, int port) {
  if (file.empty()) return;
  // A failed write is logged but does not stop the link.
  if (!WriteFileAtomically(file, std::to_string(port) + "\n")) LogLine("cannot write " + file);
}

}  // namespace

bool Serve(const ServeRequest& request) {
  const ServeOptions& options = request.options;
  std::string error;
  const std::unique_ptr<Storage> state = OpenStorage(options.state_dir, error);
  if (!state) {
    LogLine("vendlink-service: " + error);
    return false;
  }
  SigningKey key;
  if (const Status loaded = LoadOrCreateSigningKey(state->directory(), key); !loaded) {
    LogLine("vendlink-service: " + loaded.message());
    return false;
  }
  state->RemoveIncoming();
  // The public half is written again at every start, so the file follows the key that was loaded.
  const std::string pub = state->directory() + "service-key.pub";
  const std::string pub_text = PublicKeyText(key.public_key);
  if (const Status written = WritePrivateFile(
          pub, {reinterpret_cast<const uint8_t*>(pub_text.data()), pub_text.size()});
      !written) {
    LogLine("vendlink-service: cannot write " + pub + ": " + written.message());
    return false;
  }

  // The zeroed flags leave out SA_RESTART, so a blocking call that a signal interrupts may return
  // EINTR instead of resuming.
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  struct sigaction reload {};
  reload.sa_handler = OnReload;
  sigaction(SIGHUP, &reload, nullptr);
  // Writing to a connection the peer has closed then fails with EPIPE instead of killing the
  // process.
  signal(SIGPIPE, SIG_IGN);

  // One keeper of unfinished uploads for every link: a send cut on one may go on over another.
  PartialUploads partials(state->directory() + "partial", request.partial_limits);
  partials.Sweep();

  std::atomic<bool> failed{false};
  std::vector<std::thread> servers;
  if (!request.tcp.empty()) {
    servers.emplace_back([&] {
      auto bound = [&](int port) {
        LogLine("listening on " + request.tcp + " (port " + std::to_string(port) + ")");
        WritePort(request.port_file, port);
      };
      if (!ServeTcp(request.tcp, options, key, partials, g_stop, bound)) {
        // Set before g_stop, and read after the joins to choose the final log line and the result.
        failed = true;
        g_stop = true;
      }
    });
  }
  if (!request.send_dir.empty()) {
    servers.emplace_back([&] {
      LogLine("serving the spool " + request.send_dir + " -> " + request.reply_dir);
      if (!ServeSpool(request.send_dir, request.reply_dir, options, key, partials, g_stop)) {
        failed = true;
        g_stop = true;
      }
    });
  }
  if (!request.https.empty() || !request.http.empty()) {
    servers.emplace_back([&] {
      HttpLinkOptions link;
      // HTTPS wins if both addresses are given; the plain one is then ignored.
      link.tls = !request.https.empty();
      link.address = link.tls ? request.https : request.http;
      link.cert_file = request.tls_cert;
      link.key_file = request.tls_key;
      link.path = request.path;
      link.front = request.front;
      auto bound = [&](int port) { WritePort(request.http_port_file, port); };
      if (!ServeHttp(link, options, key, partials, g_stop, g_reloads, bound)) {
        failed = true;
        g_stop = true;
      }
    });
  }
  // The threads hold references to this function's locals, such as key and partials, so it must
  // not return before every one has ended. With no link requested there is nothing to join and
  // Serve returns true at once.
  for (auto& t : servers)
    t.join();
  LogLine(failed ? "stopped after an error" : "stopped");
  return !failed;
}

}  // namespace vl::service
