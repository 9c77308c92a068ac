/*
 * Runs the rules behind choosing a product against a small vendor database loaded from text
 * tables. The tests share one SupportRequest, which the functions change in place: looking up a
 * product fills in vendor and registration, refreshing picks the service levels, and leaving the
 * page stores what was entered. Leaving also compares the product with the one shown before, and a
 * difference discards the answers that belong to a request type. Several tests carry the request
 * or the database from one step to the next, so their steps cannot be reordered freely.
 */
#include "core/request/product_choice.h"

#include <gtest/gtest.h>

#include "core/request/request_sections.h"
#include "core/vendordb/queries.h"
#include "core/vendordb/registrations.h"
#include "support/filled_request.h"
#include "support/gtest_prompter.h"
#include "support/temp_home.h"

namespace vl::test {
namespace {

// Acme Corp sells the Alpha Widget (service levels Basic Care and Gold Care, phones row 2) and
// the Beta Board (no levels of its own).
class ProductChoiceTest : public ::testing::Test {
 protected:
  // The tables must be on disk before Open, which takes them from update_dir.
  void SetUp() override {
    home_.root().Write("home/Update/vendors.txt",
                       "1,\"Acme Corp\",\"help@acme.example\",3\n"
                       "2,\"Beta Systems\",\"b@beta.example\",4\n");
    // The 7 of Alpha Widget is the key its two rows in warrdesc.txt carry; no row there has the 9
    // of Beta Board. The last number is the row in phones.txt: 2 for Alpha Widget, while the 0 of
    // Beta Board leads to the default number.
    home_.root().Write("home/Update/products.txt",
                       "10,1,\"Alpha Widget\",,,,,,7,1,2,\n"
                       "11,2,\"Beta Board\",,,,,,9,1,0,\n");
    home_.root().Write("home/Update/warrdesc.txt", "1,7,\"Basic Care\"\n2,7,\"Gold Care\"\n");
    home_.root().Write("home/Update/phones.txt",
                       "1,\"Default\",\"1-800-555-0100\"\n2,\"Acme line\",\"1-800-555-0142\"\n");
    OpenOptions options;
    options.main_dir = home_.home();
    options.update_dir = home_.home() + "Update/";
    ASSERT_TRUE(db_.Open(options));
    ASSERT_TRUE(db_.IsOpen());
    // Resetting the type answers reads the send settings from this file, so it has to lie in the
    // temporary home.
    request_.settings_file = home_.windir() + "VENDLINK.INI";
  }

