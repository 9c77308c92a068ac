/*
 * Carries messages to a service as HTTP POST requests through libcurl, one request and one answer
 * per exchange. Send only stores the message; Receive posts it through Perform and posts it again
 * after a dropped connection, a time-out or a 502 or 504 status, as long as retries are left. The
 * first exchange is a hello whose answer names the session in a header, and later ones put that
 * name and a running number in the URL. Curl's failures go through Classify, which picks the text
 * to show and tells a drop worth retrying from a final failure. Each Receive needs a Send before
 * it.
 */
#include "core/transmission/https_channel.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <mutex>

namespace vl {
namespace {

// How often a request under way lets the program handle its events and asks whether to go on,
// and the longest wait for the connection in between.
constexpr int64_t kKeepGoingEveryMs = 20;
constexpr int kPollMs = 50;
constexpr std::string_view kSessionHeader = "vendlink-session";
// Header keeps up to one character more than this, so that a longer value fails IsSessionId
// instead of being cut to a valid length.
constexpr size_t kSessionIdLength = 32;

// The certificate checks' results as curl built on OpenSSL reports them (X509_V_ERR_*).
constexpr long kVerifyOk = 0;
constexpr long kVerifyNotYetValid = 9;
constexpr long kVerifyExpired = 10;
constexpr long kVerifyHostMismatch = 62;

// A steady clock, so that setting the system's time neither triggers nor delays a time-out; only
// differences between two readings mean anything.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// curl's global set-up has to come before its other calls and must not run twice at once;
// call_once makes channels built at the same time on several threads wait for it.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// ASCII only and independent of the locale: 'A' (65) becomes 'a' (97), and bytes outside A to Z
// stay as they are.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Lower(text[i]) != Lower(prefix[i])) return false;
  return true;
}

// The bound adds to `i` rather than subtracting from the text's size, which would wrap around when
// `part` is the longer one.
bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
  for (size_t i = 0; i + part.size() <= text.size(); ++i)
    if (StartsWithIgnoringCase(text.substr(i), part)) return true;
  return false;
}

