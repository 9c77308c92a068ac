/*
 * Signs an update list, checks that signature, and compares files with the sizes and digests the
 * list gives. VerifyUpdateFile does not look at the signature, so VerifyUpdateList has to succeed
 * on the same text first. Signing and checking share SignedMessage, so changing it invalidates
 * lists already signed.
 */
#include "core/transmission/update_signature.h"

#include <sodium.h>

#include "core/settings/profile.h"

namespace vl {
namespace {

constexpr std::string_view kSignedPrefix = "VLUP1\n";
constexpr std::string_view kSignatureHead = "[Signature]\r\nEd25519=";
constexpr std::string_view kLineEnd = "\r\n";

// The prefix ties a signature to this use: one made with the same key over the bare list does not
// pass.
std::string SignedMessage(std::string_view body) {
  std::string m(kSignedPrefix);
  m += body;
  return m;
}

}  // namespace

std::string PublicKeyText(const Key32& key) {
  return ToHex(key) + "\n";
}

bool ParsePublicKeyText(std::string_view text, Key32& key) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.remove_suffix(1);
  return FromHex(text, key);
}

std::string UpdateFileHash(std::span<const uint8_t> content) {
  return std::to_string(content.size()) + " " + ToHex(Blake2b(content));
}

std::string SignUpdateList(std::string_view list, const SigningKey& key) {
  CryptoReady();
  std::string m = SignedMessage(list);
  Signature sig{};
  crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const uint8_t*>(m.data()), m.size(),
                       key.secret.data());
  std::string out(list);
  out += kSignatureHead;
  out += ToHex(sig);
  out += kLineEnd;
  return out;
}

bool VerifyUpdateList(std::string_view list, const Key32& key) {
  if (!CryptoReady()) return false;
  // The section has a fixed length, so it is found by counting back from the end. The same heading
  // earlier in the list is simply part of the signed text.
  const size_t tail = kSignatureHead.size() + 2 * sizeof(Signature) + kLineEnd.size();
  if (list.size() < tail) return false;
  const size_t at = list.size() - tail;
  if (list.substr(at, kSignatureHead.size()) != kSignatureHead) return false;
  // The heading must start a line, which is why a non-empty list has to end in a line break before
  // it is signed.
  if (at > 0 && list[at - 1] != '\n') return false;
  if (list.substr(list.size() - kLineEnd.size()) != kLineEnd) return false;
  Signature sig{};
  if (!FromHex(list.substr(at + kSignatureHead.size(), 2 * sizeof(Signature)), sig)) return false;
  std::string m = SignedMessage(list.substr(0, at));
  return crypto_sign_verify_detached(sig.data(), reinterpret_cast<const uint8_t*>(m.data()),
                                     m.size(), key.data()) == 0;
}

bool VerifyUpdateFile(std::string_view list, std::string_view name,
                      std::span<const uint8_t> content) {
  // A name without a hash line fails, and so does any difference in the text, such as capital
  // digits.
  auto expected = IniFile::FromText(list).Get("Hashes", name);
  return expected && *expected == UpdateFileHash(content);
}

}  // namespace vl
