/*
 * Turns a Message into its bytes and back again. EncodeMessage writes the type byte and then the
 * fields that type selects, through a Writer that appends to a growing vector; DecodeMessage does
 * the reverse through a Reader over borrowed bytes. The Reader remembers its first failure and
 * hands out zeros and empty values after it, so the decoder can read a whole message without
 * testing each field and judge the result once at the end. Both switches have to keep the same
 * field order, since nothing in the bytes names a field.
 */
#include "core/transmission/protocol.h"

#include <algorithm>

namespace vl {
namespace {

// Builds a message at the end of `out`. Integers go low byte first by shifting, so the byte order
// of the host plays no part: U16(0x0102) appends 02 01.
class Writer {
 public:
  void U8(uint8_t v) { out.push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i)
      U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void U64(uint64_t v) {
    for (int i = 0; i < 8; ++i)
      U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Raw(std::span<const uint8_t> b) { out.insert(out.end(), b.begin(), b.end()); }
  void Text8(std::string_view t) {
    // The length has to fit its single byte: uncut, a text of 256 bytes would announce length 0
    // and its bytes would be read as the next fields.
    t = t.substr(0, 255);
    U8(static_cast<uint8_t>(t.size()));
    out.insert(out.end(), t.begin(), t.end());
  }
  void Text16(std::string_view t) {
    t = t.substr(0, 65535);
    U16(static_cast<uint16_t>(t.size()));
    out.insert(out.end(), t.begin(), t.end());
  }
  // Writes the block at its full length, without a cut. DecodeMessage takes at most kPieceSize
  // bytes in a block, so callers have to keep to that.
  void Data(std::span<const uint8_t> b) {
    U32(static_cast<uint32_t>(b.size()));
    Raw(b);
  }
  ByteVector out;
};

// Reads fields from bytes it does not own; they must outlive it. at_ stays at or below b_.size(),
// which keeps the subtraction in Need from wrapping. Once ok_ is false it stays false, and reads
// that go through Need then return 0 or nothing and leave at_ where it is.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> b) : b_(b) {}
  bool ok() const { return ok_; }
  // Both halves are needed: a message cut short shows in ok_, one with bytes left over shows in
  // the position.
  bool AtEnd() const { return ok_ && at_ == b_.size(); }

  uint8_t U8() {
    if (!Need(1)) return 0;
    return b_[at_++];
  }
  uint16_t U16() {
    // The low byte is read in a statement of its own, because the operands of | may be evaluated
    // in either order.
    uint16_t lo = U8();
    return static_cast<uint16_t>(lo | (U8() << 8));
  }
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
      v |= static_cast<uint32_t>(U8()) << (8 * i);
    return v;
  }
  uint64_t U64() {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
      v |= static_cast<uint64_t>(U8()) << (8 * i);
    return v;
  }
  // On a short read the array keeps what it held, and only ok() tells of it.
  template <size_t N>
  void Raw(std::array<uint8_t, N>& a) {
    if (!Need(N)) return;
    std::copy_n(b_.begin() + static_cast<long>(at_), N, a.begin());
    at_ += N;
  }
  std::string Text(size_t length) {
    if (!Need(length)) return {};
    std::string t(b_.begin() + static_cast<long>(at_),
                  b_.begin() + static_cast<long>(at_ + length));
    at_ += length;
    return t;
  }
  std::string Text8() { return Text(U8()); }
  std::string Text16() { return Text(U16()); }
  // A block of at most `limit` bytes.
  ByteVector Data(size_t limit) {
    uint32_t n = U32();
    // The limit is tested before any memory is taken, so a stated length near 4 GiB allocates
    // nothing: ok_ goes false and Need then refuses, whatever n is.
    if (n > limit) ok_ = false;
    if (!Need(n)) return {};
    ByteVector d(b_.begin() + static_cast<long>(at_), b_.begin() + static_cast<long>(at_ + n));
    at_ += n;
    return d;
  }
  // Takes all that is left, possibly nothing. It does not look at ok_, so after a failed read it
  // may still return bytes; AtEnd reports the failure all the same.
  ByteVector Rest() {
    ByteVector d(b_.begin() + static_cast<long>(std::min(at_, b_.size())), b_.end());
    at_ = b_.size();
    return d;
  }
  bool Bool() {
    uint8_t v = U8();
    // Only 0 and 1 are valid, so each truth value has a single encoding.
    if (v > 1) ok_ = false;
    return v == 1;
  }