  // The order matters: members are built from top to bottom and destroyed in reverse, so the
  // folder and the prompter exist before the database that uses them and outlast it.
  TempHome home_;
  GtestPrompter prompter_;
  VendorDatabase db_{prompter_};
  SupportRequest request_;
};

TEST_F(ProductChoiceTest, LookUpFindsTheVendorOfTheNamedProductInAnyCapitals) {
  struct Case {
    const char* product;
    bool found;
    int32_t vendor_code;
    const char* vendor;
    const char* email;
    int32_t product_number;
  } cases[] = {
      {"ALPHA WIDGET", true, 1, "Acme Corp", "help@acme.example", 10},
      {"beta board", true, 2, "Beta Systems", "b@beta.example", 11},
      {"Alpha Widgetx", false, 0, "", "", 0},  // one letter more than any name
      {"Alpha", false, 0, "", "", 0},
  };
  // Each pass first plants the data of another product. A name that is not found must clear the
  // vendor and the numbers, not leave those of the product before.
  for (const Case& c : cases) {
    request_.req.vendor_code = 2;
    request_.req.vendor = "stale";
    request_.req.product_number = 11;
    request_.req.product = c.product;
    EXPECT_EQ(LookUpProduct(request_, db_), c.found) << c.product;
    EXPECT_EQ(request_.req.vendor_code, c.vendor_code) << c.product;
    EXPECT_EQ(request_.req.vendor, c.vendor) << c.product;
    EXPECT_EQ(request_.req.email, c.email) << c.product;
    EXPECT_EQ(request_.req.product_number, c.product_number) << c.product;
    EXPECT_EQ(request_.req.product, c.product);  // as typed
  }
}

// Goes through three states in turn: nothing registered, a registration with the version left
// empty, and a typed version that the registration does not have.
TEST_F(ProductChoiceTest, LookUpTakesTheRegistrationOrTheDefaults) {
  request_.req.product = "alpha widget";
  // Neither 9 nor 3 is a default, so the checks below show that the look-up really replaces them.
  request_.req.priority = 9;
  request_.req.support_status_idx = 3;
  LookUpProduct(request_, db_);
  EXPECT_EQ(request_.req.priority, 2);  // nothing registered: the defaults
  EXPECT_EQ(request_.req.support_status_idx, 0);

  ASSERT_TRUE(SaveRegistration(db_, "Alpha Widget", "2.0", "SN-1", 1));
  // The 5 given here is what the look-up later returns as the priority; the service level 1 comes
  // from the line above.
  ASSERT_TRUE(CompleteRegistration(db_, "Alpha Widget", 5));
  // With an empty version the look-up takes version and serial number from the registration.
  request_.req.version = "";
  LookUpProduct(request_, db_);
  EXPECT_EQ(request_.req.version, "2.0");
  EXPECT_EQ(request_.req.serial_number, "SN-1");
  EXPECT_EQ(request_.req.priority, 5);
  EXPECT_EQ(request_.req.support_status_idx, 1);

  request_.req.version = "3.0";  // no such version: kept, with the name's type and level
  request_.req.serial_number = "typed";
  LookUpProduct(request_, db_);
  EXPECT_EQ(request_.req.version, "3.0");
  EXPECT_EQ(request_.req.serial_number, "typed");
  EXPECT_EQ(request_.req.priority, 5);
  EXPECT_EQ(request_.req.support_status_idx, 1);
}

// A product without service levels of its own keeps the entries the list has: those of the product
// shown before, or the four the page starts with.
TEST_F(ProductChoiceTest, ServiceLevelsAreTheProductsOwnOrThoseShown) {
  const std::vector<std::string> defaults(kDefaultServiceLevels.begin(),
                                          kDefaultServiceLevels.end());
  const std::vector<std::string> alpha = {"Basic Care", "Gold Care"};
  // The field shown is the list on the page before the refresh, and index is the entry chosen in
  // it. The other fields are what the refresh must leave behind.
  struct Case {
    const char* product;
    std::vector<std::string> shown;
    int16_t index;
    std::vector<std::string> levels;
    int16_t index_after;
    const char* status_after;
  } cases[] = {
      {"Alpha Widget", defaults, 1, alpha, 1, "Gold Care"},
      {"Alpha Widget", defaults, 2, alpha, 0, "before"},  // beyond: 0, text kept
      {"Beta Board", defaults, 3, defaults, 3, "Premium"},
      {"Beta Board", alpha, 1, alpha, 1, "Gold Care"},  // after Alpha Widget: its levels stay
      {"", alpha, 0, alpha, 0, "Basic Care"},
  };
  // The text "before" shows whether the status was rewritten. Index 1 is valid among Alpha
  // Widget's two levels and gives "Gold Care"; index 2 is past the end, so it falls back to 0 and
  // the text stays.
  for (const Case& c : cases) {
    request_.req.product = c.product;
    request_.req.support_status_idx = c.index;
    request_.req.support_status = "before";
    EXPECT_EQ(RefreshVendorAndLevels(request_, db_, c.shown), c.levels) << c.product;
    EXPECT_EQ(request_.req.support_status_idx, c.index_after) << c.product;
    EXPECT_EQ(request_.req.support_status, c.status_after) << c.product;
  }
  // The product is still empty from the last case, so the vendor's name and address can only come
  // from the vendor code.
  request_.req.vendor_code = 2;
  request_.req.vendor = "old name";
  RefreshVendorAndLevels(request_, db_, defaults);
  EXPECT_EQ(request_.req.vendor, "Beta Systems");
  EXPECT_EQ(request_.req.email, "b@beta.example");
}

// Information requests and feedback may concern a vendor as a whole, so they pass without a
// product. A missing vendor stops even a request that names a product.
TEST_F(ProductChoiceTest, NextNeedsAVendorAndForMostTypesAProduct) {
  struct Case {
    RequestType type;
    const char* vendor;
    const char* product;
    bool complete;
  } cases[] = {
      {RequestType::kProblemReport, "Acme", "Widget", true},
      {RequestType::kProblemReport, "Acme", "", false},
      {RequestType::kHowTo, "Acme", "", false},
      {RequestType::kRegistration, "Acme", "", false},
      {RequestType::kInformation, "Acme", "", true},
      {RequestType::kFeedback, "Acme", "", true},
      {RequestType::kFeedback, "", "Widget", false},
  };
  for (const Case& c : cases) {
    request_.user.request_type = c.type;
    request_.req.vendor = c.vendor;
    request_.req.product = c.product;
    EXPECT_EQ(ProductChoiceComplete(request_), c.complete)
        << StoredNumber(c.type) << c.vendor << c.product;
  }
}

TEST_F(ProductChoiceTest, TypeAnswersGoButProductAndVendorStay) {
  SupportRequest filled = FilledRequest(RequestType::kProblemReport);
  // The filled request brings its own settings file; the test needs the one in the temporary home,
  // which is written next.
  filled.settings_file = request_.settings_file;
  home_.root().Write("windir/VENDLINK.INI", "[SendMethod]\nSendMethod=1\nSendDir=/spool\n");
  // The send settings are read again from the file and not set to plain defaults, which is why the
  // two send checks differ from the comparisons with the fresh record.
  ResetTypeAnswers(filled);
  const SupportRequest fresh;
  EXPECT_EQ(filled.problem, fresh.problem);
  EXPECT_EQ(filled.information, fresh.information);
  EXPECT_EQ(filled.registration, fresh.registration);
  EXPECT_EQ(filled.how_to_comment, "");
  EXPECT_EQ(filled.feedback_comment, "");
  EXPECT_EQ(filled.collect, fresh.collect);
  EXPECT_EQ(filled.send.send_method, SendMethod::kInternet);  // from the SettingsFile
  EXPECT_EQ(filled.send.send_dir, "/spool");
  EXPECT_EQ(filled.req, FilledRequest(RequestType::kProblemReport).req);
  EXPECT_EQ(filled.user, FilledRequest(RequestType::kProblemReport).user);

  ClearProduct(filled);
  // Builds the expected record by emptying just the fields that name the product and its vendor.
  // Comparing the whole record then proves that the others, such as the priority, are kept.
  RequestInfo cleared = FilledRequest(RequestType::kProblemReport).req;
  cleared.product = cleared.version = cleared.serial_number = cleared.vendor = cleared.email = "";
  cleared.vendor_code = 0;
  cleared.product_number = 0;
  EXPECT_EQ(filled.req, cleared);
}

TEST_F(ProductChoiceTest, LeavingStoresTheRegistrationOnlyWithAllThreeFields) {
  // The case that stores comes last because the passes share one database; placed earlier, its
  // registration would also be found in the passes after it.
  struct Case {
    const char* version;
    const char* serial;
    bool changed;
    bool stored;
  } cases[] = {
      {"1.0", "", true, false},
      {"1.0", "SN-9", false, false},
      {"1.0", "SN-9", true, true},
  };
  for (const Case& c : cases) {
    request_.req.product = "Alpha Widget";
    request_.req.version = c.version;
    request_.req.serial_number = c.serial;
    request_.req.support_status_idx = 1;
    // LeaveProductChoice changes the flag it is given, so each pass works on a copy.
    bool changed = c.changed;
    ASSERT_TRUE(LeaveProductChoice(request_, db_, "Alpha Widget", changed));
    // The flag is cleared only when the registration was stored. In the first case the serial
    // number is missing, so it stays true and the change still counts as unsaved.
    EXPECT_EQ(changed, c.changed && !c.stored) << c.serial;
    Registration found;
    EXPECT_EQ(FindRegistration(db_, "alpha widget", "", found), c.stored) << c.serial;
    if (c.stored) {
      EXPECT_EQ(found.serial_number, "SN-9");
      EXPECT_EQ(found.service_level, 1);
    }
  }
}

// The third argument is the product shown before. It is compared with the current name twice over:
// a different product brings a new dial-up number, while any difference in spelling clears the
// type answers.
TEST_F(ProductChoiceTest, LeavingWithAnotherProductTakesItsNumberAndItsDialUpNumber) {
  request_.problem.description = "Old description";
  request_.problem.symptoms[2] = true;
  request_.how_to_comment = "old comment";
  request_.req.product = "alpha widget";
  bool changed = false;
  ASSERT_TRUE(LeaveProductChoice(request_, db_, "Beta Board", changed));
  EXPECT_EQ(request_.req.product_number, 10);
  EXPECT_EQ(request_.client.dial, "1-800-555-0142");
  EXPECT_EQ(request_.problem, ProblemReport{});
  EXPECT_EQ(request_.how_to_comment, "");

  // Only the capitals changed: the type answers go, the dial-up number stays.
  request_.client.dial = "kept";
  request_.how_to_comment = "kept";
  request_.req.product = "Alpha Widget";
  ASSERT_TRUE(LeaveProductChoice(request_, db_, "alpha widget", changed));
  EXPECT_EQ(request_.client.dial, "kept");
  EXPECT_EQ(request_.how_to_comment, "");

  // The same name as shown: nothing goes.
  request_.how_to_comment = "kept";
  ASSERT_TRUE(LeaveProductChoice(request_, db_, "Alpha Widget", changed));
  EXPECT_EQ(request_.how_to_comment, "kept");

  request_.req.product = "Beta Board";  // Phone Idx 0: the default number
  ASSERT_TRUE(LeaveProductChoice(request_, db_, "Alpha Widget", changed));
  EXPECT_EQ(request_.client.dial, "1-800-555-0100");
  EXPECT_EQ(request_.req.product_number, 11);
}

TEST_F(ProductChoiceTest, LeavingWithANewProductAddsItUnderTheChosenVendor) {
  bool changed = false;
  request_.req.product = "Gamma Gadget";
  // Without a vendor code there is nobody to put the product under, yet leaving the page still
  // succeeds.
  request_.req.vendor_code = 0;
  request_.req.product_number = 0;
  ASSERT_TRUE(LeaveProductChoice(request_, db_, "", changed));
  EXPECT_EQ(GetProductNumber(db_, "Gamma Gadget"), 0);  // no vendor, nothing added
  EXPECT_EQ(request_.req.product_number, 0);

  request_.req.vendor_code = 2;
  // The name equals the one shown before, and the product is added all the same: what counts is
  // that the database does not have it.
  ASSERT_TRUE(LeaveProductChoice(request_, db_, "Gamma Gadget", changed));
  // An added product gets a number far above the 10 and 11 from the tables; the first one is
  // 40000.
  EXPECT_EQ(request_.req.product_number, 40000);
  EXPECT_EQ(GetProductNumber(db_, "gamma gadget"), 40000);
  EXPECT_EQ(GetRecordNumber(db_, kProducts, 40000, field::kProductVendor), 2);
  EXPECT_EQ(GetRecordText(db_, kProducts, 40000, field::kProductName), "Gamma Gadget");

  ASSERT_TRUE(
      LeaveProductChoice(request_, db_, "Gamma Gadget", changed));  // found, not added again
  // The two products from the tables and the added one; a second insertion would make it four.
  EXPECT_EQ(GetProductCount(db_), 3);
}

}  // namespace
}  // namespace vl::test
