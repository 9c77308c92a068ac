/*
 * Serves the session protocol over HTTP with libmicrohttpd. ServeHttp() checks the address and the
 * certificate, starts the daemon and then loops, cutting late connections and sweeping sessions
 * until told to stop. OnConnection() records a connection, whose thread then calls OnRequest()
 * several times per request: first with the head, which is routed or refused, then with pieces of
 * the body, and last with none, when the session or the web front makes the answer. OnCompleted()
 * frees the request. The callbacks share one Link, whose Connections hold the phases that the
 * deadlines are judged by.
 */
#include "service/links/http_link.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "service/links/http_sessions.h"
#include "service/links/peer_limits.h"
#include "service/links/session_log.h"
#include "service/links/tls_credentials.h"
#include "service/links/web_exchange.h"
#include "service/storage/service_metrics.h"
#include "service/storage/storage.h"

namespace vl::service {
namespace {

using Clock = std::chrono::steady_clock;

// TLS 1.2 and 1.3 only, GnuTLS's usual choice of ciphers within them.
constexpr const char* kTlsPriorities = "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2";
// The stack of each connection's thread: the session's work (SQLite, libsodium) needs little, and
// only what is touched takes memory; a sanitizer's build needs more of it.
constexpr size_t kThreadStack = 1024 * 1024;

int MsBetween(Clock::time_point from, Clock::time_point to) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

// A connection as its deadlines see it. Its phase starts at a time, and each phase has a bound:
// the request head must be in within the head's time, a body and an answer must move at the
// least rate after their grace; while the session works on a message nothing runs out.
struct Connection {
  // An accepted request goes through these in order and OnCompleted() returns to kHead; one
  // refused on its head goes from kHead straight to kAnswer.
  enum class Phase { kHead, kBody, kWorking, kAnswer };
  // Borrowed from libmicrohttpd, which closes it; here it is only shut down.
  int fd = -1;
  std::string address, peer;
  Phase phase = Phase::kHead;
  Clock::time_point since;
  uint64_t bytes = 0;  // the body's bytes in so far, or the answer's size
  // Set once shut down, so that later passes neither count nor cut the connection again before it
  // is removed.
  bool cut = false;
};

// Owns the connections, while libmicrohttpd's socket context and the requests hold raw pointers to
// them. The connections' threads change phases while ServeHttp()'s loop runs Cut(), so the fields
// that change are touched only under the mutex.
class Connections {
 public:
  Connection* Add(int fd, std::string address, std::string peer) {
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    c->address = std::move(address);
    c->peer = std::move(peer);
    c->since = Clock::now();
    Connection* raw = c.get();
    std::lock_guard<std::mutex> lock(mutex_);
    all_[raw] = std::move(c);
    return raw;
  }
  // Called before libmicrohttpd closes the descriptor, so a cut never reaches another socket.
  void Remove(Connection* c) {
    std::lock_guard<std::mutex> lock(mutex_);
    all_.erase(c);
  }
  void Enter(Connection* c, Connection::Phase phase, uint64_t bytes = 0) {
    // Null when OnConnection() could not record the connection; it is then served without these
    // deadlines.
    if (!c) return;
    std::lock_guard<std::mutex> lock(mutex_);
    c->phase = phase;
    c->since = Clock::now();
    c->bytes = bytes;
  }
  void AddBody(Connection* c, uint64_t bytes) {
    if (!c) return;
    std::lock_guard<std::mutex> lock(mutex_);
    c->bytes += bytes;
  }
  // Shuts down the connections past their bound; libmicrohttpd then closes them. → how many.
  int Cut(const ServeOptions& o) {
    const auto now = Clock::now();
    int cut = 0;
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [raw, c] : all_) {
      if (c->cut) continue;
      const int ms = MsBetween(c->since, now);
      bool late = false;
      // Negative during the grace, which the tests below take as not late.
      const int64_t past_grace = ms - o.http_body_grace_ms;
      switch (c->phase) {
        case Connection::Phase::kHead:
          late = ms > o.http_head_ms;
          break;
        case Connection::Phase::kBody:
          // Multiplied out rather than divided, so that no fraction is lost. With a grace of 5000
          // ms and a least rate of 1000 bytes a second, a body 9000 ms old is 4000 ms past its
          // grace and needs 4000 bytes: 3999 is late, 4000 is not.
          late = past_grace > 0 &&
                 static_cast<int64_t>(c->bytes) * 1000 < int64_t{o.http_min_rate} * past_grace;
          break;
        case Connection::Phase::kAnswer:
          // What the client has taken is not known here, so the whole size sets the time: with the
          // same grace and rate, an answer of 10000 bytes may take 5000 + 10000 ms before it is
          // cut.
          late = past_grace > 0 &&
                 past_grace * o.http_min_rate > static_cast<int64_t>(c->bytes) * 1000;
          break;
        case Connection::Phase::kWorking:
          break;
      }
      if (!late) continue;
      ::shutdown(c->fd, SHUT_RDWR);
      c->cut = true;
      ++cut;
    }
    return cut;
  }

