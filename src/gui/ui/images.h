// The program's pictures, compiled in from data/images. They are SVG, so they stay sharp at any
// scale factor.
#pragma once

#include <QIcon>
#include <QString>

namespace vl::gui {

// The resources live in a static library, whose initialiser the linker may drop; every user of
// the pictures goes through these functions, which register the resources first.
QIcon ProgramIcon();
// An icon from data/images by its base name ("next", "help", ...).
QIcon ImageIcon(const QString& name);
// The resource path of a picture, for widgets that render it themselves.
QString ImagePath(const QString& name);

}  // namespace vl::gui
