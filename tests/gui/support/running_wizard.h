// For the tests that run the whole program: the request wizard once it runs and shows, and the
// controls of its pages by their names, filled as the user fills them.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gui/app/application.h"
#include "gui/wizard/request_wizard.h"
#include "support/scripted_prompter.h"

namespace vl::test {

inline gui::RequestWizard* RunningWizard() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* wizard = qobject_cast<gui::RequestWizard*>(w);
        wizard && wizard->running() && wizard->isVisible())
      return wizard;
  return nullptr;
}

template <class T = QLineEdit>
T* On(gui::RequestWizard& wizard, int page, const char* name) {
  return wizard.PageWithId(page)->findChild<T*>(QString::fromLatin1(name));
}

inline void Type(gui::RequestWizard& wizard, int page, const char* name, const QString& text) {
  QLineEdit* box = On(wizard, page, name);
  box->setFocus();
  QTest::keyClicks(box, text);
}

// Runs `app` with `arguments`; once the wizard shows and `ready` holds for it, `walk` acts on it,
// then Cancel ends the run with the exit question answered Yes. The current directory, which
// start-up moves, is put back. → the run's exit code.
// The check runs from a timer, which also fires inside the waits of a connection run the program
// started by itself: `ready` must only look, never wait, so that such a run goes on.
inline int WalkWizard(
    gui::Application& app, ScriptedPrompter& prompter, const std::vector<std::string>& arguments,
    const std::function<void(gui::RequestWizard&)>& walk,
    const std::function<bool(gui::RequestWizard&)>& ready = [](gui::RequestWizard&) {
      return true;
    }) {
  const std::filesystem::path cwd = std::filesystem::current_path();
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [&, timer] {
    gui::RequestWizard* wizard = RunningWizard();
    if (!wizard || !ready(*wizard)) return;
    timer->stop();
    timer->deleteLater();
    walk(*wizard);
    prompter.Expect("Do you want to exit?", PromptAnswer::kYes);
    QTest::mouseClick(wizard->button(gui::WizardButton::kCancel), Qt::LeftButton);
  });
  timer->start(10);
  const int code = app.Run(arguments);
  std::filesystem::current_path(cwd);
  return code;
}

}  // namespace vl::test
