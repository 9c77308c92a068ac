// Confirmation numbers that a test writes out as text it knows to be valid.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string_view>

#include "core/names/confirmation_number.h"

namespace vl::test {

// The number `text` spells; a test that names an invalid one is wrong, and stops at once.
inline ConfirmationNumber Conf(std::string_view text) {
  std::optional<ConfirmationNumber> number = ConfirmationNumber::Parse(text);
  if (!number) {
    std::fprintf(stderr, "\"%.*s\" is no confirmation number\n", static_cast<int>(text.size()),
                 text.data());
    std::abort();
  }
  return *number;
}

}  // namespace vl::test

namespace vl {

// For test messages and failures.
inline std::ostream& operator<<(std::ostream& out, const ConfirmationNumber& number) {
  return out << number.text();
}
inline void PrintTo(const ConfirmationNumber& number, std::ostream* out) {
  *out << number.text();
}

}  // namespace vl
