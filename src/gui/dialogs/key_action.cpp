/*
 * Ties a key to an action through an event filter, so the widget's class needs no override.
 */
#include "gui/dialogs/key_action.h"

#include <QEvent>
#include <QKeyEvent>

namespace vl::gui {
namespace {

class KeyAction : public QObject {
 public:
  KeyAction(QWidget* widget, Qt::Key key, std::function<void()> action)
      : QObject(widget), key_(key), action_(std::move(action)) {
    widget->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Modifiers are not looked at, and a key held down runs the action again with each repeat.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == key_) {
      action_();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  Qt::Key key_;
  std::function<void()> action_;
};

}  // namespace

void OnKey(QWidget* widget, Qt::Key key, std::function<void()> action) {
  // The widget is the parent and deletes the filter with itself.
  new KeyAction(widget, key, std::move(action));
}

}  // namespace vl::gui
