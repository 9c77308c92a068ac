// Initialisation files ("profiles"): the SettingsFile VENDLINK.INI, CLIENT.INI, WIN.INI, the
// RequestFile and the LaunchFile all share this syntax and these operations.
//
// File syntax, as the program relies on it:
//   [Section]            a section starts with its name in square brackets
//   Key=Value            each following line, until the next section, holds a key and its value
//   Sections and keys match regardless of case (ASCII letters).
//   Writing a key replaces its value where it stands; a new key goes at the end of its section;
//   a new section at the end of the file; a missing file is created.
//   A value read back loses the blanks around it and one pair of enclosing "" or '' quotes.
//   Text is single-byte (Windows-1252); lines end in LF, or in CR LF where the file already does.
//
// Text blocks (multi-line texts kept as one value):
//   written: every " becomes ', the text is put between "", CR (13) → byte 187, LF (10) → byte 188,
//            tab → space;
//   read:    the quotes go as for any value, bytes 187 and 188 become CR and LF again.
//
// Number lists: ascending decimal numbers joined by ", " ("0, 3, 5"). Read back, every piece
// between commas is a number as a profile number is read, so an empty piece or one that is not a
// number reads as 0 ("1,,2" gives 1, 0, 2); an empty text is an empty list.
//
// File names: an empty name means the SettingsFile; a name without a directory lies in the
// Windows directory (core/platform/paths.h). Every write replaces the file atomically and says
// whether it worked (its error's code the errno of the cause, its message "<path> could not be
// written: <cause>"); the caller decides what the user is told.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/platform/result.h"

namespace vl {

// Longest value a read returns; a longer one is cut.
inline constexpr size_t kProfileValueLimit = 32000;

// The full path a profile operation uses for `file`.
std::string ProfilePath(std::string_view file);
// The SettingsFile: the Windows directory followed by VENDLINK.INI.
std::string SettingsFilePath();

// One initialisation file held in memory, for code that reads or writes many keys of one file in
// one operation (one read, one atomic write). Lines it does not understand are kept as they are.
class IniFile {
 public:
  // A missing or unreadable file gives an empty document for that path.
  static IniFile Load(std::string path);
  static IniFile FromText(std::string_view text, std::string path = {});

  const std::string& path() const { return path_; }
  // The value as a read gives it (blanks and one pair of quotes removed, cut at the limit), or
  // nothing when the key is missing.
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  void Set(std::string_view section, std::string_view key, std::string_view value);
  bool Remove(std::string_view section, std::string_view key);
  bool RemoveSection(std::string_view section);
  bool HasSection(std::string_view section) const;
  // Keys of a section in file order (as written in the file).
  std::vector<std::string> Keys(std::string_view section) const;
  // Names of the sections in file order, each once (where it first occurs).
  std::vector<std::string> Sections() const;

  std::string Text() const;
  // Atomic replacement of the file at path().
  [[nodiscard]] Status Save() const;

 private:
  std::pair<size_t, size_t> FindSection(std::string_view section) const;
  std::optional<size_t> FindKey(std::string_view section, std::string_view key) const;

  std::string path_;
  std::vector<std::string> lines_;
  bool crlf_ = false;
};

std::string GetProfileText(std::string_view section, std::string_view key,
                           std::string_view default_value, std::string_view file = {});
// Signed 16-bit: the value's leading decimal digits modulo 2^16; 0 when it does not start with
// digits; `default_value` when the key is missing.
int16_t GetProfileNumber(std::string_view section, std::string_view key, int16_t default_value,
                         std::string_view file = {});
// How a profile number is read from its text (exposed for callers that hold the text already).
int16_t ProfileNumberOf(std::string_view value);
// A 32-bit decimal number ([Last Check]); 0 when missing or not a number.
int32_t GetProfileLong(std::string_view section, std::string_view key, std::string_view file = {});
// How a 32-bit profile number is read from its text: an optional '-', then decimal digits
// modulo 2^32; 0 when there are none.
int32_t ProfileLongOf(std::string_view value);

[[nodiscard]] Status PutProfileText(std::string_view section, std::string_view key,
                                    std::string_view value, std::string_view file = {});
[[nodiscard]] Status PutProfileNumber(std::string_view section, std::string_view key, int64_t value,
                                      std::string_view file = {});
[[nodiscard]] Status PutProfileBlock(std::string_view section, std::string_view key,
                                     std::string_view text, std::string_view file = {});

// The value PutProfileBlock writes for `text` (quotes included).
std::string EncodeProfileBlock(std::string_view text);
// Bytes 187 and 188 back to CR and LF.
std::string DecodeProfileBlock(std::string_view text);

// Numbered keys: "0", "1", ...
std::string GetProfileNumbered(std::string_view section, int number, std::string_view file = {});
[[nodiscard]] Status PutProfileNumbered(std::string_view section, int number,
                                        std::string_view value, std::string_view file = {});

std::string FormatNumberList(std::span<const int> ascending);
std::vector<int16_t> ParseNumberList(std::string_view text);

}  // namespace vl
