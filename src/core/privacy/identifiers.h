// Words that tell who sent a request or which machine it came from: login and host names, serial
// numbers, hardware and IP addresses, e-mail addresses, phone numbers, paths in a home folder and
// volume labels. The rules here find them in text, so that the user sees each one before a
// package leaves and may have it replaced by a mark (core/privacy/redactor.h).
//
// Texts are UTF-8 here; callers convert what a package holds (Windows-1252, CP437) first. The
// rules look at the bytes only: an identifier is found by its shape ("ann@example.com",
// "00:1a:2b:3c:4d:5e", "/home/ann"), by the words before it ("Serial Number: X123"), or because
// it is one of the values this machine or the request is known to carry (ThisMachine).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

enum class IdentifierKind : uint8_t {
  kLoginName,
  kHostName,
  kSerialNumber,
  kHardwareAddress,
  kIpAddress,
  kEmail,
  kPhoneNumber,
  kHomePath,
  kVolumeLabel,
};

inline constexpr std::array<IdentifierKind, 9> kIdentifierKinds = {
    IdentifierKind::kLoginName,       IdentifierKind::kHostName,  IdentifierKind::kSerialNumber,
    IdentifierKind::kHardwareAddress, IdentifierKind::kIpAddress, IdentifierKind::kEmail,
    IdentifierKind::kPhoneNumber,     IdentifierKind::kHomePath,  IdentifierKind::kVolumeLabel,
};

// "login name", "host name", "serial number", "hardware address", "IP address", "e-mail",
// "phone number", "home path", "volume label".
std::string_view KindName(IdentifierKind kind);
// The word of the kind's mark: "login", "host", "serial", "mac", "ip", "email", "phone", "home",
// "label" (core/privacy/redactor.h: "[serial-1]").
std::string_view KindTag(IdentifierKind kind);

struct Identifier {
  IdentifierKind kind = IdentifierKind::kSerialNumber;
  std::string value;  // UTF-8
  bool operator==(const Identifier&) const = default;
};

// Where a rule found one in a text.
struct FoundIdentifier {
  size_t offset = 0;
  size_t length = 0;
  IdentifierKind kind = IdentifierKind::kSerialNumber;
  bool operator==(const FoundIdentifier&) const = default;
};

// Who wrote a text decides which rules apply. What a person wrote (files, letters, the request)
// may hold phone numbers and serial numbers named as such; what the collector wrote holds numbers
// of every shape (I/O ranges, sizes, dates), so there phone numbers are not looked for and
// serial numbers come from the fields that hold them, and a volume label may hold spaces (a
// mount point is a whole field there).
enum class TextSource { kWritten, kCollected };

// Every identifier the rules find in `text`, in text order, none overlapping another (where
// two rules match at one place, the longer match wins; a home path "/home/ann" also gives the
// login name "ann" inside it, which is reported after it).
std::vector<FoundIdentifier> FindIdentifiers(std::string_view text, TextSource source);

// Values shorter than this are compared as whole words only (a login name "al" is not found in
// "metal"); longer ones wherever they occur, but for names: a login or host name is a word of its
// own wherever it stands ("build" is no login name in "kernel_build").
inline constexpr size_t kWholeWordBelow = 4;
bool IsWholeWordOnly(IdentifierKind kind, std::string_view value);

// Whether `value` occurs in `text` at `at` byte for byte, and when `whole_word` not inside a
// longer word.
bool OccursAt(std::string_view text, size_t at, std::string_view value, bool whole_word);
// The same as a value of `kind` is looked for.
inline bool OccursAt(std::string_view text, size_t at, const Identifier& id) {
  return OccursAt(text, at, id.value, IsWholeWordOnly(id.kind, id.value));
}

// This machine and its user, as any text from it may name them: the login name, the host name
// (with and without its domain) and the home folder. Names that tell nobody apart ("root",
// "localhost", a home folder of "/" or "/root") are left out.
std::vector<Identifier> ThisMachine();

}  // namespace vl
