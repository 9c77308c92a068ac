/*
 * Draws the start-up window and takes the database update's progress on the same thread.
 * SetPercent reveals the hidden line and bar on its first call, passes the value on and repaints
 * both before it returns. The picture, slogan, version and frame are painted directly, while the
 * logo, progress line and bar are child widgets placed at fixed pixels. A click is only recorded
 * in a flag for the owner to read; nothing here closes the window.
 */
#include "gui/app/splash_window.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "gui/ui/logo.h"

namespace vl::gui {
namespace {

constexpr int kWidth = 460;
constexpr int kHeight = 280;
constexpr int kBandTop = 196;  // the light band that holds the progress
constexpr char kSlogan[] = "Support requests, straight to your vendors";

}  // namespace

SplashProgressBar::SplashProgressBar(QWidget* parent) : QWidget(parent) {}

void SplashProgressBar::set_percent(int percent) {
  // Values outside 0 to 100 are clamped, which keeps the filled part inside the frame when
  // painting.
  percent_ = std::clamp(percent, 0, 100);
}

void SplashProgressBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(QColor(64, 64, 64));
  p.setBrush(Qt::NoBrush);
  // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so without the
  // adjustment the right and bottom edges would be cut off.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  QRect inside = rect().adjusted(1, 1, -1, -1);
  // Whole pixels, rounded down: the splash's bar is 412 wide and 410 inside, so 33 percent fills
  // 135 and leaves 275 grey. The two parts always add up to the inner width, with no gap between
  // them.
  int done = inside.width() * percent_ / 100;
  p.fillRect(QRect(inside.left(), inside.top(), done, inside.height()), QColor(0, 0, 128));
  p.fillRect(QRect(inside.left() + done, inside.top(), inside.width() - done, inside.height()),
             QColor(192, 192, 192));
}

SplashWindow::SplashWindow(const QFont& text_font, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint),
      progress_line_(
          new QLabel(QString::fromLatin1(kUpdatingDatabaseText.data(),
                                         static_cast<qsizetype>(kUpdatingDatabaseText.size())),
                     this)),
      progress_bar_(new SplashProgressBar(this)),
      logo_(new Logo(2.2, Qt::white, this)) {
  setObjectName("SplashWindow");
  setFixedSize(kWidth, kHeight);
  progress_line_->setObjectName("progress_line");
  progress_line_->setFont(text_font);
  // The band starts at 196, so the line covers 214 to 232 and the bar 238 to 252. The version text
  // starts at 258; moving one of them means checking the others.
  progress_line_->setGeometry(24, kBandTop + 18, kWidth - 48, 18);
  progress_line_->hide();
  progress_bar_->setObjectName("progress_bar");
  progress_bar_->setGeometry(24, kBandTop + 42, kWidth - 48, 14);
  progress_bar_->hide();
  // The window has a fixed size in pixels; so has its logo.
  QFont logo_font = font();
  logo_font.setPixelSize(26);
  logo_->setFont(logo_font);
  logo_->setGeometry(QRect(QPoint(36, 44), logo_->sizeHint()));
  // Centres on the area free of panels; without a screen the position is left to the window
  // system.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void SplashWindow::ShowProgressLine() {
  progress_line_->show();
  progress_bar_->show();
}

void SplashWindow::SetPercent(int percent) {
  if (!progress_bar_->isVisible()) ShowProgressLine();
  progress_bar_->set_percent(percent);
  progress_line_->repaint();
  progress_bar_->repaint();
}

void SplashWindow::mousePressEvent(QMouseEvent* event) {
  // A click before SetReady is dropped, not remembered, so an early one does not end the wait
  // later.
  if (ready_ && event->button() == Qt::LeftButton) clicked_ = true;
}

void SplashWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The colours run from the top left corner to the bottom right corner of the picture area, not
  // straight down.
  QLinearGradient sky(0, 0, kWidth, kBandTop);
  sky.setColorAt(0, QColor(10, 36, 76));
  sky.setColorAt(1, QColor(28, 96, 142));
  p.fillRect(QRect(0, 0, kWidth, kBandTop), sky);
  p.fillRect(QRect(0, kBandTop, kWidth, kHeight - kBandTop), QColor(240, 240, 236));
  p.fillRect(QRect(0, kBandTop, kWidth, 3), QColor(255, 196, 64));

  QFont slogan = font();
  slogan.setPixelSize(15);
  p.setFont(slogan);
  p.setPen(QColor(200, 224, 246));
  p.drawText(QRect(36, 126, kWidth - 72, 24), Qt::AlignLeft | Qt::AlignVCenter,
             QString::fromLatin1(kSlogan));

  QFont small = font();
  small.setPixelSize(11);
  p.setFont(small);
  p.setPen(QColor(96, 96, 96));
  p.drawText(QRect(24, kHeight - 22, kWidth - 48, 16), Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("Version " VENDLINK_VERSION_TEXT));

  // Smoothing would blur the one-pixel frame over neighbouring pixels. The frame is drawn last so
  // that the fills do not cover it.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QColor(40, 40, 40));
  p.setBrush(Qt::NoBrush);
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace vl::gui