// The id is pasted into the URL's path without escaping, so only the exact length in lower-case
// hex digits passes: a slash, a space or a '?' would change the request.
bool IsSessionId(std::string_view text) {
  if (text.size() != kSessionIdLength) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The number first: a value put in for "%s" may hold "%d" itself.
std::string Fill(std::string_view text, std::string_view value, int number = 0) {
  std::string out(text);
  // Only the first "%d" and the first "%s" are replaced, and a text without "%d" ignores the
  // number, so callers may leave it at 0.
  if (auto at = out.find("%d"); at != std::string::npos) out.replace(at, 2, std::to_string(number));
  if (auto at = out.find("%s"); at != std::string::npos) out.replace(at, 2, value);
  return out;
}

// The proxy curl takes for this scheme from the environment, as written there.
std::string ProxyVariable(bool tls) {
  const char* names_tls[] = {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"};
  // The upper-case HTTP_PROXY is left out because curl does not read it either: in a CGI program a
  // request header could set it.
  const char* names_plain[] = {"http_proxy", "all_proxy", "ALL_PROXY"};
  auto pick = [](const auto& names) -> std::string {
    // The first variable that is set and not empty wins, so the order of the names is their
    // precedence.
    for (const char* name : names)
      if (const char* value = std::getenv(name); value && *value) return value;
    return {};
  };
  return tls ? pick(names_tls) : pick(names_plain);
}

// A proxy's host and port without its scheme and without a user name or password: what a
// failure may show.
std::string ProxyHostOf(std::string_view proxy) {
  if (const size_t scheme = proxy.find("://"); scheme != std::string_view::npos)
    proxy.remove_prefix(scheme + 3);
  proxy = proxy.substr(0, proxy.find('/'));
  // The last '@' counts, so a password that holds an '@' itself is removed whole: u:p@q@box:3128
  // becomes box:3128.
  if (const size_t at = proxy.rfind('@'); at != std::string_view::npos) proxy.remove_prefix(at + 1);
  return std::string(proxy);
}

bool ProxyHasLogin(std::string_view proxy) {
  if (const size_t scheme = proxy.find("://"); scheme != std::string_view::npos)
    proxy.remove_prefix(scheme + 3);
  // Cut at the first slash before the search, so an '@' in a path is not taken for a login.
  return proxy.substr(0, proxy.find('/')).find('@') != std::string_view::npos;
}

}  // namespace

// Owns the curl handles and the state of one request. Its callbacks are static because curl takes
// plain C function pointers; each gets the object back through its user pointer. `body`,
// `session_header` and `connected` point into the HttpsChannel that owns it, so they hold only
// while that channel stays where it is. With null handles it stands for a closed link.
struct HttpsChannel::Curl {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  char error[CURL_ERROR_SIZE] = {};
  // The request under way.
  std::vector<uint8_t>* body = nullptr;
  std::string* session_header = nullptr;
  size_t limit = 0;
  bool too_large = false;
  // Set when a progress callback said no, so that Perform can tell a cancel from other reasons for
  // an aborted transfer.
  bool stopped = false;
  const ByteProgress* sending = nullptr;
  const ByteProgress* receiving = nullptr;
  // The byte counts of the last Progress call; a difference from them is what counts as movement.
  curl_off_t up = 0, down = 0;
  // When bytes last moved in either direction, by NowMs; Perform measures its time-out from here.
  int64_t last_sign = 0;
  std::function<void()>* connected = nullptr;
  // Not reset between requests, so the `connected` hook runs at most once for each Curl object.
  bool told_connected = false;

  ~Curl() {
    // The easy handle leaves the multi handle before either is freed, and the header list goes
    // last because curl keeps only a pointer to it.
    if (multi && easy) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    if (headers) curl_slist_free_all(headers);
  }

  static size_t Write(char* data, size_t size, size_t count, void* user) {
    Curl& c = *static_cast<Curl*>(user);
    const size_t n = size * count;
    // Nothing beyond what the session takes at this stage is held.
    if (c.body->size() + n > c.limit) {
      // Returning less than was offered makes curl abort with a write error; the flag lets Perform
      // report the real reason. With a limit of 1000 and 900 bytes held, a piece of 200 is refused
      // whole, not cut to 100.
      c.too_large = true;
      return 0;
    }
    c.body->insert(c.body->end(), data, data + n);
    return n;
  }

  // Gets one header line at a time, without a terminating null, hence the view with an explicit
  // length. Lines of no interest must still return their full size, or curl would abort the
  // transfer.
  static size_t Header(char* data, size_t size, size_t count, void* user) {
    Curl& c = *static_cast<Curl*>(user);
    const size_t n = size * count;
    std::string_view line(data, n);
    if (StartsWithIgnoringCase(line, "HTTP/")) {
      // A new response (after an interim one): its own headers count.
      c.session_header->clear();
    } else if (StartsWithIgnoringCase(line, kSessionHeader) &&
               line.size() > kSessionHeader.size() && line[kSessionHeader.size()] == ':') {
      // Leaves the bare value, without the name, the colon, the blanks around it and the line end.
      // It is not checked here: Receive does that, and only for the answer to a hello.
      line.remove_prefix(kSessionHeader.size() + 1);
      while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
        line.remove_suffix(1);
      *c.session_header = std::string(line.substr(0, kSessionIdLength + 1));
    }
    return n;
  }

  // Curl calls this regularly, also when nothing moves. A non-zero return ends the transfer with
  // CURLE_ABORTED_BY_CALLBACK.
  static int Progress(void* user, curl_off_t down_total, curl_off_t down_now, curl_off_t up_total,
                      curl_off_t up_now) {
    Curl& c = *static_cast<Curl*>(user);
    // Only changed counts renew the sign of life; taking every call as one would keep a dead
    // connection waiting for ever.
    if (up_now != c.up || down_now != c.down) c.last_sign = NowMs();
    // Both the pointer and the function behind it are tested, since a caller may pass an empty
    // progress function.
    if (up_now != c.up && c.sending && *c.sending &&
        !(*c.sending)(static_cast<uint64_t>(up_now), static_cast<uint64_t>(up_total)))
      c.stopped = true;
    if (down_now != c.down && c.receiving && *c.receiving &&
        !(*c.receiving)(static_cast<uint64_t>(down_now), static_cast<uint64_t>(down_total)))
      c.stopped = true;
    c.up = up_now;
    c.down = down_now;
    return c.stopped ? 1 : 0;
  }

  // Curl calls this when the connection stands and the request is about to go out, for a reused
  // connection too; the flag keeps the hook from being told again.
  static int Ready(void* user, char*, char*, int, int) {
    Curl& c = *static_cast<Curl*>(user);
    if (!c.told_connected && c.connected && *c.connected) (*c.connected)();
    c.told_connected = true;
    return CURL_PREREQFUNC_OK;
  }
};

HttpsChannel::HttpsChannel(HttpsChannelOptions options)
    : options_(std::move(options)), curl_(std::make_unique<Curl>()) {
  InitCurlOnce();
  Curl& c = *curl_;
  c.multi = curl_multi_init();
  c.easy = curl_easy_init();
  // The callbacks write straight into the channel's own members, which Perform empties before each
  // request.
  c.body = &answer_;
  c.session_header = &header_session_;
  c.connected = &options_.connected;
  if (!c.multi || !c.easy) return;
  CURL* e = c.easy;
  c.headers = curl_slist_append(c.headers, "Content-Type: application/octet-stream");
  c.headers = curl_slist_append(c.headers, "Accept: application/octet-stream");
  // Every message is answered, so waiting for "100 Continue" would only cost a round trip.
  c.headers = curl_slist_append(c.headers, "Expect:");
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, c.headers);
  curl_easy_setopt(e, CURLOPT_POST, 1L);
  // Keeps curl from using signals for its time-outs, which would disturb a program with several
  // threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, c.error);
  curl_easy_setopt(e, CURLOPT_USERAGENT, options_.user_agent.c_str());
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, options_.url.tls ? "https" : "http");
  // A redirect is not followed, so the message goes to no other address; a 3xx status reaches
  // Receive and is reported like other unexpected ones.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout_ms));
  curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
  // The two checks complement each other: the first wants a chain to a trusted authority, the
  // second (value 2) a certificate that names this host.
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  // This sets the lowest version accepted, not the only one; the next line does the same for a
  // proxy reached over TLS.
  curl_easy_setopt(e, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(e, CURLOPT_PROXY_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (!options_.ca_file.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, options_.ca_file.c_str());
  // Plain HTTP goes only to this machine, never through a proxy.
  if (!options_.url.tls) curl_easy_setopt(e, CURLOPT_PROXY, "");
  // Without this, the headers of a proxy's answer to CONNECT would reach Header as if the service
  // had sent them.
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Curl::Write);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &c);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Curl::Header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &c);
  // Progress calls are off by default in curl. Without them `last_sign` would stay at the start of
  // the request, and a long transfer would time out while its bytes still flowed.
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Curl::Progress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &c);
  curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &Curl::Ready);
  curl_easy_setopt(e, CURLOPT_PREREQDATA, &c);
}

