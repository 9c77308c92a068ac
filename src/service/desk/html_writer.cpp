/*
 * Builds HTML as one growing string while a stack of open tags supplies the end tags. Open, Void
 * and Element all go through Start, which checks names and escapes attribute values; Text escapes
 * content. Close pops the stack, and Finish empties it and hands the string over. Misuse by the
 * calling code, such as a bad name or one Close too many, aborts the process, whereas odd bytes in
 * the data are replaced and never fail.
 */
#include "service/desk/html_writer.h"

#include <cstdlib>

namespace vl::service::desk {
namespace {

// Names come from the desk's code; one that is not a plain lower-case name is a fault in it.
void CheckName(std::string_view name) {
  // Names are written unescaped, so this check is what keeps them from breaking the markup.
  bool ok = !name.empty();
  for (char c : name)
    ok = ok && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-');
  if (!ok) std::abort();
}

// The length of the UTF-8 sequence at `s[i]` when it is well formed (shortest form, no
// surrogates, at most U+10FFFF), else 0.
size_t Utf8Length(std::string_view s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  size_t n = 0;
  char32_t cp = 0;
  if (c < 0x80) return 1;
  // C0 and C1 could only start overlong forms, and F5 upwards would exceed U+10FFFF, so none of
  // them is accepted as a lead byte.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  // C1 controls and the other invisible controls a page should not carry.
  if (cp >= 0x80 && cp <= 0x9F) return 0;
  return n;
}

}  // namespace

std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    switch (c) {
      case '&':
        out += "&amp;";
        ++i;
        continue;
      case '<':
        out += "&lt;";
        ++i;
        continue;
      case '>':
        out += "&gt;";
        ++i;
        continue;
      case '"':
        out += "&quot;";
        ++i;
        continue;
      case '\'':
        out += "&#39;";
        ++i;
        continue;
      default:
        break;
    }
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      // Carriage returns are dropped, so CR LF becomes a single newline; other controls become
      // U+FFFD.
      if (c == '\n' || c == '\t')
        out += c;
      else if (c != '\r')
        out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    const size_t n = Utf8Length(text, i);
    if (n == 0) {
      // Skips one byte only, so that a valid character right after a broken one survives. C2 85, a
      // C1 control, therefore yields two replacement characters.
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

void HtmlWriter::Start(std::string_view tag, const Attrs& attrs) {
  CheckName(tag);
  out_ += '<';
  out_.append(tag);
  for (const Attr& a : attrs) {
    CheckName(a.name);
    out_ += ' ';
    out_.append(a.name);
    if (a.flag) continue;
    out_ += "=\"";
    out_ += EscapeHtml(a.value);
    out_ += '"';
  }
  out_ += '>';
}

HtmlWriter& HtmlWriter::Open(std::string_view tag, const Attrs& attrs) {
  Start(tag, attrs);
  open_.push_back(tag);
  return *this;
}

HtmlWriter& HtmlWriter::Close() {
  if (open_.empty()) std::abort();
  out_ += "</";
  out_.append(open_.back());
  out_ += '>';
  open_.pop_back();
  return *this;
}

// Nothing goes on the stack, so a Close after this would end the parent element.
HtmlWriter& HtmlWriter::Void(std::string_view tag, const Attrs& attrs) {
  Start(tag, attrs);
  return *this;
}

HtmlWriter& HtmlWriter::Text(std::string_view utf8) {
  out_ += EscapeHtml(utf8);
  return *this;
}

HtmlWriter& HtmlWriter::Element(std::string_view tag, const Attrs& attrs, std::string_view utf8) {
  return Open(tag, attrs).Text(utf8).Close();
}

std::string HtmlWriter::Finish() {
  while (!open_.empty())
    Close();
  // Moves the text out, so the writer is finished after this call.
  return std::move(out_);
}

std::string UrlEncode(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    // Unsigned, as a negative char would give a negative index into kHex. Byte C3 becomes "%C3".
    const auto u = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

}  // namespace vl::service::desk
