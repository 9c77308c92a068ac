// CRC-32 as in ZIP and Ethernet: polynomial 0x04C11DB7 (reflected 0xEDB88320), initial value
// 0xFFFFFFFF, input and output reflected, final XOR 0xFFFFFFFF. The check value of "123456789" is
// 0xCBF43926.
#pragma once

#include <cstdint>
#include <span>

namespace vl {

// The CRC of `bytes`; pass the result of an earlier call as `crc` to continue over more bytes.
uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc = 0);

}  // namespace vl
