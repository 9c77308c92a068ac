/*
 * Pins down which texts parse as a confirmation number and what a parsed one tells about itself.
 * Parse gives an optional, empty for a refused text. The two tables mark out the layout: a base of
 * four to eight characters with a capital type letter fourth, then, if there is a dot, an
 * extension of one to three. Package names share these positions but are judged by
 * RequestTypeOfName and HasUnsentMark, which also take names that Parse refuses.
 */
#include "core/names/confirmation_number.h"

#include <gtest/gtest.h>

#include <string>

namespace vl {
namespace {

TEST(ConfirmationNumber, TakesOnlyWhatTheProtocolIssues) {
  // Small letters pass outside the fourth place, and a hyphen passes anywhere but fifth, as in
  // "6AVF_-01.0_9", where it is sixth.
  for (const char* yes : {"6AVP0001.007", "6AVH0001", "ABCPEFGH.XYZ", "6avP00z1.02s", "X_YR.Z",
                          "6AVF_-01.0_9", "6AVI", "6AVR0001.0", "6AVB0001.007"})
    EXPECT_TRUE(ConfirmationNumber::Parse(yes)) << yes;
  // The text is a std::string so that the NUL row keeps all its 12 bytes; as a C string it would
  // end at "6AVP", which is a valid number.
  const struct {
    std::string text;
    const char* why;
  } no[] = {
      {"", "empty"},
      {".", "no base"},
      {"..", "no base"},
      {".007", "no base"},
      {"ABCPEFGHI", "a base of nine"},
      {"6AVP0001.0077", "an extension of four"},
      {"6AVP0001.", "a dot without an extension"},
      {"6AVP0001.0.7", "two dots"},
      {"../6AVP0001", "a separator"},
      {"6AVP/001.007", "a separator"},
      {"6AVP\\001.007", "a backslash"},
      {"6AVP 001.007", "a blank"},
      {"6AVP\xC4"
       "01.007",
       "a letter beyond ASCII"},
      {std::string("6AVP\0"
                   "001.007",
                   12),
       "a NUL"},
      {"6AVP-001.007", "the unsent mark fifth"},
      {"6AVP-", "the unsent mark fifth"},
      {"6AVX0001.007", "no type letter fourth"},
      {"6AVp0001.007", "the type letter in small letters"},
      {"6AV", "too short for a type letter"},
      {std::string(253, 'C'), "longer than an 8.3 name"},
  };
  for (const auto& c : no)
    EXPECT_FALSE(ConfirmationNumber::Parse(c.text)) << c.why << ": " << c.text;
}

TEST(ConfirmationNumber, TellsItsTypeAndItsBase) {
  const struct {
    const char* text;
    RequestType type;
    const char* base;
  } cases[] = {
      {"6AVP0001.007", RequestType::kProblemReport, "6AVP0001"},
      {"6AVH0001", RequestType::kHowTo, "6AVH0001"},
      {"6AVI0001.0", RequestType::kInformation, "6AVI0001"},
      {"6AVF", RequestType::kFeedback, "6AVF"},
      {"6AVR0001.02S", RequestType::kRegistration, "6AVR0001"},
  };
  // The protocol's letter of a type that is none of the five.
  EXPECT_EQ(ConfirmationNumber::Parse("6AVB0001.007")->type(), std::nullopt);
  // A number can parse and still have no type, so users of type() must be ready for nullopt even
  // when Parse succeeded.
  EXPECT_EQ(ConfirmationNumber::Parse("6AVB0001.007")->type_letter(), kOtherTypeLetter);
  for (const auto& c : cases) {
    const std::optional<ConfirmationNumber> number = ConfirmationNumber::Parse(c.text);
    // Stops the test before an empty optional is dereferenced below.
    ASSERT_TRUE(number) << c.text;
    EXPECT_EQ(number->text(), c.text);
    EXPECT_EQ(number->type(), c.type) << c.text;
    EXPECT_EQ(number->type_letter(), RequestTypeLetter(c.type)) << c.text;
    EXPECT_EQ(number->base(), c.base) << c.text;
  }
  EXPECT_EQ(TextOf(std::optional<ConfirmationNumber>()), "");
  EXPECT_EQ(TextOf(ConfirmationNumber::Parse("6AVP0001.007")), "6AVP0001.007");
}

TEST(ConfirmationNumber, PackageNamesShareItsLayout) {
  // A numbered name before it is sent: the type fourth, in either case, and the mark fifth.
  EXPECT_EQ(RequestTypeOfName("6AVP-001.02S"), RequestType::kProblemReport);
  // Looser than Parse, which refuses a small type letter, as in "6AVp0001.007".
  EXPECT_EQ(RequestTypeOfName("6avr-001.02s"), RequestType::kRegistration);
  EXPECT_EQ(RequestTypeOfName("6AVX-001.02S"), std::nullopt);
  EXPECT_EQ(RequestTypeOfName("6AV"), std::nullopt);
  EXPECT_TRUE(HasUnsentMark("6AVP-001.02S"));
  EXPECT_FALSE(HasUnsentMark("6AVP0001.02S"));
  // The name ends at its fourth character, so there is no fifth to hold the mark.
  EXPECT_FALSE(HasUnsentMark("6AVP"));
  EXPECT_FALSE(ConfirmationNumber::Parse("6AVP-001.02S"));
}

}  // namespace
}  // namespace vl
