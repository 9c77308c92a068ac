/*
 * Finds the places where text may be cut, for wrapping by a character count as in
 * LetterWriter::Wrap or by a measuring function as in WrapToFit. The pieces returned are views
 * into the caller's text, which must outlive them.
 */
#include "core/letters/text_wrap.h"

namespace vl {

size_t FindBreak(std::string_view window) {
  // The order of kBreakCharacters counts before position: the first character found in the window
  // wins, even if a later one stands further right.
  for (char c : kBreakCharacters) {
    size_t at = window.rfind(c);
    if (at != std::string_view::npos) return at;
  }
  return std::string_view::npos;
}

LineBreak FindLineBreak(std::string_view text) {
  size_t lf = text.find('\n');
  if (lf == std::string_view::npos) return {};
  // For "ab\r\nc" this gives start 2 and length 2, so the CR is skipped with the LF.
  if (lf > 0 && text[lf - 1] == '\r') return {lf - 1, 2};
  return {lf, 1};
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (;;) {
    LineBreak br = FindLineBreak(text);
    if (br.length == 0) {
      // Text that ends with a line break gives a final empty line, and an empty text gives one
      // empty line.
      lines.push_back(text);
      return lines;
    }
    lines.push_back(text.substr(0, br.start));
    text.remove_prefix(br.start + br.length);
  }
}

std::vector<std::string_view> WrapToFit(std::string_view text,
                                        const std::function<size_t(std::string_view)>& fitting) {
  std::vector<std::string_view> pieces;
  for (std::string_view line : SplitLines(text)) {
    if (line.empty()) pieces.push_back(line);
    while (!line.empty()) {
      size_t fit = fitting(line);
      if (fit >= line.size()) {
        pieces.push_back(line);
        break;
      }
      // Even if not one character fits, one is taken; otherwise the loop would never end.
      if (fit == 0) fit = 1;
      size_t at = FindBreak(line.substr(0, fit));
      size_t cut = at == std::string_view::npos ? fit : at + 1;
      pieces.push_back(line.substr(0, cut));
      line.remove_prefix(cut);
    }
  }
  return pieces;
}

}  // namespace vl
