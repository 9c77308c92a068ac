#include "core/platform/codepage.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

TEST(Codepage, Cp1252RoundTripsEveryByte) {
  std::string all;
  // Byte 0 is left out. Bytes to which code page 1252 assigns no character, such as 0x81, must
  // survive too.
  for (int b = 1; b < 256; ++b)
    all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
}

TEST(Codepage, Cp437RoundTripsEveryByte) {
  std::string all;
  for (int b = 1; b < 256; ++b)
    all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(all)), all);
}

TEST(Codepage, KnownCharacters) {
  EXPECT_EQ(Cp1252ToUtf8("\x80"), "\u20AC");
  EXPECT_EQ(Cp1252ToUtf8("\xBB\xBC"), "\u00BB\u00BC");
  EXPECT_EQ(Cp437ToUtf8("\xC4\xB3"), "\u2500\u2502");
  EXPECT_EQ(Cp437ToCp1252("\x81"), "\xFC");  // u with diaeresis
}

TEST(Codepage, UnmappableAndMalformedBecomeQuestionMarks) {
  EXPECT_EQ(Utf8ToCp1252("a\u4E2Db"), "a?b");
  // A lead byte cut off from its continuation gives one question mark.
  EXPECT_EQ(Utf8ToCp1252("a\xC3"), "a?");
  EXPECT_EQ(Utf8ToCp1252("\xFF"
                         "z"),
            "?z");
  EXPECT_EQ(Utf8ToCp437("Caf\u00E9 \u20AC"), "Caf\x82 ?");
}

// The conversion into a buffer gives what the one into a new text gives, cut where it is full,
// and every byte's code point is the one its UTF-8 form carries.
TEST(Codepage, IntoABufferAndCodePointsAgreeWithTheTextForms) {
  const std::string texts[] = {"", "plain", "Caf\u00E9 \u20AC\u0160", "a\u4E2Db\xC3"};
  for (const std::string& utf8 : texts) {
    const std::string whole = Utf8ToCp1252(utf8);
    for (size_t room : {size_t{0}, size_t{3}, whole.size(), whole.size() + 4}) {
      std::string out(room, '#');
      const size_t n = Utf8ToCp1252(utf8, out);
      EXPECT_EQ(out.substr(0, n), whole.substr(0, room)) << utf8 << " " << room;
      EXPECT_EQ(out.substr(n), std::string(room - n, '#'));
    }
  }
  for (int b = 0; b < 256; ++b) {
    const std::string utf8 = Cp1252ToUtf8(std::string(1, static_cast<char>(b)));
    const char32_t c = Cp1252CodePoint(static_cast<char>(b));
    // The one character decoded by hand: one to three bytes.
    const auto byte = [&](size_t i) { return char32_t{static_cast<unsigned char>(utf8[i])}; };
    char32_t from_utf8 = byte(0);
    if (utf8.size() == 2) from_utf8 = ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    if (utf8.size() == 3)
      from_utf8 = ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    EXPECT_EQ(c, from_utf8) << b;
  }
}

}  // namespace
}  // namespace vl