// Defined here because the unique_ptr needs the complete Curl type to delete it.
HttpsChannel::~HttpsChannel() = default;

// `failure_text` is the wording made from the kText templates, `problem` the technical detail.
// Both are replaced together, so an empty text also clears the one of an earlier failure.
void HttpsChannel::Fail(std::string failure_text, std::string problem) {
  failure_text_ = std::move(failure_text);
  problem_ = std::move(problem);
}

// Makes the next exchange a hello again. The stored request is dropped, so Send has to come first;
// a channel that was closed stays closed.
void HttpsChannel::StartOver() {
  session_.clear();
  seq_ = 0;
  request_pending_ = false;
  failure_text_.clear();
  may_start_over_ = false;
}

// Nothing goes over the network here: kOk means that the message is stored, and a failure to
// deliver it shows up in Receive. A second Send before Receive replaces the first message.
ChannelStatus HttpsChannel::Send(std::span<const uint8_t> message, const ByteProgress& progress) {
  if (closed_ || !curl_->easy) {
    Fail({}, "the link is closed");
    return ChannelStatus::kLost;
  }
  if (message.size() > kMaxMessageSize) {
    Fail({}, "a message of " + std::to_string(message.size()) + " bytes is too long");
    return ChannelStatus::kTooLarge;
  }
  // A copy, because Receive posts it after the caller's span may be gone, and perhaps several
  // times.
  request_.assign(message.begin(), message.end());
  sending_ = progress;
  request_pending_ = true;
  return ChannelStatus::kOk;
}

