/*
 * Checks how the fields of a launch file turn into a support request. SetUp opens a small vendor
 * database and fills request_.launch; a test may vary those fields, then calls ApplyLaunchFile
 * with a start mode and options and inspects the outcome. Success fills the request from both the
 * launch fields and the database and leaves a registration in the database, while a refusal
 * changes neither. Tests that go through several cases therefore work on copies of request_,
 * though db_ stays shared between the passes.
 */
#include "core/request/launch_start.h"

#include "core/vendordb/queries.h"
#include "core/vendordb/registrations.h"
#include "support/vendordb_fixture.h"

namespace vl::test {
namespace {

class LaunchStartTest : public VendorDbTest {
 protected:
  void SetUp() override {
    std::vector<int> codes;
    std::string probcode;
    for (int i = 0; i < 14; ++i) {
      // Code 301 + i names symptom i, so a code turns into its index by subtracting 301: 310 gives
      // 9.
      codes.push_back(301 + i);
      probcode += std::to_string(301 + i) + ",\"Symptom " + std::to_string(i) + "\"\n";
    }
    // The closing 10, 5 and 2 of product 70 match the keys of the warranty rows, the problem list
    // and the second phone line. Product 71 has vendor 0, which no vendor row carries.
    OpenWith({
        {"vendors", VendorLine(7, "Acme Corp", "help@acme.example", 3)},
        {"products",
         ProductLine(70, 7, "Acme Scanner", {}, 10, 5, 2) + ProductLine(71, 0, "Orphan Widget")},
        {"warrdesc", "1,10,\"Basic\"\n2,10,\"Gold\"\n"},
        {"phones", "1,\"Default\",\"1-800-555-0100\"\n2,\"Acme\",\"1-800-555-0177\"\n"},
        {"problems", ProblemsLine(5, codes)},
        {"probcode", probcode},
    });
    // Written in lower case on purpose: the lookup has to find "Acme Scanner" all the same.
    request_.launch.product_name = "acme scanner";
    request_.launch.version = "2.1";
    request_.launch.serial_number = "SN-42";
    request_.launch.message = "It jams.";
    request_.launch.attached_files = {"/etc/hosts", "", "/etc/fstab", "", ""};
    // A stale value, which success has to clear and a refusal has to keep.
    request_.how_to_comment = "left over";
  }
  SupportRequest request_;
};

TEST_F(LaunchStartTest, ProblemReportTakesProductVendorSymptomsAndService) {
  // Codes 303 and 310 name symptoms 2 and 9; 999 names none, 0 is no code.
  request_.launch.problem_codes = {310, 999, 303, 0};
  ASSERT_TRUE(ApplyLaunchFile(request_, db_, kStartProblemReport, {}));
  const RequestInfo& req = request_.req;
  EXPECT_EQ(req.product_number, 70);
  EXPECT_EQ(req.vendor_code, 7);
  EXPECT_EQ(req.vendor, "Acme Corp");
  EXPECT_EQ(req.email, "help@acme.example");
  EXPECT_EQ(req.product, "acme scanner");  // as the launching program wrote it
  EXPECT_EQ(req.version, "2.1");
  EXPECT_EQ(req.serial_number, "SN-42");
  EXPECT_EQ(request_.user.request_type, RequestType::kProblemReport);
  EXPECT_EQ(request_.problem.description, "It jams.");
  std::array<bool, kSymptomCount> want{};
  want[2] = want[9] = true;
  EXPECT_EQ(request_.problem.symptoms, want);
  // The lines follow the symptom numbers, not the order of the codes, where 310 came before 303.
  EXPECT_EQ(request_.problem.symptom_lines, (std::vector<std::string>{"Symptom 2", "Symptom 9"}));
  EXPECT_TRUE(request_.how_to_comment.empty());
  // Files keep their slots: the empty name between them is not closed up, so the second file stays
  // at index 2.
  EXPECT_EQ(req.vendor_files[0], "/etc/hosts");
  EXPECT_EQ(req.vendor_files[2], "/etc/fstab");
  EXPECT_EQ(request_.client.dial, "1-800-555-0177");
  EXPECT_EQ(req.support_status_idx, 0);
  EXPECT_EQ(req.support_status, "Basic");

  Registration reg;
  EXPECT_TRUE(FindRegistration(db_, "Acme Scanner", "", reg));
  EXPECT_EQ(reg.serial_number, "SN-42");
}

TEST_F(LaunchStartTest, AtMostEightSymptomsAreMarked) {
  // The codes run down from 314 to 301. The first eight, 314 to 307, mark symptoms 13 to 6, and
  // symptom 0 comes last and is dropped.
  for (int i = 0; i < 14; ++i)
    request_.launch.problem_codes.push_back(static_cast<int16_t>(314 - i));
  ASSERT_TRUE(ApplyLaunchFile(request_, db_, kStartProblemReport, {}));
  int marked = 0;
  for (bool b : request_.problem.symptoms)
    marked += b;
  EXPECT_EQ(marked, 8);
  EXPECT_TRUE(request_.problem.symptoms[13]);  // the first eight codes given win
  EXPECT_FALSE(request_.problem.symptoms[0]);
  EXPECT_EQ(request_.problem.symptom_lines.size(), 8u);
}

TEST_F(LaunchStartTest, EachModeSetsItsRequestType) {
  const std::pair<StartMode, RequestType> cases[] = {
      {kStartHowTo, RequestType::kHowTo},
      {kStartRegistration, RequestType::kRegistration},
      {kStartFeedback, RequestType::kFeedback},
      {kStartInformation, RequestType::kInformation}};
  for (auto [mode, type] : cases) {
    SupportRequest r = request_;
    // Both options are given in every mode, but the support index reaches the priority only in a
    // registration; the other modes keep the priority they had.
    ASSERT_TRUE(ApplyLaunchFile(r, db_, mode, {.no_collection = true, .support_index = 5}));
    EXPECT_EQ(r.user.request_type, type) << mode;
    EXPECT_TRUE(r.problem.description.empty()) << "only a problem report takes the message";
    EXPECT_TRUE(r.req.vendor_files[0].empty()) << "/nc leaves the vendor files out";
    if (mode == kStartRegistration) {
      EXPECT_EQ(r.registration.include_diags, 0);
      EXPECT_EQ(r.req.priority, 5);
    } else {
      EXPECT_EQ(r.req.priority, request_.req.priority);
    }
  }
  // Without no_collection the diagnostics stay included, so leaving out the vendor files does not
  // by itself turn them off.
  ASSERT_TRUE(ApplyLaunchFile(request_, db_, kStartRegistration, {.no_vendor_files = true}));
  EXPECT_EQ(request_.registration.include_diags, 1);
  EXPECT_TRUE(request_.req.vendor_files[0].empty()) << "/nv leaves the vendor files out";
}

TEST_F(LaunchStartTest, RefusedLaunchFilesLeaveTheRequestAlone) {
  // Each case breaks one condition: a product the database lacks, an empty version, an empty
  // serial number, a product without a vendor.
  struct Case {
    const char* product;
    const char* version;
    const char* serial;
  } cases[] = {{"No Such Thing", "1", "2"},
               {"Acme Scanner", "", "2"},
               {"Acme Scanner", "1", ""},
               {"Orphan Widget", "1", "2"}};  // it names no vendor
  for (const auto& c : cases) {
    SupportRequest r = request_;
    r.launch.product_name = c.product;
    r.launch.version = c.version;
    r.launch.serial_number = c.serial;
    // Taken after the launch fields are set, so that any difference found below comes from the
    // call itself.
    SupportRequest before = r;
    EXPECT_FALSE(ApplyLaunchFile(r, db_, kStartHowTo, {})) << c.product;
    EXPECT_EQ(r.req, before.req);
    EXPECT_EQ(r.how_to_comment, before.how_to_comment);
  }
  Registration reg;
  EXPECT_FALSE(FindRegistration(db_, "Acme Scanner", "", reg));
}

}  // namespace
}  // namespace vl::test
