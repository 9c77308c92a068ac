/*
 * Checks the read and add queries on the vendor, product, warranty, phone and problem tables
 * against one small database that the fixture opens anew for each test. The queries return a
 * number or text, or fill the caller's variables and return true or false. Names are found through
 * lower-case sort keys, so much of the data turns on case and accented letters. Tests that change
 * rows without the queries use a second connection, RawDb, and the last test reads SQLite's own
 * counters to see that look-ups use an index.
 */
#include "core/vendordb/queries.h"

#include "core/settings/key_table.h"
#include "core/vendordb/updates.h"
#include "support/vendordb_fixture.h"

namespace vl::test {
namespace {

std::vector<int> Range(int first, int count) {
  std::vector<int> v;
  for (int i = 0; i < count; ++i)
    v.push_back(first + i);
  return v;
}

class QueriesTest : public VendorDbTest {
 protected:
  void SetUp() override {
    // Problem rows 1 and 2 name 14 symptoms (101 to 114) and then three questions (201 to 203), 17
    // codes in all. Row 3 ends with 999, which has no text.
    std::vector<int> full = Range(101, 14);
    for (int q : {201, 202, 203})
      full.push_back(q);
    std::string probcode, question;
    for (int i = 101; i <= 114; ++i)
      probcode += std::to_string(i) + ",\"Symptom " + std::to_string(i) + "\"\n";
    for (int i = 201; i <= 203; ++i)
      question += std::to_string(i) + ",\"Question " + std::to_string(i) + "?\"\n";
    // The numbers after a product's files are its warranty number, problem row and phone row.
    // Product 1 thus has warranty 10, problem row 2 and phone row 2; product 2 has phone 0, and
    // product 3 has phone 9, which is not in the table.
    OpenWith({
        {"vendors", VendorLine(1, "Acme Corp", "help@acme.example", 3) +
                        VendorLine(2, "Beta Systems", "b@beta.example", 4) +
                        VendorLine(3, "Gone Inc", "", 0)},
        {"products",
         ProductLine(1, 1, "Alpha Widget", {"hosts", "", "fstab", "", ""}, 10, 2, 2, "N+I=") +
             ProductLine(2, 2, "Beta Board", {}, 20, 3, 0) +
             ProductLine(3, 1,
                         "\xC9"
                         "cran Plat",
                         {}, 10, 1, 9) +
             ProductLine(4, 3, "Gamma Drive")},
        {"warrdesc", "1,10,\"Basic\"\n2,20,\"Gold\"\n3,10,\"Extended\"\n4,10,\"Premium\"\n"},
        {"phones", "1,\"Default\",\"1-800-555-0100\"\n2,\"Europe\",\"+44 20 7946 0321\"\n"},
        {"problems",
         ProblemsLine(1, full) + ProblemsLine(2, full) + ProblemsLine(3, {101, 102, 999})},
        {"probcode", probcode},
        {"question", question},
    });
  }
};

TEST_F(QueriesTest, ClosestProductIsTheFirstKeyNotLessThanTheNameOrTheLast) {
  RawDb(db_path()).Exec("DELETE FROM products");
  EXPECT_EQ(GetClosestProduct(db_, "ab"), 0);  // no products
  WriteUpdate("products",
              ProductLine(11, 1, "aa") + ProductLine(12, 1, "ab") + ProductLine(13, 1, "ac"));
  (void)CheckForUpdates(db_, update_dir(), nullptr, nullptr);
  // The keys are aa, ab and ac. "abz" is past ab and stops at ac (13); "zz" is past them all and
  // gets the last, which is also 13.
  const std::pair<const char*, int32_t> cases[] = {
      {"ab", 12}, {"abz", 13}, {"zz", 13}, {"a", 11}, {"AB", 12}, {"", 11},
  };
  for (const auto& [name, product] : cases)
    EXPECT_EQ(GetClosestProduct(db_, name), product) << name;
}

TEST_F(QueriesTest, ProductNumberComparesKeysThatLowerCaseAToZOnly) {
  const std::pair<const char*, int32_t> cases[] = {
      {"ALPHA WIDGET", 1},
      {"alpha widget", 1},
      {"Alpha", 0},
      {"", 0},
      {"\xC9"
       "cran Plat",
       0},  // the stored key lower-cases the capital E acute too
      {"\xE9"
       "cran plat",
       3},
  };
  for (const auto& [name, product] : cases)
    EXPECT_EQ(GetProductNumber(db_, name), product) << name;
}

TEST_F(QueriesTest, ListsFollowTheSortKeys) {
  EXPECT_EQ(GetVendorCount(db_), 3);
  EXPECT_EQ(GetProductCount(db_), 4);
  // The 99 must be gone afterwards: the query replaces the contents of the list and does not add
  // to them.
  std::vector<int32_t> list{99};
  EXPECT_TRUE(GetVendorNoArray(db_, list));
  EXPECT_EQ(list, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_TRUE(GetProductNoArray(db_, list));
  EXPECT_EQ(list, (std::vector<int32_t>{1, 2, 4, 3}));  // a-z before e acute
}

TEST_F(QueriesTest, NamesStatusesAndRecordFields) {
  std::string name;
  int32_t status = -1;
  EXPECT_TRUE(GetProductNameAndStatus(db_, 2, name, status));
  EXPECT_EQ(name, "Beta Board");
  EXPECT_EQ(status, 4);
  EXPECT_TRUE(GetProductNameAndStatus(db_, 4, name, status));
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(GetProductNameAndStatus(db_, 99, name, status));
  EXPECT_TRUE(GetVendorNameAndStatus(db_, 1, name, status));
  EXPECT_EQ(name, "Acme Corp");
  EXPECT_EQ(status, 3);
  // A failed look-up also clears what the one before it left, so the caller does not see vendor
  // 1's name and status under number 99.
  EXPECT_FALSE(GetVendorNameAndStatus(db_, 99, name, status));
  EXPECT_EQ(name, "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(GetRecordText(db_, kVendors, 1, field::kVendorEmail), "help@acme.example");
  EXPECT_EQ(GetRecordText(db_, kProducts, 1, field::kVendorCollect), "N+I=");
  EXPECT_EQ(GetRecordText(db_, kProducts, 99, field::kProductName), "");
  EXPECT_EQ(GetRecordNumber(db_, kProducts, 2, field::kWarrantyNumber), 20);
  EXPECT_EQ(GetRecordNumber(db_, kProducts, 2, 99), 0);
  EXPECT_EQ(GetRecordNumber(db_, kSent, 1, 1), 0);  // keyed by a text
}

TEST_F(QueriesTest, ProductPhoneFallsBackToRowOneAndThenTheBuiltInNumber) {
  struct Case {
    int32_t product;
    const char* number;
    bool names_row;
  } cases[] = {
      {1, "+44 20 7946 0321", true}, {2, "1-800-555-0100", false},  // Phone Idx 0
      {3, "1-800-555-0100", true},                                  // names a row that is not there
      {0, "1-800-555-0100", false},  {99, "1-800-555-0100", false},
  };
  std::string number;
  for (const Case& c : cases) {
    // The result tells whether the product names a phone row, not whether that row was found:
    // product 3 names row 9, gets true, and still receives the number from row 1.
    EXPECT_EQ(GetProductPhone(db_, c.product, number), c.names_row) << c.product;
    EXPECT_EQ(number, c.number) << c.product;
  }
  RawDb(db_path()).Exec("DELETE FROM phones");
  EXPECT_FALSE(GetProductPhone(db_, 2, number));
  EXPECT_EQ(number, key::kDefaultServiceNumber);
}

TEST_F(QueriesTest, ServiceLevelsComeInWarrantyIndexOrder) {
  std::vector<std::string> levels{"stale"};
  // Warranty number 10 is held by rows 1, 3 and 4, and their texts come in that order; row 2
  // belongs to number 20.
  EXPECT_TRUE(GetServiceLevels(db_, 1, levels));
  EXPECT_EQ(levels, (std::vector<std::string>{"Basic", "Extended", "Premium"}));
  EXPECT_TRUE(GetServiceLevels(db_, 2, levels));
  EXPECT_EQ(levels, std::vector<std::string>{"Gold"});
  EXPECT_FALSE(GetServiceLevels(db_, 99, levels));
  EXPECT_TRUE(levels.empty());
}

TEST_F(QueriesTest, ProblemListsStopAtTheFirstMissingText) {
  std::vector<std::string> texts;
  EXPECT_TRUE(GetProblemList(db_, 2, texts));
  ASSERT_EQ(texts.size(), 17u);
  EXPECT_EQ(texts[0], "Symptom 101");
  EXPECT_EQ(texts[13], "Symptom 114");
  EXPECT_EQ(texts[14], "Question 201?");
  EXPECT_EQ(texts[16], "Question 203?");
  // The third code, 999, has no text, so the result is false, yet the two texts found before it
  // are kept.
  EXPECT_FALSE(GetProblemList(db_, 3, texts));
  EXPECT_EQ(texts, (std::vector<std::string>{"Symptom 101", "Symptom 102"}));
  EXPECT_TRUE(GetProblemList(db_, 0, texts));  // 0 is taken as 1
  EXPECT_EQ(texts.size(), 17u);
  EXPECT_FALSE(GetProblemList(db_, 50, texts));
  EXPECT_TRUE(texts.empty());

  std::vector<int32_t> codes;
  EXPECT_TRUE(GetProblemCodes(db_, 2, codes));
  // Codes are given as stored, 999 included, for the 14 symptom places, with 0 in the unused ones.
  // Row 0 is not taken as row 1 here, unlike in GetProblemList.
  EXPECT_EQ(codes, (std::vector<int32_t>{101, 102, 999, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(GetProblemCodes(db_, 0, codes));
  EXPECT_FALSE(GetProblemCodes(db_, 99, codes));

  std::array<bool, 14> checked{};
  EXPECT_EQ(GetFirstSymptom(db_, "alpha widget", checked), "");
  // Places count from 0 and the lowest one ticked wins: 4 comes before 7 and gives 101 + 4 = 105.
  // Beta Board has no text at place 4 or 7, so it gives nothing.
  checked[7] = checked[4] = true;
  EXPECT_EQ(GetFirstSymptom(db_, "alpha widget", checked), "Symptom 105");
  EXPECT_EQ(GetFirstSymptom(db_, "Beta Board", checked), "");  // only two texts
  EXPECT_EQ(GetFirstSymptom(db_, "no such product", checked), "");
}

TEST_F(QueriesTest, VendorFilesAreTheNonBlankCollectFilesInOrder) {
  std::vector<std::string> files;
  EXPECT_TRUE(GetVendorFiles(db_, "ALPHA widget", files));
  EXPECT_EQ(files, (std::vector<std::string>{"hosts", "fstab"}));
  EXPECT_FALSE(GetVendorFiles(db_, "Beta Board", files));
  EXPECT_TRUE(files.empty());
  EXPECT_FALSE(GetVendorFiles(db_, "", files));
}

TEST_F(QueriesTest, AddVendorFindsOrNumbersTheUsersVendors) {
  struct Step {
    const char* name;
    const char* email;
    int32_t number;
  } steps[] = {
      {"Acme Corp", "new@acme.example", 1},  // pre-entered: address kept
      {"ACME CORP", "new@acme.example", 1},
      {"Zeta Labs", "z@zeta.example", 45360},
      {"Omega", "o@omega.example", 45361},
      {"zeta labs", "sales@zeta.example", 45360},  // the user's vendor takes the new address
      {"Omega", "o2@omega.example", 45361},
      {"", "x@y.example", 0},
      {"Nameless", "", 0},
  };
  // The steps build on each other: Zeta Labs takes the first number, 45360, Omega the next, and
  // later steps find them again in either case. A missing name or address gives 0 and uses up no
  // number.
  for (const Step& s : steps)
    EXPECT_EQ(AddVendorToDB(db_, s.name, s.email), s.number) << s.name;
  RawDb raw(db_path());
  // Vendor 1 keeps its address and status 3. The added vendors have status 7 and a lower-case sort
  // key, and the first spelling of a name stays when the address changes.
  EXPECT_EQ(raw.Rows("SELECT \"Vendor Number\", \"Vendor Name\", \"Vendor EMail\", \"Vendor "
                     "Status\", \"Vendor Sort\" FROM vendors WHERE \"Vendor Number\" IN (1, "
                     "45360, 45361) ORDER BY 1"),
            (std::vector<std::vector<std::string>>{
                {"1", "Acme Corp", "help@acme.example", "3", "acme corp"},
                {"45360", "Zeta Labs", "sales@zeta.example", "7", "zeta labs"},
                {"45361", "Omega", "o2@omega.example", "7", "omega"}}));
}

// The user's vendor whose new address cannot be stored is no success: the dialog stays open.
TEST_F(QueriesTest, AnAddressThatCannotBeStoredIsNotAnAddedVendor) {
  ASSERT_EQ(AddVendorToDB(db_, "Zeta Labs", "z@zeta.example"), 45360);
  {
    RawDb other(db_path());
    // The trigger aborts each UPDATE of vendors, so finding the name still works and only storing
    // the address fails. The block closes this second connection before the call under test.
    ASSERT_EQ(other.Exec("CREATE TRIGGER refuse BEFORE UPDATE ON vendors BEGIN SELECT "
                         "RAISE(ABORT, 'refused'); END"),
              SQLITE_OK);
  }
  EXPECT_EQ(AddVendorToDB(db_, "Zeta Labs", "sales@zeta.example"), 0);
  EXPECT_EQ(RawDb(db_path()).Value("SELECT \"Vendor EMail\" FROM vendors WHERE \"Vendor "
                                   "Number\" = 45360"),
            "z@zeta.example");
}

TEST_F(QueriesTest, AddProductFindsTheNameUnderAnyVendorOrNumbersANewOne) {
  struct Step {
    int32_t vendor;
    const char* name;
    int32_t number;
  } steps[] = {
      {2, "alpha widget", 1},  // another vendor's product
      {2, "New Gadget", 40000},
      {1, "Newer Gadget", 40001},
      {1, "new gadget", 40000},
      {1,
       "\xC9"
       "cran Plat",
       3},  // found by the key it would have stored
      {1,
       "\xC9"
       "tui Neuf",
       40002},
      {1,
       "\xC9"
       "TUI NEUF",
       40002},
      {0, "Vendorless", 0},
      {1, "", 0},
  };
  // Names are matched across all vendors, so vendor 1 asking for "new gadget" gets the 40000 made
  // for vendor 2. This look-up lower-cases É as well, and so finds product 3 where
  // GetProductNumber gives 0.
  for (const Step& s : steps)
    EXPECT_EQ(AddProductToDB(db_, s.vendor, s.name), s.number) << s.name;
  EXPECT_EQ(GetProductCount(db_), 7);
  RawDb raw(db_path());
  // A new product has blank files, 1 for its warranty, problem and phone numbers, and a lower-case
  // key. Texts are stored as UTF-8: the typed byte C9 becomes C3 89 in the name and, lower-cased,
  // C3 A9 in the key.
  EXPECT_EQ(raw.Rows("SELECT * FROM products WHERE \"Products Idx\" IN (40000, 40002) ORDER BY 1"),
            (std::vector<std::vector<std::string>>{
                {"40000", "2", "New Gadget", "", "", "", "", "", "1", "1", "1", "new gadget", ""},
                {"40002", "1", "\xC3\x89tui Neuf", "", "", "", "", "", "1", "1", "1",
                 "\xC3\xA9tui neuf", ""}}));
}

TEST_F(QueriesTest, SortIndexQueriesReportAFailingStoreOthersStaySilent) {
  RawDb(db_path()).Exec("DROP TABLE products");
  // Four messages for six failing queries: GetProductNameAndStatus and GetProductCount give their
  // empty answers without one.
  prompter_.Expect("GetClosestProduct Error 1\nCould not open table.")
      .Expect("GetProductNumber Error 1\nCould not open table.")
      .Expect("GetVendorFiles Error 1\nCould not open table.")
      .Expect("GetProductNoArray Error 1\nCould not open table.");
  EXPECT_EQ(GetClosestProduct(db_, "a"), 0);
  EXPECT_EQ(GetProductNumber(db_, "alpha widget"), 0);
  std::vector<std::string> files;
  EXPECT_FALSE(GetVendorFiles(db_, "alpha widget", files));
  std::vector<int32_t> list;
  EXPECT_FALSE(GetProductNoArray(db_, list));
  std::string name;
  int32_t status = 0;
  EXPECT_FALSE(GetProductNameAndStatus(db_, 1, name, status));
  EXPECT_EQ(GetProductCount(db_), 0);
}

TEST_F(QueriesTest, AClosedDatabaseAnswersNothingWithoutAMessage) {
  db_.Close();
  std::string text = "x";
  int32_t status = 5;
  std::vector<int32_t> numbers{1};
  std::vector<std::string> texts{"x"};
  EXPECT_EQ(GetRecordText(db_, kVendors, 1, 2), "");
  EXPECT_EQ(GetRecordNumber(db_, kProducts, 1, 9), 0);
  EXPECT_EQ(GetVendorCount(db_), 0);
  EXPECT_FALSE(GetVendorNoArray(db_, numbers));
  EXPECT_TRUE(numbers.empty());
  EXPECT_EQ(GetProductNumber(db_, "alpha widget"), 0);
  EXPECT_EQ(GetClosestProduct(db_, "a"), 0);
  EXPECT_FALSE(GetProductNameAndStatus(db_, 1, text, status));
  EXPECT_FALSE(GetProductPhone(db_, 1, text));
  // No number at all here, not even the built-in one that an open database without phone rows
  // gives.
  EXPECT_EQ(text, "");
  EXPECT_FALSE(GetServiceLevels(db_, 1, texts));
  EXPECT_FALSE(GetProblemList(db_, 2, texts));
  EXPECT_FALSE(GetVendorFiles(db_, "alpha widget", texts));
  EXPECT_EQ(AddVendorToDB(db_, "New", "n@new.example"), 0);
  EXPECT_EQ(AddProductToDB(db_, 1, "New"), 0);
}

// Look-ups seek through an index: none of their statements steps through a whole table.
TEST_F(QueriesTest, LookUpsNeverScanATable) {
  std::string products;
  // 10007 is prime, so the 2000 names are distinct, and they do not follow the product numbers.
  // Product 100 becomes "Item 1347": 100 * 7919 = 791900, which leaves 1347 when divided by 10007.
  for (int i = 100; i < 2100; ++i)
    products += ProductLine(i, 1 + i % 3, "Item " + std::to_string(i * 7919 % 10007));
  WriteUpdate("products", products);
  (void)CheckForUpdates(db_, update_dir(), nullptr, nullptr);
  sqlite3* handle = db_.engine().handle();
  // Walks the statements prepared on this connection. The last argument, 1, sets each counter back
  // to zero, so that scans made by the set-up and the update do not count.
  for (sqlite3_stmt* s = sqlite3_next_stmt(handle, nullptr); s; s = sqlite3_next_stmt(handle, s))
    sqlite3_stmt_status(s, SQLITE_STMTSTATUS_FULLSCAN_STEP, 1);

  std::string text;
  int32_t status = 0;
  std::vector<std::string> texts;
  EXPECT_NE(GetClosestProduct(db_, "item 5"), 0);
  EXPECT_NE(GetProductNumber(db_, "Item 1347"), 0);
  EXPECT_EQ(GetProductNumber(db_, "Item"), 0);
  EXPECT_TRUE(GetVendorFiles(db_, "alpha widget", texts));
  EXPECT_TRUE(GetProductNameAndStatus(db_, 150, text, status));
  EXPECT_TRUE(GetServiceLevels(db_, 1, texts));
  EXPECT_TRUE(GetProblemList(db_, 2, texts));
  EXPECT_TRUE(GetProductPhone(db_, 1, text));
  EXPECT_EQ(AddVendorToDB(db_, "Acme Corp", "a@b.example"), 1);
  EXPECT_EQ(AddProductToDB(db_, 1, "Item 1347"), GetProductNumber(db_, "item 1347"));
  int checked = 0;
  for (sqlite3_stmt* s = sqlite3_next_stmt(handle, nullptr); s; s = sqlite3_next_stmt(handle, s)) {
    EXPECT_EQ(sqlite3_stmt_status(s, SQLITE_STMTSTATUS_FULLSCAN_STEP, 0), 0) << sqlite3_sql(s);
    ++checked;
  }
  // With no statements left on the connection the loop would pass having checked nothing, so a
  // minimum is asked for.
  EXPECT_GT(checked, 5);
}

}  // namespace
}  // namespace vl::test