 private:
  bool Need(size_t n) {
    // Compares n with the bytes left rather than adding it to at_, a sum that could wrap for a
    // huge n.
    if (!ok_ || b_.size() - at_ < n) {
      ok_ = false;
      return false;
    }
    return true;
  }
  std::span<const uint8_t> b_;
  size_t at_ = 0;
  bool ok_ = true;
};

bool IsKind(char k) {
  return k == 'C' || k == 'U';
}

}  // namespace

// Reads only the members that belong to m.type and ignores the rest. The size limits of the
// protocol are not checked here.
ByteVector EncodeMessage(const Message& m) {
  Writer w;
  w.U8(static_cast<uint8_t>(m.type));
  switch (m.type) {
    case MessageType::kHello:
      w.U16(m.hello.version);
      w.U16(m.hello.lowest);
      w.Raw(m.hello.installation);
      w.Raw(m.hello.ephemeral_key);
      w.U32(m.hello.line_rate);
      w.Text8(m.hello.program);
      break;
    case MessageType::kChallenge:
      w.U16(m.challenge.version);
      w.U8(m.challenge.known ? 1 : 0);
      w.Raw(m.challenge.ephemeral_key);
      w.Raw(m.challenge.service_key);
      w.Raw(m.challenge.signature);
      break;
    case MessageType::kLogin:
      w.U8(m.login.enrol ? 1 : 0);
      // The key is present only when enrol is set, so the fields after the type byte take 1 + 64 =
      // 65 bytes without it and 1 + 32 + 64 = 97 with it.
      if (m.login.enrol) w.Raw(m.login.public_key);
      w.Raw(m.login.signature);
      break;
    case MessageType::kError:
      w.U16(static_cast<uint16_t>(m.error.code));
      w.Text16(m.error.text);
      break;
    case MessageType::kSealed:
      w.U64(m.counter);
      w.Raw(m.ciphertext);
      break;
    case MessageType::kWelcome:
    case MessageType::kConfirmation:
      w.Text8(m.text);
      break;
    case MessageType::kFileStart:
      w.U8(static_cast<uint8_t>(m.start.letter));
      w.U16(m.start.vendor);
      w.Raw(m.start.content_id);
      w.U32(m.start.size);
      w.Text8(m.start.name);
      break;
    case MessageType::kPiece:
      w.U32(m.piece.offset);
      w.Data(m.piece.data);
      break;
    case MessageType::kCheck:
      w.U8(static_cast<uint8_t>(m.query.kind));
      w.U16(m.query.number);
      w.Text8(m.query.name);
      break;
    case MessageType::kGet:
      w.U8(static_cast<uint8_t>(m.query.kind));
      w.U16(m.query.number);
      w.U32(m.query.offset);
      w.Text8(m.query.name);
      break;
    case MessageType::kTaken:
      w.U8(static_cast<uint8_t>(m.query.kind));
      w.Text8(m.query.name);
      break;
    case MessageType::kSize:
      w.U32(m.size);
      break;
    case MessageType::kAccepted:
      w.U32(m.offset);
      break;
    case MessageType::kFilePiece:
      w.U32(m.piece.total);
      w.U32(m.piece.offset);
      w.Data(m.piece.data);
      break;
    case MessageType::kDone:
    case MessageType::kBye:
      break;
  }
  // `out` is a member, not a local variable, so a plain return would copy the whole vector.
  return std::move(w.out);
}

