// The start-up splash: a caption-less window with the program's picture and slogan, shown while
// the program prepares its directories, settings and database. It carries a progress line and a
// progress bar, both hidden until the database update reports its first progress.
#pragma once

#include <QLabel>
#include <QWidget>

#include "core/vendordb/updates.h"

namespace vl::gui {

// Filled from the left in dark blue over the share done, light grey for the rest, one pixel
// inside its frame.
class Logo;

class SplashProgressBar : public QWidget {
 public:
  explicit SplashProgressBar(QWidget* parent);
  void set_percent(int percent);
  int percent() const { return percent_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int percent_ = 0;
};

class SplashWindow : public QWidget, public UpdateProgress {
 public:
  explicit SplashWindow(const QFont& text_font, QWidget* parent = nullptr);

  // Makes the progress line and the bar visible.
  void ShowProgressLine() override;
  // 0 to 100; the first value shown makes the progress visible. Repaints at once, because the
  // update runs on this thread without returning to the event loop.
  void SetPercent(int percent) override;

  // From now on a left click ends the wait.
  void SetReady() { ready_ = true; }
  bool ready() const { return ready_; }
  bool clicked() const { return clicked_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QLabel* progress_line_;
  SplashProgressBar* progress_bar_;
  Logo* logo_;
  bool ready_ = false;
  bool clicked_ = false;
};

}  // namespace vl::gui
