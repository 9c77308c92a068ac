/*
 * Checks which texts count as one path component, from one to 255 bytes long, and that names
 * compare equal when only the case of ASCII letters differs.
 */
#include "core/names/plain_name.h"

#include <gtest/gtest.h>

#include <string>

namespace vl {
namespace {

TEST(PlainName, OneComponentOfAPathAndNothingElse) {
  for (const char* yes : {"a", "REPLY.TXT", "..x", "x..", "naïve.txt", ".hidden", "a b"})
    EXPECT_TRUE(IsPlainName(yes)) << yes;
  EXPECT_TRUE(IsPlainName(std::string(255, 'n')));
  // The explicit length 3 keeps the NUL inside the text; without it the string would be "a", which
  // is accepted above.
  for (const std::string& no :
       {std::string(), std::string("."), std::string(".."), std::string("a/b"), std::string("a\\b"),
        std::string("/"), std::string("a\nb"), std::string("a\x7F"), std::string("a\0b", 3),
        std::string(256, 'n')})
    EXPECT_FALSE(IsPlainName(no)) << no;
}

TEST(PlainName, NamesCompareWithoutRegardToTheCaseOfAsciiLetters) {
  EXPECT_TRUE(SameNameIgnoringCase("Reply.Txt", "REPLY.TXT"));
  EXPECT_TRUE(SameNameIgnoringCase("", ""));
  EXPECT_FALSE(SameNameIgnoringCase("Reply.Txt", "Reply.Txt "));
  EXPECT_FALSE(SameNameIgnoringCase("\xC4", "\xE4")) << "only ASCII letters";
}

}  // namespace
}  // namespace vl
