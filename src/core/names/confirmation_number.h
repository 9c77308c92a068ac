// Confirmation numbers: what the vendor service answers a request package with. The number names
// the request's archived copy in Data, its confirmation folder below Reply and the files fetched
// for it, so it comes from outside and becomes part of paths; the one rule for it is here.
//
// A confirmation number is an 8.3 name "YMDKNNNN.EEE" (docs/transfer-protocol.md):
//
//   - one to eight characters, then optionally "." and one to three, each a letter, a digit, '-'
//     or '_';
//   - the fourth character is the request type's letter in capitals, as in the numbered name of
//     the package it was sent as, or the protocol's letter of another type
//     (IsProtocolTypeLetter);
//   - the fifth character is never '-': in a package's name that marks one not sent.
//
// Package names share the layout: the type's letter fourth (kTypeLetterAt) and, until the package
// is sent, '-' fifth (kUnsentMarkAt).
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

#include "core/names/request_type.h"

namespace vl {

inline constexpr size_t kTypeLetterAt = 3;
inline constexpr size_t kUnsentMarkAt = 4;
inline constexpr size_t kConfirmationLimit = 12;

// The request type a package's or a confirmation number's name gives by its fourth character, in
// either case; nothing when it has none or another character there.
std::optional<RequestType> RequestTypeOfName(std::string_view name);
// Whether the name has the mark of a package that was not sent: '-' fifth.
bool HasUnsentMark(std::string_view name);

// A valid confirmation number; there is no other kind.
class ConfirmationNumber {
 public:
  // The number `text` spells, or nothing when it breaks a rule above.
  static std::optional<ConfirmationNumber> Parse(std::string_view text);

  const std::string& text() const { return text_; }
  // Nothing for the protocol's letter of another type.
  std::optional<RequestType> type() const;
  char type_letter() const { return text_[kTypeLetterAt]; }
  // The number up to its last "." (all of it without one).
  std::string_view base() const;

  friend bool operator==(const ConfirmationNumber&, const ConfirmationNumber&) = default;
  friend auto operator<=>(const ConfirmationNumber&, const ConfirmationNumber&) = default;

 private:
  explicit ConfirmationNumber(std::string_view text) : text_(text) {}
  std::string text_;
};

inline std::string_view TextOf(const ConfirmationNumber& number) {
  return number.text();
}
// The number's text, or "" when there is none (an unsent request).
inline std::string_view TextOf(const std::optional<ConfirmationNumber>& number) {
  return number ? std::string_view(number->text()) : std::string_view();
}

}  // namespace vl
