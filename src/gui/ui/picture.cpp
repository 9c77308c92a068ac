/*
 * Paints an icon into a fixed-size widget measured in multiples of the font's line height.
 */
#include "gui/ui/picture.h"

#include <QPainter>

namespace vl::gui {

Picture::Picture(const QIcon& icon, double width_lines, double height_lines, QWidget* parent)
    : QWidget(parent), icon_(icon), width_lines_(width_lines), height_lines_(height_lines) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Picture::sizeHint() const {
  const int line = fontMetrics().height();
  // With an 18-pixel line, 2.5 by 2 lines come to 45 by 36 pixels.
  return {qRound(line * width_lines_), qRound(line * height_lines_)};
}

void Picture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  icon_.paint(&p, rect());
}

}  // namespace vl::gui
