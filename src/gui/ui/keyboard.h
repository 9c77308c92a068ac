// What a keyboard user meets when a page or dialog opens, and in its lists: the focus on the first
// control, and Enter in a list doing what a double-click does there.
#pragma once

#include <QAbstractItemView>
#include <QWidget>
#include <functional>

namespace vl::gui {

// The first control Tab reaches inside `area`, following the focus chain: enabled, on show and
// taking Tab; of a group of radio buttons the chosen one, as Tab goes to it. Null when there is
// none.
QWidget* FirstControl(QWidget* area);
// Gives the first control the focus; false when `area` has none.
bool FocusFirstControl(QWidget* area);

// A double-click on an entry of `list` and Enter in it both run `action`; Enter goes no further
// (not to the dialog's default button). An empty `action` makes Enter do nothing, for a list
// where a double-click does nothing either.
void OnActivate(QAbstractItemView* list, std::function<void()> action);

}  // namespace vl::gui
