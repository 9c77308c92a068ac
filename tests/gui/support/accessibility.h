// What a keyboard or screen-reader user meets in a window: the controls without an accessible
// name, the order in which Tab visits the controls, checked against the order a reader's eye
// takes (rows from the top, each from the left), and the Alt shortcuts that two controls share.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QRadioButton>
#include <QStringList>
#include <QTabBar>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <utility>
#include <vector>

namespace vl::test {

// Shows `window` active, as the user has it, with the focus where it first goes; false when it
// did not become active.
inline bool ShowActive(QWidget& window) {
  window.show();
  window.activateWindow();
  QApplication::setActiveWindow(&window);
  return QTest::qWaitForWindowActive(&window);
}

// How a control is named in messages: its object name, else its class.
inline QString Named(const QWidget* w) {
  const QString name = w->objectName();
  return name.isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : name;
}

inline bool IsControl(const QWidget* w) {
  return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
         qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
         (qobject_cast<const QAbstractScrollArea*>(w) && (w->focusPolicy() & Qt::TabFocus)) ||
         (w->focusPolicy() & Qt::TabFocus);
}

// The controls on show in `root` whose accessible name is empty (or, for a combo box, only its
// value), with "(no description)" after those named in `need_description` that lack one (which
// may be widgets that take no focus, such as a progress bar).
inline QStringList ControlsWithoutName(QWidget* root, const QStringList& need_description = {}) {
  QStringList missing;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    const bool checked = IsControl(w) || need_description.contains(w->objectName());
    if (!w->isVisibleTo(root) || !checked || qobject_cast<QHeaderView*>(w)) continue;
    // A combo box's line edit and a view's viewport speak through their owner.
    if (qobject_cast<QComboBox*>(w->parentWidget())) continue;
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    const QString name = a ? a->text(QAccessible::Name).trimmed() : QString();
    // Qt names a combo box by the value it shows: that says what is chosen, not what for.
    auto* combo = qobject_cast<QComboBox*>(w);
    if (name.isEmpty() || (combo && w->accessibleName().isEmpty() && name == combo->currentText()))
      missing << Named(w);
    if (a && need_description.contains(w->objectName()) &&
        a->text(QAccessible::Description).trimmed().isEmpty())
      missing << Named(w) + QStringLiteral(" (no description)");
  }
  return missing;
}

// The controls Tab visits, from the focused one on, until it comes back: real key presses, so
// that Qt's own rules (one stop for a group of radio buttons, text boxes that keep a Tab) hold.
inline std::vector<QWidget*> TabChain(QWidget* window, int limit = 200) {
  std::vector<QWidget*> chain;
  QWidget* first = window->focusWidget();
  if (!first) return chain;
  chain.push_back(first);
  for (int i = 0; i < limit; ++i) {
    QWidget* now = QApplication::focusWidget();
    if (!now) break;
    QTest::keyClick(now, Qt::Key_Tab);
    QWidget* next = QApplication::focusWidget();
    if (!next || std::find(chain.begin(), chain.end(), next) != chain.end()) break;
    chain.push_back(next);
  }
  return chain;
}

// The Alt shortcuts that more than one control on show in `window` answers to, as "Alt+N: A, B".
// Qt does not press either of two such controls: each press only moves the focus between them.
// A label counts when it gives its shortcut to a buddy, a group box by its title, a tab bar for
// each of its tabs.
inline QStringList SharedMnemonics(QWidget* window) {
  QMap<QString, QStringList> owners;
  auto note = [&](const QString& text, const QString& who) {
    const QKeySequence key = QKeySequence::mnemonic(text);
    if (!key.isEmpty()) owners[key.toString(QKeySequence::PortableText)] << who;
  };
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window)) continue;
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      note(button->text(), Named(w));
    } else if (auto* label = qobject_cast<QLabel*>(w); label && label->buddy()) {
      note(label->text(), Named(w));
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
      note(group->title(), Named(w));
    } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
      for (int i = 0; i < tabs->count(); ++i)
        note(tabs->tabText(i), Named(w) + QStringLiteral(" tab %1").arg(i));
    }
  }
  QStringList shared;
  for (auto it = owners.cbegin(); it != owners.cend(); ++it)
    if (it.value().size() > 1) shared << it.key() + QStringLiteral(": ") + it.value().join(", ");
  return shared;
}

// Where a control stands in its window.
inline QRect InWindow(const QWidget* w) {
  return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

inline QGroupBox* GroupOf(const QWidget* w) {
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (auto* group = qobject_cast<QGroupBox*>(p)) return group;
  return nullptr;
}

// Whether going from `a` to `b` follows reading order: `b` further down, or on the same row
// further right. Inside one group box, a column read down may go on at the top of the next
// column to its right (the tick-box lists are laid out so); so may a group box read down go on
// in the group box beside it on its right (a group of radio buttons is one Tab stop, at the
// chosen one, which need not be its top one).
inline bool ReadsOn(const QWidget* a, const QWidget* b) {
  const QRect ra = InWindow(a), rb = InWindow(b);
  const bool below = rb.top() >= ra.bottom() - 2;
  const bool above = rb.bottom() <= ra.top() + 2;
  if (below) return true;
  if (above) {
    QGroupBox* group = GroupOf(a);
    QGroupBox* next = GroupOf(b);
    if (group && group == next) return rb.left() >= ra.right();
    if (!group || !next) return false;
    const QRect ga = InWindow(group), gb = InWindow(next);
    const bool beside = gb.left() >= ga.right() && gb.top() < ga.bottom() && ga.top() < gb.bottom();
    return beside;
  }
  return rb.left() > ra.left();
}

// The places where `chain` leaves reading order, as "A → B". `regions` are read one after the
// other, each whole before the next (a wizard's page before its buttons); a control in none of
// them belongs to the last. The chain may begin anywhere: it is taken from its first control of
// the first region on.
inline QStringList OutOfOrder(std::vector<QWidget*> chain, const std::vector<QWidget*>& regions) {
  auto region_of = [&](const QWidget* w) {
    for (size_t i = 0; i < regions.size(); ++i)
      if (regions[i] == w || regions[i]->isAncestorOf(w)) return static_cast<int>(i);
    return static_cast<int>(regions.size());
  };
  // The chain goes round: it is read from the first control of its first region, or, in a
  // window of one region, from its top left control.
  if (chain.empty()) return {};
  const size_t n = chain.size();
  int lowest = static_cast<int>(regions.size());
  for (QWidget* w : chain)
    lowest = std::min(lowest, region_of(w));
  size_t start = 0;
  for (size_t i = 0; i < n; ++i) {
    const QRect here = InWindow(chain[i]), best = InWindow(chain[start]);
    const bool run_starts =
        region_of(chain[i]) == lowest && region_of(chain[(i + n - 1) % n]) != lowest;
    if (run_starts) {
      start = i;
      break;
    }
    if (std::pair(here.top(), here.left()) < std::pair(best.top(), best.left())) start = i;
  }
  std::rotate(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(start), chain.end());
  QStringList wrong;
  for (size_t i = 1; i < chain.size(); ++i) {
    const QWidget* a = chain[i - 1];
    const QWidget* b = chain[i];
    const int ra = region_of(a), rb = region_of(b);
    if (rb < ra || (ra == rb && !ReadsOn(a, b)))
      wrong << Named(a) + QStringLiteral(" → ") + Named(b);
  }
  return wrong;
}

}  // namespace vl::test
