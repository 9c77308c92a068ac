// The six steps of a request, drawn down the left side of the request wizard. Each step shows
// in one of three looks: never reached (grey), reached (black, with a tick), current (black and
// bold, with a pointer). The current step may also show how it ended: a tick when it was done, a
// cross when it failed. A press on a reached step asks to go back to it.
//
// For assistive technology the panel is "Request steps"; its description says the current step
// ("Step 2 of 6: Type of Request") and the steps reached, and changes with them, which tells a
// screen reader the step the wizard is on.
#pragma once

#include <QVBoxLayout>
#include <QWidget>
#include <array>
#include <functional>

namespace vl::gui {

class Logo;

class StepPanel : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kStepCount = 6;
  enum Mark : int { kNeverReached = 0, kReached = 1, kCurrent = 2 };
  enum class Outcome { kUnderWay, kDone, kFailed };

  explicit StepPanel(QWidget* parent = nullptr);

  // Steps are numbered 1 to 6.
  int mark(int step) const;
  void set_mark(int step, int mark);
  // How the current step ended.
  Outcome outcome() const { return outcome_; }
  void set_outcome(Outcome outcome);
  // Says whether a reached step may be clicked just now; without one, it always may.
  void set_can_jump(std::function<bool()> can_jump) { can_jump_ = std::move(can_jump); }
  // Where a step is drawn, in the panel's coordinates; empty for a step outside 1 to 6.
  QRect StepRect(int step) const;
  static QString StepLabel(int step);
  // "Step 2 of 6: Type of Request", with ", done" or ", failed" as it ended; empty while no step
  // is current.
  QString CurrentStepText() const;
  // Widgets placed here stand at the foot of the panel, below the steps.
  QVBoxLayout* footer() const { return footer_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  void StepClicked(int step);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  int StepAt(const QPoint& pos) const;
  bool Jumpable(int step) const;
  int LineHeight() const;
  int HeaderHeight() const;
  int RowHeight() const;
  void PlaceFooter();
  // Keeps the accessible description in step with the marks.
  void Describe();

  std::array<int, kStepCount> marks_{};
  Outcome outcome_ = Outcome::kUnderWay;
  Logo* logo_;
  std::function<bool()> can_jump_;
  QVBoxLayout* layout_;
  QVBoxLayout* footer_;
};

}  // namespace vl::gui
