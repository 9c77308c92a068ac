// A key that does one thing in one control, such as Delete in a list of files.
#pragma once

#include <QWidget>
#include <functional>

namespace vl::gui {

// From now on `key` pressed in `widget` runs `action` and goes no further.
void OnKey(QWidget* widget, Qt::Key key, std::function<void()> action);

}  // namespace vl::gui
