// The Internet link: messages of the session protocol inside HTTPS requests (libcurl), one message
// per POST and its answer in the response (docs/transfer-protocol.md, "Messages over HTTPS"):
//
//   POST {base}/session              the hello → the challenge; the response's Vendlink-Session
//                                    header names the session (32 lower-case hex digits)
//   POST {base}/session/{id}/{seq}   the client's next message → its answer; seq counts the
//                                    messages after the hello from 1
//
// A request whose connection drops, or that gets no answer in time, is sent again with the same
// seq, a bounded number of times with a growing pause: the service answers a repeated seq with the
// answer it gave, without handling the message twice. A service that no longer knows the session
// (404) or a request that could not be delivered after its retries ends the session; the transfer
// client may then log in again (StartOver) and resume where the service says.
//
// The certificate is checked against the system's authorities (ca-certificates), or those of the
// vendor's own file; the host name is checked; TLS 1.2 or newer. Proxies come from the
// environment as curl takes them (https_proxy, HTTPS_PROXY, all_proxy, no_proxy). Every message
// fits in memory (kMaxMessageSize); nothing else is kept. Failures name their cause in the words
// of CLIENT.INI's Text (FailureText).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/transmission/message_channel.h"
#include "core/transmission/service_url.h"

namespace vl {

// Texts of the Internet link's failures.
inline constexpr std::string_view kTextNoInternetAddress =
    "The IP address of the vendor service is not set. Enter it in the send options.";
inline constexpr std::string_view kTextInternetAddressUnusable =
    "The address %s of the vendor service cannot be used: %s.";
inline constexpr std::string_view kTextCertificateUntrusted =
    "The certificate of the vendor service at %s is not signed by an authority this program "
    "trusts. If the vendor gave you the file of its own authority, name it as CAFile in "
    "[SendMethod] of VENDLINK.INI.";
inline constexpr std::string_view kTextCertificateWrongHost =
    "The certificate of the vendor service is made out to another host than %s.";
inline constexpr std::string_view kTextCertificateExpired =
    "The certificate of the vendor service at %s has expired. Check the computer's date, or tell "
    "the vendor.";
inline constexpr std::string_view kTextCertificateNotYetValid =
    "The certificate of the vendor service at %s is not valid yet. Check the computer's date.";
inline constexpr std::string_view kTextCaFileUnusable =
    "No certificate authority can be read from %s.";
inline constexpr std::string_view kTextHostNotFound =
    "The host %s of the vendor service cannot be found. Check the IP address in the send options "
    "and the connection to the Internet.";
inline constexpr std::string_view kTextCannotConnect =
    "No connection could be made with the vendor service at %s.";
inline constexpr std::string_view kTextNoSecureConnection =
    "No secure connection could be made with the vendor service at %s.";
inline constexpr std::string_view kTextServiceNotThere =
    "There is no vendor service at %s. Check the IP address and the directory in the send "
    "options.";
inline constexpr std::string_view kTextHttpStatus =
    "The vendor service answered with HTTP status %d.";
inline constexpr std::string_view kTextInternetBusy =
    "The vendor service is busy. Please try again in a few minutes.";
inline constexpr std::string_view kTextProxyNotFound = "The proxy %s cannot be found.";
inline constexpr std::string_view kTextProxyCannotConnect =
    "No connection could be made with the proxy %s.";
inline constexpr std::string_view kTextProxyWantsLogin =
    "The proxy %s asks for a user name and password. Give them in https_proxy, as in "
    "http://name:password@proxy:port.";
inline constexpr std::string_view kTextProxyLoginRefused =
    "The proxy %s did not accept the user name and password given in https_proxy.";
inline constexpr std::string_view kTextProxyRefused =
    "The proxy %s refused the connection to the vendor service (HTTP status %d).";
inline constexpr std::string_view kTextProxyCannotReach =
    "The proxy %s could not reach the vendor service (HTTP status %d).";

struct HttpsChannelOptions {
  ServiceUrl url;
  std::string ca_file;  // the authorities to trust instead of the system's
  std::string user_agent = "Vendlink";
  int connect_timeout_ms = 30000;
  // A request whose connection dropped or that timed out is sent again up to `retries` times,
  // after a pause that starts at `first_pause_ms` and doubles.
  int retries = 3;
  int first_pause_ms = 500;
  // Called while a request is under way (a few times per tenth of a second): false stops it.
  std::function<bool()> keep_going;
  // Told once per connection when it stands, before the first request on it.
  std::function<void()> connected;
};

class HttpsChannel : public MessageChannel {
 public:
  explicit HttpsChannel(HttpsChannelOptions options);
  ~HttpsChannel() override;
  HttpsChannel(const HttpsChannel&) = delete;
  HttpsChannel& operator=(const HttpsChannel&) = delete;

  // Keeps the message for the request that Receive makes: a request and its answer are one
  // exchange, and its progress (`progress`) is told while it goes.
  ChannelStatus Send(std::span<const uint8_t> message, const ByteProgress& progress) override;
  // Makes the request of the message sent last and waits for its answer.
  ChannelStatus Receive(std::vector<uint8_t>& message, int timeout_ms,
                        const ByteProgress& progress) override;
  void Close() override;
  std::string LastProblem() const override { return problem_; }
  std::string FailureText() const override { return failure_text_; }

  // Whether the last failure ended the session in a way a new login may mend: the service forgot
  // the session, or the connection kept dropping. Not after a refused certificate, a proxy, a
  // host that cannot be found, a cancel or an answer that makes no sense.
  bool may_start_over() const { return may_start_over_; }
  // Forgets the session: the next message is a hello, which opens a new one.
  void StartOver();
  // The requests sent again after a drop so far (for the log).
  int retried() const { return retried_; }

 private:
  struct Curl;
  enum class Outcome { kAnswered, kDropped, kTimedOut, kCancelled, kTooLarge, kFailed };
  Outcome Perform(const std::string& url, int timeout_ms, const ByteProgress& receiving,
                  long& status);
  void Fail(std::string failure_text, std::string problem);
  // Sets the failure of a request that curl could not complete.
  Outcome Classify(int code);
  bool Pause(int ms);
  std::string ProxyShown() const;

  HttpsChannelOptions options_;
  std::unique_ptr<Curl> curl_;
  std::string session_;
  uint64_t seq_ = 0;
  std::vector<uint8_t> request_;
  bool request_pending_ = false;
  ByteProgress sending_;
  std::vector<uint8_t> answer_;
  std::string header_session_;
  std::string problem_;
  std::string failure_text_;
  bool may_start_over_ = false;
  bool closed_ = false;
  int retried_ = 0;
};

}  // namespace vl
