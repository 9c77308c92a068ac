/*
 * Checks a confirmation number once, in Parse, so that the accessors can index and slice its text
 * without checks. RequestTypeOfName and HasUnsentMark read the same two positions in raw names,
 * testing the length first. They accept a lower-case type letter; Parse does not.
 */
#include "core/names/confirmation_number.h"

namespace vl {
namespace {

constexpr size_t kBaseLimit = 8;
constexpr size_t kExtensionLimit = 3;

bool NameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

bool AllNameChars(std::string_view text) {
  for (char c : text)
    if (!NameChar(c)) return false;
  return true;
}

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

std::optional<RequestType> RequestTypeOfName(std::string_view name) {
  if (name.size() <= kTypeLetterAt) return std::nullopt;
  return RequestTypeOfLetter(Upper(name[kTypeLetterAt]));
}

bool HasUnsentMark(std::string_view name) {
  return name.size() > kUnsentMarkAt && name[kUnsentMarkAt] == '-';
}

std::optional<ConfirmationNumber> ConfirmationNumber::Parse(std::string_view text) {
  // Split at the first dot: a second one falls into the extension, where AllNameChars refuses it,
  // so "ABCP1234.1.2" fails.
  const size_t dot = text.find('.');
  const std::string_view base = text.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  if (base.empty() || base.size() > kBaseLimit || !AllNameChars(base)) return std::nullopt;
  if (dot != std::string_view::npos &&
      (extension.empty() || extension.size() > kExtensionLimit || !AllNameChars(extension)))
    return std::nullopt;
  // Demands at least four characters before the dot, which type() and type_letter() rely on when
  // they index text_.
  if (base.size() <= kTypeLetterAt || !IsProtocolTypeLetter(base[kTypeLetterAt]))
    return std::nullopt;
  if (HasUnsentMark(base)) return std::nullopt;
  return ConfirmationNumber(text);
}

std::optional<RequestType> ConfirmationNumber::type() const {
  return RequestTypeOfLetter(text_[kTypeLetterAt]);
}

std::string_view ConfirmationNumber::base() const {
  const std::string_view text = text_;
  return text.substr(0, text.rfind('.'));
}

}  // namespace vl
