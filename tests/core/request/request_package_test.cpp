/*
 * Checks the one-line description built for a request's package from the product, the serial
 * number and a text that depends on the request type. One table drives the test: each row starts
 * from a filled request, changes it and compares the whole string, so the prefix, the cut and the
 * dots are all pinned. The excerpt is passed beside the request and is not a field of it.
 */
#include "core/request/request_package.h"

#include <gtest/gtest.h>

#include "support/filled_request.h"
#include "support/temp_home.h"

namespace vl {
namespace {

// The prefix "NetWidget: NW-1234; " takes 9 + 2 + 7 + 2 = 20 characters, so 45 - 20 = 25 are left
// for the text, and the three dots come on top of that. A product of 41 letters makes the prefix
// 52 long, so neither text nor dots follow it.
TEST(PackageDescription, FollowsTheRoomRulesOfEachType) {
  test::TempHome home;
  const std::string excerpt = "The program stops responding when a file is saved";
  struct Case {
    const char* what;
    RequestType type;
    void (*change)(SupportRequest&);
    const char* excerpt;
    std::string want;
  } cases[] = {
      {"problem report: as much of the symptom as fits in 45, then ...",
       RequestType::kProblemReport, [](SupportRequest&) {}, excerpt.c_str(),
       "NetWidget: NW-1234; The program stops respond..."},
      {"problem report without an excerpt", RequestType::kProblemReport, [](SupportRequest&) {}, "",
       "NetWidget: NW-1234; "},
      {"custom collection attached: the collection's description", RequestType::kProblemReport,
       [](SupportRequest& r) {
         // The flag and the custom method are needed together: the row that sets the method alone
         // gets the prefix and the excerpt.
         r.req.is_collect_attached = 1;
         r.collect.method = CollectionLevel::kCustom;
       },
       excerpt.c_str(), "After the crash"},
      {"custom method without diagnostics: the excerpt", RequestType::kProblemReport,
       [](SupportRequest& r) { r.collect.method = CollectionLevel::kCustom; }, excerpt.c_str(),
       "NetWidget: NW-1234; The program stops respond..."},
      {"How To without product and serial: no room", RequestType::kHowTo,
       [](SupportRequest& r) {
         // The filled request still has its How To comment here, yet the result is empty, because
         // without a prefix no text is added.
         r.req.product.clear();
         r.req.serial_number.clear();
       },
       "", ""},
      {"How To: the comment", RequestType::kHowTo,
       [](SupportRequest& r) { r.how_to_comment = "Short"; }, "", "NetWidget: NW-1234; Short..."},
      {"information: the description, cut to the room", RequestType::kInformation,
       [](SupportRequest& r) { r.information.description = std::string(60, 'i'); }, "",
       "NetWidget: NW-1234; " + std::string(25, 'i') + "..."},
      {"feedback: the comment", RequestType::kFeedback, [](SupportRequest&) {}, "",
       "NetWidget: NW-1234; The manual is good...."},
      {"registration: the user's name, no dots", RequestType::kRegistration, [](SupportRequest&) {},
       "", "NetWidget: NW-1234; Ada Lovelace"},
      {"serial number only", RequestType::kFeedback,
       [](SupportRequest& r) {
         r.req.product.clear();
         r.feedback_comment = "Hi";
       },
       "", ": NW-1234; Hi..."},
      {"a product part of 45 or more leaves no room", RequestType::kHowTo,
       [](SupportRequest& r) { r.req.product = std::string(41, 'p'); }, "",
       std::string(41, 'p') + ": NW-1234; "},
      {"cut to 81 characters", RequestType::kHowTo,
       [](SupportRequest& r) { r.req.product = std::string(90, 'p'); }, "", std::string(81, 'p')},
  };
  for (const auto& c : cases) {
    SupportRequest r = test::FilledRequest(c.type);
    c.change(r);
    EXPECT_EQ(PackageDescription(r, c.excerpt), c.want) << c.what;
  }
}

}  // namespace
}  // namespace vl
