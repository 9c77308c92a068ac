// Database update files: one plain-text file per table, "<table>.txt" in the Update directory,
// one row per line.
//
// A line holds the values of the table's fields in field order, separated by commas (vendors
// leave out field 5, products hold fields 1 to 11 and then 13; the sort keys are computed):
//
//   A   a double-quoted text that runs to the next double quote (there is no escape, so a text
//       cannot hold one; commas inside the quotes belong to the text), or nothing for a blank;
//       either way the next character, the separating comma, is passed over. An unquoted text
//       is therefore misread: one character is skipped, the field is left blank, and the next
//       field is read from there.
//   N   a run of decimal digits, no sign; none gives 0; the value is taken modulo 2^32 as a
//       signed 32-bit number; then one comma, if there is one.
//   The first value is the row's key. Any other type letter makes the line damaged, and so does
//   a text without its closing quote.
//
// Lines end in LF or CR LF; the file is read as text (CR LF becomes LF, a lone CR is a
// character). A line is read in pieces of at most 511 characters, the line end included, each
// piece taken as a line of its own; a piece with nothing before its line end is skipped.
// Counting for the progress reads pieces of at most 510 characters and counts every read up to
// and including the one that meets the end of the file: n lines that end with a line end count
// n + 1, an empty file 1, and a file whose last line has no line end n.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

inline constexpr size_t kUpdateApplyPiece = 511;
inline constexpr size_t kUpdateCountPiece = 510;

// Reads a file as a C library reads it in text mode with fgets.
class PieceReader {
 public:
  explicit PieceReader(std::FILE* file) : file_(file) {}  // not owned
  PieceReader(const PieceReader&) = delete;
  PieceReader& operator=(const PieceReader&) = delete;

  // At most `max` characters, stopping after a line end; false (and `piece` empty) when nothing
  // could be read.
  bool Read(size_t max, std::string& piece);
  // The end of the file has been met by a read.
  bool eof() const { return eof_; }
  bool error() const { return error_; }

 private:
  int Raw();
  int Get();

  std::FILE* file_;
  char buffer_[8192];
  size_t pos_ = 0;
  size_t len_ = 0;
  int pending_ = 0;
  bool has_pending_ = false;
  bool eof_ = false;
  bool raw_end_ = false;
  bool error_ = false;
};

int64_t CountUpdateLines(std::FILE* file);

struct UpdateValue {
  bool quoted = false;    // a text given in quotes
  std::string_view text;  // a text field's value; empty for a blank
  int32_t number = 0;     // a number field's value
};

enum class UpdateLine { kRow, kEmpty, kMissingQuote, kUnknownType };

// Parses one piece. `types` holds the type letter of each value in file order ("NAAN" for
// vendors). The values view `piece`.
UpdateLine ParseUpdateLine(std::string_view piece, std::string_view types,
                           std::vector<UpdateValue>& values);

}  // namespace vl
