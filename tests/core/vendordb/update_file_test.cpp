/*
 * Fixes how the text of an update file is counted, cut into pieces and turned into typed values,
 * without a database. CountUpdateLines tells how many reads a file takes, PieceReader hands out
 * the text piece by piece, and ParseUpdateLine splits one piece according to a string with one
 * type letter per field. Counting and applying use different piece lengths, so a long line can
 * give different numbers in the two.
 */
#include "core/vendordb/update_file.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace vl {
namespace {

// A FILE* over the bytes, as the update step reads its files.
class MemoryFile {
 public:
  // An empty buffer may be refused by fmemopen, so an empty file comes from tmpfile instead.
  // Otherwise the stream reads directly from bytes_, which must stay in place until the destructor
  // has closed it.
  explicit MemoryFile(std::string bytes) : bytes_(std::move(bytes)) {
    file_ = bytes_.empty() ? std::tmpfile() : ::fmemopen(bytes_.data(), bytes_.size(), "rb");
  }
  ~MemoryFile() { std::fclose(file_); }
  std::FILE* get() const { return file_; }

 private:
  std::string bytes_;
  std::FILE* file_;
};

// The end is tested before each read, so even an empty file gives one piece. After a final line
// end the reader has not yet met the end of the file, which adds an empty last piece; "a\nb" adds
// none.
std::vector<std::string> Pieces(const std::string& bytes, size_t max) {
  MemoryFile file(bytes);
  PieceReader reader(file.get());
  std::vector<std::string> pieces;
  std::string piece;
  while (!reader.eof()) {
    reader.Read(max, piece);
    pieces.push_back(piece);
  }
  return pieces;
}

TEST(UpdateFile, LinesAreCountedByReadsUpToTheEndOfTheFile) {
  // A read stops after a line end or 510 characters, and the read that meets the end of the file
  // counts too. So 1000 characters take two reads, 510 and 490, while "a\n" takes one for the line
  // and one for the end.
  struct Case {
    std::string bytes;
    int64_t count;
  } cases[] = {
      {"", 1},
      {"a\n", 2},
      {"a\nb\n", 3},
      {"a\nb", 2},
      {"a\r\nb\r\n", 3},
      {"\n\n\n", 4},
      {std::string(509, 'x') + "\n", 2},
      {std::string(510, 'x') + "\n", 3},  // the line end needs a read of its own
      {std::string(1000, 'x'), 2},
      {std::string(100, 'x') + "\n" + std::string(600, 'y'), 3},
  };
  for (const Case& c : cases) {
    MemoryFile file(c.bytes);
    EXPECT_EQ(CountUpdateLines(file.get()), c.count) << c.bytes.size() << " bytes";
  }
  std::string hundred;
  for (int i = 0; i < 100; ++i)
    hundred += "1,\"x\"\n";
  MemoryFile file(hundred);
  EXPECT_EQ(CountUpdateLines(file.get()), 101);
}

TEST(UpdateFile, LinesAreReadInPiecesOfAtMost511CharactersAsInTextMode) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Pieces("", kUpdateApplyPiece), V{""});
  EXPECT_EQ(Pieces("a\r\nb", kUpdateApplyPiece), (V{"a\n", "b"}));
  // Only a carriage return directly before a line feed is dropped; the others stay in the text.
  EXPECT_EQ(Pieces("a\rb\r\r\n", kUpdateApplyPiece), (V{"a\rb\r\n", ""}));
  EXPECT_EQ(Pieces("a\r", kUpdateApplyPiece), V{"a\r"});
  const std::string x511(511, 'x');
  EXPECT_EQ(Pieces(x511 + "\n", kUpdateApplyPiece), (V{x511, "\n", ""}));
  EXPECT_EQ(Pieces(x511 + "yz\r\n", kUpdateApplyPiece), (V{x511, "yz\n", ""}));
  // The dropped carriage return does not count towards the limit: 510 characters and the line feed
  // fill one piece of 511.
  EXPECT_EQ(Pieces(std::string(510, 'x') + "\r\n", kUpdateApplyPiece),
            (V{std::string(510, 'x') + "\n", ""}));
}

