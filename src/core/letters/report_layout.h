// A printed report as data: what goes on the page, in order, and in which span of the line. The
// report engine of the windows (gui/print) lays it out on a printer's pages with a header and a
// footer on every page, measuring with the report's fonts.
//
// The spans of a line (m is the margin, half an inch; middle = (page width − 2m) / 2; indent is
// twice the body font's average character width):
//
//   mode      span                               alignment
//   label     m to middle                        right
//   value     middle + indent to width − m       left
//   centred   m to width − m                     centre
//   body      m to width − m                     left
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vl {

enum class ReportMode { kLabel, kValue, kCentred, kBody };

struct ReportItem {
  enum class Kind {
    kTitleBlock,  // publisher, program line, the report title (`text`), then a rule
    kLabelValue,  // `label` in the label span, `text` wrapped in the value span beside it
    kText,        // `text` wrapped in the span of `mode`
    kBlank,
    kRule,  // across the span of `mode`
  };
  Kind kind = Kind::kText;
  std::string label;  // as printed; a line break puts its first part on a line of its own
  std::string text;   // line breaks start new lines
  ReportMode mode = ReportMode::kBody;
  bool heading_font = false;  // kText in the heading font

  bool operator==(const ReportItem&) const = default;
};

struct ReportLayout {
  std::string document_title = "Vendlink";  // the print job's name, at most 31 characters
  std::string body_face = "Arial";
  std::string heading_face = "Arial";
  std::string fallback_face = "Courier New";
  int body_points = 12;
  int heading_points = 14;
  std::vector<ReportItem> items;

  void TitleBlock(std::string_view title);
  // The label gets a ":" unless it ends with one (trailing blanks go first).
  void LabelValue(std::string_view label, std::string_view text);
  void Text(std::string_view text, ReportMode mode = ReportMode::kBody, bool heading_font = false);
  void Blank();
  void Rule(ReportMode mode = ReportMode::kBody);
};

// The label as printed: trailing blanks removed and a ":" added unless it ends with one.
std::string ReportLabel(std::string_view label);

}  // namespace vl