 private:
  std::mutex mutex_;
  std::map<Connection*, std::unique_ptr<Connection>> all_;
};

// One HTTP request, from its head to its answer.
struct Request {
  // Not owned, and null if the connection was not recorded.
  Connection* connection = nullptr;
  std::string session;  // empty for a hello
  uint64_t seq = 0;
  std::string address, peer;
  // The Content-Length that Route() accepted; the message is complete when `body` has grown to it.
  size_t length = 0;
  ByteVector body;
  // Set as soon as an answer is attempted; what still arrives of the body is then taken and
  // dropped.
  bool answered = false;
  std::unique_ptr<WebExchange> web;  // a request for the web front
};

// What the callbacks get as their `cls`. It refers to ServeHttp()'s arguments and lives on its
// stack, so the daemon must be stopped before that function returns.
struct Link {
  const HttpLinkOptions& options;
  const ServeOptions& limits;
  HttpSessions sessions;
  Connections connections;
};

// Lower case only, so that a session has a single spelling.
bool IsHex32(std::string_view s) {
  if (s.size() != 32) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Decimal, no sign, no leading zero, within `max`.
bool ParseDecimal(std::string_view s, uint64_t max, uint64_t& value) {
  // 19 digits reach at most 9999999999999999999, which is below 2^64, so the sum cannot overflow
  // before it is compared with `max`. "0" passes, "007" does not.
  if (s.empty() || s.size() > 19 || (s.size() > 1 && s[0] == '0')) return false;
  value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value <= max;
}

// Leaves `type` empty, which is how Send() tells a refusal, to be logged and followed by a close,
// from an operator's answer with a status other than 200.
HttpAnswer Refusal(int status, std::string text, int retry_after_s = 0) {
  HttpAnswer a;
  a.status = status;
  a.body.assign(text.begin(), text.end());
  a.body.push_back('\n');
  a.retry_after_s = retry_after_s;
  return a;
}

// /healthz and /metrics, for the operator's load balancer and monitoring: outside the protocol's
// path and its sessions, and telling nothing of any request. Empty for any other path.
std::optional<HttpAnswer> OperatorAnswer(const Link& link, std::string_view path,
                                         std::string_view method) {
  if (path != "/healthz" && path != "/metrics") return std::nullopt;
  if (method != "GET" && method != "HEAD") return Refusal(405, "only GET");
  std::string error;
  // Opened anew for each probe, so the answer tells whether the database can be reached now, not
  // whether it could at the start.
  const std::unique_ptr<Storage> state = OpenStorage(link.limits.state_dir, error);
  const bool up = state && state->Reachable();
  HttpAnswer a;
  // Also marks the answer for Send(): a 503 from /healthz is neither logged nor closes the
  // connection, so a probe repeated every few seconds does not fill the log.
  a.type = "text/plain; version=0.0.4";
  std::string text;
  if (path == "/healthz") {
    a.status = up ? 200 : 503;
    text = up ? "ok\n" : "the database cannot be reached\n";
  } else {
    text = ServiceMetrics::Text(up);
  }
  a.body.assign(text.begin(), text.end());
  return a;
}

// Null when the request has no such header; the string belongs to the connection and is not to be
// freed.
const char* Header(MHD_Connection* mc, const char* name) {
  return MHD_lookup_connection_value(mc, MHD_HEADER_KIND, name);
}

// The prefix must end at a name's end: with the base "/vendlink", "/vendlink" and
// "/vendlink/session" are under it, "/vendlinked" is not.
bool UnderPath(std::string_view path, const std::string& base) {
  return path.starts_with(base) && (path.size() == base.size() || path[base.size()] == '/');
}

// Reads what the request asks for from its head; false with the refusal to send.
bool Route(Link& link, MHD_Connection* mc, const char* url, const char* method, Request& r,
           HttpAnswer& refusal) {
  const std::string_view path = url ? url : "";
  const std::string& base = link.options.path;
  if (!UnderPath(path, base)) {
    refusal = Refusal(404, "not found");
    return false;
  }
  std::string_view rest = path.substr(base.size());
  // A hello has no session yet, and the empty name is what later sends it to Start() rather than
  // Continue().
  if (rest == "/session") {
    r.session.clear();
  } else if (rest.starts_with("/session/")) {
    // The length of "/session/". What is left is the session and the message's number, as in 32
    // hex digits, '/' and 7.
    rest.remove_prefix(9);
    const size_t slash = rest.find('/');
    // Numbers start at 1. A further '/' after the number fails as a character that is no digit, so
    // nothing may follow it.
    if (slash == std::string_view::npos || !IsHex32(rest.substr(0, slash)) ||
        !ParseDecimal(rest.substr(slash + 1), UINT64_MAX / 2, r.seq) || r.seq == 0) {
      refusal = Refusal(slash == std::string_view::npos ? 404 : 400, "no such session or message");
      return false;
    }
    r.session = std::string(rest.substr(0, slash));
  } else {
    refusal = Refusal(404, "not found");
    return false;
  }
  if (std::string_view(method) != "POST") {
    refusal = Refusal(405, "only POST");
    return false;
  }
  const char* length = Header(mc, MHD_HTTP_HEADER_CONTENT_LENGTH);
  // The length must be known before any of the body is read, to be held against the session's
  // limit; a chunked body does not tell it.
  if (Header(mc, MHD_HTTP_HEADER_TRANSFER_ENCODING) || !length) {
    refusal = Refusal(411, "Content-Length is needed");
    return false;
  }
  uint64_t n = 0;
  if (!ParseDecimal(length, UINT64_MAX / 2, n) || n == 0) {
    refusal = Refusal(400, "a body of one message is needed");
    return false;
  }
  // Depends on the session, with the empty name asking for a hello's limit; 0 stands for a session
  // that is not there.
  const size_t limit = link.sessions.ReceiveLimit(r.session);
  if (limit == 0) {
    refusal = Refusal(404, "no such session");
    return false;
  }
  // Refused on its head, so that nothing of it is read.
  if (n > limit) {
    refusal = Refusal(413, "the session takes no message that long here");
    return false;
  }
  r.length = static_cast<size_t>(n);
  // Not before the limit is checked: a client could otherwise have memory set aside for any length
  // it cares to name.
  r.body.reserve(r.length);
  return true;
}

MHD_Result Send(Link& link, MHD_Connection* mc, Request& r, const HttpAnswer& a) {
  r.answered = true;
  // Copied, because `a` is gone once the callbacks return, while libmicrohttpd sends the answer
  // after that.
  MHD_Response* response = MHD_create_response_from_buffer(
      a.body.size(), const_cast<uint8_t*>(a.body.data()), MHD_RESPMEM_MUST_COPY);
  if (!response) return MHD_NO;
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE,
                          !a.type.empty()   ? a.type.c_str()
                          : a.status == 200 ? "application/octet-stream"
                                            : "text/plain");
  MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
  if (!a.session.empty()) MHD_add_response_header(response, "Vendlink-Session", a.session.c_str());
  if (a.retry_after_s > 0)
    MHD_add_response_header(response, MHD_HTTP_HEADER_RETRY_AFTER,
                            std::to_string(a.retry_after_s).c_str());
  if (a.status == 405) MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "POST");
  // The end is moved back by one to leave out the line feed that Refusal() appended; an empty body
  // has none to leave out.
  if (a.status != 200 && a.type.empty())
    LogDetail("http " + r.peer + ": " + std::to_string(a.status) + " " +
              std::string(a.body.begin(), a.body.end() - (a.body.empty() ? 0 : 1)));
  // A refused request may leave its body unread: the connection cannot go on after it.
  if (a.status != 200 && a.type.empty())
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
  // Entered before the answer is queued, so that its time and size are in place before any of it
  // is sent.
  link.connections.Enter(r.connection, Connection::Phase::kAnswer, a.body.size());
  const MHD_Result rc = MHD_queue_response(mc, static_cast<unsigned>(a.status), response);
  // Gives up only this function's reference; a queued response keeps its own until it has been
  // sent.
  MHD_destroy_response(response);
  return rc;
}

