/*
 * Checks the fixed facts about request types, the defaults of a new request and the rule for
 * complete personal information. The type test goes from number to section, letter and label and
 * back from the letter. The test of a new request runs the savers on one file and compares it as a
 * whole with a stored fixture, so the order of the calls is part of what it checks.
 */
#include "core/request/support_request.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/platform/atomic_file.h"
#include "core/request/request_sections.h"
#include "support/temp_home.h"
#include "support/test_person.h"

namespace vl {
namespace {

TEST(RequestTypes, SectionsLettersAndLabels) {
  struct Case {
    int16_t type;
    const char* section;
    char letter;
    const char* label;
  } cases[] = {
      {0, "Support Request", 'P', "Problem Report"},
      {1, "How To Request", 'H', "\"How To\" Request"},
      {2, "Information Request", 'I', "Product Information"},
      {3, "Customer Feedback", 'F', "Customer Feedback"},
      {4, "Registration Request", 'R', "Product Registration"},
  };
  for (const auto& c : cases) {
    const RequestType type = FromStoredNumber<RequestType>(c.type);
    const RequestTypeInfo* info = RequestTypeOf(type);
    // An ASSERT, because the lines below use the pointer and a null one would end the whole test
    // program.
    ASSERT_NE(info, nullptr) << c.type;
    EXPECT_EQ(info->section, c.section);
    EXPECT_EQ(RequestTypeLetter(type), c.letter);
    EXPECT_EQ(RequestTypeOfLetter(c.letter), type);
    EXPECT_EQ(info->label, c.label);
  }
  // The numbers just below and just above the valid range 0 to 4. They have no entry, and their
  // letter is the null character.
  for (int16_t outside : {-1, 5}) {
    EXPECT_EQ(RequestTypeOf(FromStoredNumber<RequestType>(outside)), nullptr);
    EXPECT_EQ(RequestTypeLetter(FromStoredNumber<RequestType>(outside)), '\0');
  }
  // Letters are matched exactly, so a small p is no type. The null character that stands for an
  // unknown type does not turn back into a type either.
  for (char other : {'p', 'B', '\0', '-'})
    EXPECT_EQ(RequestTypeOfLetter(other), std::nullopt) << other;
}

TEST(RequestTypes, TypeOfSupportTexts) {
  // The texts belong to the numbers 0 to 13. The numbers next to that range, 14 and -1, give an
  // empty text and no error.
  EXPECT_EQ(TypeOfSupportText(0), "30 Days");
  EXPECT_EQ(TypeOfSupportText(2), "1 Year");
  EXPECT_EQ(TypeOfSupportText(9), "International");
  EXPECT_EQ(TypeOfSupportText(13), "None");
  EXPECT_EQ(TypeOfSupportText(14), "");
  EXPECT_EQ(TypeOfSupportText(-1), "");
}

// What a new request writes into a new file, section by section: the reset values and the key
// order as a support engineer finds them in a package (tests/fixtures/request/new_request.req).
TEST(SupportRequest, ANewRequestWritesTheGoldenRequestFile) {
  test::TempHome home;
  // The record has to be created after the temporary home, because its constructor already sets
  // the path of the request file inside it.
  SupportRequest r;
  EXPECT_EQ(r.request_file, home.home() + "VENDLINK.REQ");
  const std::string file = r.request_file;
  ASSERT_TRUE(SaveUserInfo(r, file));
  ASSERT_TRUE(SaveProblemReport(r, file));
  ASSERT_TRUE(SaveInformationRequest(r, file));
  ASSERT_TRUE(SaveRegistrationRequest(r, file));
  // The type changes only now, after SaveUserInfo has stored the default one. It changes again
  // below so that both comment sections get into the file; neither change reaches [UserInfo].
  r.user.request_type = RequestType::kHowTo;
  ASSERT_TRUE(SaveComment(r, file));
  r.user.request_type = RequestType::kFeedback;
  ASSERT_TRUE(SaveComment(r, file));
  ASSERT_TRUE(SaveSendMethod(r, file));
  // This call and the next write to the same section, [Settings], and new keys go to the end of a
  // section. Exclusion therefore comes before the collection keys, and swapping the calls would no
  // longer match the fixture.
  ASSERT_TRUE(SaveExclusion(r, file));
  ASSERT_TRUE(SaveCollectSettings(r, file));
  ASSERT_TRUE(SaveSystemSummary(r, file));
  const char* source = std::getenv("VENDLINK_SOURCE_DIR");
  // Checked before use, since building a std::string from a null pointer is undefined.
  ASSERT_NE(source, nullptr) << "run through CTest, which names the source tree";
  const Result<std::string> golden =
      ReadWholeFile(std::string(source) + "/tests/fixtures/request/new_request.req");
  ASSERT_TRUE(golden);
  EXPECT_EQ(home.root().Read("home/VENDLINK.REQ"), *golden);
}

TEST(SupportRequest, PersonalInfoIsCompleteWhenTheWayOfContactIsServed) {
  // One address line, a state, no country and no way of contact but the vendor service: the
  // cases below add or take away from there.
  PersonalInfo base = test::TestPerson();
  base.address_2.clear();
  base.country.clear();
  base.email.clear();
  base.phone.clear();
  base.fax.clear();
  struct Case {
    const char* what;
    void (*change)(PersonalInfo&);
    bool complete;
  } cases[] = {
      {"all there", [](PersonalInfo&) {}, true},
      {"no first name", [](PersonalInfo& u) { u.first_name.clear(); }, false},
      {"no last name", [](PersonalInfo& u) { u.last_name.clear(); }, false},
      {"second address line only",
       [](PersonalInfo& u) {
         // The line is copied before it is cleared; the other way round both would be empty. With
         // the vendor service as the way of contact, either address line is enough.
         u.address_2 = u.address_1;
         u.address_1.clear();
       },
       true},
      {"no address", [](PersonalInfo& u) { u.address_1.clear(); }, false},
      {"no city", [](PersonalInfo& u) { u.city.clear(); }, false},
      {"country instead of state",
       [](PersonalInfo& u) {
         // For this way of contact a country can stand in for the state. The row after it shows
         // that one of the two is required.
         u.state.clear();
         u.country = "England";
       },
       true},
      {"neither state nor country", [](PersonalInfo& u) { u.state.clear(); }, false},
      {"e-mail without address", [](PersonalInfo& u) { u.pref_contact = 1; }, false},
      {"e-mail with address",
       [](PersonalInfo& u) {
         u.pref_contact = 1;
         u.email = "a@b";
       },
       true},
      {"telephone without number", [](PersonalInfo& u) { u.pref_contact = 2; }, false},
      {"telephone with number",
       [](PersonalInfo& u) {
         u.pref_contact = 2;
         u.phone = "1";
       },
       true},
      {"fax without number", [](PersonalInfo& u) { u.pref_contact = 3; }, false},
      {"fax with number",
       [](PersonalInfo& u) {
         u.pref_contact = 3;
         u.fax = "1";
       },
       true},
      {"post needs the state, not the country",
       [](PersonalInfo& u) {
         // Post asks for more than the general rule: the same change passed above with the vendor
         // service, but here the state itself has to be there.
         u.pref_contact = 4;
         u.state.clear();
         u.country = "England";
       },
       false},
      {"post with first line, city and state", [](PersonalInfo& u) { u.pref_contact = 4; }, true},
      {"post with the second line only",
       [](PersonalInfo& u) {
         // The second exception for post: the first address line must be filled, although the
         // second alone was enough above.
         u.pref_contact = 4;
         u.address_2 = u.address_1;
         u.address_1.clear();
       },
       false},
      {"unknown way of contact asks nothing more", [](PersonalInfo& u) { u.pref_contact = 9; },
       true},
  };
  for (const auto& c : cases) {
    // Each row changes a fresh copy, so a field cleared in one row is back for the next and the
    // order of the rows does not matter.
    PersonalInfo u = base;
    c.change(u);
    EXPECT_EQ(IsPersonalInfoComplete(u), c.complete) << c.what;
  }
}

}  // namespace
}  // namespace vl