std::optional<Message> DecodeMessage(std::span<const uint8_t> bytes, bool sealed_contents) {
  if (bytes.empty()) return std::nullopt;
  Reader r(bytes);
  Message m;
  // Any byte can be cast, since the enum has a fixed underlying type; values that name no type end
  // in the default branch.
  m.type = static_cast<MessageType>(r.U8());
  const bool clear_type = m.type == MessageType::kHello || m.type == MessageType::kChallenge ||
                          m.type == MessageType::kLogin || m.type == MessageType::kSealed;
  switch (m.type) {
    case MessageType::kHello:
      m.hello.version = r.U16();
      m.hello.lowest = r.U16();
      r.Raw(m.hello.installation);
      r.Raw(m.hello.ephemeral_key);
      m.hello.line_rate = r.U32();
      m.hello.program = r.Text8();
      break;
    case MessageType::kChallenge:
      m.challenge.version = r.U16();
      m.challenge.known = r.Bool();
      r.Raw(m.challenge.ephemeral_key);
      r.Raw(m.challenge.service_key);
      r.Raw(m.challenge.signature);
      break;
    case MessageType::kLogin:
      m.login.enrol = r.Bool();
      if (m.login.enrol) r.Raw(m.login.public_key);
      r.Raw(m.login.signature);
      break;
    case MessageType::kError:
      m.error.code = static_cast<ErrorCode>(r.U16());
      m.error.text = r.Text16();
      break;
    case MessageType::kSealed:
      m.counter = r.U64();
      // The ciphertext has no length field: it is whatever follows the counter. One too short to
      // hold its authentication tag passes here and is refused by Envelope::Open.
      m.ciphertext = r.Rest();
      break;
    case MessageType::kWelcome:
    case MessageType::kConfirmation:
      m.text = r.Text8();
      break;
    case MessageType::kFileStart:
      m.start.letter = static_cast<char>(r.U8());
      m.start.vendor = r.U16();
      r.Raw(m.start.content_id);
      m.start.size = r.U32();
      m.start.name = r.Text8();
      break;
    case MessageType::kPiece:
      m.piece.offset = r.U32();
      m.piece.data = r.Data(kPieceSize);
      break;
    case MessageType::kCheck:
      m.query.kind = static_cast<char>(r.U8());
      m.query.number = r.U16();
      m.query.name = r.Text8();
      if (r.ok() && !IsKind(m.query.kind)) return std::nullopt;
      break;
    case MessageType::kGet:
      m.query.kind = static_cast<char>(r.U8());
      m.query.number = r.U16();
      m.query.offset = r.U32();
      m.query.name = r.Text8();
      if (r.ok() && !IsKind(m.query.kind)) return std::nullopt;
      break;
    case MessageType::kTaken:
      m.query.kind = static_cast<char>(r.U8());
      m.query.name = r.Text8();
      if (r.ok() && !IsKind(m.query.kind)) return std::nullopt;
      break;
    case MessageType::kSize:
      m.size = r.U32();
      break;
    case MessageType::kAccepted:
      m.offset = r.U32();
      break;
    // The bounds test adds in 64 bits. In 32 bits, offset 4294967295 with 2 bytes of data would
    // wrap to 1 and seem to fit a file of 10 bytes.
    case MessageType::kFilePiece:
      m.piece.total = r.U32();
      m.piece.offset = r.U32();
      m.piece.data = r.Data(kPieceSize);
      // A piece lies inside the file it is a piece of.
      if (r.ok() && uint64_t{m.piece.offset} + m.piece.data.size() > m.piece.total)
        return std::nullopt;
      break;
    case MessageType::kDone:
    case MessageType::kBye:
      break;
    default:
      return std::nullopt;
  }
  if (!r.AtEnd()) return std::nullopt;
  // An error may come either way; every other type belongs to one side of the seal only.
  if (m.type != MessageType::kError && clear_type == sealed_contents) return std::nullopt;
  return m;
}

// Looks at the first five bytes only, the type and two for each version, so the rest of the hello
// may have any form. The bytes 48 02 00 02 00 give version 2 and lowest 2. On false the outputs
// are left untouched.
bool PeekHelloVersions(std::span<const uint8_t> bytes, uint16_t& version, uint16_t& lowest) {
  if (bytes.size() < 5 || bytes[0] != static_cast<uint8_t>(MessageType::kHello)) return false;
  version = static_cast<uint16_t>(bytes[1] | (bytes[2] << 8));
  lowest = static_cast<uint16_t>(bytes[3] | (bytes[4] << 8));
  return true;
}

Message MakeError(ErrorCode code, std::string text) {
  Message m;
  m.type = MessageType::kError;
  m.error.code = code;
  m.error.text = std::move(text);
  return m;
}

// Meant for types without fields, such as kDone and kBye; for another type the fields keep their
// defaults until the caller sets them.
Message MakeSimple(MessageType type) {
  Message m;
  m.type = type;
  return m;
}

}  // namespace vl
