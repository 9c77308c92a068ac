/*
 * Paints the program icon and name side by side, sized from the widget's font. MarkSize is the
 * base measure: NameFont, sizeHint and paintEvent all derive from it, so the space asked for
 * matches what is painted.
 */
#include "gui/ui/logo.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>

#include "gui/ui/images.h"

namespace vl::gui {
namespace {

const QString kName = QStringLiteral("Vendlink");

}  // namespace

Logo::Logo(double height_lines, const QColor& name_colour, QWidget* parent)
    : QWidget(parent), height_lines_(height_lines), name_colour_(name_colour) {
  setObjectName(QStringLiteral("Logo"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(kName);
}

int Logo::MarkSize() const {
  return qRound(fontMetrics().height() * height_lines_);
}

// The name stands as high as about two thirds of the mark.
QFont Logo::NameFont() const {
  QFont name = font();
  name.setBold(true);
  // Qt rejects a pixel size of zero or less, hence the lower bound. A mark of 32 pixels gives a
  // 20-pixel name.
  name.setPixelSize(std::max(1, MarkSize() * 5 / 8));
  return name;
}

QSize Logo::sizeHint() const {
  const int mark = MarkSize();
  // The gap of a quarter mark must match the text offset in paintEvent, or the name is cut off.
  return {mark + mark / 4 + QFontMetrics(NameFont()).horizontalAdvance(kName) + 1, mark};
}

void Logo::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int mark = MarkSize();
  ProgramIcon().paint(&p, QRect(0, (height() - mark) / 2, mark, mark));
  p.setFont(NameFont());
  p.setPen(name_colour_);
  p.drawText(QRect(mark + mark / 4, 0, width() - mark - mark / 4, height()),
             Qt::AlignLeft | Qt::AlignVCenter, kName);
}

void Logo::changeEvent(QEvent* event) {
  // The size hint depends on the font, so the layout has to ask for it again.
  if (event->type() == QEvent::FontChange) updateGeometry();
  QWidget::changeEvent(event);
}

}  // namespace vl::gui
