// The cryptography of a session (libsodium), and the files that hold the keys.
//
// Installation key file (CLIENT.KEY in the module directory, mode 0600, 60 bytes):
//
//   offset  width  content
//   0       8      "VLIDKEY1"
//   8       16     installation identity (random, public: it names the installation)
//   24      32     secret key (random; shared with the service at the first login, never logged)
//   56      4      CRC-32 of bytes 0 to 55
//
// Service key file (service.key in the service's state directory, mode 0600, 76 bytes):
//
//   offset  width  content
//   0       8      "VLSIGN01"
//   8       64     Ed25519 secret key in libsodium's form (seed, then the public key)
//   72      4      CRC-32 of bytes 0 to 71
//
// Login (both sides hold the exact bytes of the hello H and the challenge C as they travelled):
//
//   challenge signature  Ed25519 over "VLCH1" | BLAKE2b-256(H) | C's fields before the signature
//   transcript T         BLAKE2b-256 of "VLTR1" | H | C
//   login response       HMAC-SHA-512-256 (crypto_auth) of "VLLI1" | T, keyed with the secret key
//   sealed secret key    crypto_box_seal of the secret key to the challenge's ephemeral X25519
//                        key (enrolment only)
//   session keys         client to service: BLAKE2b-256 keyed with the secret key over
//                        "VLKC1" | T; service to client: the same over "VLKS1" | T
//
// Sealed messages: XChaCha20-Poly1305 (IETF) with the session key of the direction; the nonce is
// the direction byte ('c' client to service, 's' service to client), the counter (8 bytes) and 15
// zero bytes; the associated data are the type byte 'S' and the counter. Each direction counts
// from 0 and a receiver takes only the next number, so a replayed or reordered message fails.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/transmission/protocol.h"

namespace vl {

inline constexpr std::string_view kInstallationKeyFile = "CLIENT.KEY";
inline constexpr std::string_view kServiceKeyFile = "service.key";

// sodium_init once; false when the library cannot start (then nothing here works).
bool CryptoReady();
void RandomBytes(std::span<uint8_t> out);

struct InstallationIdentity {
  InstallationId id{};
  Key32 secret{};
};

// The identity in `directory`, made (0600, created once even when two processes race) when the
// file does not exist. False with `error` when the file exists but is damaged or cannot be read,
// or cannot be made; a damaged file is left as it is.
bool LoadOrCreateIdentity(const std::string& directory, InstallationIdentity& out,
                          std::string& error);

struct SigningKey {
  std::array<uint8_t, 64> secret{};
  Key32 public_key{};
};

bool LoadOrCreateSigningKey(const std::string& directory, SigningKey& out, std::string& error);

std::string ToHex(std::span<const uint8_t> bytes);
// Exactly 2 × out.size() hexadecimal digits.
bool FromHex(std::string_view text, std::span<uint8_t> out);

Key32 Blake2b(std::span<const uint8_t> a, std::span<const uint8_t> b = {});

void SignChallenge(Challenge& challenge, std::span<const uint8_t> hello, const SigningKey& key);
bool VerifyChallenge(const Challenge& challenge, std::span<const uint8_t> hello);
Key32 Transcript(std::span<const uint8_t> hello, std::span<const uint8_t> challenge);
Key32 LoginResponse(const Key32& secret, const Key32& transcript);
bool CheckLoginResponse(const Key32& secret, const Key32& transcript, const Key32& response);

struct EphemeralKey {
  Key32 public_key{};
  Key32 secret{};
};
EphemeralKey MakeEphemeralKey();
SealedKey SealSecret(const Key32& secret, const Key32& ephemeral_public);
bool OpenSealedSecret(const SealedKey& sealed, const EphemeralKey& key, Key32& secret);

// Seals what one side sends and opens what it receives, in order.
class Envelope {
 public:
  Envelope(const Key32& secret, const Key32& transcript, bool client_side);
  ~Envelope();
  Envelope(const Envelope&) = delete;
  Envelope& operator=(const Envelope&) = delete;

  // The sealed message ('S', counter, ciphertext) for the inner message bytes.
  ByteVector Seal(std::span<const uint8_t> inner);
  // The inner message bytes of a sealed message, or nothing when it is not the next one from the
  // peer or does not open.
  std::optional<ByteVector> Open(const Message& sealed);

 private:
  Key32 send_key_{}, receive_key_{};
  uint8_t send_direction_, receive_direction_;
  uint64_t sent_ = 0, received_ = 0;
};

}  // namespace vl