MHD_Result SendWeb(Link& link, MHD_Connection* mc, Request& r, WebAnswer a) {
  r.answered = true;
  // A response made from a descriptor owns it and closes it when destroyed, so it is closed here
  // only if no response could be made.
  MHD_Response* response =
      a.file_fd >= 0
          ? MHD_create_response_from_fd(a.file_size, a.file_fd)
          : MHD_create_response_from_buffer(a.body.size(), a.body.data(), MHD_RESPMEM_MUST_COPY);
  if (!response) {
    if (a.file_fd >= 0) ::close(a.file_fd);
    return MHD_NO;
  }
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, a.content_type.c_str());
  for (const auto& [name, value] : a.headers)
    MHD_add_response_header(response, name.c_str(), value.c_str());
  // A body refused may be left unread: the connection cannot go on after it.
  if (a.status == 411 || a.status == 413 || a.status == 415 || a.status == 400)
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
  link.connections.Enter(r.connection, Connection::Phase::kAnswer,
                         a.file_fd >= 0 ? a.file_size : a.body.size());
  const MHD_Result rc = MHD_queue_response(mc, static_cast<unsigned>(a.status), response);
  MHD_destroy_response(response);
  return rc;
}

// Called by libmicrohttpd once with the head, then for each piece of the body, and finally with no
// upload. `request_slot` carries the Request from call to call, and its being null marks the first
// one. Setting `upload_size` to 0 says the piece was taken whole; what is left in it would be
// offered again.
MHD_Result OnRequest(void* cls, MHD_Connection* mc, const char* url, const char* method,
                     const char*, const char* upload, size_t* upload_size, void** request_slot) {
  Link& link = *static_cast<Link*>(cls);
  if (!*request_slot) {
    // Owned by the slot from here on, so each return below leaves it to OnCompleted() to delete.
    auto* r = new Request;
    *request_slot = r;
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(mc, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    r->connection = info ? static_cast<Connection*>(info->socket_context) : nullptr;
    if (r->connection) {
      r->address = r->connection->address;
      r->peer = r->connection->peer;
    }
    // Behind a reverse proxy every connection comes from the proxy: the client is the one it
    // names, and only there (anyone could send the header to the service directly).
    if (!link.options.tls) {
      if (const char* real = Header(mc, "X-Real-IP")) {
        in6_addr any{};
        if (inet_pton(AF_INET, real, &any) == 1 || inet_pton(AF_INET6, real, &any) == 1) {
          r->address = real;
          r->peer = std::string(real) + " via " + r->peer;
        }
      }
    }
    // Asked before the web front, so that the front cannot take over /healthz or /metrics.
    if (auto answer = OperatorAnswer(link, url ? url : "", method ? method : ""))
      return Send(link, mc, *r, *answer);
    // Without a front, such a path goes on to Route(), which answers 404.
    if (link.options.front && !UnderPath(url ? url : "", link.options.path)) {
      r->web = std::make_unique<WebExchange>(*link.options.front, r->address);
      // Zero means the request is accepted; any other value is the status to refuse it with.
      if (const int refusal = r->web->Begin(mc, url, method))
        return SendWeb(link, mc, *r, r->web->Refused(refusal));
      link.connections.Enter(r->connection, Connection::Phase::kBody);
      return MHD_YES;
    }
    HttpAnswer refusal;
    // An answer queued in this first call comes before the body, so a message too long is refused
    // without being received.
    if (!Route(link, mc, url, method, *r, refusal)) return Send(link, mc, *r, refusal);
    link.connections.Enter(r->connection, Connection::Phase::kBody);
    return MHD_YES;
  }
  Request& r = *static_cast<Request*>(*request_slot);
  if (r.web) {
    if (*upload_size > 0) {
      if (!r.answered) r.web->Body(upload, *upload_size);
      link.connections.AddBody(r.connection, *upload_size);
      *upload_size = 0;
      return MHD_YES;
    }
    // As below, a call without an upload does not prove that the body is in.
    if (r.answered || !r.web->Complete()) return MHD_YES;
    link.connections.Enter(r.connection, Connection::Phase::kWorking);
    return SendWeb(link, mc, r, r.web->Finish());
  }
  if (*upload_size > 0) {
    if (!r.answered) {
      // Keeps the body from growing beyond its declared length, so the subtraction cannot wrap,
      // nor the reserved memory be outgrown.
      const size_t n = std::min(*upload_size, r.length - r.body.size());
      r.body.insert(r.body.end(), upload, upload + n);
      link.connections.AddBody(r.connection, *upload_size);
    }
    *upload_size = 0;
    return MHD_YES;
  }
  if (r.answered) return MHD_YES;
  // libmicrohttpd may call once more between the head and the body: the body is still to come.
  if (r.body.size() != r.length) return MHD_YES;
  // Stops the clock while the session works, so a slow database is not held against the client.
  link.connections.Enter(r.connection, Connection::Phase::kWorking);
  const HttpAnswer a = r.session.empty() ? link.sessions.Start(r.body, r.address, r.peer)
                                         : link.sessions.Continue(r.session, r.seq, r.body);
  // Frees the message's memory before the answer goes out, which may take long on a slow link;
  // clear() would keep the capacity.
  ByteVector().swap(r.body);
  return Send(link, mc, r, a);
}

// Runs for each request that ends, also one broken off halfway, so this is the one place that
// deletes a Request.
void OnCompleted(void* cls, MHD_Connection*, void** request_slot, MHD_RequestTerminationCode) {
  Link& link = *static_cast<Link*>(cls);
  auto* r = static_cast<Request*>(*request_slot);
  // The slot is still null if the request ended before OnRequest() was called for it.
  if (!r) return;
  // The next request's head has its time from now.
  link.connections.Enter(r->connection, Connection::Phase::kHead);
  delete r;
  *request_slot = nullptr;
}

void OnConnection(void* cls, MHD_Connection* mc, void** socket_context,
                  MHD_ConnectionNotificationCode code) {
  Link& link = *static_cast<Link*>(cls);
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    const MHD_ConnectionInfo* fd = MHD_get_connection_info(mc, MHD_CONNECTION_INFO_CONNECTION_FD);
    const MHD_ConnectionInfo* from =
        MHD_get_connection_info(mc, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!fd || !from || !from->client_addr) return;
    // Without Nagle's delay, a short answer need not wait for the client to acknowledge what was
    // sent before it.
    const int yes = 1;
    ::setsockopt(fd->connect_fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    *socket_context = link.connections.Add(fd->connect_fd, PeerAddress(from->client_addr),
                                           PeerName(from->client_addr));
  } else if (code == MHD_CONNECTION_NOTIFY_CLOSED && *socket_context) {
    link.connections.Remove(static_cast<Connection*>(*socket_context));
    *socket_context = nullptr;
  }
}

// libmicrohttpd's own words (a failed handshake, a connection refused at the limit) are details:
// a peer can make them as fast as it connects. The format is the library's (clang checks it so).
[[gnu::format(printf, 2, 0)]] void OnLibraryLog(void*, const char* format, va_list args) {
  // A longer message is cut at 511 characters; vsnprintf ends it with a zero in either case.
  char line[512];
  std::vsnprintf(line, sizeof line, format, args);
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  LogDetail("http: " + text);
}

}  // namespace

