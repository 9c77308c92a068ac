// Names that come from outside (a package, a reply archive, an update list, the vendor service)
// and may become one component of a path, and the comparison of names the way the program's
// 8.3-era files compare them. Every layer that turns such a name into a path checks it here.
#pragma once

#include <string_view>

namespace vl {

// Longest name one path component may have.
inline constexpr size_t kNameLimit = 255;

// A name from outside that may be one component of a path: not empty, at most 255 bytes, no "/"
// or "\", not "." or "..", no control characters.
bool IsPlainName(std::string_view name);

// ASCII letters compared without regard to case.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace vl
