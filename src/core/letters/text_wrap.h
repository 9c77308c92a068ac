// Where a text too long for its line is cut. The request letter counts characters; the printed
// reports measure with the font. Both use the same break characters and the same order.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace vl {

// Tried in this order; the first that occurs in the window decides, at its last occurrence.
inline constexpr std::string_view kBreakCharacters = " .,:;|\\+=-/";

// The position of the break character that ends the first line of `window`, or npos when the
// window holds none of them. The character stays at the end of the line.
size_t FindBreak(std::string_view window);

// The first line break of `text`: an LF, or a CR LF pair (a CR alone is no break).
struct LineBreak {
  size_t start = std::string_view::npos;  // npos when there is none
  size_t length = 0;                      // 1 or 2
};
LineBreak FindLineBreak(std::string_view text);

// The text as lines at every line break: a break at the end gives a last empty line, an empty
// text one empty line.
std::vector<std::string_view> SplitLines(std::string_view text);

// The printed reports' wrapping: every line break starts a new line, and a line too wide is cut
// after its last break character within the part that fits, or where it stops fitting.
// `fitting(rest)` answers how many leading characters of `rest` fit the line (it may answer 0; at
// least one character is always taken so that the text advances).
std::vector<std::string_view> WrapToFit(std::string_view text,
                                        const std::function<size_t(std::string_view)>& fitting);

}  // namespace vl
