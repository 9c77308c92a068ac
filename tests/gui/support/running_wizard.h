// For the tests that run the whole program: the request wizard once it runs and shows, and the
// controls of its pages by their names, filled as the user fills them.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "gui/wizard/request_wizard.h"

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

}  // namespace vl::test
