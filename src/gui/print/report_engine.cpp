/*
 * Turns report items into text and rules at a running position y_, counted in lines of one fixed
 * height. Begin picks the fonts, computes the grid and opens page one; Print sends each item
 * through Line or Rule, which break the page when it is full; End closes the last page. Text is
 * measured with whatever font the device holds, so a font is set before its text is wrapped, and
 * the body font is put back afterwards.
 */
#include "gui/print/report_engine.h"

#include <QFontDatabase>
#include <algorithm>
#include <array>

#include "core/letters/letter_texts.h"
#include "core/letters/text_wrap.h"
#include "gui/ui/text.h"

namespace vl::gui {
namespace {

constexpr int kLineExtra = 1 + 6;  // added to the character height
constexpr int kFooterLines = 5;    // a page is full this many lines before its end
constexpr int kHeaderLines = 2;
constexpr int kBodyWeight = QFont::Normal;
constexpr int kHeadingWeight = QFont::Bold;

// Faces made to the metrics of others, so that a document laid out for one fits with the other.
struct MetricCompatible {
  const char* face;
  std::array<const char*, 4> alike;
};
constexpr std::array<MetricCompatible, 3> kMetricCompatible = {{
    {"Arial", {"Liberation Sans", "Arimo", "Albany AMT", "Helvetica"}},
    {"Courier New", {"Liberation Mono", "Cousine", "Cumberland AMT", "Courier"}},
    {"Times New Roman", {"Liberation Serif", "Tinos", "Thorndale AMT", "Times"}},
}};

// The installed family that stands for `face`, or empty.
QString InstalledFace(const QString& face, const QStringList& installed) {
  // Compares without regard to case but returns the name as the system spells it.
  auto find = [&](const QString& family) {
    for (const QString& f : installed)
      if (f.compare(family, Qt::CaseInsensitive) == 0) return f;
    return QString();
  };
  if (QString f = find(face); !f.isEmpty()) return f;
  // Only a face in this table has substitutes, tried in the order listed: with "arial" not
  // installed, "Liberation Sans" is taken first if present, then "Arimo".
  for (const MetricCompatible& m : kMetricCompatible) {
    if (face.compare(QLatin1String(m.face), Qt::CaseInsensitive) != 0) continue;
    for (const char* alike : m.alike)
      if (QString f = find(QLatin1String(alike)); !f.isEmpty()) return f;
  }
  return {};
}

QFont MakeFont(const QString& face, int points, int dpi_y, int weight, bool italic) {
  QFont font(face);
  // A point is 1/72 inch, so 10 points at 300 pixels per inch give 3000 / 72 = 41 pixels, rounded
  // down. Qt needs a pixel size above zero, hence the lower bound.
  font.setPixelSize(std::max(1, points * dpi_y / 72));
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setItalic(italic);
  font.setStyleStrategy(QFont::PreferOutline);
  return font;
}

}  // namespace

QString ChooseFace(const QString& wanted, const QString& fallback, const QStringList& installed) {
  if (installed.isEmpty()) return {};
  if (QString f = InstalledFace(wanted, installed); !f.isEmpty()) return f;
  if (QString f = InstalledFace(fallback, installed); !f.isEmpty()) return f;
  // Neither face nor a substitute is there, so Qt's font matching names the default family for the
  // sans-serif hint.
  QFont sans;
  sans.setStyleHint(QFont::SansSerif);
  return sans.defaultFamily();
}

bool ReportEngine::Begin(const ReportLayout& layout, const QString& date_text) {
  const QStringList installed = QFontDatabase::families();
  const QString fallback = FromBytes(layout.fallback_face);
  const QString body_face = ChooseFace(FromBytes(layout.body_face), fallback, installed);
  const QString heading_face = ChooseFace(FromBytes(layout.heading_face), fallback, installed);
  if (body_face.isEmpty() || heading_face.isEmpty()) return false;

  const PageMetrics m = device_.Metrics();
  body_ = MakeFont(body_face, layout.body_points, m.dpi_y, kBodyWeight, false);
  heading_ = MakeFont(heading_face, layout.heading_points, m.dpi_y, kHeadingWeight, true);
  // For a page of 2400 by 3300 pixels at 300 per inch and a 10-point body: margin 150, right edge
  // 2250, middle 2100 / 2 = 1050, line height 41 + 7 = 48, 3300 / 48 = 68 lines, full at 63.
  margin_ = m.dpi_y / 2;
  right_ = m.width - margin_;
  middle_ = (m.width - 2 * margin_) / 2;
  // The indent is measured with the body font, so that font has to be on the device first.
  device_.SetFont(body_);
  indent_ = 2 * device_.AverageCharWidth();
  line_height_ = std::max(1, body_.pixelSize() + kLineExtra);
  lines_per_page_ = m.height / line_height_;
  page_full_at_ = lines_per_page_ - kFooterLines;
  date_text_ = date_text;
  page_ = 1;

  if (!device_.BeginDocument(FromBytes(layout.document_title).left(31))) return false;
  device_.SetFont(body_);
  if (status_) status_->ShowPage(page_);
  Header();
  return true;
}

// Labels end at the middle and values begin one indent to its right, so the two columns face each
// other across a gap. Body text, the default, takes the full width between the margins.
ReportEngine::Span ReportEngine::SpanOf(ReportMode mode) const {
  switch (mode) {
    case ReportMode::kLabel:
      return {margin_, middle_, Qt::AlignRight};
    case ReportMode::kValue:
      return {middle_ + indent_, right_, Qt::AlignLeft};
    case ReportMode::kCentred:
      return {margin_, right_, Qt::AlignHCenter};
    case ReportMode::kBody:
      break;
  }
  return {margin_, right_, Qt::AlignLeft};
}

void ReportEngine::Advance() {
  y_ += line_height_;
  ++line_count_;
}

// A page takes lines until its count passes the limit; the check comes before a line is drawn
// so that the last page never ends up empty.
void ReportEngine::PageFullCheck() {
  // The header's two lines count too. With a limit of 63, a line is still drawn at count 63 and
  // the next one opens a new page; the footer goes out before NewPage because it belongs to the
  // page being left.
  if (line_count_ <= page_full_at_) return;
  Footer();
  device_.NewPage();
  ++page_;
  if (status_) status_->ShowPage(page_);
  Header();
}

// Restarts the line count and position for the new page and leaves the body font set.
void ReportEngine::Header() {
  line_count_ = 0;
  y_ = 0;
  device_.SetFont(heading_);
  const Span label = SpanOf(ReportMode::kLabel);
  const Span value = SpanOf(ReportMode::kValue);
  // The boxes are two lines high because the line height comes from the body font and the heading
  // font may be larger. The label span lends only its edges here: the name is aligned left.
  device_.DrawText(QRect(label.left, y_, label.right - label.left, line_height_ * 2), Qt::AlignLeft,
                   QStringLiteral("Vendlink"));
  device_.DrawText(QRect(value.left, y_, value.right - value.left, line_height_ * 2),
                   Qt::AlignRight, date_text_);
  const int rule_y = y_ + line_height_ + line_height_ / 6;
  device_.DrawLine(QPoint(margin_, rule_y), QPoint(right_, rule_y));
  for (int i = 0; i < kHeaderLines; ++i)
    Advance();
  device_.SetFont(body_);
}

void ReportEngine::Footer() {
  // Fixed by the grid, not by y_, so a half-empty last page has its footer at the same height.
  // With a limit of 63 and lines of 48 pixels the rule is at 67 * 48 = 3216.
  const int footer_y = (page_full_at_ + 4) * line_height_;
  device_.SetFont(body_);
  device_.DrawLine(QPoint(margin_, footer_y), QPoint(right_, footer_y));
  device_.DrawText(QRect(margin_, footer_y + line_height_ / 6, right_ - margin_, line_height_),
                   Qt::AlignRight, QStringLiteral("Page %1").arg(page_));
}

void ReportEngine::Line(const QString& text, const Span& span) {
  PageFullCheck();
  device_.DrawText(QRect(span.left, y_, std::max(1, span.right - span.left), line_height_),
                   span.alignment, text);
  Advance();
}

std::vector<std::string_view> ReportEngine::Fit(std::string_view text, int width) const {
  auto fitting = [&](std::string_view rest) {
    // The longest start of `rest` that is no wider than the span.
    size_t low = 0, high = rest.size();
    while (low < high) {
      // Rounding up makes each step progress: with low 3 and high 4, mid is 4, whereas rounding
      // down would give 3 again and loop forever. The result is 0 when not even one byte fits.
      size_t mid = (low + high + 1) / 2;
      if (device_.TextWidth(FromBytes(rest.substr(0, mid))) <= width)
        low = mid;
      else
        high = mid - 1;
    }
    return low;
  };
  return WrapToFit(text, fitting);
}

void ReportEngine::Wrapped(std::string_view text, const Span& span) {
  for (std::string_view piece : Fit(text, span.right - span.left))
    Line(FromBytes(piece), span);
}

void ReportEngine::Rule(const Span& span) {
  PageFullCheck();
  const int rule_y = y_ + line_height_ / 2;
  device_.DrawLine(QPoint(span.left, rule_y), QPoint(span.right, rule_y));
  Advance();
}

void ReportEngine::TitleBlock(const std::string& title) {
  const Span centred = SpanOf(ReportMode::kCentred);
  Wrapped(kPublisherLine, centred);
  Wrapped(kProgramLine, centred);
  // Set before Wrapped, because Fit measures the title with the current font.
  device_.SetFont(heading_);
  Wrapped(title, centred);
  device_.SetFont(body_);
  Rule({margin_, right_ - indent_ / 2, Qt::AlignLeft});
}

void ReportEngine::LabelValue(const ReportItem& item) {
  const Span label = SpanOf(ReportMode::kLabel);
  const Span value = SpanOf(ReportMode::kValue);
  std::vector<std::string_view> label_lines = SplitLines(item.label);
  // Label lines before the last stand alone with nothing beside them. Writing i + 1 on the left
  // avoids subtracting from an unsigned size.
  for (size_t i = 0; i + 1 < label_lines.size(); ++i)
    Line(FromBytes(label_lines[i]), label);
  // The last label line shares its line with the value's first piece.
  const QString last_label = FromBytes(label_lines.back());
  bool first = true;
  for (std::string_view piece : Fit(item.text, value.right - value.left)) {
    if (first) {
      // Checked before the label is drawn: otherwise the check inside Line could break the page
      // between the label and its value. The label does not advance, so Line puts the value at the
      // same y_.
      PageFullCheck();
      device_.DrawText(QRect(label.left, y_, label.right - label.left, line_height_),
                       label.alignment, last_label);
      first = false;
    }
    Line(FromBytes(piece), value);
  }
}

void ReportEngine::Print(const ReportItem& item) {
  using Kind = ReportItem::Kind;
  switch (item.kind) {
    case Kind::kTitleBlock:
      TitleBlock(item.text);
      break;
    case Kind::kLabelValue:
      LabelValue(item);
      break;
    case Kind::kText:
      if (item.heading_font) device_.SetFont(heading_);
      Wrapped(item.text, SpanOf(item.mode));
      if (item.heading_font) device_.SetFont(body_);
      break;
    case Kind::kBlank:
      Line(QString(), SpanOf(ReportMode::kBody));
      break;
    case Kind::kRule:
      Rule(SpanOf(item.mode));
      break;
  }
}

bool ReportEngine::End() {
  // A page break draws the footer of the page it leaves, so the last page still needs its own.
  Footer();
  return device_.EndDocument();
}

bool PrintReport(PageDevice& device, const ReportLayout& layout, const QString& date_text,
                 PrintStatus* status) {
  ReportEngine engine(device, status);
  if (!engine.Begin(layout, date_text)) return false;
  for (const ReportItem& item : layout.items)
    engine.Print(item);
  return engine.End();
}

}  // namespace vl::gui
