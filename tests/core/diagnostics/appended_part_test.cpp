/*
 * Checks how a part, a letter with a trailer behind it, is appended to a container file, cut off
 * again and given a new header. The fixture builds a container with one section, keeps its bytes
 * in sections_ and writes a letter; most tests then compare file bytes with strings built here. A
 * long trailer takes 463 bytes: marker 12, header 431, name 12, start 4, length 4. A short one has
 * a 52-byte header and takes 84. Both end in the same 20 bytes, so the start field lies 8 bytes
 * before the end of the file.
 */
#include "core/diagnostics/appended_part.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "core/diagnostics/container.h"
#include "core/platform/atomic_file.h"
#include "support/confirmation_numbers.h"
#include "support/temp_home.h"

namespace vl {
namespace {

// The explicit count keeps the closing NUL as part of the marker: 11 characters and one zero byte.
// Without it the string would stop at 11 and the offsets counted from the trailer would be one
// off.
const std::string kMarker("HeAdEr_MaRk\0", 12);

// Low byte first: 2753 is 0x0AC1 and gives C1 0A 00 00.
std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i)
    s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  return s;
}

// A text field as the layout gives it: the text, then zeros up to the width.
std::string Field(const std::string& text, size_t width) {
  // Longer text is cut and shorter text is padded, so the result has exactly the width. Text that
  // fills the width gets no closing zero.
  std::string f = text.substr(0, width);
  f.resize(width, '\0');
  return f;
}

// Does not descend, so the letters folder counts as one entry. With PKG that makes 2, and a
// leftover temporary file beside them would make 3.
size_t FilesIn(const std::string& dir) {
  size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir))
    ++n;
  return n;
}

class AppendedPart : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreateDataFile(path_));
    ASSERT_TRUE(WriteSection(path_, 1, std::vector<uint8_t>(84, 'd')));
    // Taken before a part is appended, so these are the bytes a successful cut must bring back.
    sections_ = dir_.Read("PKG");
    dir_.Write("letters/LETTERVW.RP_", "Dear vendor,\r\nit does not work.\r\n");
    request_.product = "A product name longer than thirty characters";
    request_.request_type = RequestType::kRegistration;
    // The layout test finds just the low byte, 0x03, in the header.
    request_.priority = 0x1203;
    request_.support_status = "Warranty";
    request_.vendor = "Vendor Inc.";
    request_.description = "Printer jams";
    request_.vendor_email = "help@vendor.example";
  }
  // Reads the disk on each call, so a test that rewrites the letter compares against the new text.
  std::string Letter() { return dir_.Read("letters/LETTERVW.RP_"); }

  // Must stay ahead of the two paths: members are initialised in declaration order and both paths
  // are made from it.
  test::TempDir dir_;
  std::string path_ = dir_ / "PKG";
  std::string letter_path_ = dir_ / "letters/LETTERVW.RP_";
  std::string sections_;
  PartRequest request_;
};

TEST_F(AppendedPart, TrailerLayoutIsExact) {
  ASSERT_EQ(AppendPart(path_, letter_path_, request_, test::Conf("6AVP0042.02S")),
            AppendResult::kDone);
  // The 44-character product is cut to 30 so that its 31-byte field still ends in a zero. The
  // confirmation then starts at 37 (31 + 1 + 1 + 4) and the status byte at 50 (37 + 13), offsets
  // that other tests here rely on.
  std::string expected_header =
      Field("A product name longer than thi", 31) + "\x04" + "\x03" + std::string(4, '\0') +
      Field("6AVP0042.02S", 13) + std::string("\x03\x00\x00\x00", 4) + Field("Warranty", 26) +
      Field("Vendor Inc.", 31) + Field("Printer jams", 64) + std::string(48, '\0') +
      Field("help@vendor.example", 76) + std::string(132, '\0');
  ASSERT_EQ(expected_header.size(), 431u);
  // The letter goes directly behind the sections, so its start equals their size. The 12-character
  // name fills its field with no zero after it.
  std::string expected = sections_ + Letter() + kMarker + expected_header + "LETTERVW.RP_" +
                         Le32(static_cast<uint32_t>(sections_.size())) +
                         Le32(static_cast<uint32_t>(Letter().size()));
  EXPECT_EQ(dir_.Read("PKG"), expected);

  const Result<PartHeader> read = ReadPartHeader(path_);
  ASSERT_TRUE(read);
  const PartHeader& header = *read;
  expected_header[52] = 1;  // a reader marks the long form
  EXPECT_EQ(std::string(header.begin(), header.end()), expected_header);
  PartHeaderFields f = ParsePartHeader(header);
  EXPECT_EQ(TextOf(f.confirmation), "6AVP0042.02S");
  EXPECT_EQ(f.status, RequestStatus::kUnread);
  EXPECT_EQ(f.long_form, 1);
}

