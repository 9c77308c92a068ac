// The LZSS stream of a container section. Files also come from the collector and from other
// programs, so the decoder follows the format below to the letter; the encoder may produce any
// valid stream.
//
// Bit stream, most significant bit first: the first bit written is bit 7 of the first byte; the
// last byte is padded with zero bits. Each token starts with a flag bit:
//
//   token     bits          content
//   literal   1 + 8         flag 1, then the byte
//   copy      1 + 12 + 4    flag 0, window position P (1 to 4095), L: copy L + 2 bytes (2 to 17)
//   end       1 + 12        flag 0, position 0 (the sentinel: position 0 is never a copy source)
//
// Window: 4096 bytes, all zero at the start. The write position starts at 1 and advances by one
// (mod 4096) for every output byte, which is stored there. A copy reads window[(P + i) mod 4096]
// for i = 0, 1, ... and stores each byte as it goes, so a copy that overlaps its own output
// repeats bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vl {

inline constexpr size_t kLzssWindow = 4096;
inline constexpr size_t kLzssMinCopy = 2;
inline constexpr size_t kLzssMaxCopy = 17;

// The longest stream that n input bytes can give: every byte a literal, plus the end token.
constexpr size_t LzssMaxCompressedSize(size_t n) {
  return (9 * n + 13 + 7) / 8;
}

// A complete stream, end token and padding included. Throws std::bad_alloc only.
std::vector<uint8_t> LzssCompress(std::span<const uint8_t> data);

// Where the decoder takes its input from when it is not all in memory.
class LzssSource {
 public:
  virtual ~LzssSource() = default;
  // Fills the front of `buffer`; 0 means there is no more input.
  virtual size_t Read(std::span<uint8_t> buffer) = 0;
};

// Where decoded bytes go, in order. False stops the decoder.
class LzssSink {
 public:
  virtual ~LzssSink() = default;
  virtual bool Write(std::span<const uint8_t> bytes) = 0;
};

// Collects the decoded bytes in memory.
class LzssVectorSink : public LzssSink {
 public:
  bool Write(std::span<const uint8_t> bytes) override {
    out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
  }
  std::vector<uint8_t> out;
};

// Puts the decoded bytes at the front of a span; the decoder's limit keeps them inside it.
class LzssSpanSink : public LzssSink {
 public:
  explicit LzssSpanSink(std::span<uint8_t> out) : out_(out) {}
  bool Write(std::span<const uint8_t> bytes) override;

 private:
  std::span<uint8_t> out_;
  size_t used_ = 0;
};

// Only counts, for a check that a stream decodes whole.
class LzssCountingSink : public LzssSink {
 public:
  bool Write(std::span<const uint8_t>) override { return true; }
};

enum class LzssEnd {
  kEndToken,      // the stream ended as it should
  kInputEnded,    // the input ran out before the end token; what was decoded was delivered
  kLimitReached,  // the output limit was reached; the rest of the stream was not looked at
  kSinkFailed,
};

struct LzssDecodeResult {
  uint64_t produced = 0;  // bytes delivered to the sink
  LzssEnd end = LzssEnd::kInputEnded;
  // With kEndToken: the input bytes up to and including the one that holds the end token's last
  // bit (what follows is not part of the stream).
  uint64_t input_used = 0;
};

// Decodes until the end token, the end of the input, or `limit` output bytes, whichever comes
// first. Bad input only ends the stream early: every token consumes input, so it always stops.
LzssDecodeResult LzssDecode(LzssSource& in, uint64_t limit, LzssSink& out);
LzssDecodeResult LzssDecode(std::span<const uint8_t> in, uint64_t limit, LzssSink& out);
// Into memory: at most out.size() bytes; the rest of `out` is left as it was.
LzssDecodeResult LzssDecodeInto(std::span<const uint8_t> in, std::span<uint8_t> out);

}  // namespace vl
