/*
 * Holds an INI file as a list of lines and scans that list again for each query, so comments,
 * unknown lines and their order survive a load and save. FromText splits the text into lines_,
 * FindSection and FindKey turn names into positions, Get, Set and the removals work at those
 * positions, and Text joins the lines again. Changes stay in memory until Save is called. The free
 * Get and Put functions load the file afresh on each call, so code that touches many keys does
 * better with one IniFile.
 */
#include "core/settings/profile.h"

#include <algorithm>
#include <cerrno>

#include "core/platform/atomic_file.h"
#include "core/platform/paths.h"
#include "core/settings/key_table.h"

namespace vl {
namespace {

// The casts matter where char is signed: the byte then compares as -69, and a plain int 187 would
// never equal it.
constexpr char kBlockCr = static_cast<char>(187);
constexpr char kBlockLf = static_cast<char>(188);

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back()))
    s.remove_suffix(1);
  return s;
}

// Independent of the locale; bytes above 127 come back unchanged, so accented letters match only
// when they are the same byte.
char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiLower(x) == AsciiLower(y);
         });
}

// A line break inside a name or value would split it into lines of its own and could make a
// value read back as another key or section; such bytes are written as blanks.
std::string OneLine(std::string_view s) {
  std::string out(s);
  std::replace_if(
      out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return out;
}

// "[Name]" → Name; nothing for other lines.
bool SectionName(std::string_view line, std::string_view& name) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return false;
  auto close = line.find(']');
  // `close` counts from the '[' at 0, so "[Client]" has close 7 and a name of 6 characters.
  // Without a ']' the rest of the line is the name.
  name = Trim(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  return true;
}

// "Key=Value" → Key and the raw value; comments (;) and lines without '=' are not keys.
bool KeyLine(std::string_view line, std::string_view& key, std::string_view& value) {
  std::string_view t = Trim(line);
  if (t.empty() || t.front() == ';' || t.front() == '[') return false;
  // The first '=' divides the line, so later ones belong to the value: "A=B=C" is key A with value
  // "B=C".
  auto eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  key = Trim(line.substr(0, eq));
  value = line.substr(eq + 1);
  return true;
}

std::string ReadValue(std::string_view raw) {
  std::string_view v = Trim(raw);
  // The size test stops a lone quote from matching itself as both ends. Blanks go before the
  // quotes do, so blanks inside the quotes are kept; the limit below then counts only the unquoted
  // text.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    v = v.substr(1, v.size() - 2);
  }
  if (v.size() > kProfileValueLimit) v = v.substr(0, kProfileValueLimit);
  return std::string(v);
}

IniFile LoadFor(std::string_view file) {
  return IniFile::Load(ProfilePath(file));
}

// Rewrites the whole file for one key; the other lines are carried over from the load just before.
Status PutValue(std::string_view section, std::string_view key, std::string_view value,
                std::string_view file) {
  IniFile ini = LoadFor(file);
  ini.Set(section, key, value);
  return ini.Save();
}

}  // namespace

// The name is appended without a separator, so WindowsDirectory has to end in one.
std::string SettingsFilePath() {
  return WindowsDirectory() + std::string(key::kSettingsFileName);
}

std::string ProfilePath(std::string_view file) {
  if (file.empty()) return SettingsFilePath();
  if (!HasDirectoryPart(file)) return WindowsDirectory() + std::string(file);
  return std::string(file);
}

IniFile IniFile::Load(std::string path) {
  // A missing or unreadable file reads as an empty one: missing keys read as their defaults.
  const std::string text = ReadWholeFile(path).value_or({});
  return FromText(text, std::move(path));
}

