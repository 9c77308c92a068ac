/*
 * Checks the readable text made from a request, with its labels, the names shown beside stored
 * numbers, and the part that belongs to the request type. Requests are first saved to a file and
 * loaded again, so the text is made from what a file can carry and not from the record in memory.
 * One test compares a complete registration; the others look only at the part after the personal
 * information or at single lines.
 */
#include "core/request/request_text.h"

#include <gtest/gtest.h>

#include "core/request/request_sections.h"
#include "support/confirmation_numbers.h"
#include "support/filled_request.h"
#include "support/temp_home.h"

namespace vl {
namespace {

class RequestTextTest : public ::testing::Test {
 protected:
  test::TempHome home_;
  // The path is built from home_, so home_ has to stay declared above it: members are initialized
  // in the order of their declaration.
  std::string file_ = home_.root() / "request.req";

  // The request as a package's request file carries it, read back.
  SupportRequest Saved(SupportRequest r) {
    // The checks are EXPECT and not ASSERT because this helper returns a value, and ASSERT works
    // only in functions that return void. The request comes in by value, so changes that the
    // savers make to quotation marks stay out of the caller's record.
    EXPECT_TRUE(SaveUserInfo(r, file_));
    switch (r.user.request_type) {
      case RequestType::kProblemReport:
        EXPECT_TRUE(SaveProblemReport(r, file_));
        break;
      case RequestType::kInformation:
        EXPECT_TRUE(SaveInformationRequest(r, file_));
        break;
      case RequestType::kRegistration:
        EXPECT_TRUE(SaveRegistrationRequest(r, file_));
        break;
      // How To and feedback requests share this branch, as SaveComment picks the section from the
      // type in the record.
      default:
        EXPECT_TRUE(SaveComment(r, file_));
    }
    SupportRequest back;
    // The type is not passed on; it is read from the file, where SaveUserInfo put it. The file is
    // not emptied first, so sections saved earlier in the same test are still there when it is
    // loaded.
    EXPECT_TRUE(LoadRequestFile(back, file_).ok());
    return back;
  }
};

TEST_F(RequestTextTest, ARegistrationInFull) {
  SupportRequest r = test::FilledRequest(RequestType::kRegistration);
  r.user.confirmation = test::Conf("6AVR0001.02S");
  // The second place is filled while the first stays empty. The text lists just the names that are
  // present, without gaps; the vendor files do the same with places one and three.
  r.req.user_files[1] = "/home/ada/error.log";
  // The line break must come out as a second line that starts under the first, 25 characters in.
  // The address and the file lists are lined up in the same way.
  r.registration.comment = "Two\r\nlines";
  EXPECT_EQ(RequestText(Saved(r)),
            "Request\n"
            "  Type:                  4 = Product Registration\n"
            "  Vendor:                Northwind Systems\n"
            "  Vendor number:         45361\n"
            "  Vendor e-mail:         support@northwind.example\n"
            "  Attention:             Second-level support\n"
            "  Product:               NetWidget\n"
            "  Version:               2.1\n"
            "  Serial number:         NW-1234\n"
            "  Type of support:       4 = Support Contract\n"
            "  Service level:         1 = Gold\n"
            "  Diagnostics attached:  no\n"
            "  System maker:          Acme\n"
            "  System model:          PC-486\n"
            "  System serial:         A-77\n"
            "  User files:            /home/ada/error.log\n"
            "  Vendor files:          AUTOEXEC.BAT\n"
            "                         WIN.INI\n"
            "\n"
            "Personal information\n"
            "  Name:                  Ada Lovelace\n"
            "  Company:               Analytical Engines\n"
            "  Address:               12 St James's Square\n"
            "                         Floor 2\n"
            "  City:                  London\n"
            "  State:                 Middlesex\n"
            "  Zip code:              SW1Y 4JH\n"
            "  Country:               England\n"
            "  Phone:                 555-0100\n"
            "  Fax:                   555-0101\n"
            "  E-mail:                ada@example.com\n"
            "  Preferred contact:     1 = Email\n"
            "  Register as user:      no\n"
            "  Consents to use:       yes\n"
            "  Confirmation:          6AVR0001.02S\n"
            "\n"
            "Product registration\n"
            "  Type of business:      3 = Large Corporation (more than 1000 employees)\n"
            "  Occupation:            5 = PC Engineer\n"
            "  PCs at this location:  2 = 6-25\n"
            "  Heard about it:        6 = Nowhere\n"
            "  Purchased:             8 = Installed by new hardware\n"
            "  Multi-user license:    yes\n"
            "  Reseller info:         no\n"
            "  Investor info:         yes\n"
            "  Include diagnostics:   no\n"
            "  Comment:               Two\n"
            "                         lines\n");
}

// The part after the personal information, which is what differs between the types.
std::string TypePart(const std::string& text) {
  // The search starts at the heading because a blank line also comes before it, after the request
  // block. If there is no blank line after the heading, or no heading, find returns npos and the
  // result is empty.
  auto at = text.find("\n\n", text.find("Personal information"));
  return at == std::string::npos ? std::string() : text.substr(at + 2);
}

TEST_F(RequestTextTest, EachTypeShowsItsOwnAnswers) {
  struct Case {
    RequestType type;
    const char* want;
  } cases[] = {
      {RequestType::kProblemReport,
       "Problem report\n"
       "  Symptoms:              0, 3, 13\n"
       "  Symptom lines:         Will not start\n"
       "                         Crashes on save\n"
       "                         Printer output garbled\n"
       "  Description:           It fails\n"
       "                         at once.\n"},
      {RequestType::kHowTo,
       "\"How To\" request\n"
       "  Comment:               How do I print\n"
       "                         labels?\n"},
      {RequestType::kInformation,
       "Information request\n"
       "  Topics:                1 = Basic Product Info\n"
       "                         6 = Remove from Mailing List\n"
       "  Description:           Send the price list.\n"},
      {RequestType::kFeedback,
       "Customer feedback\n"
       "  Comment:               The manual is good.\n"},
  };
  // All four rows write to the same file, so from the second row on it also holds the sections of
  // the rows before. Each comparison therefore also shows that older answers do not get into the
  // text. Registration is missing from the table because the test above covers it in full.
  for (const auto& c : cases)
    EXPECT_EQ(TypePart(RequestText(Saved(test::FilledRequest(c.type)))), c.want)
        << StoredNumber(c.type);
}

TEST_F(RequestTextTest, OnlyTheFilesOwnTypeIsReadAndUnknownTypesSaySo) {
  SupportRequest r = test::FilledRequest(RequestType::kProblemReport);
  ASSERT_TRUE(SaveProblemReport(r, file_));  // left from an earlier request
  r.user.request_type = RequestType::kHowTo;
  // The file now has a [Support Request] section with real answers and a How To type. Loading has
  // to go by the type and leave the problem report at its defaults.
  SupportRequest back = Saved(r);
  EXPECT_EQ(back.problem, ProblemReport{});
  EXPECT_EQ(back.how_to_comment, r.how_to_comment);

  // No type has the number 7. The text shows the number with a note and ends after the personal
  // information, without a part for the type. The cleared last name must not leave a space after
  // the first name.
  back.user.request_type = FromStoredNumber<RequestType>(7);
  back.user.last_name.clear();
  std::string text = RequestText(back);
  EXPECT_NE(text.find("  Name:                  Ada\n"), std::string::npos);
  EXPECT_NE(text.find("  Type:                  7 (unknown)\n"), std::string::npos);
  EXPECT_EQ(TypePart(text), "");
}

}  // namespace
}  // namespace vl
