// Frames come off a noisy line and from whatever dials the service. Whatever the bytes, the
// decoder stops, keeps its buffer bounded, and every frame it delivers re-encodes to a frame that
// decodes the same; a delivered payload is then read as a protocol message as well.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/transmission/frame.h"
#include "core/transmission/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses how the bytes arrive: in pieces of 1 to 64, with a quiet line after
  // every piece when its top bit is set.
  const size_t piece = (data[0] & 63) + 1;
  const bool quiet = data[0] & 128;
  std::vector<vl::Frame> frames;
  vl::FrameDecoder decoder([&](vl::FrameEvent&& e) {
    if (e.kind == vl::FrameEvent::kFrame) frames.push_back(std::move(e.frame));
  });
  for (size_t at = 1; at < size; at += piece) {
    decoder.Feed({data + at, std::min(piece, size - at)});
    if (quiet) decoder.Flush();
    if (decoder.buffered() > 4096 + vl::FrameWireSize(vl::kFrameMaxPayload, 32)) std::abort();
  }
  for (const vl::Frame& f : frames) {
    if (f.payload.size() > vl::kFrameMaxPayload) std::abort();
    vl::DecodeMessage(f.payload, false);
    vl::DecodeMessage(f.payload, true);
    for (int parity : {0, 8, 16, 32}) {
      std::vector<uint8_t> wire;
      vl::EncodeFrame(f, parity, wire);
      std::vector<vl::Frame> again;
      vl::FrameDecoder check([&](vl::FrameEvent&& e) {
        if (e.kind == vl::FrameEvent::kFrame) again.push_back(std::move(e.frame));
      });
      check.Feed(wire);
      if (again.size() != 1 || again[0].payload != f.payload || again[0].sequence != f.sequence ||
          again[0].type != f.type)
        std::abort();
    }
  }
  return 0;
}
