// A PageDevice that records what the report engine lays out, page by page, measuring with the
// fonts as a printer of the given size and resolution would.
#pragma once

#include <QFontMetrics>
#include <vector>

#include "gui/print/page_device.h"

namespace vl::test {

class RecordingDevice : public gui::PageDevice {
 public:
  struct Text {
    int page;
    QRect box;
    Qt::Alignment alignment;
    QString text;
    QFont font;
  };
  struct Line {
    int page;
    QPoint from, to;
  };

  // US Letter less a quarter inch all round, at 300 dots per inch.
  explicit RecordingDevice(gui::PageMetrics metrics = {2400, 3150, 300, 300}) : metrics_(metrics) {}

  gui::PageMetrics Metrics() const override { return metrics_; }
  bool BeginDocument(const QString& job_name) override {
    job_name_ = job_name;
    page_ = 1;
    return begin_succeeds;
  }
  bool NewPage() override {
    ++page_;
    return true;
  }
  bool EndDocument() override {
    ended_ = true;
    return true;
  }
  void SetFont(const QFont& font) override { font_ = font; }
  int TextWidth(const QString& text) const override {
    return QFontMetrics(font_).horizontalAdvance(text);
  }
  int AverageCharWidth() const override { return QFontMetrics(font_).averageCharWidth(); }
  void DrawText(const QRect& box, Qt::Alignment alignment, const QString& text) override {
    texts.push_back({page_, box, alignment, text, font_});
  }
  void DrawLine(const QPoint& from, const QPoint& to) override {
    lines.push_back({page_, from, to});
  }

  int pages() const { return page_; }
  bool ended() const { return ended_; }
  const QString& job_name() const { return job_name_; }
  // The texts of page `page`, in the order drawn.
  QStringList TextsOn(int page) const {
    QStringList out;
    for (const Text& t : texts)
      if (t.page == page) out << t.text;
    return out;
  }

  std::vector<Text> texts;
  std::vector<Line> lines;
  bool begin_succeeds = true;

 private:
  gui::PageMetrics metrics_;
  QFont font_;
  QString job_name_;
  int page_ = 0;
  bool ended_ = false;
};

}  // namespace vl::test