bool HttpsChannel::Pause(int ms) {
  const int64_t until = NowMs() + ms;
  while (NowMs() < until) {
    if (options_.keep_going && !options_.keep_going()) return false;
    // Used as a sleep: with no transfer attached, curl_multi_poll still waits its full time. The
    // pause may therefore run over by up to about kPollMs.
    curl_multi_poll(curl_->multi, nullptr, 0, kPollMs, nullptr);
  }
  return true;
}

std::string HttpsChannel::ProxyShown() const {
  return ProxyHostOf(ProxyVariable(options_.url.tls));
}

// Runs one POST of `request_` to its end. kAnswered means that an HTTP response came, whatever its
// status; judging `status` is left to Receive.
HttpsChannel::Outcome HttpsChannel::Perform(const std::string& url, int timeout_ms,
                                            const ByteProgress& receiving, long& status) {
  Curl& c = *curl_;
  status = 0;
  answer_.clear();
  header_session_.clear();
  // Read anew for each request, so a limit changed between two exchanges applies to the next.
  c.limit = receive_limit();
  c.too_large = false;
  c.stopped = false;
  c.sending = &sending_;
  c.receiving = &receiving;
  c.up = c.down = 0;
  c.error[0] = 0;
  curl_easy_setopt(c.easy, CURLOPT_URL, url.c_str());
  // Curl does not copy this data, so `request_` must stay untouched until the handle is removed
  // below. The size is given separately because the message is binary and may hold zero bytes.
  curl_easy_setopt(c.easy, CURLOPT_POSTFIELDS, request_.data());
  curl_easy_setopt(c.easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.size()));
  if (curl_multi_add_handle(c.multi, c.easy) != CURLM_OK) {
    Fail({}, "the request could not be started");
    return Outcome::kFailed;
  }
  c.last_sign = NowMs();
  int64_t next_check = 0;
  CURLcode result = CURLE_OK;
  bool done = false, cancelled = false, timed_out = false;
  while (true) {
    int running = 0;
    curl_multi_perform(c.multi, &running);
    int left = 0;
    // The result is copied out at once, as curl's message is no longer valid after the handle is
    // removed.
    while (CURLMsg* m = curl_multi_info_read(c.multi, &left))
      if (m->msg == CURLMSG_DONE) {
        result = m->data.result;
        done = true;
      }
    // Tested before the cancel and the time-out, so a transfer that has finished counts as
    // finished even if it was slow.
    if (done) break;
    const int64_t now = NowMs();
    if (now >= next_check) {
      next_check = now + kKeepGoingEveryMs;
      if (options_.keep_going && !options_.keep_going()) {
        cancelled = true;
        break;
      }
    }
    // Limits silence, not the whole duration: with 30000 ms, a transfer of ten minutes goes
    // through as long as bytes move at least every 30 s.
    if (now - c.last_sign > timeout_ms) {
      timed_out = true;
      break;
    }
    curl_multi_poll(c.multi, nullptr, 0, kPollMs, nullptr);
  }
  // The handle has to leave before the next request can add it again. Connections fit for reuse
  // stay with the multi handle, so a later request can save the handshake.
  curl_multi_remove_handle(c.multi, c.easy);
  curl_easy_getinfo(c.easy, CURLINFO_RESPONSE_CODE, &status);
  // `receiving` belongs to the caller of Receive, so no pointer to it is kept past the request.
  c.sending = c.receiving = nullptr;
  if (cancelled || (result == CURLE_ABORTED_BY_CALLBACK && c.stopped)) {
    Fail({}, "cancelled");
    return Outcome::kCancelled;
  }
  if (timed_out) {
    Fail({}, "no sign of the service for " + std::to_string(timeout_ms / 1000) + " s");
    return Outcome::kTimedOut;
  }
  // Comes before the look at `result`: the refused write shows there as a curl error, which
  // Classify would turn into a plain failure.
  if (c.too_large) {
    Fail({}, "an answer longer than the " + std::to_string(c.limit) + " bytes taken here");
    return Outcome::kTooLarge;
  }
  if (result != CURLE_OK) return Classify(result);
  return Outcome::kAnswered;
}

