/*
 * Runs the client's half of a session as strict request and answer over channel_: each message
 * sent is followed by a wait for one message back. Login trades two pairs of clear messages,
 * checks the service's challenge and leaves an Envelope in envelope_. Exchange uses that envelope
 * to seal later requests and open their answers, so it refuses to work before Login succeeds or
 * after Bye. SendFile, Check, Get and Taken each build a request, hand it to Exchange and accept
 * one answer type.
 */
#include "core/transmission/client_session.h"

#include <sodium.h>

#include "core/transmission/package_check.h"

namespace vl {

// Control bytes turn into spaces instead of vanishing, so words on separate lines stay apart.
// Bytes from 0x80 up pass unchanged, and the limit of 300 counts bytes.
std::string ServiceText(const ErrorMessage& error) {
  std::string out;
  for (unsigned char c : error.text) {
    if (out.size() >= 300) break;
    out += (c >= 0x20 && c != 0x7F) ? static_cast<char>(c) : ' ';
  }
  // An empty text would leave the user without a reason, so the numeric code stands in for it.
  if (out.empty())
    out = "The vendor service refused the request (error " +
          std::to_string(static_cast<int>(error.code)) + ").";
  return out;
}

ClientSession::ClientSession(MessageChannel& channel, const InstallationIdentity& identity,
                             ClientSessionOptions options)
    : channel_(channel), identity_(identity), options_(std::move(options)) {}

ClientSession::~ClientSession() {
  // A plain memset just before the member's lifetime ends could be optimised away; sodium_memzero
  // is not.
  sodium_memzero(identity_.secret.data(), identity_.secret.size());
}

// Only Trade calls this, and only for a failed status, so the default branch never stands for kOk.
std::string ClientSession::ChannelText(ChannelStatus status) const {
  switch (status) {
    case ChannelStatus::kCancelled:
      return std::string(kTextCancelled);
    case ChannelStatus::kTimedOut:
      return std::string(kTextNoResponse);
    case ChannelStatus::kTooLarge:
      return "The file is too large to be sent.";
    default:
      return std::string(kTextLinkLost);
  }
}

// Receive runs only after a successful Send, and the text comes from whichever of them failed.
// True means only that bytes came back: `in` is empty when they do not decode, so callers must
// test it. The raw bytes stay in `in_bytes` because Login needs them for the transcript.
bool ClientSession::Trade(std::span<const uint8_t> out, ByteVector& in_bytes,
                          std::optional<Message>& in, const ByteProgress& sending,
                          const ByteProgress& receiving, std::string& error) {
  ChannelStatus s = channel_.Send(out, sending);
  if (s == ChannelStatus::kOk)
    s = channel_.Receive(in_bytes, options_.response_timeout_ms, receiving);
  if (s != ChannelStatus::kOk) {
    error = ChannelText(s);
    return false;
  }
  in = DecodeMessage(in_bytes, false);
  if (in && in->type == MessageType::kError) {
    error = ServiceText(in->error);
    return false;
  }
  return true;
}

// The envelope is built in a local variable and stored only at the last step, so a failure
// anywhere leaves envelope_ as it was.
bool ClientSession::Login(std::string& error) {
  Message hello;
  hello.type = MessageType::kHello;
  hello.hello.installation = identity_.id;
  RandomBytes(hello.hello.client_nonce);
  hello.hello.line_rate = options_.line_rate;
  hello.hello.program = options_.program;
  // The encoded hello is kept because the challenge check and the transcript must both see exactly
  // the bytes that were sent.
  const ByteVector hello_bytes = EncodeMessage(hello);
  ByteVector challenge_bytes;
  std::optional<Message> challenge;
  if (!Trade(hello_bytes, challenge_bytes, challenge, {}, {}, error)) return false;
  if (!challenge || challenge->type != MessageType::kChallenge) {
    error = std::string(kTextNotUnderstood);
    return false;
  }
  const Challenge& c = challenge->challenge;
  // The version comes first so that a mismatch gets its own text instead of being reported as a
  // failed proof.
  if (c.version != kProtocolVersion) {
    error = "The vendor service speaks version " + std::to_string(c.version) +
            " of the transfer protocol, which this program does not know.";
    return false;
  }
  // With no service_key in the options the comparison is skipped and VerifyChallenge alone
  // decides.
  if (!VerifyChallenge(c, hello_bytes) ||
      (options_.service_key && *options_.service_key != c.service_key)) {
    error = std::string(kTextServiceUnproven);
    return false;
  }
  // One value computed from both raw messages feeds the login response and the envelope, so
  // neither message may be re-encoded for it.
  const Key32 transcript = Transcript(hello_bytes, challenge_bytes);
  Message login;
  login.type = MessageType::kLogin;
  // An installation the service does not know sends its secret, sealed to the challenge's
  // ephemeral key; a known one sends only the response. This must stay behind the challenge checks
  // above.
  login.login.enrol = !c.known;
  login.login.response = LoginResponse(identity_.secret, transcript);
  if (login.login.enrol) login.login.sealed_key = SealSecret(identity_.secret, c.ephemeral_key);
  ByteVector answer;
  std::optional<Message> welcome;
  if (!Trade(EncodeMessage(login), answer, welcome, {}, {}, error)) return false;
  auto envelope = std::make_unique<Envelope>(identity_.secret, transcript, true);
  std::optional<ByteVector> inner;
  if (welcome && welcome->type == MessageType::kSealed) inner = envelope->Open(*welcome);
  auto opened = inner ? DecodeMessage(*inner, true) : std::nullopt;
  if (!opened || opened->type != MessageType::kWelcome) {
    // Only a service that knows this installation's secret can seal the welcome.
    error = std::string(kTextServiceUnproven);
    return false;
  }
  envelope_ = std::move(envelope);
  return true;
}

// Errors arrive at two levels: Trade catches one sent in the clear, and the code below catches one
// inside the envelope. Other message types are returned unchecked, so each caller tests for the
// type it expects.
std::optional<Message> ClientSession::Exchange(const Message& request, const ByteProgress& sending,
                                               const ByteProgress& receiving, std::string& error) {
  if (!envelope_) {
    error = std::string(kTextLinkLost);
    return std::nullopt;
  }
  ByteVector answer;
  std::optional<Message> outer;
  if (!Trade(envelope_->Seal(EncodeMessage(request)), answer, outer, sending, receiving, error))
    return std::nullopt;
  std::optional<ByteVector> inner;
  // An answer that is not sealed, does not open or does not decode leaves `inner` or `message`
  // empty, and all three end in the same text.
  if (outer && outer->type == MessageType::kSealed) inner = envelope_->Open(*outer);
  auto message = inner ? DecodeMessage(*inner, true) : std::nullopt;
  if (!message) {
    error = std::string(kTextNotUnderstood);
    return std::nullopt;
  }
  if (message->type == MessageType::kError) {
    error = ServiceText(message->error);
    return std::nullopt;
  }
  return message;
}

bool ClientSession::SendFile(char letter, uint16_t vendor, std::string_view name,
                             std::span<const uint8_t> data, const ByteProgress& progress,
                             std::string& confirmation, std::string& error) {
  // Cleared first, so a failed call never leaves an earlier number behind.
  confirmation.clear();
  Message m;
  m.type = MessageType::kSendFile;
  m.send.letter = letter;
  m.send.vendor = vendor;
  m.send.content_id = Blake2b(data);
  m.send.name = std::string(name);
  m.send.data.assign(data.begin(), data.end());
  // The progress counts the file's bytes; the message around them is a little longer.
  const uint64_t overhead = 64 + name.size();
  // With an 8-character name the overhead is 72: 572 bytes done are reported as 500, and 40 as 0.
  // The channel's own total is ignored in favour of the file's size. A false from `progress` is
  // passed on to the channel.
  ByteProgress sending = [&](uint64_t done, uint64_t) {
    return !progress || progress(done > overhead ? done - overhead : 0, data.size());
  };
  auto answer = Exchange(m, sending, {}, error);
  if (!answer) return false;
  if (answer->type != MessageType::kConfirmation) {
    error = std::string(kTextNotUnderstood);
    return false;
  }
  // The number is checked before the caller sees it, since it has to serve as a file name.
  if (!IsConfirmationNumber(answer->text)) {
    error = std::string(kTextBadConfirmation);
    return false;
  }
  confirmation = answer->text;
  return true;
}

// On failure `size` is 0, so only the return value tells a failure from an empty file.
bool ClientSession::Check(char kind, std::string_view name, uint16_t number, uint32_t& size,
                          std::string& error) {
  size = 0;
  Message m;
  m.type = MessageType::kCheck;
  m.query = {kind, number, std::string(name)};
  auto answer = Exchange(m, {}, {}, error);
  if (!answer) return false;
  if (answer->type != MessageType::kSize) {
    error = std::string(kTextNotUnderstood);
    return false;
  }
  size = answer->size;
  return true;
}

// Here `progress` follows the receiving side. FramedChannel counts the bytes of the sealed message
// for it and passes a total of 0.
bool ClientSession::Get(char kind, std::string_view name, uint16_t number,
                        const ByteProgress& progress, ByteVector& data, std::string& error) {
  data.clear();
  Message m;
  m.type = MessageType::kGet;
  m.query = {kind, number, std::string(name)};
  auto answer = Exchange(m, {}, progress, error);
  if (!answer) return false;
  if (answer->type != MessageType::kFileData) {
    error = std::string(kTextNotUnderstood);
    return false;
  }
  data = std::move(answer->data);
  return true;
}

bool ClientSession::Taken(char kind, std::string_view name, std::string& error) {
  Message m;
  m.type = MessageType::kTaken;
  m.query = {kind, 0, std::string(name)};
  auto answer = Exchange(m, {}, {}, error);
  if (!answer) return false;
  if (answer->type != MessageType::kDone) {
    error = std::string(kTextNotUnderstood);
    return false;
  }
  return true;
}

void ClientSession::Bye() {
  if (!envelope_) return;
  std::string ignored;
  ClientSessionOptions saved = options_;
  // Trade reads the timeout from options_, so it is lowered there for this one exchange and
  // restored afterwards: 60000 becomes 5000, while 2000 stays. The result is ignored, as the
  // session ends either way.
  options_.response_timeout_ms = std::min(options_.response_timeout_ms, 5000);
  Exchange(MakeSimple(MessageType::kBye), {}, {}, ignored);
  options_ = saved;
  envelope_.reset();
}

}  // namespace vl
