// Reed-Solomon codes over GF(2^8), for the forward error correction of frames on a noisy line.
//
//   field          GF(256) built on the primitive polynomial x^8 + x^4 + x^3 + x^2 + 1 (0x11D),
//                  primitive element alpha = 2
//   generator      g(x) = (x - alpha^0)(x - alpha^1)...(x - alpha^(p-1)) for p parity bytes
//   codeword       k data bytes followed by p parity bytes, k + p <= 255 (a shortened code);
//                  the first byte is the coefficient of the highest power, x^(k+p-1)
//   parity         the remainder of data(x) * x^p divided by g(x), highest power first
//
// A codeword with p parity bytes survives up to p / 2 wrong bytes anywhere in it. More errors are
// usually detected; the frame's CRC-32 catches the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vl {

inline constexpr size_t kRsMaxCodeword = 255;
inline constexpr int kRsMaxParity = 32;

// Writes the `parity.size()` parity bytes of `data` (parity.size() is even, at most 32, and
// data.size() + parity.size() <= 255).
void RsEncode(std::span<const uint8_t> data, std::span<uint8_t> parity);

// Corrects `codeword` (data followed by `parity_count` parity bytes) in place. → the number of
// bytes corrected (0 for a clean codeword), or −1 when it cannot be corrected; `codeword` is then
// left as it was.
int RsDecode(std::span<uint8_t> codeword, int parity_count);

}  // namespace vl
