/*
 * Converts texts between Windows-1252 and QString by way of UTF-8, and paths by Qt's file name
 * encoding instead. The line variants also change line ends, working on the QString side.
 */
#include "gui/ui/text.h"

#include <QFile>

#include "core/platform/codepage.h"

namespace vl::gui {

QString FromBytes(std::string_view bytes) {
  return QString::fromStdString(Cp1252ToUtf8(bytes));
}

std::string ToBytes(const QString& text) {
  return Utf8ToCp1252(text.toStdString());
}

QString FromPath(std::string_view path) {
  // The length is passed along because a string_view need not end in a null.
  return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

std::string ToPath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

QString FromBytesLines(std::string_view bytes) {
  QString text = FromBytes(bytes);
  // The pair goes first; otherwise each CR LF would turn into two line breaks.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

std::string ToBytesLines(const QString& text) {
  QString lines = text;
  // Existing pairs are reduced first, or the next step would make CR CR LF of them.
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return ToBytes(lines);
}

}  // namespace vl::gui
