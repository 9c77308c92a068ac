// Texts in the program's files are single-byte: Windows-1252 for what the program writes itself,
// CP437 (the OEM code page) for what the diagnostic collector writes. Core code keeps them as
// bytes; these conversions are for the edges where text is shown or taken from the user as UTF-8.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vl {

std::string Cp1252ToUtf8(std::string_view bytes);
std::string Cp437ToUtf8(std::string_view bytes);
// A character that has no Windows-1252 form becomes '?'. Malformed UTF-8 sequences also give '?'.
std::string Utf8ToCp1252(std::string_view utf8);
// The same into `out`, as much as fits; returns how many bytes it holds.
size_t Utf8ToCp1252(std::string_view utf8, std::span<char> out);
// The Unicode code point of a Windows-1252 byte.
char32_t Cp1252CodePoint(char c);
// The same into CP437, for texts the collector writes.
std::string Utf8ToCp437(std::string_view utf8);
// OEM text as the program keeps it after taking it from the collector.
std::string Cp437ToCp1252(std::string_view bytes);
// UTF-8 text with every control character shown as an escape ("\x1B", "\u009B"), so that text
// from outside (a package, a client) cannot drive the terminal it is printed on. Tabs stay, and
// line feeds when `keep_line_feeds` (text laid out in lines).
std::string PrintableUtf8(std::string_view utf8, bool keep_line_feeds = false);

}  // namespace vl
