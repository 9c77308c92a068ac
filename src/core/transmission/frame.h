// The frames that carry the session protocol over a byte stream (a modem line or a TCP
// connection). All integers are little-endian.
//
//   offset  width  content
//   0       1      start mark 0x7E
//   1       1      type: 'D' data, 'A' acknowledgement, 'R' release (the sender leaves)
//   2       1      sequence number: data frames count 0, 1, ... 255, 0, ...; others carry 0
//   3       2      payload length n, 0 to 1024
//   5       1      parity bytes per body codeword p: 0, 8, 16 or 32
//   6       1      flags: bit 0 set on the last data frame of a message; the other bits are 0
//   7       4      header parity: Reed-Solomon parity of bytes 1 to 6 (core/transmission/
//                  reed_solomon.h), so up to two wrong header bytes are corrected
//   11      ...    body: the payload (n bytes) and the CRC-32 (core/transmission/crc32.h) of
//                  bytes 1 to 6 followed by the payload. With p > 0 these n + 4 bytes are cut into
//                  pieces of 255 − p bytes (the last one shorter), each followed by its p parity
//                  bytes.
//
// A decoder looks for the start mark, corrects and checks the header, reads the body, corrects
// each piece and checks the CRC. A frame that fails anywhere is dropped and the search goes on
// from the byte after its start mark, so no frame that follows it is lost. Right where a frame
// ended (or would have, for one whose body was lost), the next one is tried even without its
// start mark: noise that hits only the mark loses no frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace vl {

inline constexpr uint8_t kFrameStart = 0x7E;
inline constexpr size_t kFrameHeaderSize = 11;
inline constexpr size_t kFrameMaxPayload = 1024;
inline constexpr int kHeaderParity = 4;
inline constexpr uint8_t kFrameLast = 0x01;

enum class FrameType : uint8_t { kData = 'D', kAck = 'A', kRelease = 'R' };

struct Frame {
  FrameType type = FrameType::kData;
  uint8_t sequence = 0;
  uint8_t flags = 0;
  std::vector<uint8_t> payload;
};

// True for the parity counts a frame may carry.
bool ValidBodyParity(int parity);
// Bytes on the line for a frame with `payload_size` bytes and `parity` per codeword.
size_t FrameWireSize(size_t payload_size, int parity);

// Appends the frame's bytes to `out`. The payload must not exceed kFrameMaxPayload and `parity`
// must be valid.
void EncodeFrame(const Frame& frame, int parity, std::vector<uint8_t>& out);

// What the decoder found besides whole frames.
struct FrameEvent {
  enum Kind { kFrame, kBodyLost } kind = kFrame;
  Frame frame;
  // Frames: the most bytes corrected in one codeword of the body. Lost bodies: the header that
  // came through (type, sequence) describes the frame that was lost.
  int corrected = 0;
};

// Turns a byte stream into frames, with any amount of noise in it.
class FrameDecoder {
 public:
  using Sink = std::function<void(FrameEvent&&)>;
  explicit FrameDecoder(Sink sink) : sink_(std::move(sink)) {}

  void Feed(std::span<const uint8_t> bytes);
  // The line has been quiet: a frame still waiting for its body will not get it, so the search
  // goes on from the byte after its start mark.
  void Flush();
  size_t buffered() const { return buffer_.size() - start_; }

 private:
  void Scan();
  // → true when the candidate at start_ was settled (frame delivered or dropped), false when it
  // needs more bytes.
  bool TryCandidate();

  static constexpr size_t kNowhere = static_cast<size_t>(-1);

  Sink sink_;
  std::vector<uint8_t> buffer_;
  size_t start_ = 0;
  size_t follow_ = kNowhere;  // where the frame after the last one decoded begins
};

}  // namespace vl
