// The cryptography of a session (libsodium), and the files that hold the keys.
//
// Installation key file (CLIENT.KEY in the module directory, mode 0600, 77 bytes):
//
//   offset  width  content
//   0       8      "VLIDKEY2"
//   8       64     Ed25519 secret key in libsodium's form (seed, then the public key); the secret
//                  half never leaves this file: the service gets the public half only
//   72      1      enrolled: 0 not yet, 1 a vendor service took the public key at a login
//   73      4      CRC-32 of bytes 0 to 72
//
// The installation's identity I is bound to its key: the first 16 bytes of BLAKE2b-256 over
// "VLID2" and the public key, so that nobody can enrol an identity without holding its key.
// A file of the earlier layout ("VLIDKEY1", 60 bytes: an identity and a secret shared with the
// service) is of no use to a service of this version: it is kept as CLIENT.KEY.v1, and a new key
// pair is made, which enrols again.
//
// Pinned service key (SERVICE.PIN beside CLIENT.KEY, mode 0600, 44 bytes): the key of the service
// that proved itself at this installation's first login, when the program ships none (trust on
// first use, as SSH's known hosts).
//
//   offset  width  content
//   0       8      "VLPIN001"
//   8       32     the service's Ed25519 public key
//   40      4      CRC-32 of bytes 0 to 39
//
// Service key file (service.key in the service's state directory, mode 0600, 76 bytes):
//
//   offset  width  content
//   0       8      "VLSIGN01"
//   8       64     Ed25519 secret key in libsodium's form (seed, then the public key)
//   72      4      CRC-32 of bytes 0 to 71
//
// Login (both sides hold the exact bytes of the hello H and the challenge C as they travelled;
// each side makes an X25519 key pair for the session alone, the client's public half travels in
// H and the service's in C):
//
//   challenge signature  Ed25519 by the service's key over "VLCH2" | BLAKE2b-256(H) | C's fields
//                        before the signature
//   transcript T         BLAKE2b-256 of "VLTR2" | H | C
//   login signature      Ed25519 by the installation's key over "VLLI2" | T
//   shared secret Z      X25519 of one side's ephemeral secret and the other's ephemeral public
//   session keys         client to service: BLAKE2b-256 keyed with Z over "VLKC2" | T; service to
//                        client: the same over "VLKS2" | T
//
// Sealed messages: XChaCha20-Poly1305 (IETF) with the session key of the direction; the nonce is
// the direction byte ('c' client to service, 's' service to client), the counter (8 bytes) and 15
// zero bytes; the associated data are the type byte 'S' and the counter. Each direction counts
// from 0 and a receiver takes only the next number, so a replayed or reordered message fails.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/platform/result.h"
#include "core/transmission/protocol.h"

namespace vl {

inline constexpr std::string_view kInstallationKeyFile = "CLIENT.KEY";
inline constexpr std::string_view kServicePinFile = "SERVICE.PIN";
inline constexpr std::string_view kServiceKeyFile = "service.key";

// sodium_init once; false when the library cannot start (then nothing here works).
bool CryptoReady();
void RandomBytes(std::span<uint8_t> out);
// Zeros that the compiler does not leave out, for secrets that go.
void Wipe(std::span<uint8_t> secret);

using SecretKey64 = std::array<uint8_t, 64>;

struct InstallationIdentity {
  InstallationId id{};
  SecretKey64 secret{};
  Key32 public_key{};
  bool enrolled = false;
};

// The identity that belongs to an installation's public key.
InstallationId IdentityOfKey(const Key32& public_key);

// Why a key file cannot serve: the code of the key files' errors, whose message names the file
// and the cause.
enum class KeyFileFailure : int {
  kNoCryptography = 1,  // the cryptography library cannot start
  kUnusable,            // damaged, unreadable, or cannot be made
  kNotWritten,          // a record of the trust or the enrolment cannot be written
};

// The identity in `directory` into `out`, made (0600, created once even when two processes race)
// when the file does not exist, or holds a key of the earlier layout (then `note`, when given,
// says so). Fails when the file exists but is damaged or cannot be read, or cannot be made; a
// damaged file is left as it is. The secret stays in the caller's `out`, which wipes it.
[[nodiscard]] Status LoadOrCreateIdentity(const std::string& directory, InstallationIdentity& out,
                                          std::string* note = nullptr);
// Records in the key file that a vendor service has taken this installation's key.
[[nodiscard]] Status MarkEnrolled(const std::string& directory, InstallationIdentity& identity);

enum class PinState { kNone, kPinned, kDamaged };
// The pinned service key in `directory` (the one holding CLIENT.KEY).
PinState ReadServicePin(const std::string& directory, Key32& key, std::string& error);
// Nothing when there is no valid pin.
std::optional<Key32> ReadPinnedServiceKey(const std::string& directory);
// Writes the pin atomically (0600), replacing one there was.
[[nodiscard]] Status PinServiceKey(const std::string& directory, const Key32& key);

struct SigningKey {
  SecretKey64 secret{};
  Key32 public_key{};
};

[[nodiscard]] Status LoadOrCreateSigningKey(const std::string& directory, SigningKey& out);

std::string ToHex(std::span<const uint8_t> bytes);
// Exactly 2 × out.size() hexadecimal digits.
bool FromHex(std::string_view text, std::span<uint8_t> out);

Key32 Blake2b(std::span<const uint8_t> a, std::span<const uint8_t> b = {});

// BLAKE2b-256 over data given in parts.
class Hasher {
 public:
  Hasher();
  ~Hasher();
  Hasher(const Hasher&) = delete;
  Hasher& operator=(const Hasher&) = delete;
  void Update(std::span<const uint8_t> bytes);
  Key32 Final();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

void SignChallenge(Challenge& challenge, std::span<const uint8_t> hello, const SigningKey& key);
bool VerifyChallenge(const Challenge& challenge, std::span<const uint8_t> hello);
Key32 Transcript(std::span<const uint8_t> hello, std::span<const uint8_t> challenge);
Signature SignLogin(const InstallationIdentity& identity, const Key32& transcript);
bool VerifyLogin(const Key32& public_key, const Key32& transcript, const Signature& signature);

struct EphemeralKey {
  Key32 public_key{};
  Key32 secret{};
};
EphemeralKey MakeEphemeralKey();
// Z from this side's ephemeral key and the peer's public half; false for a public half that
// gives no secret (a point of small order).
bool SharedSecret(const EphemeralKey& mine, const Key32& theirs, Key32& shared);

// Seals what one side sends and opens what it receives, in order.
class Envelope {
 public:
  Envelope(const Key32& shared, const Key32& transcript, bool client_side);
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
