// A picture of the program at a size given in lines of text, so that it grows with the font and
// is drawn sharp at any scale factor.
#pragma once

#include <QIcon>
#include <QWidget>

namespace vl::gui {

class Picture : public QWidget {
  Q_OBJECT

 public:
  Picture(const QIcon& icon, double width_lines, double height_lines, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QIcon icon_;
  double width_lines_;
  double height_lines_;
};

}  // namespace vl::gui
