/*
 * Logs in to the vendor service over a message channel, then sends files, fetches files and asks
 * short questions, one request and one answer at a time. Login trades a hello and a challenge in
 * the clear and builds the envelope that Exchange uses to seal each later request, so it must
 * succeed first. A channel failure or an answer that cannot be opened drops the envelope, and
 * later requests then fail as a lost link until another Login. A sealed error or an answer of the
 * wrong type fails only that call.
 */
#include "core/transmission/client_session.h"

#include <sodium.h>

#include "core/names/confirmation_number.h"
#include "core/transmission/package_check.h"

namespace vl {

static_assert(kMaxMessageSize == kMaxSealedMessage, "a channel carries the longest message");

// The text comes from the other side, so control bytes, line breaks among them, become spaces and
// the result stays on one line. Bytes from 0x80 up pass unchanged.
std::string ServiceText(const ErrorMessage& error) {
  std::string out;
  // Unsigned, because a signed char would make bytes from 0x80 up negative and the test against
  // 0x20 would blank them.
  for (unsigned char c : error.text) {
    if (out.size() >= 300) break;
    out += (c >= 0x20 && c != 0x7F) ? static_cast<char>(c) : ' ';
  }
  // A caller of Get reads an empty error as a failed sink, so an error message without text still
  // needs words of its own.
  if (out.empty())
    out = "The vendor service refused the request (error " +
          std::to_string(static_cast<int>(error.code)) + ").";
  return out;
}

ClientSession::ClientSession(MessageChannel& channel, const InstallationIdentity& identity,
                             ClientSessionOptions options)
    : channel_(channel), identity_(identity), options_(std::move(options)) {}

// The session holds its own copy of the identity, and this wipes that copy's secret; the caller's
// identity is not touched.
ClientSession::~ClientSession() {
  sodium_memzero(identity_.secret.data(), identity_.secret.size());
}

// The channel's own account of a failure goes before the general texts, except after a cancel,
// where the user's act is the cause whatever the channel reports.
std::string ClientSession::ChannelText(ChannelStatus status) const {
  if (status != ChannelStatus::kCancelled)
    if (std::string cause = channel_.FailureText(); !cause.empty()) return cause;
  switch (status) {
    case ChannelStatus::kCancelled:
      return std::string(kTextCancelled);
    case ChannelStatus::kTimedOut:
      return std::string(kTextNoResponse);
    case ChannelStatus::kTooLarge:
      return std::string(kTextNotUnderstood);
    default:
      return std::string(kTextLinkLost);
  }
}

// The raw answer stays in in_bytes because Login needs the exact bytes for the transcript. An
// answer that does not decode still returns true with `in` empty, so the caller must test it.
bool ClientSession::Trade(std::span<const uint8_t> out, ByteVector& in_bytes,
                          std::optional<Message>& in, std::string& error) {
  ChannelStatus s = channel_.Send(out, {});
  if (s == ChannelStatus::kOk) s = channel_.Receive(in_bytes, options_.response_timeout_ms, {});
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

namespace {

// Bytes of a sealed piece message before its data: 'S' and the counter, then the inner type and
// fields ('P': offset and length; 'D': size, offset and length).
constexpr uint64_t kSentPieceHead = 9 + 1 + 4 + 4;
constexpr uint64_t kFilePieceHead = 9 + 1 + 4 + 4 + 4;

// Turns a count of message bytes into a count of file bytes. With a head of 18, 118 bytes done
// give 100, and 10 give 0 where the plain unsigned subtraction would wrap around.
uint64_t PastHead(uint64_t done, uint64_t head) {
  return done > head ? done - head : 0;
}

}  // namespace

// The members are set only after the welcome has been opened, so a login that fails on the way
// leaves them as they were.
bool ClientSession::Login(std::string& error) {
  EphemeralKey ephemeral = MakeEphemeralKey();
  Key32 shared{};
  // Wipes both secrets on every return path. It is declared after them, so it is destroyed first,
  // while they still exist.
  struct Wipe {
    EphemeralKey& e;
    Key32& z;
    ~Wipe() {
      sodium_memzero(e.secret.data(), e.secret.size());
      sodium_memzero(z.data(), z.size());
    }
  } wipe{ephemeral, shared};

  Message hello;
  hello.type = MessageType::kHello;
  hello.hello.installation = identity_.id;
  hello.hello.ephemeral_key = ephemeral.public_key;
  hello.hello.line_rate = options_.line_rate;
  hello.hello.program = options_.program;
  // Encoded once and kept: the challenge's signature is checked against these bytes, and they go
  // into the transcript.
  const ByteVector hello_bytes = EncodeMessage(hello);
  ByteVector challenge_bytes;
  std::optional<Message> challenge;
  if (!Trade(hello_bytes, challenge_bytes, challenge, error)) return false;
  if (!challenge || challenge->type != MessageType::kChallenge) {
    error = std::string(kTextNotUnderstood);
    return false;
  }
  const Challenge& c = challenge->challenge;
  // Tested before the signature, so a service of another version gets a text that says so. The
  // number is still unproven here, but all it can do is end the login.
  if (c.version != kProtocolVersion) {
    error = "The vendor service speaks version " + std::to_string(c.version) +
            " of the transfer protocol, which this program does not know.";
    return false;
  }
  // Whatever the challenge says, it counts only when signed by the key this program knows.
  if (!VerifyChallenge(c, hello_bytes) ||
      (options_.service_key && *options_.service_key != c.service_key) ||
      !SharedSecret(ephemeral, c.ephemeral_key, shared)) {
    error = std::string(kTextServiceUnproven);
    return false;
  }
  // This must come before the login message is built, since that message carries the public key
  // when it enrols. At a first contact `enrolled` is false and the login goes on.
  if (!c.known && options_.enrolled && !options_.enrol_again) {
    error = std::string(kTextNoLongerKnown);
    return false;
  }
  const Key32 transcript = Transcript(hello_bytes, challenge_bytes);
  Message login;
  login.type = MessageType::kLogin;
  login.login.enrol = !c.known;
  if (login.login.enrol) login.login.public_key = identity_.public_key;
  login.login.signature = SignLogin(identity_, transcript);
  ByteVector answer;
  std::optional<Message> welcome;
  if (!Trade(EncodeMessage(login), answer, welcome, error)) return false;
  // Kept local until it has opened the welcome; the same envelope then seals the requests that
  // follow.
  auto envelope = std::make_unique<Envelope>(shared, transcript, true);
  std::optional<ByteVector> inner;
  if (welcome && welcome->type == MessageType::kSealed) inner = envelope->Open(*welcome);
  auto opened = inner ? DecodeMessage(*inner, true) : std::nullopt;
  if (!opened || opened->type != MessageType::kWelcome) {
    // Only the holder of the service's ephemeral secret, which the signed challenge named, can
    // seal the welcome.
    error = std::string(kTextServiceUnproven);
    return false;
  }
  envelope_ = std::move(envelope);
  service_key_ = c.service_key;
  enrolled_now_ = login.login.enrol;
  return true;
}

// Callers get an answer of any type but an error and must check the type themselves. On failure,
// logged_in() tells whether the session survived.
std::optional<Message> ClientSession::Exchange(const Message& request, const ByteProgress& sending,
                                               const ByteProgress& receiving, std::string& error) {
  if (!envelope_) {
    error = std::string(kTextLinkLost);
    return std::nullopt;
  }
  ChannelStatus s = channel_.Send(envelope_->Seal(EncodeMessage(request)), sending);
  ByteVector answer;
  if (s == ChannelStatus::kOk)
    s = channel_.Receive(answer, options_.response_timeout_ms, receiving);
  // A cancel counts as a failure like any other here: a message broken off midway leaves the two
  // sides out of step, so the envelope goes too.
  if (s != ChannelStatus::kOk) {
    error = ChannelText(s);
    envelope_.reset();
    return std::nullopt;
  }
  auto outer = DecodeMessage(answer, false);
  std::optional<ByteVector> inner;
  if (outer && outer->type == MessageType::kSealed) inner = envelope_->Open(*outer);
  if (!inner) {
    // A clear message, or one sealed by anyone but the peer: someone on the path. The session
    // cannot go on in step, so it ends as a lost link.
    error = std::string(kTextLinkLost);
    envelope_.reset();
    return std::nullopt;
  }
  auto message = DecodeMessage(*inner, true);
  // The envelope opened this answer, so the session is still in step and stays usable for another
  // request.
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

namespace {

// Refers to the caller's bytes without owning them, so they must outlive the source.
class SpanSource : public SendSource {
 public:
  explicit SpanSource(std::span<const uint8_t> data) : data_(data) {}
  uint64_t size() const override { return data_.size(); }
  bool ReadAt(uint64_t offset, std::span<uint8_t> out) override {
    // Subtracting after the first test avoids an overflow in offset plus length. Of 100 bytes, a
    // read of 20 at 90 fails because only 10 remain.
    if (offset > data_.size() || out.size() > data_.size() - offset) return false;
    std::copy_n(data_.begin() + static_cast<ptrdiff_t>(offset), out.size(), out.begin());
    return true;
  }

 private:
  std::span<const uint8_t> data_;
};

}  // namespace

bool ClientSession::SendFile(char letter, uint16_t vendor, std::string_view name,
                             std::span<const uint8_t> data, const ByteProgress& progress,
                             std::string& confirmation, std::string& error) {
  SpanSource source(data);
  return SendFile(letter, vendor, name, Blake2b(data), source, progress, confirmation, error);
}

// `content_id` is taken as given and not compared with what the source delivers. `confirmation`
// stays empty unless the call succeeds.
bool ClientSession::SendFile(char letter, uint16_t vendor, std::string_view name,
                             const Key32& content_id, SendSource& source,
                             const ByteProgress& progress, std::string& confirmation,
                             std::string& error) {
  confirmation.clear();
  held_before_ = 0;
  // Sizes and offsets travel as 32-bit numbers; the cast below relies on this test.
  if (source.size() > UINT32_MAX) {
    error = "The file is too large to be sent.";
    return false;
  }
  const uint32_t size = static_cast<uint32_t>(source.size());
  Message m;
  m.type = MessageType::kFileStart;
  m.start = {letter, vendor, content_id, size, std::string(name)};
  auto answer = Exchange(m, {}, {}, error);
  if (!answer) return false;
  // A service that has this content from this installation already answers with its number at
  // once; otherwise it names the bytes it holds from an earlier session that broke off (0 when
  // none), the pieces go on from there, every one but the last is answered with done, the last
  // with the number.
  if (answer->type == MessageType::kAccepted) {
    held_before_ = answer->offset;
    // A service that holds the whole file has to answer with the number instead. This also means
    // that an empty file can only succeed through an immediate confirmation, since 0 is not below
    // 0.
    if (answer->offset >= size) {
      error = std::string(kTextNotUnderstood);
      return false;
    }
    if (progress && !progress(answer->offset, size)) {
      error = std::string(kTextCancelled);
      return false;
    }
    // If kPieceSize were 1000, a file of 2500 bytes with 500 held would go as pieces at 500 and
    // 1500, and the second would bring the offset to the size.
    for (uint32_t offset = answer->offset; offset < size;) {
      const uint32_t n = static_cast<uint32_t>(std::min<size_t>(kPieceSize, size - offset));
      Message piece;
      piece.type = MessageType::kPiece;
      piece.piece.offset = offset;
      // One piece in memory at a time, read as it goes.
      piece.piece.data.resize(n);
      if (!source.ReadAt(offset, piece.piece.data)) {
        error = "The file " + std::string(name) + " could not be read while it was sent.";
        return false;
      }
      // The channel counts the bytes of the sealed message, so the head is taken off and the
      // result capped at n. For a piece of 1000 at offset 500, 18 bytes done report 500, 1018
      // report 1500, and anything after the data still 1500.
      ByteProgress sending = [&](uint64_t done, uint64_t) {
        return !progress ||
               progress(offset + std::min<uint64_t>(n, PastHead(done, kSentPieceHead)), size);
      };
      answer = Exchange(piece, sending, {}, error);
      if (!answer) return false;
      offset += n;
      const MessageType expected = offset == size ? MessageType::kConfirmation : MessageType::kDone;
      if (answer->type != expected) {
        error = std::string(kTextNotUnderstood);
        return false;
      }
    }
  }
  // Reached both from an immediate answer and after the last piece; any other reply to the file
  // start ends here.
  if (answer->type != MessageType::kConfirmation) {
    error = std::string(kTextNotUnderstood);
    return false;
  }
  // It names the archived copy and the reply folders, and the list of previous requests reads
  // the type from its fourth character and "not sent" from a '-' fifth.
  const std::optional<ConfirmationNumber> number = ConfirmationNumber::Parse(answer->text);
  if (!number || number->type_letter() != letter) {
    error = std::string(kTextBadConfirmation);
    return false;
  }
  confirmation = number->text();
  return true;
}

bool ClientSession::Check(char kind, std::string_view name, uint16_t number, uint32_t& size,
                          std::string& error) {
  size = 0;
  Message m;
  m.type = MessageType::kCheck;
  m.query = {kind, number, 0, std::string(name)};
  auto answer = Exchange(m, {}, {}, error);
  if (!answer) return false;
  if (answer->type != MessageType::kSize) {
    error = std::string(kTextNotUnderstood);
    return false;
  }
  size = answer->size;
  return true;
}

// The loop asks at least once, so an empty file is fetched as one empty piece with total 0, and
// the sink is not called.
bool ClientSession::Get(char kind, std::string_view name, uint16_t number, const PieceSink& sink,
                        const ByteProgress& progress, std::string& error, uint32_t from,
                        std::optional<uint32_t> total) {
  uint32_t offset = from;
  do {
    Message m;
    m.type = MessageType::kGet;
    m.query = {kind, number, offset, std::string(name)};
    ByteProgress receiving = [&](uint64_t done, uint64_t) {
      return !progress ||
             progress(offset + PastHead(done, kFilePieceHead), total ? uint64_t{*total} : 0);
    };
    auto answer = Exchange(m, {}, receiving, error);
    if (!answer) return false;
    const Piece& piece = answer->piece;
    // Each piece follows the one before, in the same file, and brings it nearer its end.
    if (answer->type != MessageType::kFilePiece || piece.offset != offset ||
        (total && piece.total != *total) || (piece.data.empty() && offset < piece.total)) {
      error = std::string(kTextNotUnderstood);
      return false;
    }
    // From the first piece on the total is fixed, and a later piece that names another one is
    // refused above.
    total = piece.total;
    if (!piece.data.empty() && !sink(piece.data)) {
      error.clear();
      return false;
    }
    offset += static_cast<uint32_t>(piece.data.size());
    // The sink already has this piece, so after a cancel here a later call can go on from this
    // offset.
    if (progress && !progress(offset, *total)) {
      error = std::string(kTextCancelled);
      return false;
    }
  } while (offset < *total);
  return true;
}

bool ClientSession::Taken(char kind, std::string_view name, std::string& error) {
  Message m;
  m.type = MessageType::kTaken;
  m.query = {kind, 0, 0, std::string(name)};
  auto answer = Exchange(m, {}, {}, error);
  if (!answer) return false;
  if (answer->type != MessageType::kDone) {
    error = std::string(kTextNotUnderstood);
    return false;
  }
  return true;
}

// Exchange reads the timeout from the options, so it is lowered for this one call and then
// restored: 60000 becomes 5000, while 2000 stays. The envelope goes whatever the answer, which
// makes a second call do nothing.
void ClientSession::Bye() {
  if (!envelope_) return;
  std::string ignored;
  ClientSessionOptions saved = options_;
  options_.response_timeout_ms = std::min(options_.response_timeout_ms, 5000);
  Exchange(MakeSimple(MessageType::kBye), {}, {}, ignored);
  options_ = saved;
  envelope_.reset();
}

}  // namespace vl
