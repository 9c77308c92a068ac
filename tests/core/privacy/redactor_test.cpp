// Replacing values by marks: in text, inside fixed fields, in place, in every encoding a package
// holds, and the search that tells whether one is left.
#include "core/privacy/redactor.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "core/platform/codepage.h"

namespace vl {
namespace {

using K = IdentifierKind;

// Built once and shared by the tests. The login name ann is listed before /home/ann, which
// contains it, so taking the values in list order would break the path apart; the redactor has to
// put the longest first itself.
const std::vector<Redaction>& Sample() {
  static const std::vector<Redaction> r = {
      {K::kLoginName, "ann", "[login-1]"},         {K::kHomePath, "/home/ann", "[home-1]"},
      {K::kSerialNumber, "SN-99X7", "[serial-1]"}, {K::kSerialNumber, "SN-4411", "[serial-2]"},
      {K::kVolumeLabel, "Jörg", "[label-1]"},
  };
  return r;
}

TEST(Redactor, ReplacesEachValueByItsOwnMarkTheLongestFirst) {
  const Redactor r(Sample());
  // The ann in annex stays, as a login name counts as a whole word only, and a repeated serial
  // number gets the same mark again.
  EXPECT_EQ(r.InText("/home/ann/x by ann; SN-99X7 SN-4411 SN-99X7 annex"),
            "[home-1]/x by [login-1]; [serial-1] [serial-2] [serial-1] annex");
  EXPECT_EQ(r.InText("nothing here"), "nothing here");
}

TEST(Redactor, FindsAValueInEveryEncodingAPackageHolds) {
  const Redactor r(Sample());
  // The letter ö is two bytes in UTF-8 but one byte in either code page, and a different one in
  // each, so a search for the UTF-8 form alone would miss the other two.
  for (const std::string& form : {std::string("Jörg"), Utf8ToCp1252("Jörg"), Utf8ToCp437("Jörg")}) {
    SCOPED_TRACE(form);
    EXPECT_TRUE(r.Leaks("/media/x/" + form));
    EXPECT_EQ(r.InText("/media/x/" + form), "/media/x/[label-1]");
  }
}

TEST(Redactor, KeepsAFieldInsideItsWidth) {
  const Redactor r(Sample());
  std::array<uint8_t, 12> field{};
  const std::string text = "SN-4411";
  std::copy(text.begin(), text.end(), field.begin());
  field[10] = 'Z';  // behind the terminator: replaced too, as the field is written anew
  EXPECT_TRUE(r.InField(field));
  // The mark's 10 characters and a terminator fit into the 12 bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(field.data())), "[serial-2]");
  EXPECT_EQ(field[10], 0);
  EXPECT_EQ(field[11], 0);

  // A mark longer than the room is cut, and the field stays terminated.
  std::array<uint8_t, 6> small{'a', 'n', 'n', 0, 0, 0};
  EXPECT_TRUE(r.InField(small));
  // Of the mark's 9 characters 5 are kept, as the sixth byte belongs to the terminator.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(small.data()), 5), "[logi");
  EXPECT_EQ(small[5], 0);

  std::array<uint8_t, 8> untouched{'o', 't', 'h', 'e', 'r', 0, 'q', 0};
  // Without a match the field is not rewritten, so even the byte behind its terminator survives.
  EXPECT_FALSE(r.InField(untouched));
  EXPECT_EQ(untouched[6], 'q');
}

TEST(Redactor, InPlaceKeepsEveryOtherByteWhereItIs) {
  const Redactor r(Sample());
  // The length is given because the text holds zero bytes: 2 + 7 + 2 + 9 + 1 make 21.
  std::string bytes("\x01\x02SN-99X7\x00\x7f/home/ann\x00", 21);
  std::span<uint8_t> all(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
  EXPECT_TRUE(r.InPlace(all));
  EXPECT_EQ(bytes.size(), 21u);
  EXPECT_EQ(bytes.substr(0, 2), "\x01\x02");
  EXPECT_EQ(bytes.substr(2, 7), "[s]____");  // neither "[serial-1]" nor "[serial]" fits in 7
  EXPECT_EQ(bytes.substr(9, 2), std::string("\x00\x7f", 2));
  // The mark has 8 characters, the path 9, so one underscore fills up.
  EXPECT_EQ(bytes.substr(11, 9), "[home-1]_");
  EXPECT_EQ(bytes[20], '\0');
  EXPECT_FALSE(r.Leaks(bytes));
}

TEST(Redactor, FitsAMarkToTheRoomItHas) {
  const Redaction serial{K::kSerialNumber, "x", "[serial-12]"};
  const struct {
    size_t length;
    const char* mark;
  } cases[] = {{13, "[serial-12]__"}, {11, "[serial-12]"}, {9, "[serial]_"},
               {4, "[s]_"},           {3, "[s]"},          {2, "**"}};
  for (const auto& c : cases)
    EXPECT_EQ(FittedMark(serial, c.length), c.mark) << c.length;
}

TEST(Redactor, AValueInsideAMarkIsNoLeak) {
  const Redactor r(std::vector<Redaction>{{K::kLoginName, "serial", "[login-1]"},
                                          {K::kSerialNumber, "XQ-77", "[serial-1]"}});
  const std::string out = r.InText("serial XQ-77");
  // The word serial inside the second mark must be left alone, both while replacing and in the
  // search for leaks.
  EXPECT_EQ(out, "[login-1] [serial-1]");
  EXPECT_FALSE(r.Leaks(out));
  EXPECT_TRUE(r.Leaks(out + " serial"));
}

}  // namespace
}  // namespace vl
