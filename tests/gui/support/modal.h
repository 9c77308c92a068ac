// Modal dialogs run their own event loop, so a test acts on them from a timer: WhenModal waits
// until a modal widget of type T is open and then runs the action on it, inside that loop.
//
// A modal loop that nothing ends blocks the test until Qt Test's watchdog kills the whole program,
// minutes later and without a word about the cause. So the helper ends every loop it stands for:
//   - no T opens within `timeout_ms`: the test fails, the modal widget open at that moment (the
//     one in T's way) is closed, and a T that opens later in the same test function is closed as
//     soon as it shows, without the action;
//   - the action leaves its T open: the test fails and the T is closed, at once when the action
//     failed a check, else after `timeout_ms` more (an action may close it from a later event).
// A dialog is closed as Escape closes it, past any override that would ask first.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

namespace vl::test {

namespace modal_detail {

inline void End(QWidget* widget) {
  if (auto* dialog = qobject_cast<QDialog*>(widget))
    dialog->QDialog::done(QDialog::Rejected);
  else
    widget->close();
}

// Which test function (and data row) is running: what is left open belongs to it alone.
inline QByteArray CurrentTest() {
  return QByteArray(QTest::currentTestFunction()) + '/' + QTest::currentDataTag();
}

// Learns when the widget acted on is hidden, even if it is shown again before the next look.
class HideWatch : public QObject {
 public:
  bool hidden = false;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide) hidden = true;
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace modal_detail

template <class T>
void WhenModal(std::function<void(T*)> action, int timeout_ms = 10000) {
  enum class Phase { kWaiting, kActed, kClosingLate };
  struct State {
    Phase phase = Phase::kWaiting;
    QElapsedTimer clock;
    QByteArray test = modal_detail::CurrentTest();
    QPointer<T> acted_on;
    modal_detail::HideWatch watch;
  };
  auto* timer = new QTimer;
  auto state = std::make_shared<State>();
  state->clock.start();
  auto finish = [timer] {
    timer->stop();
    timer->deleteLater();
  };
  QObject::connect(timer, &QTimer::timeout, [state, action, timeout_ms, finish] {
    // Its test function has ended: whatever happens now is another test's.
    if (modal_detail::CurrentTest() != state->test) return finish();
    QWidget* active = QApplication::activeModalWidget();
    T* modal = qobject_cast<T*>(active);
    switch (state->phase) {
      case Phase::kWaiting:
        if (modal) {
          state->phase = Phase::kActed;
          state->acted_on = modal;
          modal->installEventFilter(&state->watch);
          action(modal);
          state->clock.restart();
          T* open = state->acted_on.data();
          if (!open || state->watch.hidden || !open->isVisible()) return finish();
          if (QTest::currentTestFailed()) {
            modal_detail::End(open);
            return finish();
          }
        } else if (state->clock.elapsed() > timeout_ms) {
          QTest::qFail("the expected modal dialog never opened", __FILE__, __LINE__);
          if (active) modal_detail::End(active);
          state->phase = Phase::kClosingLate;
        }
        break;
      case Phase::kActed: {
        T* open = state->acted_on.data();
        if (!open || state->watch.hidden || !open->isVisible()) return finish();
        if (QTest::currentTestFailed() || state->clock.elapsed() > timeout_ms) {
          if (!QTest::currentTestFailed())
            QTest::qFail("the modal dialog stayed open after the test acted on it", __FILE__,
                         __LINE__);
          modal_detail::End(open);
          return finish();
        }
        break;
      }
      case Phase::kClosingLate:
        if (modal) {
          modal_detail::End(modal);
          return finish();
        }
        break;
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