IniFile IniFile::FromText(std::string_view text, std::string path) {
  IniFile ini;
  ini.path_ = std::move(path);
  auto first_lf = text.find('\n');
  // The first line break alone decides the style, and Text uses it for every line, so a file with
  // mixed endings becomes uniform when saved.
  ini.crlf_ = first_lf != std::string_view::npos && first_lf > 0 && text[first_lf - 1] == '\r';
  size_t pos = 0;
  // A final line feed adds no empty line: "A=1\n" gives one line, and Text puts the break back. A
  // last line without a break gains one on saving.
  while (pos < text.size()) {
    auto lf = text.find('\n', pos);
    std::string_view line =
        text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
    // Stray carriage returns before the line feed belong to the line break, not the line; kept,
    // they would move a section name or value on the next read.
    while (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    ini.lines_.emplace_back(line);
    if (lf == std::string_view::npos) break;
    pos = lf + 1;
  }
  return ini;
}

// The lines [begin, end) of the first section called `section`; begin is the header line.
// Both are lines_.size() when there is no such section.
std::pair<size_t, size_t> IniFile::FindSection(std::string_view section) const {
  size_t begin = lines_.size();
  for (size_t i = 0; i < lines_.size(); ++i) {
    std::string_view name;
    if (!SectionName(lines_[i], name)) continue;
    // Any header after the match ends the section, even one with the same name. Testing this
    // before the name keeps `begin` at the first match, so keys under a repeated header are not
    // found.
    if (begin != lines_.size()) return {begin, i};
    if (SameName(name, section)) begin = i;
  }
  return {begin, lines_.size()};
}

std::optional<size_t> IniFile::FindKey(std::string_view section, std::string_view key) const {
  auto [begin, end] = FindSection(section);
  // Starts below the header and stops at the first match, so of duplicate keys the upper one
  // counts.
  for (size_t i = begin == lines_.size() ? end : begin + 1; i < end; ++i) {
    std::string_view k, v;
    if (KeyLine(lines_[i], k, v) && SameName(k, key)) return i;
  }
  return std::nullopt;
}

// Bytes 187 and 188 come back as stored; for a text block the caller still has to run
// DecodeProfileBlock.
std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
  auto at = FindKey(section, key);
  if (!at) return std::nullopt;
  std::string_view k, v;
  KeyLine(lines_[*at], k, v);
  return ReadValue(v);
}

void IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  // Trimmed like the keys KeyLine returns, so the lookup below finds a key that an earlier Set
  // wrote.
  std::string clean_key = OneLine(Trim(key));
  std::string clean_value = OneLine(value);
  if (auto at = FindKey(section, clean_key)) {
    std::string_view k, v;
    KeyLine(lines_[*at], k, v);
    // Keeps the key's spelling from the file. `k` points into the line being replaced, which works
    // because the new string is complete before the assignment.
    lines_[*at] = std::string(k) + "=" + clean_value;
    return;
  }
  // The value goes in unquoted, so blanks at its ends are lost on reading unless the caller
  // encloses it in quotes, as EncodeProfileBlock does.
  std::string line = clean_key + "=" + clean_value;
  auto [begin, end] = FindSection(section);
  if (begin == lines_.size()) {
    // A new section goes at the end of the file, set off by a blank line.
    if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.emplace_back();
    lines_.push_back("[" + OneLine(section) + "]");
    lines_.push_back(std::move(line));
    return;
  }
  // After the section's last non-blank line, so blank lines before the next section stay there.
  size_t insert = end;
  // Stopping at begin + 1 keeps the new line below the header even in an empty section. With the
  // header at 4, a key at 5, a blank at 6 and the next header at 7, `insert` goes from 7 to 6.
  while (insert > begin + 1 && Trim(lines_[insert - 1]).empty())
    --insert;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert), std::move(line));
}

// Takes out the first match only; a duplicate further down the section is then what Get finds.
bool IniFile::Remove(std::string_view section, std::string_view key) {
  auto at = FindKey(section, key);
  if (!at) return false;
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*at));
  return true;
}

// Comments and blank lines up to the next header go too. A later section of the same name then
// becomes the one FindSection returns.
bool IniFile::RemoveSection(std::string_view section) {
  auto [begin, end] = FindSection(section);
  if (begin == lines_.size()) return false;
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(begin),
               lines_.begin() + static_cast<std::ptrdiff_t>(end));
  return true;
}

bool IniFile::HasSection(std::string_view section) const {
  return FindSection(section).first != lines_.size();
}

std::vector<std::string> IniFile::Keys(std::string_view section) const {
  std::vector<std::string> keys;
  auto [begin, end] = FindSection(section);
  for (size_t i = begin == lines_.size() ? end : begin + 1; i < end; ++i) {
    std::string_view k, v;
    if (KeyLine(lines_[i], k, v)) keys.emplace_back(k);
  }
  return keys;
}

std::vector<std::string> IniFile::Sections() const {
  std::vector<std::string> sections;
  for (const std::string& line : lines_) {
    std::string_view name;
    if (!SectionName(line, name)) continue;
    const bool known = std::any_of(sections.begin(), sections.end(),
                                   [&](const std::string& s) { return SameName(s, name); });
    if (!known) sections.emplace_back(name);
  }
  return sections;
}

std::string IniFile::Text() const {
  std::string out;
  const char* eol = crlf_ ? "\r\n" : "\n";
  for (const auto& line : lines_) {
    out += line;
    out += eol;
  }
  return out;
}

