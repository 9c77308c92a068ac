/*
 * Checks the conversions between UTF-8 and the code pages 1252 and 437, first by sending bytes
 * there and back, then by single known characters and by input that has no counterpart.
 */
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

}  // namespace
}  // namespace vl
