// Signed update lists. The service signs its UPDATES.VER with its Ed25519 key (the key the
// program ships as the service's public key); the program checks the list, and every file it
// names, before anything is installed.
//
// A signed UPDATES.VER is the list in initialisation-file form with two more sections, the last
// one at the very end of the file:
//
//   [Hashes]
//   NAME=SIZE DIGEST       one line per file of the list (name without "+"): its size in bytes
//                          (decimal) and the BLAKE2b-256 of its content (64 hexadecimal digits)
//   [Signature]
//   Ed25519=SIGNATURE      128 hexadecimal digits, then CR LF, then nothing
//
// The signature covers "VLUP1" LF followed by every byte of the file before the "[" of
// "[Signature]". Readers that know nothing of the two sections skip them like any other.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/transmission/session_crypto.h"

namespace vl {

// The public key as the program ships it: 64 hexadecimal digits and a line feed.
std::string PublicKeyText(const Key32& key);
bool ParsePublicKeyText(std::string_view text, Key32& key);

// The hash line's value for a file's content: "SIZE DIGEST".
std::string UpdateFileHash(std::span<const uint8_t> content);

// `list` (ending in a line break) with the signature section appended.
std::string SignUpdateList(std::string_view list, const SigningKey& key);
// True when `list` ends in a signature section that `key` made over the rest.
bool VerifyUpdateList(std::string_view list, const Key32& key);
// True when the verified `list` names `name` in [Hashes] with the size and digest of `content`.
bool VerifyUpdateFile(std::string_view list, std::string_view name,
                      std::span<const uint8_t> content);

}  // namespace vl