TEST_F(AppendedPart, SecondAppendReplacesTheFirst) {
  ASSERT_EQ(AppendPart(path_, letter_path_, request_, std::nullopt), AppendResult::kDone);
  dir_.Write("letters/LETTERVW.RP_", "A shorter letter.");
  ASSERT_EQ(AppendPart(path_, letter_path_, request_, test::Conf("6AVP0043.02S")),
            AppendResult::kDone);
  std::string raw = dir_.Read("PKG");
  EXPECT_EQ(raw.substr(0, sections_.size()), sections_);
  EXPECT_EQ(raw.size(), sections_.size() + Letter().size() + 463);
  // find gives the first marker in the file; when that is already the one 463 bytes from the end,
  // no earlier trailer has survived the second append.
  EXPECT_EQ(raw.find(kMarker), raw.size() - 463) << "exactly one trailer";
  std::vector<uint8_t> record(84);
  EXPECT_TRUE(ReadSection(path_, 1, record));
  EXPECT_EQ(record, std::vector<uint8_t>(84, 'd'));
  const std::string with_part = dir_.Read("PKG");
  // The missing letter must be noticed before the old part is given up, or the container would end
  // with no part at all.
  EXPECT_EQ(AppendPart(path_, dir_ / "missing", request_, std::nullopt), AppendResult::kFailed);
  EXPECT_EQ(dir_.Read("PKG"), with_part) << "a failed append keeps the old part";
  EXPECT_EQ(AppendPart(dir_ / "missing", letter_path_, request_, std::nullopt),
            AppendResult::kFailed);
}

TEST_F(AppendedPart, CutRestoresTheSections) {
  // With no trailer there is nothing to cut, which is reported apart from a file that cannot be
  // opened, and the bytes stay the same.
  EXPECT_EQ(CutLastPart(path_), CutResult::kNoTrailer);
  EXPECT_EQ(dir_.Read("PKG"), sections_);
  EXPECT_EQ(CutLastPart(dir_ / "missing"), CutResult::kCannotOpen);

  ASSERT_EQ(AppendPart(path_, letter_path_, request_, std::nullopt), AppendResult::kDone);
  EXPECT_EQ(CutLastPart(path_), CutResult::kCut);
  EXPECT_EQ(dir_.Read("PKG"), sections_);
  EXPECT_EQ(FilesIn(dir_.path()), 2u) << "no temporary file is left behind";
}

TEST_F(AppendedPart, FailedCutLeavesTheContainerAsItWas) {
  ASSERT_EQ(AppendPart(path_, letter_path_, request_, std::nullopt), AppendResult::kDone);
  std::string whole = dir_.Read("PKG");

  // A start beyond the end of the file: the copy comes up short.
  std::string bad = whole;
  // Four bytes replace four, so the file keeps its size and the trailer is still found; just the
  // start in it is wrong.
  bad.replace(bad.size() - 8, 4, Le32(static_cast<uint32_t>(whole.size() + 10)));
  ASSERT_TRUE(WriteFileAtomically(path_, bad));
  EXPECT_EQ(CutLastPart(path_), CutResult::kCopyError);
  EXPECT_EQ(dir_.Read("PKG"), bad);

  // The copy cannot be written (a file-size limit fails the write as a full disk would).
  ASSERT_TRUE(WriteFileAtomically(path_, whole));
  CutResult r;
  {
    // The head alone is 2754 bytes, so a limit of 100 stops the copy early. The block confines the
    // limit to the cut, and the checks run after it.
    test::FileSizeLimit limit(100);
    r = CutLastPart(path_);
  }
  EXPECT_EQ(r, CutResult::kCopyError);
  EXPECT_EQ(dir_.Read("PKG"), whole);
  EXPECT_EQ(FilesIn(dir_.path()), 2u);
}

