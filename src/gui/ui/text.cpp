#include "gui/ui/text.h"

#include "core/platform/codepage.h"

namespace vl::gui {

QString FromBytes(std::string_view bytes) {
  return QString::fromStdString(Cp1252ToUtf8(bytes));
}

std::string ToBytes(const QString& text) {
  return Utf8ToCp1252(text.toStdString());
}

}  // namespace vl::gui
