// Renders the program's windows offscreen to PNG files, to look at them as a user does.
//   vendlink_screenshots [output-directory]
#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QTextStream>
#include <functional>
#include <vector>

#include "collection_shots.h"
#include "core/app/display.h"
#include "gui/app/splash_window.h"
#include "letter_shots.h"
#include "options_shots.h"
#include "page_shots.h"
#include "reply_shots.h"
#include "send_shots.h"
#include "what_is_sent_shots.h"
#include "window/collector_window.h"
#include "wizard_shots.h"

namespace {

// A picture's file name without its ending, and the function that draws it. The name is only
// pointed to, so the text must outlive the Shot.
struct Shot {
  const char* name;
  std::function<QPixmap()> render;
};

// Takes the system's font family but sets the size from fixed numbers, so that the splash text
// does not change with the system's font setting.
QFont NormalFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPixelSize(vl::FontPixelHeight(8, 96));
  return font;
}

// The collector's progress window half way through a collection.
QPixmap CollectorWindow() {
  vl::collector::CollectorWindow window(-1);
  window.Feed("47 Disks\n");
  window.adjustSize();
  return window.grab();
}

QPixmap Splash(int percent) {
  vl::gui::SplashWindow splash(NormalFont());
  // A negative percentage means that progress is never set, which gives the splash window as it
  // first appears; 60 gives it partly filled.
  if (percent >= 0) splash.SetPercent(percent);
  return splash.grab();
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before the QApplication, whose constructor picks the platform plugin. It replaces a
  // value set in the environment, so no display is needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QString out =
      argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(VENDLINK_SCREENSHOT_DIR);
  QDir().mkpath(out);
  std::vector<Shot> shots = {
      {"splash", [] { return Splash(-1); }},
      {"splash_progress", [] { return Splash(60); }},
      {"collector_window", [] { return CollectorWindow(); }},
  };
  // Collects the shots of the other groups in one vector, which also owns their names.
  std::vector<vl::gui::NamedShot> wizard = vl::gui::WizardShots();
  for (vl::gui::NamedShot& shot : vl::gui::PageShots())
    wizard.push_back(std::move(shot));
  for (vl::gui::NamedShot& shot : vl::gui::LetterShots())
    wizard.push_back(std::move(shot));
  for (vl::gui::NamedShot& shot : vl::gui::WhatIsSentShots())
    wizard.push_back(std::move(shot));
  for (vl::gui::NamedShot& shot : vl::gui::CollectionShots())
    wizard.push_back(std::move(shot));
  for (vl::gui::NamedShot& shot : vl::gui::OptionsShots())
    wizard.push_back(std::move(shot));
  for (vl::gui::NamedShot& shot : vl::gui::SendShots())
    wizard.push_back(std::move(shot));
  for (vl::gui::NamedShot& shot : vl::gui::ReplyShots())
    wizard.push_back(std::move(shot));
  // The c_str pointers lead into the strings owned by `wizard`. From here on that vector must be
  // neither changed nor destroyed before the last shot is written.
  for (const vl::gui::NamedShot& shot : wizard)
    shots.push_back({shot.name.c_str(), shot.render});
  int failed = 0;
  QTextStream log(stdout);
  for (const Shot& shot : shots) {
    QString path = QDir(out).filePath(QString::fromLatin1(shot.name) + ".png");
    // Saving fails for an empty pixmap or a path that cannot be written. The loop goes on, so one
    // failure does not cost the remaining pictures, and the exit code becomes 1.
    bool ok = shot.render().save(path);
    log << (ok ? "wrote " : "FAILED ") << path << Qt::endl;
    failed += ok ? 0 : 1;
  }
  return failed == 0 ? 0 : 1;
}
