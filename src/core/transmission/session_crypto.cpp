/*
 * Makes and checks the keys, hashes and signatures of a login, then encrypts the messages that
 * follow it. Long-term keys come from files that are read, or made once, through one shared path
 * that checks magic and CRC-32 before the caller's key is filled. In a login the service signs its
 * challenge over a hash of the hello, both sides compute the same transcript from the exact bytes
 * exchanged, and the login response and session keys depend on that transcript. Envelope then
 * keeps a key and a counter for each direction, so both ends must handle messages in the same
 * order.
 */
#include "core/transmission/session_crypto.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/platform/bytes.h"
#include "core/platform/paths.h"
#include "core/platform/staged_file.h"
#include "core/transmission/crc32.h"

namespace vl {
namespace {

constexpr std::string_view kIdentityMagic = "VLIDKEY1";
constexpr std::string_view kSigningMagic = "VLSIGN01";
constexpr size_t kIdentitySize = 60;
constexpr size_t kSigningSize = 76;

std::span<const uint8_t> Span(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

ByteVector Label(std::string_view s) {
  auto b = Span(s);
  return ByteVector(b.begin(), b.end());
}

// Asks for one byte more than expected, so a file that is too long fails as surely as a short one:
// for size 60 the buffer has 61 bytes, and a longer file gives 61, not 60. O_NOFOLLOW refuses a
// symbolic link as the last part of the path.
bool ReadExact(const std::string& path, ByteVector& out, size_t size, std::string& error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  out.assign(size + 1, 0);
  size_t got = 0;
  while (got < out.size()) {
    ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (got != size) {
    error = path + ": damaged (its size is wrong)";
    return false;
  }
  out.resize(size);
  return true;
}

// Writes `bytes` to `path` unless it exists: a private temporary file is linked into place, so a
// racing process either wins (its file stays) or loses (and reads the winner's).
enum class CreateResult { kCreated, kExists, kFailed };
CreateResult CreateOnce(const std::string& path, std::span<const uint8_t> bytes,
                        std::string& error) {
  StagedFile out(path);  // mode 0600
  if (out.ok() && out.Write(bytes) && out.Commit(ReplaceMode::kKeepExisting))
    return CreateResult::kCreated;
  if (out.error() == EEXIST) return CreateResult::kExists;
  // EIO stands in when the staged file failed without leaving an error number.
  error = path + ": " + std::strerror(out.error() ? out.error() : EIO);
  return CreateResult::kFailed;
}

// `parse` checks the bytes and fills the caller's key. The second attempt is for a lost race: the
// file was absent, another process created it first, and the next pass reads that winner's key
// instead of using `fresh`.
template <typename Parse>
bool LoadOrCreate(const std::string& path, size_t size, const ByteVector& fresh, Parse parse,
                  std::string& error) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (::access(path.c_str(), F_OK) == 0) {
      ByteVector bytes;
      if (!ReadExact(path, bytes, size, error)) return false;
      if (!parse(bytes)) {
        error = path + ": damaged (its check sum is wrong)";
        return false;
      }
      return true;
    }
    CreateResult r = CreateOnce(path, fresh, error);
    if (r == CreateResult::kFailed) return false;
    // The new bytes go through the same parse as loaded ones, so the caller's key is filled in one
    // way only.
    if (r == CreateResult::kCreated) return parse(fresh);
  }
  return false;
}

// Needs at least the magic and four more bytes; ReadExact and CloseFile give it the full size. For
// 60 bytes the sum covers bytes 0 to 55 and is read at 56.
bool CheckFile(const ByteVector& b, std::string_view magic) {
  const size_t body = b.size() - 4;
  return std::equal(magic.begin(), magic.end(), b.begin()) &&
         Crc32(std::span<const uint8_t>(b).first(body)) == GetU32(b, body);
}

void CloseFile(ByteVector& b) {
  // Growing comes first, so that the size less 4 is the old length: 56 bytes become 60, with the
  // sum of the first 56 at offset 56.
  b.resize(b.size() + 4);
  PutU32(b, b.size() - 4, Crc32(std::span<const uint8_t>(b).first(b.size() - 4)));
}

// Signer and verifier both build their message here, so a change of label, field order or width
// makes the signatures of a peer without that change fail.
ByteVector ChallengeSignedBytes(const Challenge& c, std::span<const uint8_t> hello) {
  ByteVector m = Label("VLCH1");
  Key32 h = Blake2b(hello);
  m.insert(m.end(), h.begin(), h.end());
  // The low 16 bits of the version, low byte first: 0x0102 goes in as 02 01.
  m.push_back(static_cast<uint8_t>(c.version));
  m.push_back(static_cast<uint8_t>(c.version >> 8));
  m.push_back(c.known ? 1 : 0);
  m.insert(m.end(), c.service_nonce.begin(), c.service_nonce.end());
  m.insert(m.end(), c.ephemeral_key.begin(), c.ephemeral_key.end());
  m.insert(m.end(), c.service_key.begin(), c.service_key.end());
  return m;
}

// The label keeps the uses of one secret apart: the same key and transcript under "VLKC1" and
// "VLKS1" give unrelated keys.
Key32 KeyedHash(const Key32& key, std::string_view label, const Key32& transcript) {
  Key32 out{};
  crypto_generichash_state st;
  crypto_generichash_init(&st, key.data(), key.size(), out.size());
  crypto_generichash_update(&st, Span(label).data(), label.size());
  crypto_generichash_update(&st, transcript.data(), transcript.size());
  crypto_generichash_final(&st, out.data(), out.size());
  return out;
}

}  // namespace

bool CryptoReady() {
  // sodium_init returns 1 when the library was already started, which also counts as ready. The
  // static makes concurrent first callers wait for one result.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

void RandomBytes(std::span<uint8_t> out) {
  CryptoReady();
  randombytes_buf(out.data(), out.size());
}

bool LoadOrCreateIdentity(const std::string& directory, InstallationIdentity& out,
                          std::string& error) {
  out = {};
  if (!CryptoReady()) {
    error = "the cryptography library cannot start";
    return false;
  }
  // A candidate is made on each call, before it is known whether the file exists; it counts only
  // if this process creates the file.
  ByteVector fresh = Label(kIdentityMagic);
  fresh.resize(kIdentitySize - 4);
  // One draw fills bytes 8 to 55, the 16 of the identity and the 32 of the secret. It must precede
  // CloseFile, whose sum covers them.
  RandomBytes(std::span<uint8_t>(fresh).subspan(8, 48));
  CloseFile(fresh);
  auto parse = [&](const ByteVector& b) {
    if (!CheckFile(b, kIdentityMagic)) return false;
    std::copy_n(b.begin() + 8, 16, out.id.begin());
    std::copy_n(b.begin() + 24, 32, out.secret.begin());
    return true;
  };
  bool ok =
      LoadOrCreate(JoinPath(directory, kInstallationKeyFile), kIdentitySize, fresh, parse, error);
  // `fresh` holds a secret whether or not it was stored, so it is wiped on both outcomes.
  sodium_memzero(fresh.data(), fresh.size());
  if (!ok) out = {};
  return ok;
}

bool LoadOrCreateSigningKey(const std::string& directory, SigningKey& out, std::string& error) {
  out = {};
  if (!CryptoReady()) {
    error = "the cryptography library cannot start";
    return false;
  }
  ByteVector fresh = Label(kSigningMagic);
  fresh.resize(kSigningSize - 4);
  Key32 pk{};
  // Writes 64 bytes at offset 8, which the resize to 72 has made room for. `pk` is not used
  // further, because parse takes the public key from the secret one.
  crypto_sign_keypair(pk.data(), fresh.data() + 8);
  CloseFile(fresh);
  auto parse = [&](const ByteVector& b) {
    if (!CheckFile(b, kSigningMagic)) return false;
    std::copy_n(b.begin() + 8, 64, out.secret.begin());
    // The secret key carries its public key in its last 32 bytes, so the file needs no separate
    // field for it.
    crypto_sign_ed25519_sk_to_pk(out.public_key.data(), out.secret.data());
    return true;
  };
  bool ok = LoadOrCreate(JoinPath(directory, kServiceKeyFile), kSigningSize, fresh, parse, error);
  sodium_memzero(fresh.data(), fresh.size());
  if (!ok) out = {};
  return ok;
}

std::string ToHex(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Takes digits of either case, high half first: "3f" gives 3 << 4 | 15 = 63. On a bad digit the
// bytes before it are already written, so `out` counts only when this returns true.
bool FromHex(std::string_view text, std::span<uint8_t> out) {
  if (text.size() != out.size() * 2) return false;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < out.size(); ++i) {
    int hi = digit(text[2 * i]), lo = digit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return true;
}

// Hashes `a` and `b` as one stream without a key: the result equals that of the two joined, and an
// empty `b` adds nothing.
Key32 Blake2b(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  CryptoReady();
  Key32 out{};
  crypto_generichash_state st;
  crypto_generichash_init(&st, nullptr, 0, out.size());
  crypto_generichash_update(&st, a.data(), a.size());
  crypto_generichash_update(&st, b.data(), b.size());
  crypto_generichash_final(&st, out.data(), out.size());
  return out;
}

void SignChallenge(Challenge& challenge, std::span<const uint8_t> hello, const SigningKey& key) {
  // Set before the message is built, because the signature covers this field; a key filled in
  // afterwards would make VerifyChallenge fail.
  challenge.service_key = key.public_key;
  ByteVector m = ChallengeSignedBytes(challenge, hello);
  crypto_sign_detached(challenge.signature.data(), nullptr, m.data(), m.size(), key.secret.data());
}

// Checks with the key the challenge itself carries. True means that the holder of that key signed
// this challenge for this hello; whether it is the expected service is left to the caller.
bool VerifyChallenge(const Challenge& challenge, std::span<const uint8_t> hello) {
  if (!CryptoReady()) return false;
  ByteVector m = ChallengeSignedBytes(challenge, hello);
  return crypto_sign_verify_detached(challenge.signature.data(), m.data(), m.size(),
                                     challenge.service_key.data()) == 0;
}

// A difference of one byte in either message changes the result, and with it the login response
// and both session keys.
Key32 Transcript(std::span<const uint8_t> hello, std::span<const uint8_t> challenge) {
  ByteVector m = Label("VLTR1");
  m.insert(m.end(), hello.begin(), hello.end());
  return Blake2b(m, challenge);
}

Key32 LoginResponse(const Key32& secret, const Key32& transcript) {
  CryptoReady();
  ByteVector m = Label("VLLI1");
  m.insert(m.end(), transcript.begin(), transcript.end());
  Key32 out{};
  crypto_auth(out.data(), m.data(), m.size(), secret.data());
  return out;
}

// Must build the same bytes as LoginResponse. crypto_auth_verify compares in constant time, so its
// timing does not show how many bytes matched.
bool CheckLoginResponse(const Key32& secret, const Key32& transcript, const Key32& response) {
  if (!CryptoReady()) return false;
  ByteVector m = Label("VLLI1");
  m.insert(m.end(), transcript.begin(), transcript.end());
  return crypto_auth_verify(response.data(), m.data(), m.size(), secret.data()) == 0;
}

EphemeralKey MakeEphemeralKey() {
  CryptoReady();
  EphemeralKey k;
  crypto_box_keypair(k.public_key.data(), k.secret.data());
  return k;
}

SealedKey SealSecret(const Key32& secret, const Key32& ephemeral_public) {
  // A sealed box adds 48 bytes, a one-time public key of 32 and a tag of 16, so the array must
  // hold exactly 32 + 48 = 80.
  static_assert(sizeof(SealedKey) == 32 + crypto_box_SEALBYTES);
  CryptoReady();
  SealedKey out{};
  crypto_box_seal(out.data(), secret.data(), secret.size(), ephemeral_public.data());
  return out;
}

// Needs both halves of the key pair, since the box's nonce is derived from the public keys.
// `secret` is meaningful only on true.
bool OpenSealedSecret(const SealedKey& sealed, const EphemeralKey& key, Key32& secret) {
  if (!CryptoReady()) return false;
  return crypto_box_seal_open(secret.data(), sealed.data(), sealed.size(), key.public_key.data(),
                              key.secret.data()) == 0;
}

// Both ends derive the same two keys and take them crosswise, so one must pass true for
// `client_side` and the other false; otherwise neither opens what the other sends.
Envelope::Envelope(const Key32& secret, const Key32& transcript, bool client_side)
    : send_direction_(client_side ? 'c' : 's'), receive_direction_(client_side ? 's' : 'c') {
  CryptoReady();
  Key32 c2s = KeyedHash(secret, "VLKC1", transcript);
  Key32 s2c = KeyedHash(secret, "VLKS1", transcript);
  send_key_ = client_side ? c2s : s2c;
  receive_key_ = client_side ? s2c : c2s;
  sodium_memzero(c2s.data(), c2s.size());
  sodium_memzero(s2c.data(), s2c.size());
}

Envelope::~Envelope() {
  sodium_memzero(send_key_.data(), send_key_.size());
  sodium_memzero(receive_key_.data(), receive_key_.size());
}

namespace {

// The counter goes in low byte first: 258 puts 2 in nonce[1] and 1 in nonce[2], and the same in
// `ad`. Sender and receiver must build identical bytes or the tag check fails.
void NonceAndAd(uint8_t direction, uint64_t counter,
                std::array<uint8_t, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES>& nonce,
                std::array<uint8_t, 9>& ad) {
  nonce.fill(0);
  nonce[0] = direction;
  ad[0] = static_cast<uint8_t>(MessageType::kSealed);
  for (int i = 0; i < 8; ++i) {
    nonce[static_cast<size_t>(1 + i)] = static_cast<uint8_t>(counter >> (8 * i));
    ad[static_cast<size_t>(1 + i)] = static_cast<uint8_t>(counter >> (8 * i));
  }
}

}  // namespace

ByteVector Envelope::Seal(std::span<const uint8_t> inner) {
  std::array<uint8_t, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES> nonce{};
  std::array<uint8_t, 9> ad{};
  NonceAndAd(send_direction_, sent_, nonce, ad);
  // The associated data travel in clear as the message's first 9 bytes. With the 16-byte tag, 100
  // inner bytes give 9 + 100 + 16 = 125.
  ByteVector out(ad.begin(), ad.end());
  out.resize(ad.size() + inner.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES);
  unsigned long long n = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(out.data() + ad.size(), &n, inner.data(), inner.size(),
                                             ad.data(), ad.size(), nullptr, nonce.data(),
                                             send_key_.data());
  out.resize(ad.size() + n);
  // Moves on with each sealed message: a repeated number would reuse a nonce under the same key,
  // which breaks the cipher's protection.
  ++sent_;
  return out;
}

std::optional<ByteVector> Envelope::Open(const Message& sealed) {
  // Checked before decrypting: a ciphertext shorter than the 16-byte tag cannot be valid.
  if (sealed.type != MessageType::kSealed || sealed.counter != received_ ||
      sealed.ciphertext.size() < crypto_aead_xchacha20poly1305_ietf_ABYTES)
    return std::nullopt;
  std::array<uint8_t, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES> nonce{};
  std::array<uint8_t, 9> ad{};
  NonceAndAd(receive_direction_, received_, nonce, ad);
  ByteVector plain(sealed.ciphertext.size());
  unsigned long long n = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(
          plain.data(), &n, nullptr, sealed.ciphertext.data(), sealed.ciphertext.size(), ad.data(),
          ad.size(), nonce.data(), receive_key_.data()) != 0)
    return std::nullopt;
  plain.resize(n);
  // Advances only after the tag was accepted, so a rejected message changes nothing and the right
  // one with this number still opens.
  ++received_;
  return plain;
}

}  // namespace vl