Status IniFile::Save() const {
  // A document built by FromText without a path can be read and changed, but not saved.
  if (path_.empty()) return MakeError(ENOENT, "A settings file without a name cannot be written.");
  if (Status written = WriteFileAtomically(path_, Text()); !written)
    return MakeError(written.code(), path_ + " could not be written: " + written.message());
  return Ok();
}

std::string GetProfileText(std::string_view section, std::string_view key,
                           std::string_view default_value, std::string_view file) {
  auto value = LoadFor(file).Get(section, key);
  // The default stands in for a missing key only; a key with an empty value gives empty text.
  return value ? *value : std::string(default_value);
}

// Wraps at each step and then reinterprets the bits as signed: "65299" gives -237, which converts
// back to 65299 as uint16_t. A sign or leading blank stops the loop at once, so "-5" gives 0.
int16_t ProfileNumberOf(std::string_view value) {
  uint16_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') break;
    n = static_cast<uint16_t>(n * 10u + static_cast<unsigned>(c - '0'));
  }
  return static_cast<int16_t>(n);
}

int16_t GetProfileNumber(std::string_view section, std::string_view key, int16_t default_value,
                         std::string_view file) {
  auto value = LoadFor(file).Get(section, key);
  return value ? ProfileNumberOf(*value) : default_value;
}

int32_t GetProfileLong(std::string_view section, std::string_view key, std::string_view file) {
  auto value = LoadFor(file).Get(section, key);
  return value ? ProfileLongOf(*value) : 0;
}

int32_t ProfileLongOf(std::string_view v) {
  bool negative = !v.empty() && v.front() == '-';
  if (negative) v.remove_prefix(1);
  uint32_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') break;
    n = n * 10u + static_cast<uint32_t>(c - '0');
  }
  // Unsigned arithmetic wraps where signed overflow would be undefined. For "-5", 0u - 5 is
  // 4294967291, which converts to -5.
  return static_cast<int32_t>(negative ? 0u - n : n);
}

Status PutProfileText(std::string_view section, std::string_view key, std::string_view value,
                      std::string_view file) {
  return PutValue(section, key, value, file);
}

Status PutProfileNumber(std::string_view section, std::string_view key, int64_t value,
                        std::string_view file) {
  return PutValue(section, key, std::to_string(value), file);
}

Status PutProfileBlock(std::string_view section, std::string_view key, std::string_view text,
                       std::string_view file) {
  return PutValue(section, key, EncodeProfileBlock(text), file);
}

// Line breaks must be encoded before Set, whose OneLine would turn them into blanks. Each byte
// maps to one byte, hence the reserve of size plus two quotes. The mapping loses information:
// double quotes and tabs do not come back on decoding.
std::string EncodeProfileBlock(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    switch (c) {
      case '"':
        out += '\'';
        break;
      case '\r':
        out += kBlockCr;
        break;
      case '\n':
        out += kBlockLf;
        break;
      case '\t':
        out += ' ';
        break;
      default:
        out += c;
    }
  }
  out += '"';
  return out;
}

// Expects a value already read through Get, which removed the enclosing quotes; they are not
// stripped here.
std::string DecodeProfileBlock(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == kBlockCr)
      c = '\r';
    else if (c == kBlockLf)
      c = '\n';
  }
  return out;
}

// A missing number and an empty value both give empty text.
std::string GetProfileNumbered(std::string_view section, int number, std::string_view file) {
  return GetProfileText(section, std::to_string(number), "", file);
}

Status PutProfileNumbered(std::string_view section, int number, std::string_view value,
                          std::string_view file) {
  return PutProfileText(section, std::to_string(number), value, file);
}

std::string FormatNumberList(std::span<const int> ascending) {
  // Sorts a copy, so the caller's order does not matter: 5, 0, 3 gives "0, 3, 5". Duplicates are
  // kept.
  std::vector<int> sorted(ascending.begin(), ascending.end());
  std::sort(sorted.begin(), sorted.end());
  std::string out;
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (i) out += ", ";
    out += std::to_string(sorted[i]);
  }
  return out;
}

std::vector<int16_t> ParseNumberList(std::string_view text) {
  std::vector<int16_t> out;
  // Without this test a blank text would pass through the loop once and give a single 0.
  if (Trim(text).empty()) return out;
  for (;;) {
    auto comma = text.find(',');
    std::string_view piece = text.substr(0, comma);
    // ProfileNumberOf does not skip blanks, so the one after each comma in ", " would make the
    // number read as 0.
    while (!piece.empty() && IsBlank(piece.front()))
      piece.remove_prefix(1);
    out.push_back(ProfileNumberOf(piece));
    // The test comes after the push, so text behind the last comma counts as a piece even when
    // empty: "1," gives 1, 0.
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

}  // namespace vl
