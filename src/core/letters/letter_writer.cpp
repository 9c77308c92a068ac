/*
 * Builds one string of fixed-width text and keeps column_ in step with it, so that the next write
 * on the same line knows how much padding it needs. Labelled, TwoLineLabel and Paragraph come down
 * to WriteAt for padding and text, and to EndLine for the break and the return to column 0.
 * Because Wrap writes its first piece on the current line, a label written just before it ends up
 * beside the value.
 */
#include "core/letters/letter_writer.h"

#include <algorithm>

#include "core/letters/text_wrap.h"

namespace vl {

void LetterWriter::Spaces(int count) {
  // Callers pass the plain difference of two columns, which is zero or negative when the text has
  // no room; that must add nothing.
  if (count <= 0) return;
  text_.append(static_cast<size_t>(count), ' ');
  column_ += count;
}

void LetterWriter::WriteAt(int column, std::string_view text, Align align, int width) {
  if (text.empty()) return;
  const int length = static_cast<int>(text.size());
  switch (align) {
    case Align::kLeft:
      if (column_ < column)
        Spaces(column - column_);
      else if (column_ > column)
        Spaces(2);
      break;
    case Align::kRight:
      // For column 8 and the 7 characters of "Vendor:" on a fresh line this is 8 + 1 - 7 - 0 = 2
      // spaces, so the colon lands in column 8.
      Spaces(column + 1 - length - column_);
      break;
    case Align::kCentre:
      Spaces((width - length) / 2 - column_);
      break;
  }
  text_.append(text);
  // A right-aligned label that is too long still counts as ending at its column, so a value two
  // columns further on is set off by one space.
  column_ = align == Align::kRight ? column + 1 : column_ + length;
}

void LetterWriter::EndLine() {
  text_.append("\r\n");
  column_ = 0;
}

void LetterWriter::NewLines(int count) {
  for (int i = 0; i < count; ++i)
    EndLine();
}

void LetterWriter::Rule(char c, int count) {
  text_.append(static_cast<size_t>(std::max(count, 0)), c);
  EndLine();
}

void LetterWriter::Wrap(std::string_view text, int column, Align align, int width) {
  if (text.empty()) {
    EndLine();
    return;
  }
  // A window of at least 1 makes each cut take a character, so the loop ends even for a width of
  // zero or less.
  const size_t window = static_cast<size_t>(std::max(width, 1));
  while (!text.empty()) {
    LineBreak br = FindLineBreak(text);
    if (br.length != 0 && br.start < window) {
      WriteAt(column, text.substr(0, br.start), align, width);
      EndLine();
      text.remove_prefix(br.start + br.length);
      continue;
    }
    if (text.size() < window) {
      WriteAt(column, text, align, width);
      EndLine();
      return;
    }
    size_t at = FindBreak(text.substr(0, window));
    // The break character stays at the end of the line it closes; the next line starts after it.
    size_t cut = at == std::string_view::npos ? window : at + 1;
    WriteAt(column, text.substr(0, cut), align, width);
    EndLine();
    text.remove_prefix(cut);
  }
}

void LetterWriter::Labelled(std::string_view label, std::string_view value) {
  if (!label.empty()) {
    std::string text(label);
    if (text.back() != ':') text += ':';
    WriteAt(kLabelColumn, text, Align::kRight, width_);
  }
  if (value.empty())
    EndLine();
  else
    Wrap(value, kValueColumn, Align::kLeft, width_ - kValueColumn);
}

void LetterWriter::TwoLineLabel(std::string_view label, Split split, std::string_view value) {
  size_t space = split == Split::kFirstSpace ? label.find(' ') : label.rfind(' ');
  // Without a space the cut is 0: the first line stays blank and the whole label goes on the
  // second.
  size_t cut = space == std::string_view::npos ? 0 : space + 1;
  WriteAt(kLabelColumn, label.substr(0, cut), Align::kRight, width_);
  EndLine();
  WriteAt(kLabelColumn, label.substr(cut), Align::kRight, width_);
  WriteAt(kValueColumn, value, Align::kLeft, width_);
  EndLine();
}

void LetterWriter::Paragraph(std::string_view label, std::string_view text) {
  if (text.empty()) return;
  EndLine();
  WriteAt(0, label, Align::kLeft, width_);
  EndLine();
  Wrap(text, 0, Align::kLeft, width_);
  EndLine();
}

}  // namespace vl
