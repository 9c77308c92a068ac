// Modal dialogs run their own event loop, so a test acts on them from a timer: WhenModal waits
// until a modal widget of type T is open and then runs the action on it, inside that loop.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

namespace vl::test {

template <class T>
void WhenModal(std::function<void(T*)> action, int timeout_ms = 5000) {
  auto* timer = new QTimer;
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  QObject::connect(timer, &QTimer::timeout, [timer, clock, action, timeout_ms] {
    if (auto* modal = qobject_cast<T*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      action(modal);
    } else if (clock->elapsed() > timeout_ms) {
      timer->stop();
      timer->deleteLater();
      QTest::qFail("the expected modal dialog never opened", __FILE__, __LINE__);
    }
  });
  timer->start(5);
}

// Clicks the button named `object_name` in the modal T once it is open.
template <class T>
void ClickInModal(const char* object_name) {
  WhenModal<T>([object_name](T* modal) {
    QWidget* button = modal->template findChild<QWidget*>(QString::fromLatin1(object_name));
    if (!button) {
      QTest::qFail("no such button in the modal dialog", __FILE__, __LINE__);
      return;
    }
    QTest::mouseClick(button, Qt::LeftButton);
  });
}

}  // namespace vl::test
