/*
 * Expands each value to be redacted into its byte forms once, when a Redactor is constructed, then
 * scans data from left to right for them. FormAt is the one matcher: InText, InPlace and Leaks
 * step through the bytes with it, and InField decides through Leaks and rewrites through InText.
 * The form list and first-byte table stay unchanged after construction, so the scanning methods
 * are const and share no progress between calls.
 */
#include "core/privacy/redactor.h"

#include <algorithm>

#include "core/platform/codepage.h"

namespace vl {
namespace {

bool IsLowerWord(char c) {
  return c >= 'a' && c <= 'z';
}

// The forms a UTF-8 value takes in the encodings a package holds; a form that cannot carry the
// value (a character without a byte there) is left out.
std::vector<std::string> FormsOf(const std::string& utf8) {
  std::vector<std::string> forms = {utf8};
  for (std::string form : {Utf8ToCp1252(utf8), Utf8ToCp437(utf8)}) {
    // A "?" put in for a character raises the count above the value's own, while a value that
    // itself contains "?" still passes.
    const bool lossless =
        std::count(form.begin(), form.end(), '?') == std::count(utf8.begin(), utf8.end(), '?');
    // A plain ASCII value has the same bytes in all three encodings and is kept once.
    if (lossless && std::find(forms.begin(), forms.end(), form) == forms.end())
      forms.push_back(std::move(form));
  }
  return forms;
}

std::string_view AsText(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

// "[serial-12]" gives 11; "[]", "[serial-]" and "[Serial]" give 0. Padding after the bracket is
// not counted.
size_t MarkLengthAt(std::string_view text, size_t at) {
  if (at >= text.size() || text[at] != '[') return 0;
  size_t i = at + 1;
  while (i < text.size() && IsLowerWord(text[i]))
    ++i;
  if (i == at + 1) return 0;
  if (i < text.size() && text[i] == '-') {
    const size_t digits = ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
      ++i;
    if (i == digits) return 0;
  }
  return i < text.size() && text[i] == ']' ? i + 1 - at : 0;
}

std::string MarkOf(IdentifierKind kind, int number) {
  return "[" + std::string(KindTag(kind)) + "-" + std::to_string(number) + "]";
}

// With the mark "[serial-1]", 13 bytes give "[serial-1]___", 9 give "[serial]_", 5 give "[s]__"
// and 2 give "**". The result is exactly `length` bytes long.
std::string FittedMark(const Redaction& redaction, size_t length) {
  const std::string tag(KindTag(redaction.kind));
  for (const std::string& mark : {redaction.mark, "[" + tag + "]", "[" + tag.substr(0, 1) + "]"}) {
    if (!mark.empty() && mark.size() <= length)
      return mark + std::string(length - mark.size(), '_');
  }
  return std::string(length, '*');
}

Redactor::Redactor(std::span<const Redaction> redactions)
    : redactions_(redactions.begin(), redactions.end()) {
  for (size_t i = 0; i < redactions_.size(); ++i) {
    // An empty value has no first byte for the table below.
    if (redactions_[i].value.empty()) continue;
    const Redaction& r = redactions_[i];
    for (std::string& form : FormsOf(r.value)) {
      starts_[static_cast<unsigned char>(form.front())] = true;
      // Worked out before the form is moved from on the next line.
      const bool whole_word = IsWholeWordOnly(r.kind, form);
      forms_.push_back({std::move(form), i, whole_word});
    }
  }
  // The longest first: "/home/ann" goes as a whole before "ann" alone is looked for.
  std::stable_sort(forms_.begin(), forms_.end(),
                   [](const Form& a, const Form& b) { return a.bytes.size() > b.bytes.size(); });
}

// `at` must lie inside `text`. The first-byte table spares most positions the walk through the
// forms.
const Redactor::Form* Redactor::FormAt(std::string_view text, size_t at) const {
  if (!starts_[static_cast<unsigned char>(text[at])]) return nullptr;
  for (const Form& form : forms_)
    if (OccursAt(text, at, form.bytes, form.whole_word)) return &form;
  return nullptr;
}

std::string Redactor::InText(std::string_view text) const {
  if (forms_.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (const Form* form = FormAt(text, i)) {
      out += redactions_[form->redaction].mark;
      i += form->bytes.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

bool Redactor::InField(std::span<uint8_t> field) const {
  if (field.empty() || !Leaks(field)) return false;
  std::string_view all = AsText(field);
  // Without a NUL, find returns npos and the whole field is the text.
  const std::string text = InText(all.substr(0, std::min(all.find('\0'), all.size())));
  const size_t keep = std::min(text.size(), field.size() - 1);
  // Clearing the whole field also removes a value that stood after the first NUL.
  std::fill(field.begin(), field.end(), uint8_t{0});
  std::copy_n(text.begin(), keep, field.begin());
  return true;
}

bool Redactor::InPlace(std::span<uint8_t> bytes) const {
  bool changed = false;
  const std::string_view text = AsText(bytes);
  for (size_t i = 0; i < bytes.size();) {
    if (const Form* form = FormAt(text, i)) {
      const std::string mark = FittedMark(redactions_[form->redaction], form->bytes.size());
      // The fitted mark has the length of the match, so the copy stays within `bytes`.
      std::copy(mark.begin(), mark.end(), bytes.begin() + static_cast<long>(i));
      i += form->bytes.size();
      changed = true;
    } else {
      ++i;
    }
  }
  return changed;
}

bool Redactor::Leaks(std::string_view bytes) const {
  if (forms_.empty()) return false;
  for (size_t i = 0; i < bytes.size();) {
    // Skipping marks keeps a value such as "serial" from being found inside "[serial-1]".
    if (const size_t mark = MarkLengthAt(bytes, i)) {
      i += mark;
      continue;
    }
    if (FormAt(bytes, i)) return true;
    ++i;
  }
  return false;
}

}  // namespace vl
