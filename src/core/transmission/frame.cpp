/*
 * Packs frames into bytes and finds them again in a noisy stream. Feed appends to buffer_ and runs
 * Scan, which moves start_ from candidate to candidate and has TryCandidate settle each, until one
 * needs more bytes or the buffer is used up. TryCandidate corrects copies of the header and body,
 * passes the outcome to sink_ and moves start_ on, while follow_ keeps the place where the next
 * frame is due. EncodeFrame, FrameWireSize and TryCandidate cut the body into the same pieces, so
 * a change to one needs the others.
 */
#include "core/transmission/frame.h"

#include <algorithm>
#include <array>

#include "core/platform/bytes.h"
#include "core/transmission/crc32.h"
#include "core/transmission/reed_solomon.h"

namespace vl {
namespace {

constexpr size_t kHeaderFields = 6;  // bytes 1 to 6
constexpr size_t kCrcSize = 4;

bool KnownType(uint8_t t) {
  return t == static_cast<uint8_t>(FrameType::kData) ||
         t == static_cast<uint8_t>(FrameType::kAck) ||
         t == static_cast<uint8_t>(FrameType::kRelease);
}

size_t PieceData(int parity) {
  return kRsMaxCodeword - static_cast<size_t>(parity);
}

}  // namespace

bool ValidBodyParity(int parity) {
  return parity == 0 || parity == 8 || parity == 16 || parity == 32;
}

size_t FrameWireSize(size_t payload_size, int parity) {
  size_t body = payload_size + kCrcSize;
  // Rounds up, as a short last piece still gets full parity. For 1024 bytes with parity 32: body
  // 1028, pieces of 223, so 5 pieces and 11 + 1028 + 160 = 1199 bytes.
  size_t pieces = parity ? (body + PieceData(parity) - 1) / PieceData(parity) : 0;
  return kFrameHeaderSize + body + pieces * static_cast<size_t>(parity);
}

void EncodeFrame(const Frame& frame, int parity, std::vector<uint8_t>& out) {
  std::array<uint8_t, kFrameHeaderSize> head{};
  head[0] = kFrameStart;
  head[1] = static_cast<uint8_t>(frame.type);
  head[2] = frame.sequence;
  PutU16(head, 3, static_cast<uint16_t>(frame.payload.size()));
  head[5] = static_cast<uint8_t>(parity);
  head[6] = frame.flags;
  RsEncode(std::span<const uint8_t>(head).subspan(1, kHeaderFields),
           std::span<uint8_t>(head).subspan(7, kHeaderParity));
  out.insert(out.end(), head.begin(), head.end());

  std::vector<uint8_t> body(frame.payload);
  // The CRC runs over the header fields first, so a header wrongly corrected into another valid
  // one still fails at the body check.
  uint32_t crc = Crc32(std::span<const uint8_t>(head).subspan(1, kHeaderFields));
  crc = Crc32(frame.payload, crc);
  body.resize(body.size() + kCrcSize);
  PutU32(body, frame.payload.size(), crc);
  if (parity == 0) {
    out.insert(out.end(), body.begin(), body.end());
    return;
  }
  const size_t piece = PieceData(parity);
  std::array<uint8_t, kRsMaxParity> check{};
  for (size_t at = 0; at < body.size(); at += piece) {
    auto data = std::span<const uint8_t>(body).subspan(at, std::min(piece, body.size() - at));
    RsEncode(data, std::span<uint8_t>(check).first(static_cast<size_t>(parity)));
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), check.begin(), check.begin() + parity);
  }
}

void FrameDecoder::Feed(std::span<const uint8_t> bytes) {
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  Scan();
}

void FrameDecoder::Flush() {
  // After a silence the expected position means nothing, so only a start mark counts from here on.
  follow_ = kNowhere;
  if (start_ < buffer_.size()) {
    ++start_;
    Scan();
  }
}

