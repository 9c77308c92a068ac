// The program's logo: its mark (the program icon) with the name "Vendlink" beside it, at a height
// given in lines of text so that it grows with the font. The splash, the home dialog and the
// wizard's step panel show this one logo, each in the colour that suits its background.
#pragma once

#include <QColor>
#include <QWidget>

namespace vl::gui {

// The blue of the program's name and marks.
inline const QColor kBrandColour(0x1f, 0x5f, 0xb4);

class Logo : public QWidget {
  Q_OBJECT

 public:
  Logo(double height_lines, const QColor& name_colour, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  int MarkSize() const;
  QFont NameFont() const;

  double height_lines_;
  QColor name_colour_;
};

}  // namespace vl::gui
