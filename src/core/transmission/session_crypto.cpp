/*
 * Does the cryptography of a session and keeps the key files behind it. The files share one
 * layout, a magic, a body and a CRC-32, which CloseFile completes and CheckFile tests. In a
 * session the challenge is signed over a hash of the hello, the login over the transcript of hello
 * and challenge, and the Envelope derives a key for each direction from the shared secret and that
 * transcript. An Envelope counts its messages, so they must be opened in the order in which they
 * were sealed.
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

constexpr std::string_view kNoCryptography = "the cryptography library cannot start";
constexpr std::string_view kIdentityMagic = "VLIDKEY2";
constexpr std::string_view kOldIdentityMagic = "VLIDKEY1";
constexpr std::string_view kPinMagic = "VLPIN001";
constexpr std::string_view kSigningMagic = "VLSIGN01";
// The sizes are sums of their parts: an identity is 8 (magic) + 64 (secret key) + 1 (enrolled
// flag) + 4 (check sum) = 77, a pin 8 + 32 + 4 = 44, a signing key 8 + 64 + 4 = 76.
constexpr size_t kIdentitySize = 77;
constexpr size_t kOldIdentitySize = 60;
constexpr size_t kPinSize = 44;
constexpr size_t kSigningSize = 76;
// The flag sits right behind the magic and the secret key, at 8 + 64.
constexpr size_t kEnrolledAt = 72;

std::span<const uint8_t> Span(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

ByteVector Label(std::string_view s) {
  auto b = Span(s);
  return ByteVector(b.begin(), b.end());
}

// Reads a small file whole: at most `limit` bytes (one more means it is too long).
bool ReadSmall(const std::string& path, ByteVector& out, size_t limit, std::string& error) {
  // O_NOFOLLOW makes the open fail when the file itself is a symbolic link, so keys are not read
  // through one.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  // With a limit of 77, a file of 200 bytes comes back as 78 bytes, which the callers' size tests
  // refuse.
  out.assign(limit + 1, 0);
  size_t got = 0;
  while (got < out.size()) {
    ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  out.resize(got);
  return true;
}

bool ReadExact(const std::string& path, ByteVector& out, size_t size, std::string& error) {
  if (!ReadSmall(path, out, size, error)) return false;
  if (out.size() != size) {
    // What was read may be part of a secret key, so it is wiped before the caller drops the
    // buffer.
    sodium_memzero(out.data(), out.size());
    error = path + ": damaged (its size is wrong)";
    return false;
  }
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
  // EIO stands in when the StagedFile failed without leaving an error number.
  error = path + ": " + std::strerror(out.error() ? out.error() : EIO);
  return CreateResult::kFailed;
}

// Two rounds cover a race: if another process makes the file between the access test and
// CreateOnce, the first round ends with kExists and the second reads that file. `parse` sees the
// bytes in either case, so the key in use is the one on disk. Wiping `fresh` is left to the
// caller.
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
    if (r == CreateResult::kCreated) return parse(fresh);
  }
  return false;
}

// `b` must hold at least the magic and the check sum, or `body` would wrap; callers have made sure
// of the exact size before. The sum covers everything but its own four bytes.
bool CheckFile(const ByteVector& b, std::string_view magic) {
  const size_t body = b.size() - 4;
  return std::equal(magic.begin(), magic.end(), b.begin()) &&
         Crc32(std::span<const uint8_t>(b).first(body)) == GetU32(b, body);
}

// Must be the last step in building a file, as bytes changed or added later would not be covered
// by the sum.
void CloseFile(ByteVector& b) {
  b.resize(b.size() + 4);
  PutU32(b, b.size() - 4, Crc32(std::span<const uint8_t>(b).first(b.size() - 4)));
}

// Signer and verifier both build the signed bytes here, so the two cannot drift apart. The hash
// ties the signature to one hello and brings it to a fixed length, so each later field has a fixed
// place: 5 + 32 + 2 + 1 + 32 + 32 = 104 bytes. The label differs from that of a login, so neither
// signature can pass for the other.
ByteVector ChallengeSignedBytes(const Challenge& c, std::span<const uint8_t> hello) {
  ByteVector m = Label("VLCH2");
  Key32 h = Blake2b(hello);
  m.insert(m.end(), h.begin(), h.end());
  m.push_back(static_cast<uint8_t>(c.version));
  m.push_back(static_cast<uint8_t>(c.version >> 8));
  m.push_back(c.known ? 1 : 0);
  m.insert(m.end(), c.ephemeral_key.begin(), c.ephemeral_key.end());
  m.insert(m.end(), c.service_key.begin(), c.service_key.end());
  return m;
}

// Signing the transcript binds a login to one hello and one challenge; it does not verify for
// another pair.
ByteVector LoginSignedBytes(const Key32& transcript) {
  ByteVector m = Label("VLLI2");
  m.insert(m.end(), transcript.begin(), transcript.end());
  return m;
}

// The result holds the secret key in the clear, so callers have to wipe it after use.
ByteVector IdentityFile(const InstallationIdentity& id) {
  ByteVector b = Label(kIdentityMagic);
  b.insert(b.end(), id.secret.begin(), id.secret.end());
  b.push_back(id.enrolled ? 1 : 0);
  CloseFile(b);
  return b;
}

// The identity a key file's bytes hold; false when they are no valid key file.
bool ParseIdentity(const ByteVector& b, InstallationIdentity& out) {
  // The size test has to come first: CheckFile subtracts from the size, and the flag is read by
  // index without a bounds check.
  if (b.size() != kIdentitySize || !CheckFile(b, kIdentityMagic) || b[kEnrolledAt] > 1)
    return false;
  std::copy_n(b.begin() + 8, 64, out.secret.begin());
  crypto_sign_ed25519_sk_to_pk(out.public_key.data(), out.secret.data());
  // The key's public half is kept in its secret form too: they must agree.
  if (!std::equal(out.public_key.begin(), out.public_key.end(), out.secret.begin() + 32)) {
    out = {};
    return false;
  }
  out.id = IdentityOfKey(out.public_key);
  out.enrolled = b[kEnrolledAt] == 1;
  return true;
}

// BLAKE2b with the shared secret as its key. Different labels give unrelated keys from the same
// secret and transcript.
Key32 KeyedHash(const Key32& key, std::string_view label, const Key32& transcript) {
  CryptoReady();
  Key32 out{};
  crypto_generichash_state st;
  crypto_generichash_init(&st, key.data(), key.size(), out.size());
  crypto_generichash_update(&st, Span(label).data(), label.size());
  crypto_generichash_update(&st, transcript.data(), transcript.size());
  crypto_generichash_final(&st, out.data(), out.size());
  return out;
}

}  // namespace

// The static is set up once, even when threads arrive together, and keeps the answer. sodium_init
// returns 1 when the library was started before, which counts as ready too.
bool CryptoReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

void RandomBytes(std::span<uint8_t> out) {
  CryptoReady();
  randombytes_buf(out.data(), out.size());
}

// sodium_memzero is not optimised away, as a plain memset of a buffer about to be dropped may be.
void Wipe(std::span<uint8_t> secret) {
  sodium_memzero(secret.data(), secret.size());
}

// The id is the first 16 bytes of a labelled hash of the public key. It follows from the key, so
// the key file need not store it.
InstallationId IdentityOfKey(const Key32& public_key) {
  Key32 h = Blake2b(Span("VLID2"), public_key);
  InstallationId id{};
  std::copy_n(h.begin(), id.size(), id.begin());
  return id;
}

// Each round does one thing: load a valid file, set an old one aside, or create a new one. Losing
// the race to create leaves `error` empty, so the next round reads the winner's file. A damaged
// file sets `error` and ends the loop; it is not replaced, since a new key would mean a new
// identity.
Status LoadOrCreateIdentity(const std::string& directory, InstallationIdentity& out,
                            std::string* note) {
  out = {};
  if (!CryptoReady())
    return MakeError(KeyFileFailure::kNoCryptography, std::string(kNoCryptography));
  std::string error;
  const std::string path = JoinPath(directory, kInstallationKeyFile);
  InstallationIdentity fresh;
  // The pair is made before the loop and goes unused when a valid file exists. Its secret is wiped
  // from `fresh` as soon as the file image holds it.
  crypto_sign_keypair(fresh.public_key.data(), fresh.secret.data());
  ByteVector fresh_bytes = IdentityFile(fresh);
  sodium_memzero(fresh.secret.data(), fresh.secret.size());
  bool ok = false;
  // A few rounds: another process may make the file, or set an old one aside, meanwhile.
  for (int attempt = 0; attempt < 4 && !ok && error.empty(); ++attempt) {
    if (::access(path.c_str(), F_OK) == 0) {
      ByteVector bytes;
      // ReadExact would not do here, since a file of the old size, 60 bytes, is not damaged.
      if (!ReadSmall(path, bytes, kIdentitySize, error)) break;
      if (bytes.size() == kOldIdentitySize && CheckFile(bytes, kOldIdentityMagic)) {
        sodium_memzero(bytes.data(), bytes.size());
        const std::string kept = path + ".v1";
        // ENOENT means another process has moved the old file already; the next round carries on
        // from there.
        if (::rename(path.c_str(), kept.c_str()) != 0 && errno != ENOENT) {
          error = path + ": " + std::strerror(errno);
          break;
        }
        if (note)
          *note = path +
                  " held a key of an earlier version of the transfer protocol; it is kept "
                  "as " +
                  kept +
                  " and a new key pair is made, which enrols with the "
                  "vendor service again";
        continue;
      }
      if (bytes.size() != kIdentitySize) {
        error = path + ": damaged (its size is wrong)";
      } else if (!ParseIdentity(bytes, out)) {
        error = path + ": damaged (its check sum is wrong)";
      } else {
        ok = true;
      }
      sodium_memzero(bytes.data(), bytes.size());
      continue;
    }
    CreateResult r = CreateOnce(path, fresh_bytes, error);
    // The new identity goes through the same parser as a loaded one, which fills in its id and
    // public key.
    if (r == CreateResult::kCreated) ok = ParseIdentity(fresh_bytes, out);
    if (r == CreateResult::kFailed) break;
  }
  sodium_memzero(fresh_bytes.data(), fresh_bytes.size());
  if (!ok) {
    out = {};
    // Reached with `error` still empty when the rounds ran out without a usable file.
    if (error.empty()) error = path + ": cannot be made";
    return MakeError(KeyFileFailure::kUnusable, std::move(error));
  }
  return Ok();
}

// The flag in `identity` is set only after the file has been replaced, so a failed write leaves it
// unset and the call can be repeated. An identity already marked costs no write.
Status MarkEnrolled(const std::string& directory, InstallationIdentity& identity) {
  if (identity.enrolled) return Ok();
  const std::string path = JoinPath(directory, kInstallationKeyFile);
  InstallationIdentity marked = identity;
  marked.enrolled = true;
  ByteVector bytes = IdentityFile(marked);
  sodium_memzero(marked.secret.data(), marked.secret.size());
  StagedFile out(path);  // mode 0600; the rename keeps the old file whole until the new one is
  const bool ok = out.ok() && out.Write(bytes) && out.Commit(ReplaceMode::kReplace);
  sodium_memzero(bytes.data(), bytes.size());
  if (!ok)
    return MakeError(KeyFileFailure::kNotWritten,
                     path + ": " + std::strerror(out.error() ? out.error() : EIO));
  identity.enrolled = true;
  return Ok();
}

PinState ReadServicePin(const std::string& directory, Key32& key, std::string& error) {
  key = {};
  const std::string path = JoinPath(directory, kServicePinFile);
  struct stat st {};
  // Only a missing file counts as no pin. Other trouble goes on to the read and comes out as
  // kDamaged, so an unreadable pin is not taken for a first contact. lstat sees a link itself, so
  // a dangling link is not taken for absence either.
  if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return PinState::kNone;
  ByteVector bytes;
  if (!ReadExact(path, bytes, kPinSize, error)) return PinState::kDamaged;
  if (!CheckFile(bytes, kPinMagic)) {
    error = path + ": damaged (its check sum is wrong)";
    return PinState::kDamaged;
  }
  std::copy_n(bytes.begin() + 8, key.size(), key.begin());
  return PinState::kPinned;
}

// No pin and a damaged pin give the same empty answer; a caller that must tell them apart needs
// ReadServicePin.
std::optional<Key32> ReadPinnedServiceKey(const std::string& directory) {
  Key32 key{};
  std::string error;
  if (ReadServicePin(directory, key, error) != PinState::kPinned) return std::nullopt;
  return key;
}

// Replaces an existing pin without comparing the keys, so the decision to change it has to be made
// before the call.
Status PinServiceKey(const std::string& directory, const Key32& key) {
  const std::string path = JoinPath(directory, kServicePinFile);
  ByteVector bytes = Label(kPinMagic);
  bytes.insert(bytes.end(), key.begin(), key.end());
  CloseFile(bytes);
  StagedFile out(path);  // mode 0600
  if (out.ok() && out.Write(bytes) && out.Commit(ReplaceMode::kReplace)) return Ok();
  return MakeError(KeyFileFailure::kNotWritten,
                   path + ": " + std::strerror(out.error() ? out.error() : EIO));
}

Status LoadOrCreateSigningKey(const std::string& directory, SigningKey& out) {
  out = {};
  if (!CryptoReady())
    return MakeError(KeyFileFailure::kNoCryptography, std::string(kNoCryptography));
  std::string error;
  ByteVector fresh = Label(kSigningMagic);
  // 76 - 4 = 72 bytes make room for the magic and the 64-byte secret key, which is generated
  // straight into its place at offset 8. CloseFile then adds the last four.
  fresh.resize(kSigningSize - 4);
  Key32 pk{};
  crypto_sign_keypair(pk.data(), fresh.data() + 8);
  CloseFile(fresh);
  auto parse = [&](const ByteVector& b) {
    if (!CheckFile(b, kSigningMagic)) return false;
    std::copy_n(b.begin() + 8, 64, out.secret.begin());
    crypto_sign_ed25519_sk_to_pk(out.public_key.data(), out.secret.data());
    return true;
  };
  bool ok = LoadOrCreate(JoinPath(directory, kServiceKeyFile), kSigningSize, fresh, parse, error);
  sodium_memzero(fresh.data(), fresh.size());
  if (ok) return Ok();
  out = {};
  return MakeError(KeyFileFailure::kUnusable, std::move(error));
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

// Wants exactly two digits for each byte of `out`, in either case: "1F" gives 1 << 4 | 15 = 31. A
// bad digit further on leaves the bytes before it written.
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

// Hashes `a` and `b` as one stream, and where the split falls does not enter the result: "ab" with
// "c" gives the same hash as "a" with "bc".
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

struct Hasher::State {
  crypto_generichash_state st;
};

Hasher::Hasher() : state_(std::make_unique<State>()) {
  CryptoReady();
  // The length set here is 32, the size of the Key32 that Final fills, so the result equals
  // Blake2b over the same bytes however they were divided among the updates.
  crypto_generichash_init(&state_->st, nullptr, 0, crypto_generichash_BYTES);
}

Hasher::~Hasher() = default;

void Hasher::Update(std::span<const uint8_t> bytes) {
  crypto_generichash_update(&state_->st, bytes.data(), bytes.size());
}

// Ends the hash: the state takes no further Update or Final after this.
Key32 Hasher::Final() {
  Key32 out{};
  crypto_generichash_final(&state_->st, out.data(), out.size());
  return out;
}

// version, known and ephemeral_key must be final before the call, since the signature covers them.
// service_key is covered as well, which is why it is set before the bytes are built.
void SignChallenge(Challenge& challenge, std::span<const uint8_t> hello, const SigningKey& key) {
  CryptoReady();
  challenge.service_key = key.public_key;
  ByteVector m = ChallengeSignedBytes(challenge, hello);
  crypto_sign_detached(challenge.signature.data(), nullptr, m.data(), m.size(), key.secret.data());
}

// Proves that the holder of the key named in the challenge signed it for this hello. Whether that
// key is the expected one is a separate question, answered by comparing it with the pin.
bool VerifyChallenge(const Challenge& challenge, std::span<const uint8_t> hello) {
  if (!CryptoReady()) return false;
  ByteVector m = ChallengeSignedBytes(challenge, hello);
  return crypto_sign_verify_detached(challenge.signature.data(), m.data(), m.size(),
                                     challenge.service_key.data()) == 0;
}

// Both sides have to pass the same encoded bytes: one differing byte changes the hash, and with it
// the login signature and the session keys.
Key32 Transcript(std::span<const uint8_t> hello, std::span<const uint8_t> challenge) {
  ByteVector m = Label("VLTR2");
  m.insert(m.end(), hello.begin(), hello.end());
  return Blake2b(m, challenge);
}

Signature SignLogin(const InstallationIdentity& identity, const Key32& transcript) {
  CryptoReady();
  ByteVector m = LoginSignedBytes(transcript);
  Signature out{};
  crypto_sign_detached(out.data(), nullptr, m.data(), m.size(), identity.secret.data());
  return out;
}

bool VerifyLogin(const Key32& public_key, const Key32& transcript, const Signature& signature) {
  if (!CryptoReady()) return false;
  ByteVector m = LoginSignedBytes(transcript);
  return crypto_sign_verify_detached(signature.data(), m.data(), m.size(), public_key.data()) == 0;
}

EphemeralKey MakeEphemeralKey() {
  CryptoReady();
  EphemeralKey k;
  crypto_box_keypair(k.public_key.data(), k.secret.data());
  return k;
}

bool SharedSecret(const EphemeralKey& mine, const Key32& theirs, Key32& shared) {
  if (!CryptoReady()) return false;
  static_assert(crypto_scalarmult_BYTES == sizeof(Key32));
  // libsodium refuses a result of all zeros, which a point of small order gives.
  return crypto_scalarmult(shared.data(), mine.secret.data(), theirs.data()) == 0;
}

// The sides take the two keys crosswise: what the client sends with is what the service receives
// with. With a separate key and direction byte each way, a message returned to its sender does not
// open.
Envelope::Envelope(const Key32& shared, const Key32& transcript, bool client_side)
    : send_direction_(client_side ? 'c' : 's'), receive_direction_(client_side ? 's' : 'c') {
  CryptoReady();
  Key32 c2s = KeyedHash(shared, "VLKC2", transcript);
  Key32 s2c = KeyedHash(shared, "VLKS2", transcript);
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

// The nonce is the direction in byte 0, the counter low byte first in bytes 1 to 8, and zeros in
// the other 15; counter 258 gives 2, 1, 0 and so on. The additional data is the type byte and the
// counter, the very bytes that open the sealed message, so a changed header fails authentication.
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

// Returns the complete message with its type and counter, so it needs no EncodeMessage. Header and
// tag add 9 + 16 bytes: 100 bytes of content become 125.
ByteVector Envelope::Seal(std::span<const uint8_t> inner) {
  std::array<uint8_t, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES> nonce{};
  std::array<uint8_t, 9> ad{};
  NonceAndAd(send_direction_, sent_, nonce, ad);
  ByteVector out(ad.begin(), ad.end());
  out.resize(ad.size() + inner.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES);
  unsigned long long n = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(out.data() + ad.size(), &n, inner.data(), inner.size(),
                                             ad.data(), ad.size(), nullptr, nonce.data(),
                                             send_key_.data());
  out.resize(ad.size() + n);
  // The counter must move on with each message, as using a nonce twice under one key breaks the
  // cipher's secrecy.
  ++sent_;
  return out;
}

// Accepts only the next message in line; a repeated, skipped or reordered one fails on its counter
// before anything is decrypted.
std::optional<ByteVector> Envelope::Open(const Message& sealed) {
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
  // Moves on only after authentication, so a message that fails leaves the envelope still waiting
  // for the same counter.
  ++received_;
  return plain;
}

}  // namespace vl
