/*
 * Implements the printer side of the page interface with one QPainter that stays open from
 * BeginDocument to EndDocument. Measuring goes through the stored font and the printer itself, so
 * it works before the painter is started, while drawing needs the open painter.
 */
#include "gui/print/page_device.h"

#include <QPen>

namespace vl::gui {

PageMetrics PrinterDevice::Metrics() const {
  return {printer_.width(), printer_.height(), printer_.logicalDpiX(), printer_.logicalDpiY()};
}

bool PrinterDevice::BeginDocument(const QString& job_name) {
  printer_.setDocName(job_name);
  if (!painter_.begin(&printer_)) return false;
  // Rules are solid lines one pixel wide.
  painter_.setPen(QPen(Qt::black, 1, Qt::SolidLine));
  return true;
}

bool PrinterDevice::NewPage() {
  return printer_.newPage();
}

bool PrinterDevice::EndDocument() {
  return painter_.end();
}

void PrinterDevice::SetFont(const QFont& font) {
  font_ = font;
  // A font set before BeginDocument is kept for measuring only, so the caller sets it again once
  // the document has started.
  if (painter_.isActive()) painter_.setFont(font);
}

int PrinterDevice::TextWidth(const QString& text) const {
  return QFontMetrics(font_, &printer_).horizontalAdvance(text);
}

int PrinterDevice::AverageCharWidth() const {
  return QFontMetrics(font_, &printer_).averageCharWidth();
}

void PrinterDevice::DrawText(const QRect& box, Qt::Alignment alignment, const QString& text) {
  // Callers pass the horizontal alignment only; the text hangs from the top of its box.
  painter_.drawText(box, static_cast<int>(alignment | Qt::AlignTop | Qt::TextSingleLine), text);
}

void PrinterDevice::DrawLine(const QPoint& from, const QPoint& to) {
  painter_.drawLine(from, to);
}

}  // namespace vl::gui
