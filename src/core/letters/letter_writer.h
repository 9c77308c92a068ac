// LetterWriter: the narrow fixed-pitch text of the request letter, written line by line while it
// keeps the current column. Columns count from 0; lines end with CR LF; texts go out as they are.
#pragma once

#include <string>
#include <string_view>

namespace vl {

enum class Align : int { kLeft = 0, kRight = 1, kCentre = 2 };

// The letter's two line widths: normal, and for the large-font mode.
inline constexpr int kLetterWidth = 40;
inline constexpr int kLargeFontLetterWidth = 31;

// Labels end at this column (right-aligned); values start at the next but one.
inline constexpr int kLabelColumn = 8;
inline constexpr int kValueColumn = 10;

class LetterWriter {
 public:
  explicit LetterWriter(int line_width) : width_(line_width) {}

  int line_width() const { return width_; }
  int column() const { return column_; }
  const std::string& text() const { return text_; }

  // Left: spaces up to `column` when before it, two spaces when past it, then the text. Right:
  // spaces so that the text's last character stands at `column` when there is room; afterwards
  // the column counts as column + 1 whatever the text's length. Centred: spaces up to
  // (width − length) / 2 unless already past it. An empty text writes nothing at all.
  void WriteAt(int column, std::string_view text, Align align, int width);
  void EndLine();
  void NewLines(int count);
  // `count` copies of `c` from column 0, then EndLine.
  void Rule(char c, int count);
  // Rule("-", W).
  void Separator() { Rule('-', width_); }

  // Lines of at most `width` characters from `column`: each line break starts a new line; a
  // longer text is cut after the last break character among its first `width` characters, or
  // hard at `width` without one. A text shorter than `width` goes whole. Every line ends with
  // EndLine; an empty text gives one EndLine.
  void Wrap(std::string_view text, int column, Align align, int width);

  // The label (":" added unless it ends with one) right-aligned to column 8, then the value
  // wrapped from column 10 with width W − 10; an empty value ends the line after the label. An
  // empty label writes the value alone in the same way.
  void Labelled(std::string_view label, std::string_view value);
  // A label on two lines: `label` is split at its first or last space, the first part keeping
  // the space; both parts right-aligned to column 8, the value (not wrapped) at column 10 after
  // the second.
  enum class Split { kFirstSpace, kLastSpace };
  void TwoLineLabel(std::string_view label, Split split, std::string_view value);
  // Only for a text that is not empty: a blank line, the label at column 0, the text wrapped
  // from column 0 with width W, a blank line.
  void Paragraph(std::string_view label, std::string_view text);

 private:
  void Spaces(int count);

  int width_;
  int column_ = 0;
  std::string text_;
};

}  // namespace vl
