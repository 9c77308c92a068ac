/*
 * Turns the bytes of an update file into rows of typed values. PieceReader buffers the file, folds
 * line ends and hands out bounded pieces, and ParseUpdateLine splits one piece by a string of type
 * letters. The values it returns point into the piece, so they must be used before the next Read
 * refills that string.
 */
#include "core/vendordb/update_file.h"

namespace vl {

// The cast to unsigned char keeps byte 0xFF apart from EOF. Once a read yields nothing, raw_end_
// stops further reads.
int PieceReader::Raw() {
  if (pos_ == len_) {
    if (raw_end_) return EOF;
    len_ = std::fread(buffer_, 1, sizeof buffer_, file_);
    pos_ = 0;
    if (len_ == 0) {
      raw_end_ = true;
      error_ = std::ferror(file_) != 0;
      return EOF;
    }
  }
  return static_cast<unsigned char>(buffer_[pos_++]);
}

// Looks one character past a CR and keeps it in pending_ unless it was LF: CR CR LF comes out as
// CR, then LF. The kept value may be EOF, which the next call returns.
int PieceReader::Get() {
  int c = has_pending_ ? pending_ : Raw();
  has_pending_ = false;
  if (c != '\r') return c;
  int next = Raw();
  if (next == '\n') return '\n';
  pending_ = next;
  has_pending_ = true;
  return c;
}

bool PieceReader::Read(size_t max, std::string& piece) {
  piece.clear();
  while (piece.size() < max) {
    int c = Get();
    if (c == EOF) {
      eof_ = true;
      break;
    }
    piece += static_cast<char>(c);
    if (c == '\n') break;
  }
  return !piece.empty();
}

int64_t CountUpdateLines(std::FILE* file) {
  PieceReader reader(file);
  std::string piece;
  int64_t count = 0;
  do {
    reader.Read(kUpdateCountPiece, piece);
    ++count;
  } while (!reader.eof() && !reader.error());
  return count;
}

// With types "NAAN", 12,"Ab",,7 gives 12, Ab, a blank and 7. A line that ends early is still a
// row: 5 alone gives 5, two blanks and 0. Characters after the last type are ignored.
UpdateLine ParseUpdateLine(std::string_view s, std::string_view types,
                           std::vector<UpdateValue>& values) {
  values.clear();
  if (s.empty() || s.front() == '\n') return UpdateLine::kEmpty;
  if (s.back() == '\n') s.remove_suffix(1);
  size_t pos = 0;
  for (char type : types) {
    UpdateValue value;
    if (type == 'A') {
      if (pos < s.size() && s[pos] == '"') {
        const size_t close = s.find('"', pos + 1);
        if (close == std::string_view::npos) return UpdateLine::kMissingQuote;
        value.quoted = true;
        value.text = s.substr(pos + 1, close - pos - 1);
        pos = close + 1;
      }
      if (pos < s.size()) ++pos;  // the separator, whatever it is
    } else if (type == 'N') {
      uint32_t n = 0;  // wraps modulo 2^32
      while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9')
        n = n * 10u + static_cast<uint32_t>(s[pos++] - '0');
      if (pos < s.size() && s[pos] == ',') ++pos;
      value.number = static_cast<int32_t>(n);
    } else {
      return UpdateLine::kUnknownType;
    }
    values.push_back(value);
  }
  return UpdateLine::kRow;
}

}  // namespace vl