TEST_F(AppendedPart, CutRefusesATrailerWhoseStartIsNotInTheFile) {
  ASSERT_EQ(AppendPart(path_, letter_path_, request_, std::nullopt), AppendResult::kDone);
  const std::string whole = dir_.Read("PKG");
  // Where the trailer begins, which is also the highest start that a cut accepts.
  const size_t marker = whole.size() - 463;
  // A start is accepted from 2754, the first byte behind the head, up to and including the marker;
  // 2753 is the last byte of the head. In the case of start 0 the letter's name and length are
  // still in the trailer, unlike the all-zero tail that RewritePartHeader adds, which can be cut.
  struct Case {
    const char* what;
    uint32_t start;
  } cases[] = {
      {"start 0 would cut the file to nothing", 0},
      {"inside the preamble", 40},
      {"inside the directory", 2753},
      {"past the marker", static_cast<uint32_t>(marker + 1)},
      {"past the end", static_cast<uint32_t>(whole.size() + 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bad = whole;
    bad.replace(bad.size() - 8, 4, Le32(c.start));
    ASSERT_TRUE(WriteFileAtomically(path_, bad));
    EXPECT_EQ(CutLastPart(path_), CutResult::kCopyError);
    EXPECT_EQ(dir_.Read("PKG"), bad) << "the file is kept as it was";
  }
  // At the very edges the start is sound: right behind the head, and at the marker (no bytes).
  ASSERT_TRUE(CreateDataFile(path_));
  // There are no sections here, so the part starts at 2754, the lowest start allowed.
  ASSERT_EQ(AppendPart(path_, letter_path_, request_, std::nullopt), AppendResult::kDone);
  EXPECT_EQ(CutLastPart(path_), CutResult::kCut);
  EXPECT_EQ(dir_.Read("PKG").size(), 2754u);
  dir_.Write("letters/empty", "");
  // An empty letter puts start and marker at the same place, 2754, the highest start allowed for
  // this file.
  ASSERT_EQ(AppendPart(path_, dir_ / "letters/empty", request_, std::nullopt), AppendResult::kDone);
  EXPECT_EQ(CutLastPart(path_), CutResult::kCut);
  EXPECT_EQ(dir_.Read("PKG").size(), 2754u);
}

TEST_F(AppendedPart, ATrailerWithoutAPartIsReplacedByTheNextAppend) {
  // A reply's status reaches a request that never had a letter: a trailer with start 0.
  PartHeader status = MakePartHeader(request_, test::Conf("6AVP0044"));
  // The file has no trailer yet, so this adds one directly behind the sections.
  ASSERT_EQ(RewritePartHeader(path_, status), RewriteResult::kDone);
  ASSERT_EQ(AppendPart(path_, letter_path_, request_, test::Conf("6AVP0044")), AppendResult::kDone);
  const std::string raw = dir_.Read("PKG");
  // The letter has to follow the sections directly. If the status trailer stayed in between, a
  // later cut would leave it behind.
  EXPECT_EQ(raw.substr(0, sections_.size()), sections_);
  EXPECT_EQ(raw.find(kMarker), raw.size() - 463) << "exactly one trailer";
  EXPECT_EQ(CutLastPart(path_), CutResult::kCut);
  EXPECT_EQ(dir_.Read("PKG"), sections_);
  // Now the trailer stands alone. Its start of 0 must not be taken as the length to keep, or the
  // sections would be lost.
  ASSERT_EQ(RewritePartHeader(path_, status), RewriteResult::kDone);
  EXPECT_EQ(CutLastPart(path_), CutResult::kCut) << "cut at its marker";
  EXPECT_EQ(dir_.Read("PKG"), sections_);
}

// An older file: marker, 52 header bytes, name, start, length.
std::string ShortTrailer(uint32_t start, uint32_t length) {
  // 31 + 2 + 4 + 13 + 2 = 52 bytes, the same layout as the beginning of a long header, with the
  // status again at offset 50.
  std::string header52 = Field("Old product", 31) + "\x01\x02" + std::string(4, '\0') +
                         Field("OLDCONF", 13) + std::string("\x01\x00", 2);
  return kMarker + header52 + Field("OLD.TXT", 12) + Le32(start) + Le32(length);
}

TEST_F(AppendedPart, ReadsShortTrailer) {
  std::string file =
      sections_ + "old part" + ShortTrailer(static_cast<uint32_t>(sections_.size()), 8);
  ASSERT_TRUE(WriteFileAtomically(path_, file));
  const Result<PartHeader> read = ReadPartHeader(path_);
  ASSERT_TRUE(read);
  const PartHeader& header = *read;
  // Skips the 12 marker bytes and takes the 52 of the header. The reader fills the other 379 with
  // zeros, so offset 52 stays 0 and long_form tells the short form from the long one.
  std::string expected = ShortTrailer(0, 0).substr(12, 52) + std::string(431 - 52, '\0');
  EXPECT_EQ(std::string(header.begin(), header.end()), expected);
  EXPECT_EQ(ParsePartHeader(header).long_form, 0);
  EXPECT_EQ(CutLastPart(path_), CutResult::kCut);
  EXPECT_EQ(dir_.Read("PKG"), sections_);

  EXPECT_EQ(ReadPartHeader(path_).code(), ENOENT) << "none";
}

TEST_F(AppendedPart, RewriteHeaderOfEachTrailerForm) {
  PartHeader fresh = MakePartHeader(request_, test::Conf("6AVP0045.02S"));
  fresh[50] = 1;  // Closed

  // Long: in place; the file keeps its length and the start and length that a cut needs.
  ASSERT_EQ(AppendPart(path_, letter_path_, request_, std::nullopt), AppendResult::kDone);
  std::string before = dir_.Read("PKG");
  ASSERT_EQ(RewritePartHeader(path_, fresh), RewriteResult::kDone);
  std::string after = dir_.Read("PKG");
  EXPECT_EQ(after.size(), before.size());
  // 451 is the header's 431 bytes plus the 20 of name, start and length, so this prefix includes
  // the marker.
  EXPECT_EQ(after.substr(0, before.size() - 451), before.substr(0, before.size() - 451));
  EXPECT_EQ(after.substr(after.size() - 451, 431), std::string(fresh.begin(), fresh.end()));
  EXPECT_EQ(after.substr(after.size() - 20), before.substr(before.size() - 20));
  EXPECT_EQ(CutLastPart(path_), CutResult::kCut);
  EXPECT_EQ(dir_.Read("PKG"), sections_);

  // Short: becomes long, with the old name, start and length behind the new header.
  std::string old_tail = ShortTrailer(static_cast<uint32_t>(sections_.size()), 3);
  ASSERT_TRUE(WriteFileAtomically(path_, sections_ + "abc" + old_tail));
  ASSERT_EQ(RewritePartHeader(path_, fresh), RewriteResult::kDone);
  // The file grows by 379 bytes (431 - 52). The part itself does not move, so the old start
  // remains valid.
  EXPECT_EQ(dir_.Read("PKG"), sections_ + "abc" + kMarker +
                                  std::string(fresh.begin(), fresh.end()) +
                                  old_tail.substr(old_tail.size() - 20));

  // None: a trailer with an empty name, start 0 and length 0 is added.
  ASSERT_TRUE(WriteFileAtomically(path_, sections_));
  ASSERT_EQ(RewritePartHeader(path_, fresh), RewriteResult::kDone);
  EXPECT_EQ(dir_.Read("PKG"),
            sections_ + kMarker + std::string(fresh.begin(), fresh.end()) + std::string(20, '\0'));

  EXPECT_EQ(RewritePartHeader(dir_ / "missing", fresh), RewriteResult::kCannotOpen);
}

TEST(PartTrailer, ParsesOnlyWhereTheMarkerBelongs) {
  // In a tail of 500 bytes a long trailer's marker would stand at 37 (500 - 463) and a short one's
  // at 416 (500 - 84).
  std::vector<uint8_t> tail(500, 0);
  EXPECT_FALSE(ParsePartTrailer(tail, tail.size()));
  std::copy(kMarker.begin(), kMarker.end(), tail.begin() + 10);  // neither 463 nor 84 from the end
  EXPECT_FALSE(ParsePartTrailer(tail, tail.size()));
  // A marker with nothing behind it: 12 bytes are fewer than the 84 of the shortest trailer, so
  // there is no room for the fields.
  std::vector<uint8_t> tiny(kMarker.begin(), kMarker.end());
  EXPECT_FALSE(ParsePartTrailer(tiny, tiny.size()));
  EXPECT_FALSE(ParsePartTrailer(tail, 10)) << "a tail longer than the file";
}

}  // namespace
}  // namespace vl
