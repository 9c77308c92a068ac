/*
 * Finds where the keyboard focus should land in a page or dialog, and gives a list one action for
 * both double-click and Enter. FirstControl walks the focus chain, filters it with TakesTab and
 * swaps a radio button for the chosen one of its group; FocusFirstControl focuses the result.
 * OnActivate attaches a ListActivation, a child of the list that is deleted with it.
 */
#include "gui/ui/keyboard.h"

#include <QButtonGroup>
#include <QEvent>
#include <QKeyEvent>
#include <QRadioButton>

namespace vl::gui {
namespace {

// isVisibleTo asks whether the widget would show once `area` does, so this also works before the
// area is on screen.
bool TakesTab(const QWidget* w, const QWidget* area) {
  return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(area);
}

// The chosen radio button of `radio`'s exclusive group (its button group, or its siblings that
// are exclusive by themselves); `radio` when none is chosen that Tab could reach.
QWidget* ChosenOfGroup(QRadioButton* radio, const QWidget* area) {
  if (radio->isChecked()) return radio;
  if (QButtonGroup* group = radio->group()) {
    QAbstractButton* chosen = group->checkedButton();
    return chosen && TakesTab(chosen, area) ? chosen : radio;
  }
  if (!radio->autoExclusive() || !radio->parentWidget()) return radio;
  // With siblings A, B and C and B checked, reaching A in the chain yields B.
  for (QRadioButton* sibling :
       radio->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
    if (sibling->autoExclusive() && !sibling->group() && sibling->isChecked() &&
        TakesTab(sibling, area))
      return sibling;
  return radio;
}

class ListActivation : public QObject {
 public:
  ListActivation(QAbstractItemView* list, std::function<void()> action)
      : QObject(list), list_(list), action_(std::move(action)) {
    list->installEventFilter(this);
    connect(list, &QAbstractItemView::doubleClicked, this, [this] {
      if (action_) action_();
    });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // Without a current entry nothing runs, yet the key is still consumed.
        if (action_ && list_->currentIndex().isValid()) action_();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QAbstractItemView* list_;
  std::function<void()> action_;
};

}  // namespace

QWidget* FirstControl(QWidget* area) {
  // The chain is a ring through the whole window, so it also passes widgets outside `area`; coming
  // back to `area` ends the walk.
  for (QWidget* w = area->nextInFocusChain(); w && w != area; w = w->nextInFocusChain()) {
    if (!area->isAncestorOf(w) || !TakesTab(w, area)) continue;
    if (auto* radio = qobject_cast<QRadioButton*>(w)) return ChosenOfGroup(radio, area);
    return w;
  }
  return nullptr;
}

bool FocusFirstControl(QWidget* area) {
  QWidget* first = FirstControl(area);
  if (!first) return false;
  first->setFocus(Qt::TabFocusReason);
  return true;
}

// Call it once per list: after a second call a double-click would run both actions, but Enter only
// the newer, whose filter is asked first and stops the event.
void OnActivate(QAbstractItemView* list, std::function<void()> action) {
  new ListActivation(list, std::move(action));
}

}  // namespace vl::gui