void FrameDecoder::Scan() {
  for (;;) {
    if (follow_ < start_) follow_ = kNowhere;
    // A frame begins where the one before it ended: there it is taken even when noise hit its
    // start mark. Elsewhere only a start mark begins one.
    const size_t end = follow_ == kNowhere ? buffer_.size() : follow_;
    // When start_ equals follow_ the range is empty and find returns follow_ itself, which is how
    // a frame without its mark gets tried.
    auto it = std::find(buffer_.begin() + static_cast<long>(start_),
                        buffer_.begin() + static_cast<long>(end), kFrameStart);
    start_ = static_cast<size_t>(it - buffer_.begin());
    if (start_ >= buffer_.size() || !TryCandidate()) break;
  }
  // Keep the buffer from growing without end: drop what lies before the search position.
  if (start_ > 0 && (start_ >= 4096 || start_ == buffer_.size())) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<long>(start_));
    // follow_ is an index into buffer_, so it shifts with the erased bytes to keep naming the same
    // place.
    if (follow_ != kNowhere) follow_ -= start_;
    start_ = 0;
  }
}

bool FrameDecoder::TryCandidate() {
  const size_t avail = buffer_.size() - start_;
  if (avail < kFrameHeaderSize) return false;
  std::array<uint8_t, kHeaderFields + kHeaderParity> head{};
  std::copy_n(buffer_.begin() + static_cast<long>(start_) + 1, head.size(), head.begin());
  // Corrects the copy in place; buffer_ keeps the received bytes. The copy leaves out the start
  // mark, so each field sits one below its offset on the line.
  int fixed = RsDecode(head, kHeaderParity);
  const size_t length = GetU16(head, 2);
  const int parity = head[4];
  // These checks must precede FrameWireSize: a parity byte of 255 would make PieceData zero, and
  // the size calculation divides by it.
  if (fixed < 0 || !KnownType(head[0]) || length > kFrameMaxPayload || !ValidBodyParity(parity) ||
      (head[5] & ~kFrameLast) != 0) {
    // Not a frame start after all; where a frame was to follow, the line is out of step.
    if (start_ == follow_) follow_ = kNowhere;
    ++start_;
    return true;
  }
  const size_t wire = FrameWireSize(length, parity);
  // start_ stays put, so the next Feed decodes this header again with more bytes behind it.
  if (avail < wire) return false;

  std::vector<uint8_t> body;
  body.reserve(length + kCrcSize);
  int worst = 0;
  bool lost = false;
  const uint8_t* p = buffer_.data() + start_ + kFrameHeaderSize;
  const size_t body_size = length + kCrcSize;
  if (parity == 0) {
    body.assign(p, p + body_size);
  } else {
    const size_t piece = PieceData(parity);
    std::array<uint8_t, kRsMaxCodeword> codeword{};
    for (size_t at = 0; at < body_size && !lost; at += piece) {
      size_t data = std::min(piece, body_size - at);
      size_t n = data + static_cast<size_t>(parity);
      std::copy_n(p, n, codeword.begin());
      p += n;
      int c = RsDecode(std::span<uint8_t>(codeword).first(n), parity);
      // A failed piece ends the loop and leaves body short, which is why the CRC is only read when
      // nothing was lost.
      if (c < 0) lost = true;
      worst = std::max(worst, c);
      body.insert(body.end(), codeword.begin(), codeword.begin() + static_cast<long>(data));
    }
  }
  if (!lost) {
    uint32_t crc = Crc32(std::span<const uint8_t>(head).first(kHeaderFields));
    crc = Crc32(std::span<const uint8_t>(body).first(length), crc);
    lost = crc != GetU32(body, length);
  }
  FrameEvent event;
  event.frame.type = static_cast<FrameType>(head[0]);
  event.frame.sequence = head[1];
  event.frame.flags = head[5];
  // Set for lost bodies too, and never past the buffer's end, since wire bytes are known to be
  // there.
  follow_ = start_ + wire;
  if (lost) {
    // The header may have been a chance match inside other bytes: search on from the next byte,
    // up to where the next frame would begin if it was not.
    event.kind = FrameEvent::kBodyLost;
    ++start_;
  } else {
    event.frame.payload.assign(body.begin(), body.begin() + static_cast<long>(length));
    event.corrected = worst;
    start_ += wire;
  }
  sink_(std::move(event));
  return true;
}

}  // namespace vl
