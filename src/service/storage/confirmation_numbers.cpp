#include "service/storage/confirmation_numbers.h"

#include "core/diagnostics/package_name.h"

namespace vl::service {

std::string ConfirmationStem(char letter, uint16_t vendor, std::time_t when) {
  std::tm tm{};
  localtime_r(&when, &tm);
  std::string s;
  s += static_cast<char>('0' + (tm.tm_year + 1900) % 10);
  s += kNameDigits[static_cast<size_t>(tm.tm_mon + 1)];
  s += kNameDigits[static_cast<size_t>(tm.tm_mday)];
  s += letter;
  s += kNameDigits[(vendor / 1296) % 36];
  s += kNameDigits[(vendor / 36) % 36];
  s += kNameDigits[vendor % 36];
  return s;
}

std::string NumberText(int sequence) {
  if (sequence < 1 || sequence > kMaxSequence) return {};
  std::string out(4, '0');
  for (size_t i = 4; i-- > 0; sequence /= 36)
    out[i] = kNameDigits[static_cast<size_t>(sequence % 36)];
  return out;
}

std::optional<ConfirmationNumber> ConfirmationNumberOf(std::string_view stem, int sequence) {
  const std::string number = NumberText(sequence);
  if (number.empty() || stem.size() != 7) return std::nullopt;
  return ConfirmationNumber::Parse(std::string(stem.substr(0, 4)) + number + "." +
                                   std::string(stem.substr(4)));
}

}  // namespace vl::service
