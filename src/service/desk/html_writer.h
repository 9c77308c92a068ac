// The desk's pages are written through HtmlWriter, so that no text reaches a page unescaped: a
// text and an attribute's value are always escaped, tag and attribute names are the desk's own
// constants (checked), and markup that is not escaped has to be asked for by name
// (TrustedMarkup), with a constant.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vl::service::desk {

struct Attr {
  std::string_view name;
  std::string_view value;
  bool flag = false;  // written without a value (checked, selected, required ...)
};
// A boolean attribute.
inline Attr Flag(std::string_view name) {
  return {name, {}, true};
}
using Attrs = std::vector<Attr>;

// `text` escaped for HTML text and quoted attribute values: & < > " ' as entities, malformed
// UTF-8 and control characters other than tab and line feed as U+FFFD.
std::string EscapeHtml(std::string_view text);

class HtmlWriter {
 public:
  // Opens an element, closed by Close() (elements nest as opened).
  HtmlWriter& Open(std::string_view tag, const Attrs& attrs = {});
  HtmlWriter& Close();
  // An element without content (input, meta, link, br).
  HtmlWriter& Void(std::string_view tag, const Attrs& attrs = {});
  HtmlWriter& Text(std::string_view utf8);
  // Open, Text, Close.
  HtmlWriter& Element(std::string_view tag, const Attrs& attrs, std::string_view utf8);
  HtmlWriter& Element(std::string_view tag, std::string_view utf8) {
    return Element(tag, {}, utf8);
  }
  // Markup as it is: only for the desk's own constants, never for a text from outside.
  template <size_t N>
  HtmlWriter& TrustedMarkup(const char (&markup)[N]) {
    out_.append(markup, N - 1);
    return *this;
  }
  // The page, every element still open closed.
  std::string Finish();
  size_t depth() const { return open_.size(); }

 private:
  void Start(std::string_view tag, const Attrs& attrs);
  std::string out_;
  std::vector<std::string_view> open_;
};

// `text` percent-encoded for a URL's path segment or query value.
std::string UrlEncode(std::string_view text);

}  // namespace vl::service::desk
