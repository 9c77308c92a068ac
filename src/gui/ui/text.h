// Texts cross between the core, which keeps them as Windows-1252 bytes, and Qt, which keeps them
// as Unicode, only here.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace vl::gui {

QString FromBytes(std::string_view bytes);  // Windows-1252 → QString
std::string ToBytes(const QString& text);   // QString → Windows-1252, '?' where unmappable

// Paths are the file system's bytes, whatever the code page of the texts around them, so that a
// directory the user chose names the same directory when the core opens it.
QString FromPath(std::string_view path);
std::string ToPath(const QString& path);

// Multi-line texts: the record breaks lines with CR LF, Qt's text boxes with LF.
QString FromBytesLines(std::string_view bytes);
std::string ToBytesLines(const QString& text);

}  // namespace vl::gui