// Turns a curl error into the two texts of Fail and an outcome. kDropped lets Receive try again;
// kFailed ends the exchange at once.
HttpsChannel::Outcome HttpsChannel::Classify(int code) {
  Curl& c = *curl_;
  const std::string host = options_.url.host;
  const std::string detail =
      c.error[0] ? std::string(c.error) : curl_easy_strerror(static_cast<CURLcode>(code));
  // A proxy that answered the tunnel's request with anything but success said no.
  long connect_code = 0;
  // Stays 0 when no proxy answered a CONNECT. Of the other codes, 403 gives the "refused" text and
  // 502 the "cannot reach" one.
  curl_easy_getinfo(c.easy, CURLINFO_HTTP_CONNECTCODE, &connect_code);
  if (connect_code != 0 && (connect_code < 200 || connect_code > 299)) {
    const std::string proxy = ProxyShown();
    // 407 asks for a login; some proxies (tinyproxy) answer a login they refuse with 401.
    if (connect_code == 407 || connect_code == 401)
      Fail(Fill(ProxyHasLogin(ProxyVariable(options_.url.tls)) ? kTextProxyLoginRefused
                                                               : kTextProxyWantsLogin,
                proxy),
           detail);
    else
      Fail(Fill(connect_code >= 500 ? kTextProxyCannotReach : kTextProxyRefused, proxy,
                static_cast<int>(connect_code)),
           detail);
    return Outcome::kFailed;
  }
  switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION: {
      // -1 matches none of the kVerify values, so when curl has no result the choice rests on the
      // words in `detail`.
      long verify = -1;
      curl_easy_getinfo(c.easy, CURLINFO_SSL_VERIFYRESULT, &verify);
      std::string_view text = kTextCertificateUntrusted;
      if (verify == kVerifyExpired || ContainsIgnoringCase(detail, "expired"))
        text = kTextCertificateExpired;
      else if (verify == kVerifyNotYetValid || ContainsIgnoringCase(detail, "not yet valid"))
        text = kTextCertificateNotYetValid;
      else if (verify == kVerifyHostMismatch || verify == kVerifyOk ||
               ContainsIgnoringCase(detail, "subject name") ||
               ContainsIgnoringCase(detail, "host name"))
        text = kTextCertificateWrongHost;
      Fail(Fill(text, host), detail);
      return Outcome::kFailed;
    }
    case CURLE_SSL_CACERT_BADFILE:
      Fail(Fill(kTextCaFileUnusable,
                options_.ca_file.empty() ? "the system's store" : options_.ca_file),
           detail);
      return Outcome::kFailed;
    case CURLE_COULDNT_RESOLVE_PROXY:
      Fail(Fill(kTextProxyNotFound, ProxyShown()), detail);
      return Outcome::kFailed;
    case CURLE_COULDNT_RESOLVE_HOST:
      Fail(Fill(kTextHostNotFound, host), detail);
      return Outcome::kFailed;
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT: {
      // curl names the machine it could not reach: the proxy's, when one is in the way.
      const std::string proxy = ProxyShown();
      // Drops the port, box:3128 to box, because curl's message has the form "to box port 3128".
      // Without a colon rfind gives npos and the whole text is kept.
      const std::string proxy_host = proxy.substr(0, proxy.rfind(':'));
      if (!proxy.empty() && ContainsIgnoringCase(detail, "to " + proxy_host + " port")) {
        Fail(Fill(kTextProxyCannotConnect, proxy), detail);
        return Outcome::kFailed;
      }
      Fail(Fill(kTextCannotConnect, options_.url.base), detail);
      // Within a session the service may come back (a restart, a reverse proxy's reload).
      return session_.empty() ? Outcome::kFailed : Outcome::kDropped;
    }
    case CURLE_SSL_CONNECT_ERROR:
      Fail(Fill(kTextNoSecureConnection, options_.url.base), detail);
      // Within a session TLS stood with this service before: a handshake cut short now is a
      // service on its way down or back, or a dropped line, not a refusal.
      return session_.empty() ? Outcome::kFailed : Outcome::kDropped;
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_USE_SSL_FAILED:
      Fail(Fill(kTextNoSecureConnection, options_.url.base), detail);
      return Outcome::kFailed;
    // The connection broke during the exchange, which may pass, so these are retried even for a
    // hello.
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      Fail({}, detail);
      return Outcome::kDropped;
    default:
      Fail({}, detail);
      return Outcome::kFailed;
  }
}

