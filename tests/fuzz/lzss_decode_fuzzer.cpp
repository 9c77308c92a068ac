// The section decoder on any bytes, checked against a plain ring-buffer decoder written from the
// stream format; what it decodes must survive a round trip through the encoder.
#include <algorithm>
#include <cstdlib>
#include <span>
#include <vector>

#include "core/diagnostics/lzss.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One bit at a time, one window byte at a time: slow and obviously right.
Bytes ReferenceDecode(std::span<const uint8_t> in, size_t limit) {
  uint8_t window[4096] = {};
  size_t r = 1, bit = 0;
  const size_t bits = in.size() * 8;
  auto take = [&](int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++bit)
      v = (v << 1) | ((in[bit / 8] >> (7 - bit % 8)) & 1);
    return v;
  };
  Bytes out;
  while (out.size() < limit && bit + 1 <= bits) {
    if (take(1)) {
      if (bit + 8 > bits) break;
      uint8_t b = static_cast<uint8_t>(take(8));
      out.push_back(b);
      window[r] = b;
      r = (r + 1) % 4096;
      continue;
    }
    if (bit + 12 > bits) break;
    uint32_t position = take(12);
    if (position == 0 || bit + 4 > bits) break;
    uint32_t length = take(4) + 2;
    for (uint32_t i = 0; i < length; ++i) {
      uint8_t b = window[(position + i) % 4096];
      out.push_back(b);
      window[r] = b;
      r = (r + 1) % 4096;
    }
  }
  if (out.size() > limit) out.resize(limit);
  return out;
}

using Collect = vl::LzssVectorSink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first two bytes choose the output limit (up to 16383: the window wraps four times), the
  // rest is the stream.
  if (size < 2) return 0;
  const size_t limit = (size_t{data[0]} << 8 | data[1]) & 0x3FFF;
  std::span<const uint8_t> stream(data + 2, size - 2);

  Collect fast;
  vl::LzssDecodeResult r = vl::LzssDecode(stream, limit, fast);
  if (r.produced != fast.out.size() || fast.out != ReferenceDecode(stream, limit)) std::abort();

  // A stream that ended at its end token ends within the bytes it says it used: the same bytes
  // alone decode alike, and the encoder's own streams use every byte they have.
  if (r.end == vl::LzssEnd::kEndToken) {
    if (r.input_used == 0 || r.input_used > stream.size()) std::abort();
    Collect cut;
    vl::LzssDecodeResult again = vl::LzssDecode(stream.first(r.input_used), limit, cut);
    if (again.end != vl::LzssEnd::kEndToken || cut.out != fast.out) std::abort();
  }

  Bytes record(std::min<size_t>(limit, 300), 0xA5);
  vl::LzssDecodeResult into = vl::LzssDecodeInto(stream, record);
  if (!std::equal(record.begin(), record.begin() + static_cast<long>(into.produced),
                  fast.out.begin()))
    std::abort();

  // The encoder on what came out (its first 4 KB: enough to fill the window).
  const Bytes plain(fast.out.begin(),
                    fast.out.begin() + static_cast<long>(std::min<size_t>(fast.out.size(), 4096)));
  Bytes again = vl::LzssCompress(plain);
  if (again.size() > vl::LzssMaxCompressedSize(plain.size())) std::abort();
  Collect round;
  vl::LzssDecodeResult whole = vl::LzssDecode(again, UINT64_MAX, round);
  if (whole.end != vl::LzssEnd::kEndToken || round.out != plain || whole.input_used != again.size())
    std::abort();
  return 0;
}
