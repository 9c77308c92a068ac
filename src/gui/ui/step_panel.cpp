/*
 * Draws the wizard's step list and reports presses on it. The marks and the outcome are the state,
 * and their setters repaint and rewrite the accessible description when a value really changes.
 * StepRect is the shared geometry: paintEvent draws by it and StepAt tests the mouse against it,
 * so what is seen and what can be pressed coincide. Header and rows are multiples of LineHeight,
 * which is why a font change must go through PlaceFooter again.
 */
#include "gui/ui/step_panel.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "gui/ui/logo.h"

namespace vl::gui {
namespace {

// Step 1 is at index 0. Too few entries would still compile and leave null pointers at the end.
constexpr std::array<const char*, StepPanel::kStepCount> kStepLabels = {
    "Personal Information",   "Type of Request", "Request Information",
    "System Diagnostic File", "Letter Review",   "Send"};

const QColor kPanelTop(0xf4, 0xf7, 0xfb);
const QColor kPanelBottom(0xe2, 0xea, 0xf4);
const QColor kReachedText(0x10, 0x10, 0x10);
const QColor kNeverText(0x8c, 0x94, 0x9e);
const QColor kTick(0x2e, 0x8b, 0x57);
const QColor kFailedColour(0xc0, 0x39, 0x2b);

QFont BoldOf(QFont font) {
  font.setBold(true);
  return font;
}

}  // namespace

StepPanel::StepPanel(QWidget* parent)
    : QWidget(parent),
      logo_(new Logo(2.0, kBrandColour, this)),
      layout_(new QVBoxLayout(this)),
      footer_(new QVBoxLayout) {
  setObjectName(QStringLiteral("StepPanel"));
  // Without tracking, mouseMoveEvent would arrive only while a button is held, and the hand cursor
  // would not appear on hover.
  setMouseTracking(true);
  setAccessibleName(QStringLiteral("Request steps"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  // The stretch takes the spare height and so pushes the footer to the bottom.
  layout_->addStretch(1);
  layout_->addLayout(footer_);
  PlaceFooter();
}

void StepPanel::PlaceFooter() {
  const int line = LineHeight();
  // The logo is not in the layout, so it has to be placed by hand.
  logo_->setGeometry(QRect(QPoint(line, line), logo_->sizeHint()));
  // The layout knows nothing of the painted steps; the top margin keeps the footer clear of them.
  // With a 20-pixel line it is 80 + 6 * 50 + 10 = 390.
  layout_->setContentsMargins(line, HeaderHeight() + kStepCount * RowHeight() + line / 2, line,
                              line);
  footer_->setSpacing(line / 3);
}

QString StepPanel::StepLabel(int step) {
  if (step < 1 || step > kStepCount) return {};
  return QString::fromLatin1(kStepLabels[static_cast<size_t>(step - 1)]);
}

int StepPanel::mark(int step) const {
  // An unknown step reads as never reached, so Jumpable turns it down as well.
  if (step < 1 || step > kStepCount) return kNeverReached;
  return marks_[static_cast<size_t>(step - 1)];
}

// Marking a step current neither clears the mark of the former current step nor resets the
// outcome. The caller must do both, or two steps are drawn as current and the new one inherits the
// old result.
void StepPanel::set_mark(int step, int mark) {
  if (step < 1 || step > kStepCount) return;
  int& slot = marks_[static_cast<size_t>(step - 1)];
  if (slot == mark) return;
  slot = mark;
  update();
  Describe();
}

void StepPanel::set_outcome(Outcome outcome) {
  if (outcome_ == outcome) return;
  outcome_ = outcome;
  update();
  Describe();
}

// Takes the lowest step marked current.
QString StepPanel::CurrentStepText() const {
  for (int step = 1; step <= kStepCount; ++step) {
    if (mark(step) != kCurrent) continue;
    QString text =
        QStringLiteral("Step %1 of %2: %3").arg(step).arg(kStepCount).arg(StepLabel(step));
    if (outcome_ == Outcome::kDone) text += QStringLiteral(", done");
    if (outcome_ == Outcome::kFailed) text += QStringLiteral(", failed");
    return text;
  }
  return {};
}

// With step 3 current and steps 1 and 2 reached, the text is "Step 3 of 6: Request Information.
// Reached: Personal Information, Type of Request".
void StepPanel::Describe() {
  QStringList reached;
  for (int step = 1; step <= kStepCount; ++step)
    if (mark(step) == kReached) reached << StepLabel(step);
  QString text = CurrentStepText();
  if (!reached.isEmpty())
    text += (text.isEmpty() ? QString() : QStringLiteral(". ")) + QStringLiteral("Reached: ") +
            reached.join(QStringLiteral(", "));
  // Qt tells assistive technology of the change.
  setAccessibleDescription(text);
}

int StepPanel::LineHeight() const {
  // Measured in bold, the face of the current step, so that rows keep their height whichever step
  // is current.
  return QFontMetrics(BoldOf(font())).height();
}
int StepPanel::HeaderHeight() const {
  return LineHeight() * 4;
}
int StepPanel::RowHeight() const {
  // Multiplying before dividing keeps the half: 17 * 5 / 2 is 42, while 5 / 2 taken first would
  // give 34.
  return LineHeight() * 5 / 2;
}

QRect StepPanel::StepRect(int step) const {
  if (step < 1 || step > kStepCount) return {};
  const int margin = LineHeight() / 2;
  // Rows touch, so there is no dead strip between steps. With a 20-pixel line and a panel 300
  // wide, step 2 is at x 10, y 130, 280 wide and 50 high.
  return QRect(margin, HeaderHeight() + (step - 1) * RowHeight(), width() - 2 * margin,
               RowHeight());
}

QSize StepPanel::sizeHint() const {
  QFontMetrics bold(BoldOf(font()));
  int widest = 0;
  // Every label is measured in bold because each can become the current one; the panel then keeps
  // its width as the wizard moves on.
  for (int step = 1; step <= kStepCount; ++step)
    widest = std::max(widest, bold.horizontalAdvance(StepLabel(step)));
  // For a 20-pixel line the parts around the label add up to 10 + 20 + 40 + 10 + 30 = 110 pixels.
  const int line = LineHeight();
  // pointer, circle, gap, label, right margin
  const int width = line / 2 + line + line * 2 + line / 2 + widest + line * 3 / 2;
  // This hint includes the margins set by PlaceFooter, so its height already covers the header and
  // the rows.
  const QSize footer = layout_->sizeHint();
  return {std::max({width, footer.width(), logo_->sizeHint().width() + 2 * line}),
          std::max(footer.height(), HeaderHeight() + kStepCount * RowHeight() + line)};
}

int StepPanel::StepAt(const QPoint& pos) const {
  for (int step = 1; step <= kStepCount; ++step)
    if (StepRect(step).contains(pos)) return step;
  // Steps start at 1, so 0 is free to mean none, and Jumpable checks for it.
  return 0;
}

bool StepPanel::Jumpable(int step) const {
  // The callback comes last and is asked on mouse moves over a reached step as well as on presses,
  // so it should be quick and without side effects.
  return step != 0 && mark(step) == kReached && (!can_jump_ || can_jump_());
}

void StepPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient background(0, 0, 0, height());
  background.setColorAt(0, kPanelTop);
  background.setColorAt(1, kPanelBottom);
  p.fillRect(rect(), background);
  p.setPen(QColor(0xc8, 0xd3, 0xe0));
  p.drawLine(width() - 1, 0, width() - 1, height());

  const int line = LineHeight();
  const int radius = line * 5 / 8;
  // With a 20-pixel line the radius is 12 and the centre lies at 10 + 20 + 12 = 42.
  const int circle_x = line / 2 + line + radius;  // after the pointer's room
  // The line that joins the steps.
  p.setPen(QPen(QColor(0xc3, 0xcd, 0xd9), std::max(1, line / 8)));
  // Drawn before the circles, whose opaque fill then hides the line inside them.
  p.drawLine(circle_x, StepRect(1).center().y(), circle_x, StepRect(kStepCount).center().y());

  for (int step = 1; step <= kStepCount; ++step) {
    const QRect row = StepRect(step);
    const int m = mark(step);
    const QPoint centre(circle_x, row.center().y());
    if (m == kCurrent) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(255, 255, 255, 200));
      p.drawRoundedRect(row.adjusted(0, line / 4, 0, -line / 4), line / 2, line / 2);
      // The pointer.
      QPainterPath arrow;
      const int x = row.left() + line / 4;
      arrow.moveTo(x, centre.y() - line / 2);
      arrow.lineTo(x + line * 3 / 5, centre.y());
      arrow.lineTo(x, centre.y() + line / 2);
      arrow.closeSubpath();
      p.setBrush(kBrandColour);
      p.drawPath(arrow);
    }
    // The step's circle: filled when current (red when it failed), a tick when reached or done,
    // a cross when it failed, its number otherwise.
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    const bool current = m == kCurrent;
    // The outcome matters to the current step alone; a reached step has its tick whatever the
    // outcome is.
    const bool done = m == kReached || (current && outcome_ == Outcome::kDone);
    const bool failed = current && outcome_ == Outcome::kFailed;
    if (current) {
      p.setPen(Qt::NoPen);
      p.setBrush(failed ? kFailedColour : kBrandColour);
    } else if (m == kReached) {
      p.setPen(QPen(kTick, std::max(1.0, line / 10.0)));
      p.setBrush(Qt::white);
    } else {
      p.setPen(QPen(kNeverText, std::max(1.0, line / 12.0)));
      p.setBrush(kPanelTop);
    }
    p.drawEllipse(circle);
    // White shows on the filled circle of the current step, green on the white circle of a reached
    // one.
    const QPen stroke(current ? QColor(Qt::white) : kTick, std::max(1.5, line / 7.0), Qt::SolidLine,
                      Qt::RoundCap, Qt::RoundJoin);
    if (done) {
      QPainterPath tick;
      tick.moveTo(circle.left() + radius * 0.55, centre.y() + radius * 0.05);
      tick.lineTo(centre.x() - radius * 0.12, centre.y() + radius * 0.45);
      tick.lineTo(circle.right() - radius * 0.5, centre.y() - radius * 0.4);
      p.setPen(stroke);
      // With a brush still set, drawPath would fill the open tick as a closed shape.
      p.setBrush(Qt::NoBrush);
      p.drawPath(tick);
    } else if (failed) {
      const double arm = radius * 0.42;
      p.setPen(stroke);
      p.drawLine(QPointF(centre.x() - arm, centre.y() - arm),
                 QPointF(centre.x() + arm, centre.y() + arm));
      p.drawLine(QPointF(centre.x() - arm, centre.y() + arm),
                 QPointF(centre.x() + arm, centre.y() - arm));
    } else {
      QFont number = BoldOf(font());
      number.setPointSizeF(font().pointSizeF() * 0.85);
      p.setFont(number);
      p.setPen(current ? Qt::white : kNeverText);
      p.drawText(circle, Qt::AlignCenter, QString::number(step));
    }
    p.setFont(m == kCurrent ? BoldOf(font()) : font());
    p.setPen(m == kNeverReached ? kNeverText : kReachedText);
    const int text_x = centre.x() + radius + line / 2;
    p.drawText(QRect(text_x, row.top(), row.right() - text_x, row.height()),
               Qt::AlignVCenter | Qt::AlignLeft, StepLabel(step));
  }
}

void StepPanel::mousePressEvent(QMouseEvent* event) {
  // The base class ignores the press, which lets it travel on to the parent widget.
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const int step = StepAt(event->position().toPoint());
  // The marks stay as they are here; whoever receives the signal decides on the move and updates
  // them.
  if (Jumpable(step)) emit StepClicked(step);
}

void StepPanel::mouseMoveEvent(QMouseEvent* event) {
  if (Jumpable(StepAt(event->position().toPoint())))
    setCursor(Qt::PointingHandCursor);
  else
    unsetCursor();
  QWidget::mouseMoveEvent(event);
}

void StepPanel::leaveEvent(QEvent* event) {
  unsetCursor();
  QWidget::leaveEvent(event);
}

void StepPanel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    // Margins, spacing and the logo's place were worked out from the old font. They are renewed
    // before the layout asks for the size hint, which reads them.
    PlaceFooter();
    updateGeometry();
  }
  QWidget::changeEvent(event);
}

}  // namespace vl::gui
