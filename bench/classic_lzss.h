// The reference encoder the section codec is measured against: the classic LZSS with a binary
// search tree over the window (after Okumura's LZSS.C), fitted to the section stream: a 4096-byte
// window that starts all zero, the write position starting at 1, a look-ahead of 17 bytes,
// matches of 0 or 1 byte sent as literals, and among equally long matches the one met last on
// the search path. It lives here only, as the baseline of the benchmarks.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vl::bench {

std::vector<uint8_t> ClassicLzssCompress(std::span<const uint8_t> data);

}  // namespace vl::bench
