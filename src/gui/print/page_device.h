// What the report engine draws on: the pages of a printer, or, in tests, a recorder of what was
// laid out. Coordinates are device pixels of the printable area, (0, 0) at its top left.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QRect>
#include <QString>

namespace vl::gui {

struct PageMetrics {
  int width = 0;   // horizontal resolution: the printable width in pixels
  int height = 0;  // vertical resolution
  int dpi_x = 0;
  int dpi_y = 0;
};

class PageDevice {
 public:
  virtual ~PageDevice() = default;
  virtual PageMetrics Metrics() const = 0;
  // Starts the document named `job_name` and its first page; false when nothing can be printed.
  virtual bool BeginDocument(const QString& job_name) = 0;
  virtual bool NewPage() = 0;
  virtual bool EndDocument() = 0;
  virtual void SetFont(const QFont& font) = 0;
  // Measured with the font last set.
  virtual int TextWidth(const QString& text) const = 0;
  virtual int AverageCharWidth() const = 0;
  virtual void DrawText(const QRect& box, Qt::Alignment alignment, const QString& text) = 0;
  virtual void DrawLine(const QPoint& from, const QPoint& to) = 0;
};

// The pages of a QPrinter (a CUPS printer or a PDF file).
class PrinterDevice : public PageDevice {
 public:
  explicit PrinterDevice(QPrinter& printer) : printer_(printer) {}
  PageMetrics Metrics() const override;
  bool BeginDocument(const QString& job_name) override;
  bool NewPage() override;
  bool EndDocument() override;
  void SetFont(const QFont& font) override;
  int TextWidth(const QString& text) const override;
  int AverageCharWidth() const override;
  void DrawText(const QRect& box, Qt::Alignment alignment, const QString& text) override;
  void DrawLine(const QPoint& from, const QPoint& to) override;

 private:
  QPrinter& printer_;
  QPainter painter_;
  QFont font_;
};

}  // namespace vl::gui
