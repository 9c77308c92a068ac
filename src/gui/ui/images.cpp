/*
 * Builds resource paths and icons for the compiled-in pictures, registering the resources when the
 * first path is asked for.
 */
#include "gui/ui/images.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside a namespace.
static void RegisterImages() {
  Q_INIT_RESOURCE(images);
}

namespace vl::gui {
namespace {

void EnsureImages() {
  // The static's initialiser runs once, so repeated calls do not register again.
  static const bool registered = (RegisterImages(), true);
  (void)registered;
}

}  // namespace

QString ImagePath(const QString& name) {
  EnsureImages();
  return QStringLiteral(":/images/%1.svg").arg(name);
}

QIcon ImageIcon(const QString& name) {
  return QIcon(ImagePath(name));
}

QIcon ProgramIcon() {
  return ImageIcon(QStringLiteral("vendlink"));
}

}  // namespace vl::gui