// Posts the message stored by Send and returns its answer. Only status 200 leaves the loop for the
// code below it; other results either repeat the request or return.
ChannelStatus HttpsChannel::Receive(std::vector<uint8_t>& message, int timeout_ms,
                                    const ByteProgress& progress) {
  message.clear();
  may_start_over_ = false;
  failure_text_.clear();
  if (closed_ || !curl_->easy || !request_pending_) {
    Fail({}, closed_ ? "the link is closed" : "no message waits for its answer");
    return ChannelStatus::kLost;
  }
  // Cleared before the attempt, so each Send serves one Receive even if that fails; the bytes stay
  // in `request_` for the retries.
  request_pending_ = false;
  const bool hello = session_.empty();
  // Built once, so that retries carry the same number. After the hello `seq_` is 0 and the first
  // message goes to number 1; `seq_` becomes 1 only when its answer has come, and then number 2 is
  // next.
  const std::string url = options_.url.base + "/session" +
                          (hello ? std::string() : "/" + session_ + "/" + std::to_string(seq_ + 1));
  for (int attempt = 0;; ++attempt) {
    long status = 0;
    const Outcome outcome = Perform(url, timeout_ms, progress, status);
    if ((outcome == Outcome::kDropped || outcome == Outcome::kTimedOut) &&
        attempt < options_.retries) {
      // The same seq again: the service answers it without handling the message twice.
      ++retried_;
      // The pause doubles with each attempt: a first pause of 500 ms is followed by 1000 and 2000.
      if (!Pause(options_.first_pause_ms << attempt)) {
        Fail({}, "cancelled");
        return ChannelStatus::kCancelled;
      }
      continue;
    }
    switch (outcome) {
      case Outcome::kAnswered:
        break;
      case Outcome::kDropped:
        // The retries are used up, but a new session may still work; the flag tells the caller
        // that StartOver is worth a try.
        may_start_over_ = true;
        return ChannelStatus::kLost;
      case Outcome::kTimedOut:
        return ChannelStatus::kTimedOut;
      case Outcome::kCancelled:
        return ChannelStatus::kCancelled;
      case Outcome::kTooLarge:
        return ChannelStatus::kTooLarge;
      case Outcome::kFailed:
        return ChannelStatus::kLost;
    }
    if (status == 200) break;
    // Shares the attempt count with dropped connections, so both together cannot exceed `retries`.
    // When none are left, these codes end in the general status text below.
    if ((status == 502 || status == 504) && attempt < options_.retries) {
      // A reverse proxy in front of the service lost it for a moment.
      ++retried_;
      if (!Pause(options_.first_pause_ms << attempt)) return ChannelStatus::kCancelled;
      continue;
    }
    const std::string said = "HTTP status " + std::to_string(status);
    if (status == 404 && hello) {
      // On a hello there is no session to forget, so 404 means that the service is not at this
      // address.
      Fail(Fill(kTextServiceNotThere, options_.url.base), said);
    } else if (status == 404 || status == 409) {
      // The service forgot the session (its idle time-out, a restart), or it is out of step.
      Fail({}, said + ": the service no longer knows the session");
      may_start_over_ = true;
    } else if (status == 413) {
      Fail({}, said + ": the service takes no message that long");
      return ChannelStatus::kTooLarge;
    } else if (status == 429 || status == 503) {
      Fail(std::string(kTextInternetBusy), said);
    } else {
      Fail(Fill(kTextHttpStatus, {}, static_cast<int>(status)), said);
    }
    return ChannelStatus::kLost;
  }
  if (hello) {
    // Checked before it is stored, since every later URL is built from it.
    if (!IsSessionId(header_session_)) {
      Fail({}, "the answer to the hello names no session");
      return ChannelStatus::kLost;
    }
    session_ = header_session_;
    seq_ = 0;
  } else {
    // Status 200 means that the service has taken this number, so it is used up even if the answer
    // turns out to be empty.
    ++seq_;
  }
  if (answer_.empty()) {
    Fail({}, "an empty answer");
    return ChannelStatus::kLost;
  }
  // Hands the body over without copying it; `message` was emptied at the start, so nothing old
  // comes back in exchange.
  message.swap(answer_);
  answer_.clear();
  return ChannelStatus::kOk;
}

// Replacing the object frees the old handles and leaves null ones, which Send and Receive take as
// a closed link, as they do `closed_`.
void HttpsChannel::Close() {
  closed_ = true;
  request_pending_ = false;
  // The connection goes with the handles; the session ends with the answer to bye, or at the
  // service's idle time-out.
  curl_ = std::make_unique<Curl>();
}

}  // namespace vl
