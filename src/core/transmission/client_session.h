// The client's side of the session protocol over any channel: login (with enrolment at the first
// contact), then sealed requests and their answers, files in pieces. Failures come back as a text
// for CLIENT.INI's Text, in the words the user sees on the failure page.
//
// Trust: the service proves itself by signing its challenge. When the caller knows the service's
// key (the one the program ships, else the one pinned at the first login), any other key is
// refused. An installation that enrolled once never enrols again by itself: a service that says it
// does not know the installation may be an impostor that wants it to show a new key, or a service
// that lost its state; either way the user decides (vltransfer enrol).
#pragma once

#include <cstdint>
#include <functional>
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
inline constexpr std::string_view kTextNoLongerKnown =
    "This installation is no longer known to the vendor service. To enrol it again, run "
    "vltransfer enrol (add --lan when it sends over the LAN, --internet URL when over the "
    "Internet).";

struct ClientSessionOptions {
  int response_timeout_ms = 60000;
  uint32_t line_rate = 0;
  std::string program;
  // When set, the service must prove that it holds this key (shipped or pinned).
  std::optional<Key32> service_key;
  // The installation has enrolled before: a service that does not know it gets no new enrolment
  // unless `enrol_again` says so.
  bool enrolled = false;
  bool enrol_again = false;
};

// Where a fetched file's bytes go, piece after piece; false when they cannot be stored.
using PieceSink = std::function<bool(std::span<const uint8_t>)>;

// Where the bytes of a file that is sent come from, a piece at a time.
class SendSource {
 public:
  virtual ~SendSource() = default;
  virtual uint64_t size() const = 0;
  // Exactly out.size() bytes from `offset`; false when they cannot be read.
  virtual bool ReadAt(uint64_t offset, std::span<uint8_t> out) = 0;
};

class ClientSession {
 public:
  ClientSession(MessageChannel& channel, const InstallationIdentity& identity,
                ClientSessionOptions options);
  ~ClientSession();

  bool Login(std::string& error);
  // `progress` counts the file's bytes (done, total) whatever the messages around them.
  bool SendFile(char letter, uint16_t vendor, std::string_view name, std::span<const uint8_t> data,
                const ByteProgress& progress, std::string& confirmation, std::string& error);
  // The same for a file read piece by piece, whose BLAKE2b-256 is `content_id`.
  bool SendFile(char letter, uint16_t vendor, std::string_view name, const Key32& content_id,
                SendSource& source, const ByteProgress& progress, std::string& confirmation,
                std::string& error);
  bool Check(char kind, std::string_view name, uint16_t number, uint32_t& size, std::string& error);
  // Fetches the file piece by piece into `sink`; `progress` counts the file's bytes, with the
  // total once the first piece has told it. False with an empty `error` when the sink failed.
  // A fetch that broke off goes on `from` the bytes the sink has, of a file of the `total` it had.
  bool Get(char kind, std::string_view name, uint16_t number, const PieceSink& sink,
           const ByteProgress& progress, std::string& error, uint32_t from = 0,
           std::optional<uint32_t> total = std::nullopt);
  bool Taken(char kind, std::string_view name, std::string& error);
  // Says goodbye and waits briefly for the service's answer; the channel stays to be closed.
  void Bye();
  bool logged_in() const { return envelope_ != nullptr; }
  // After the login: the key the service proved, and whether this login enrolled.
  const Key32& service_key() const { return service_key_; }
  bool enrolled_now() const { return enrolled_now_; }
  // After SendFile: the bytes of the file the service held from an earlier session, which were
  // not sent again.
  uint32_t held_before() const { return held_before_; }

 private:
  // Sends a sealed request and returns the sealed answer, opened and decoded. Anything but a
  // sealed message from the session's peer ends the session as a broken link: after the login,
  // a message in the clear may come from anyone on the path.
  std::optional<Message> Exchange(const Message& request, const ByteProgress& sending,
                                  const ByteProgress& receiving, std::string& error);
  std::string ChannelText(ChannelStatus status) const;
  // A step of the login: sends `out` and receives the answer, decoded as a clear message in `in`
  // (nothing when it is none); false with `error` when the channel fails or the answer is an
  // error.
  bool Trade(std::span<const uint8_t> out, ByteVector& in_bytes, std::optional<Message>& in,
             std::string& error);

  MessageChannel& channel_;
  InstallationIdentity identity_;
  ClientSessionOptions options_;
  std::unique_ptr<Envelope> envelope_;
  Key32 service_key_{};
  bool enrolled_now_ = false;
  uint32_t held_before_ = 0;
};

// An error message's text as the client shows it: printable characters only, at most 300.
std::string ServiceText(const ErrorMessage& error);

}  // namespace vl