struct ParseCase {
  const char* why;
  std::string line;
  UpdateLine result;
  std::vector<std::string> values;  // texts as "'text'" when quoted, "-" when blank; numbers
};

// Tells an empty quoted text, shown as '', from a blank one, shown as "-". The types string must
// be at least as long as the list of values.
std::vector<std::string> Show(const std::vector<UpdateValue>& values, std::string_view types) {
  std::vector<std::string> out;
  for (size_t i = 0; i < values.size(); ++i) {
    if (types[i] == 'N')
      out.push_back(std::to_string(values[i].number));
    else
      out.push_back(values[i].quoted ? "'" + std::string(values[i].text) + "'" : "-");
  }
  return out;
}

TEST(UpdateFile, VendorLinesParseWithEveryQuirkOfTheFormat) {
  // After each field one character is skipped, whatever it is, and a text that does not start with
  // a quote is blank. In "1,Acme,..." the 1 is read and the comma skipped; A and c each stand for
  // a blank text, and the number then starts at m, giving 0. In "5,,,4" the same steps land on the
  // 4.
  const std::string types = "NAAN";
  const ParseCase cases[] = {
      {"plain",
       "12,\"Acme Corp\",\"sales@acme.example\",3\n",
       UpdateLine::kRow,
       {"12", "'Acme Corp'", "'sales@acme.example'", "3"}},
      {"comma inside quotes",
       "1,\"Smith, Jones & Co\",\"a@b\",2",
       UpdateLine::kRow,
       {"1", "'Smith, Jones & Co'", "'a@b'", "2"}},
      {"unquoted text skips one character",
       "1,Acme,\"a@b\",3\n",
       UpdateLine::kRow,
       {"1", "-", "-", "0"}},
      {"blank texts", "5,,,4\n", UpdateLine::kRow, {"5", "-", "-", "4"}},
      {"empty quotes", "5,\"\",\"\",4\n", UpdateLine::kRow, {"5", "''", "''", "4"}},
      {"numbers modulo 2^32",
       "4294967297,\"x\",\"y\",4294967295",
       UpdateLine::kRow,
       {"1", "'x'", "'y'", "-1"}},
      {"into the sign bit",
       "2147483648,\"x\",\"y\",99999999999999999999",
       UpdateLine::kRow,
       {"-2147483648", "'x'", "'y'", "1661992959"}},
      {"no digits give 0", ",\"x\",\"y\",\n", UpdateLine::kRow, {"0", "'x'", "'y'", "0"}},
      {"no sign", "-5,\"x\",\"y\",3", UpdateLine::kRow, {"0", "-", "-", "0"}},
      {"any separator", "1,\"ab\"x\"cd\";2", UpdateLine::kRow, {"1", "'ab'", "'cd'", "2"}},
      {"short line", "7\n", UpdateLine::kRow, {"7", "-", "-", "0"}},
      {"missing closing quote", "1,\"Acme,3\n", UpdateLine::kMissingQuote, {}},
      {"quote cut by the piece", "1,\"Acme", UpdateLine::kMissingQuote, {}},
      {"nothing before the line end", "\n", UpdateLine::kEmpty, {}},
      {"end of file", "", UpdateLine::kEmpty, {}},
      {"a blank is something", " \n", UpdateLine::kRow, {"0", "-", "-", "0"}},
  };
  for (const ParseCase& c : cases) {
    std::vector<UpdateValue> values;
    EXPECT_EQ(ParseUpdateLine(c.line, types, values), c.result) << c.why;
    // The values are compared only for a complete row; for other results nothing is expected of
    // them.
    if (c.result == UpdateLine::kRow) {
      EXPECT_EQ(Show(values, types), c.values) << c.why;
    }
  }
}

TEST(UpdateFile, AFieldTypeOtherThanTextOrNumberDamagesTheLine) {
  std::vector<UpdateValue> values;
  // The user table: name, version, serial, two numbers and a date.
  EXPECT_EQ(ParseUpdateLine("\"Widget\",\"1.0\",\"SN\",2,0,738000\n", "AAANND", values),
            UpdateLine::kUnknownType);
}

}  // namespace
}  // namespace vl
