/*
 * Lower-casing goes byte by byte, so a text keeps its length; AsciiLower changes A to Z alone,
 * while Cp1252Lower and EqualIgnoringCase share Cp1252LowerChar and so agree on which letters
 * match.
 */
#include "core/vendordb/lower_case.h"

#include <algorithm>
#include <cstdint>

namespace vl {

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return out;
}

char Cp1252LowerChar(char c) {
  auto b = static_cast<uint8_t>(c);
  // These capitals lie 0x20 below their small letters: 0xC9 (É) becomes 0xE9 (é). Without the
  // exception, 0xD7 (×) would become 0xF7 (÷).
  if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7))
    return static_cast<char>(b + 0x20);
  switch (b) {
    case 0x8A:
      return static_cast<char>(0x9A);  // Š
    case 0x8C:
      return static_cast<char>(0x9C);  // Œ
    case 0x8E:
      return static_cast<char>(0x9E);  // Ž
    case 0x9F:
      return static_cast<char>(0xFF);  // Ÿ
    default:
      return c;
  }
}

std::string Cp1252Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = Cp1252LowerChar(c);
  return out;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return Cp1252LowerChar(x) == Cp1252LowerChar(y);
         });
}

}  // namespace vl
