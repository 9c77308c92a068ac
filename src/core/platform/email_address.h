// What the program tells the user about the form of an e-mail address, the user's own or a
// vendor's: the one check it makes is that the address holds an "@".
#pragma once

#include <string_view>

namespace vl {

inline constexpr std::string_view kEmailFormatMessage =
    "The E-mail address should be in this format: jsmith@vendor.com";

inline bool LooksLikeEmailAddress(std::string_view address) {
  return address.find('@') != std::string_view::npos;
}

}  // namespace vl