bool IsServablePath(const std::string& path) {
  // "/" alone is refused because UnderPath() wants a '/' after the base, and so would find
  // "/session" not to be under it.
  if (path.size() < 2 || path.size() > 200 || path[0] != '/' || path.back() == '/') return false;
  char before = '/';
  for (size_t i = 1; i < path.size(); ++i) {
    const char c = path[i];
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_' || c == '~';
    // A '/' passes only after another character: "/a/b" is accepted, "/a//b" is not.
    if (!plain && !(c == '/' && before != '/')) return false;
    before = c;
  }
  // Clients and proxies resolve "." and ".." before they send a path, so a base with such a name
  // would not be matched. Dots within a name, as in "/v1..2", are fine.
  return path.find("/./") == std::string::npos && path.find("/../") == std::string::npos &&
         !path.ends_with("/.") && !path.ends_with("/..");
}

bool ServeHttp(const HttpLinkOptions& link_options, const ServeOptions& options,
               const SigningKey& key, PartialUploads& partials, const std::atomic<bool>& stop,
               const std::atomic<unsigned>& reloads, const std::function<void(int)>& bound) {
  const std::string name = link_options.tls ? "https" : "http";
  const std::string& address = link_options.address;
  sockaddr_storage where{};
  std::string error;
  if (!ResolveListenAddress(address, where, error)) {
    LogLine("cannot listen on " + address + ": " + error);
    return false;
  }
  // Judges the resolved address rather than the text, so a host name counts as what it resolves
  // to.
  if (!link_options.tls && !IsLoopback(reinterpret_cast<const sockaddr*>(&where))) {
    LogLine("will not listen on " + address +
            " in plain HTTP: it is not a loopback address; --http is for a reverse proxy on this "
            "machine that ends TLS, and --https serves TLS itself");
    return false;
  }
  // Read before the socket is opened, so that a bad certificate ends the start without a port
  // having been taken.
  if (link_options.tls) {
    if (!LoadTlsCredentials(link_options.cert_file, link_options.key_file, error)) {
      LogLine("cannot serve HTTPS: " + error);
      return false;
    }
    LogLine("certificate: " + DescribeTlsCredentials());
  }
  int port = 0;
  // Opened here rather than by libmicrohttpd, so that `port` tells which one was given when port 0
  // was asked for.
  const int listener = ListenAt(where, 256, port, error);
  if (listener < 0) {
    LogLine("cannot listen on " + address + ": " + error);
    return false;
  }

  // Must be there before the daemon starts, since a callback may run at once.
  Link link{link_options, options, HttpSessions(options, key, partials, name), Connections()};
  unsigned flags = MHD_USE_THREAD_PER_CONNECTION | MHD_USE_POLL_INTERNAL_THREAD |
                   MHD_USE_ERROR_LOG | MHD_USE_ITC;
  if (link_options.tls) flags |= MHD_USE_TLS;
  // Behind a proxy every connection comes from it; the proxy bounds its clients.
  const unsigned per_address =
      link_options.tls ? static_cast<unsigned>(options.http_connections_per_address) : 0;
  // Rounded up to whole seconds, so that the library's timeout for silence is not shorter than the
  // head's own deadline: 10000 ms gives 10, 10001 gives 11. At least 1, since 0 would mean no
  // timeout to libmicrohttpd.
  const unsigned idle_s = static_cast<unsigned>(std::max(1, (options.http_head_ms + 999) / 1000));
  // As an array each value is passed as an intptr_t and converted by the library; as plain
  // variable arguments each would need exactly the type its option expects.
  MHD_OptionItem items[] = {
      {MHD_OPTION_LISTEN_SOCKET, listener, nullptr},
      {MHD_OPTION_CONNECTION_LIMIT, options.http_connections, nullptr},
      {MHD_OPTION_PER_IP_CONNECTION_LIMIT, static_cast<intptr_t>(per_address), nullptr},
      {MHD_OPTION_CONNECTION_MEMORY_LIMIT, options.http_connection_memory, nullptr},
      {MHD_OPTION_CONNECTION_TIMEOUT, static_cast<intptr_t>(idle_s), nullptr},
      {MHD_OPTION_THREAD_STACK_SIZE, static_cast<intptr_t>(kThreadStack), nullptr},
      {MHD_OPTION_STRICT_FOR_CLIENT, 1, nullptr},
      {MHD_OPTION_END, 0, nullptr},
  };
  // The calls go through the variable arguments, where a function's address is what it is.
  MHD_Daemon* daemon =
      link_options.tls
          ? MHD_start_daemon(flags, 0, nullptr, nullptr, &OnRequest, &link,
                             MHD_OPTION_EXTERNAL_LOGGER, &OnLibraryLog, nullptr, MHD_OPTION_ARRAY,
                             items, MHD_OPTION_NOTIFY_COMPLETED, &OnCompleted, &link,
                             MHD_OPTION_NOTIFY_CONNECTION, &OnConnection, &link,
                             MHD_OPTION_HTTPS_CERT_CALLBACK, &RetrieveTlsCredentials,
                             MHD_OPTION_HTTPS_PRIORITIES, kTlsPriorities, MHD_OPTION_END)
          : MHD_start_daemon(flags, 0, nullptr, nullptr, &OnRequest, &link,
                             MHD_OPTION_EXTERNAL_LOGGER, &OnLibraryLog, nullptr, MHD_OPTION_ARRAY,
                             items, MHD_OPTION_NOTIFY_COMPLETED, &OnCompleted, &link,
                             MHD_OPTION_NOTIFY_CONNECTION, &OnConnection, &link, MHD_OPTION_END);
  // The listener is still this function's to close; once a daemon runs, stopping it closes the
  // socket.
  if (!daemon) {
    ::close(listener);
    LogLine("cannot serve " + name + " on " + address);
    return false;
  }
  LogLine("listening on " + address + " (" + name + ", port " + std::to_string(port) + ", path " +
          link_options.path + ")");
  // Only once the daemon runs, so whoever is told the port can connect at once.
  if (bound) bound(port);

  unsigned seen = reloads.load();
  while (!stop.load()) {
    // The pause sets how late a stop, a reload or a passed deadline may be noticed: about 50 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (const int cut = link.connections.Cut(options))
      LogDetail(name + ": cut " + std::to_string(cut) + " connection(s) past their deadline");
    link.sessions.Sweep();
    if (link_options.tls && reloads.load() != seen) {
      // Noted before the files are read, so a SIGHUP that comes during the reading leads to
      // another one. Several within one pause are met by a single reading.
      seen = reloads.load();
      if (LoadTlsCredentials(link_options.cert_file, link_options.key_file, error))
        LogLine("certificate read again: " + DescribeTlsCredentials());
      else
        LogLine("certificate not read again, the one before stays: " + error);
    }
  }
  // Connections in the middle of a message finish it; the rest are closed.
  MHD_stop_daemon(daemon);
  // After the daemon has stopped, no connection's thread is left that could be using a session.
  link.sessions.EndAll();
  return true;
}

}  // namespace vl::service
