// The report engine: lays out a report (core/letters/report_layout.h) on the pages of a
// PageDevice in a fixed line grid, with a header and a footer on every page.
//
// The grid comes from the device: margin m = vertical pixels per inch / 2; the right edge is
// the width − m; middle = (width − 2m) / 2; indent = twice the body font's average character
// width; line height = character height + 1 + 6, the character height being points × vertical
// pixels per inch / 72; lines per page = height / line height. A page is full at lines per page
// − 5 lines; its footer rule stands 4 lines below that.
//
// Header: the program's name at the left of the label span and the date at the right of the
// value span, in the heading font, over a rule a sixth of a line below; two lines. Footer: a rule
// across the page and "Page %d" right-aligned beneath it.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <string_view>
#include <vector>

#include "core/letters/report_layout.h"
#include "gui/print/page_device.h"

namespace vl::gui {

// Told the number of each page as its printing starts.
class PrintStatus {
 public:
  virtual ~PrintStatus() = default;
  virtual void ShowPage(int page) = 0;
};

// The face to print with: `wanted` when a font of that family, or one made to its metrics, is
// installed; else `fallback` on the same terms; else the desktop's sans-serif face. Empty when no
// font is installed at all. `installed` lists the installed families.
QString ChooseFace(const QString& wanted, const QString& fallback, const QStringList& installed);

class ReportEngine {
 public:
  ReportEngine(PageDevice& device, PrintStatus* status) : device_(device), status_(status) {}

  // Makes the fonts, computes the grid, starts the document and its first page with its header.
  // False (nothing printed) when no font can be had or the device cannot start.
  bool Begin(const ReportLayout& layout, const QString& date_text);
  void Print(const ReportItem& item);
  // The last page's footer, and the document's end; false when the device failed.
  bool End();

  // The grid, once Begin has computed it.
  int margin() const { return margin_; }
  int right_edge() const { return right_; }
  int middle() const { return middle_; }
  int indent() const { return indent_; }
  int line_height() const { return line_height_; }
  int lines_per_page() const { return lines_per_page_; }
  int page() const { return page_; }
  const QFont& body_font() const { return body_; }
  const QFont& heading_font() const { return heading_; }

 private:
  struct Span {
    int left, right;
    Qt::Alignment alignment;
  };
  Span SpanOf(ReportMode mode) const;
  void Line(const QString& text, const Span& span);
  // The text in pieces no wider than `width` with the current font.
  std::vector<std::string_view> Fit(std::string_view text, int width) const;
  void Wrapped(std::string_view text, const Span& span);
  void Rule(const Span& span);
  void Advance();
  void PageFullCheck();
  void Header();
  void Footer();
  void TitleBlock(const std::string& title);
  void LabelValue(const ReportItem& item);

  PageDevice& device_;
  PrintStatus* status_;
  QFont body_, heading_;
  QString date_text_;
  int margin_ = 0, right_ = 0, middle_ = 0, indent_ = 0;
  int line_height_ = 1, lines_per_page_ = 0, page_full_at_ = 0;
  int page_ = 1, line_count_ = 0, y_ = 0;
};

// Begin, every item, End; false when printing did not start or the device failed.
bool PrintReport(PageDevice& device, const ReportLayout& layout, const QString& date_text,
                 PrintStatus* status = nullptr);

}  // namespace vl::gui
