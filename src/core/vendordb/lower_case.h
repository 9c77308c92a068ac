// The two lower-casings of the vendor database. Keys that update files and AddProductToDB write
// use the character set's lower case (Windows-1252: A to Z, À to Þ but ×, Š, Œ, Ž and Ÿ); the keys
// that the name searches build lower-case A to Z only. A name with capitals outside A to Z is
// therefore stored under a key that those searches do not build; callers keep the two apart.
#pragma once

#include <string>
#include <string_view>

namespace vl {

std::string AsciiLower(std::string_view text);
std::string Cp1252Lower(std::string_view text);
char Cp1252LowerChar(char c);
// The names compare equal regardless of the character set's case.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

}  // namespace vl
