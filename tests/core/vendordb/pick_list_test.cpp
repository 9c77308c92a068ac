#include "core/vendordb/pick_list.h"

#include "support/vendordb_fixture.h"

namespace vl::test {
namespace {

// Runs the type-ahead over `names`, failing on any read outside the list.
std::optional<size_t> TypeAhead(const std::vector<std::string>& names, std::string_view text) {
  return FindTypeAhead(
      names.size(),
      [&](size_t i) {
        EXPECT_LT(i, names.size()) << "read beyond the list for " << text;
        return i < names.size() ? names[i] : std::string();
      },
      text);
}

TEST(TypeAhead, FindsTheFirstNameNotLessThanTheTextOrTheLast) {
  const std::vector<std::string> names = {"Alpha", "Beta", "Gamma"};
  struct Case {
    const char* text;
    size_t index;
  } cases[] = {
      {"b", 1}, {"c", 2}, {"z", 2}, {"a", 0}, {"", 0}, {"BETA", 1}, {"beta", 1}, {"Alphaz", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TypeAhead(names, c.text), c.index) << c.text;
}

TEST(TypeAhead, LongListsAndTheEdgesOfShortOnes) {
  std::vector<std::string> many;
  for (int i = 0; i < 1000; ++i)
    many.push_back("item " + std::to_string(10000 + 3 * i));  // fixed width: text order
  EXPECT_EQ(TypeAhead(many, "item 10000"), 0u);
  EXPECT_EQ(TypeAhead(many, "ITEM 10004"), 2u);
  EXPECT_EQ(TypeAhead(many, "item 12997"), 999u);
  EXPECT_EQ(TypeAhead(many, "item 2"), 999u);

  EXPECT_EQ(TypeAhead({"Only"}, "z"), 0u);  // the one entry is the last
  EXPECT_EQ(TypeAhead({"Only"}, "a"), 0u);
  EXPECT_EQ(TypeAhead({"One", "Two"}, "zz"), 1u);
  EXPECT_EQ(TypeAhead({}, "a"), std::nullopt);
}

TEST(TypeAhead, AnEmptyNameOnTheWayEndsTheSearchWithoutAnAnswer) {
  EXPECT_EQ(TypeAhead({"Alpha", "", "Gamma"}, "b"), std::nullopt);
  EXPECT_EQ(TypeAhead({"Alpha", "Beta", "", "Delta", "Echo"}, "e"), std::nullopt);
  EXPECT_EQ(TypeAhead({"Alpha", "Beta", "Gamma", ""}, "a"), 0u);  // never reaches the blank
}

TEST(TypeAhead, NamesCompareInTheSortIndexOrderRegardlessOfCase) {
  EXPECT_EQ(CompareNamesIgnoringCase("ACME", "acme"), 0);
  EXPECT_LT(CompareNamesIgnoringCase("acme", "Acme Corp"), 0);
  EXPECT_GT(CompareNamesIgnoringCase("\xC9"
                                     "cran",
                                     "zeta"),
            0);  // É after z
  // Œ is 0x8C, œ 0x9C: below é (0xE9) as bytes, above it as code points (U+0153).
  EXPECT_GT(CompareNamesIgnoringCase("\x8C"
                                     "uvre",
                                     "\xE9"
                                     "t\xE9"),
            0);
}

class PickListTest : public VendorDbTest {
 protected:
  void SetUp() override {
    OpenWith({{"vendors", VendorLine(1, "Zeta Corp", "z@zeta.example", 3) +
                              VendorLine(2, "acme", "a@acme.example", 0) +
                              VendorLine(3, "Mid Systems", "m@mid.example", 4)},
              {"products", ProductLine(10, 1, "Gamma") + ProductLine(11, 2, "alpha") +
                               ProductLine(12, 9, "Beta")}});
  }
};

TEST_F(PickListTest, ListsComeInNameOrderWithTheirNamesAndStatuses) {
  EXPECT_EQ(LoadPickList(db_, PickListKind::kProducts), (std::vector<int32_t>{11, 12, 10}));
  EXPECT_EQ(LoadPickList(db_, PickListKind::kVendors), (std::vector<int32_t>{2, 3, 1}));
  struct Case {
    PickListKind kind;
    int32_t number;
    const char* name;
    int32_t status;
  } cases[] = {
      {PickListKind::kProducts, 10, "Gamma", 3}, {PickListKind::kProducts, 11, "alpha", 0},
      {PickListKind::kProducts, 12, "Beta", 0},  // its vendor is missing
      {PickListKind::kProducts, 99, "", 0},      {PickListKind::kVendors, 3, "Mid Systems", 4},
      {PickListKind::kVendors, 99, "", 0},
  };
  for (const Case& c : cases) {
    const PickEntry entry = ReadPickEntry(db_, c.kind, c.number);
    EXPECT_EQ(entry.name, c.name) << c.number;
    EXPECT_EQ(entry.status, c.status) << c.number;
  }
  db_.Close();
  EXPECT_TRUE(LoadPickList(db_, PickListKind::kProducts).empty());
  EXPECT_TRUE(LoadPickList(db_, PickListKind::kVendors).empty());
}

TEST_F(PickListTest, UnlistedVendorChecksComeInOrderBeforeTheDatabase) {
  struct Case {
    const char* name;
    const char* email;
    UnlistedVendorOutcome outcome;
    int32_t number;
  } cases[] = {
      {"", "", UnlistedVendorOutcome::kNameMissing, 0},
      {"", "x@y.example", UnlistedVendorOutcome::kNameMissing, 0},
      {"New Co", "", UnlistedVendorOutcome::kAddressMissing, 0},
      {"New Co", "newco.example", UnlistedVendorOutcome::kAddressFormat, 0},
      {"New Co", "sales@newco.example", UnlistedVendorOutcome::kAccepted, 45360},
      {"MID SYSTEMS", "m2@mid.example", UnlistedVendorOutcome::kPreEnteredVendor, 0},
      {"new co", "help@newco.example", UnlistedVendorOutcome::kAccepted, 45360},
      {"Other", "o@other.example", UnlistedVendorOutcome::kAccepted, 45361},
  };
  for (const Case& c : cases) {
    const UnlistedVendorResult result = AddUnlistedVendor(db_, c.name, c.email);
    EXPECT_EQ(result.outcome, c.outcome) << c.name << " " << c.email;
    EXPECT_EQ(result.number, c.number) << c.name << " " << c.email;
  }
  RawDb raw(db_path());
  EXPECT_EQ(raw.Rows("SELECT \"Vendor Number\", \"Vendor Name\", \"Vendor EMail\" FROM vendors "
                     "WHERE \"Vendor Number\" IN (3, 45360) ORDER BY 1"),
            (std::vector<std::vector<std::string>>{{"3", "Mid Systems", "m@mid.example"},
                                                   {"45360", "New Co", "help@newco.example"}}));
  EXPECT_EQ(raw.Value("SELECT COUNT(*) FROM vendors"), "5");

  db_.Close();
  EXPECT_EQ(AddUnlistedVendor(db_, "Third", "t@third.example").outcome,
            UnlistedVendorOutcome::kNotAdded);
}

TEST(PickListMessages, TextsOfTheChecks) {
  EXPECT_EQ(NotAValidVendorMessage("Acme"),
            "'Acme' is not a valid vendor.  Please choose another\nvendor or click 'Use unlisted "
            "vendor' and create a new vendor.");
  EXPECT_EQ(UnlistedVendorMessage(UnlistedVendorOutcome::kAddressFormat).substr(0, 45),
            "The E-mail address should be in this format: ");
  EXPECT_TRUE(UnlistedVendorMessage(UnlistedVendorOutcome::kNotAdded).empty());
  EXPECT_TRUE(UnlistedVendorMessage(UnlistedVendorOutcome::kAccepted).empty());
}

}  // namespace
}  // namespace vl::test
