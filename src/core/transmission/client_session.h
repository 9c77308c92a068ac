// The client's side of the session protocol over any channel: login (with enrolment at the first
// contact), then sealed requests and their answers. Failures come back as a text for CLIENT.INI's
// Text, in the words the user sees on the failure page.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/transmission/message_channel.h"
#include "core/transmission/protocol.h"
#include "core/transmission/session_crypto.h"

namespace vl {

// Texts of failures the session itself reports.
inline constexpr std::string_view kTextCancelled = "Canceled by User.";
inline constexpr std::string_view kTextLinkLost = "The connection to the vendor service was lost.";
inline constexpr std::string_view kTextNoResponse = "The vendor service did not respond in time.";
inline constexpr std::string_view kTextNotUnderstood =
    "The vendor service sent an answer that this program does not understand.";
inline constexpr std::string_view kTextServiceUnproven =
    "The vendor service could not prove that it is the service this program knows.";
inline constexpr std::string_view kTextBadConfirmation =
    "The vendor service sent a confirmation number that is not a valid file name.";

struct ClientSessionOptions {
  int response_timeout_ms = 60000;
  uint32_t line_rate = 0;
  std::string program;
  std::optional<Key32> service_key;  // when set, the service must prove it holds this key
};

class ClientSession {
 public:
  ClientSession(MessageChannel& channel, const InstallationIdentity& identity,
                ClientSessionOptions options);
  ~ClientSession();

  bool Login(std::string& error);
  bool SendFile(char letter, uint16_t vendor, std::string_view name, std::span<const uint8_t> data,
                const ByteProgress& progress, std::string& confirmation, std::string& error);
  bool Check(char kind, std::string_view name, uint16_t number, uint32_t& size, std::string& error);
  bool Get(char kind, std::string_view name, uint16_t number, const ByteProgress& progress,
           ByteVector& data, std::string& error);
  bool Taken(char kind, std::string_view name, std::string& error);
  // Says goodbye and waits briefly for the service's answer; the channel stays to be closed.
  void Bye();
  bool logged_in() const { return envelope_ != nullptr; }

 private:
  // Sends a sealed request and returns the sealed answer, opened and decoded.
  std::optional<Message> Exchange(const Message& request, const ByteProgress& sending,
                                  const ByteProgress& receiving, std::string& error);
  std::string ChannelText(ChannelStatus status) const;
  // Sends `out` and receives the answer, decoded as a clear message in `in` (nothing when it is
  // none); false with `error` when the channel fails or the answer is an error.
  bool Trade(std::span<const uint8_t> out, ByteVector& in_bytes, std::optional<Message>& in,
             const ByteProgress& sending, const ByteProgress& receiving, std::string& error);

  MessageChannel& channel_;
  InstallationIdentity identity_;
  ClientSessionOptions options_;
  std::unique_ptr<Envelope> envelope_;
};

// An error message's text as the client shows it: printable characters only, at most 300.
std::string ServiceText(const ErrorMessage& error);

}  // namespace vl
