// Ends a run of the Application from inside, the way a user does: when the home dialog or the
// request wizard shows, Quit (or Cancel) is pressed and the exit question answered with Yes.
#pragma once

#include <QApplication>
#include <QTimer>

#include "gui/dialogs/home_dialog.h"
#include "gui/wizard/request_wizard.h"
#include "support/scripted_prompter.h"

namespace vl::test {

// `shown` (optional) learns which window it was: the home dialog, or the wizard and its page.
inline void QuitWhenShown(ScriptedPrompter& prompter, QString* shown = nullptr) {
  prompter.Expect("Do you want to exit?", PromptAnswer::kYes);
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, shown] {
    if (auto* home = qobject_cast<gui::HomeDialog*>(QApplication::activeModalWidget())) {
      timer->deleteLater();
      if (shown) *shown = "home";
      QTest::mouseClick(home->findChild<QWidget*>("QuitButton"), Qt::LeftButton);
      return;
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* wizard = qobject_cast<gui::RequestWizard*>(w);
      if (!wizard || !wizard->running() || !wizard->isVisible()) continue;
      timer->deleteLater();
      if (shown) *shown = QStringLiteral("wizard %1").arg(wizard->ActivePageId());
      QTest::mouseClick(wizard->button(gui::WizardButton::kCancel), Qt::LeftButton);
      return;
    }
  });
  timer->start(10);
}

}  // namespace vl::test
