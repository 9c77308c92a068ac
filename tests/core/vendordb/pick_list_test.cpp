/*
 * Checks the type-ahead search, the name order it depends on, the pick lists filled from the
 * vendors and products tables, and the adding of an unlisted vendor. The search tests hand names
 * to FindTypeAhead through a callback and need no database; the fixture tests open one and compare
 * PickList with the plain queries LoadPickList and ReadPickEntry. A row that has gone reads as a
 * blank name, and a blank name met by the search ends it with no answer.
 */
#include "core/vendordb/pick_list.h"

#include <cstdio>
#include <random>

#include "core/platform/codepage.h"
#include "core/vendordb/lower_case.h"
#include "core/vendordb/updates.h"
#include "support/vendordb_fixture.h"

namespace vl::test {
namespace {

// Runs the type-ahead over `names`, failing on any read outside the list.
std::optional<size_t> TypeAhead(const std::vector<std::string>& names, std::string_view text) {
  return FindTypeAhead(
      names.size(),
      [&](size_t i) {
        // An index past the end is reported here and then answered with an empty name, so a bad
        // search fails the test without reading outside the vector.
        EXPECT_LT(i, names.size()) << "read beyond the list for " << text;
        return i < names.size() ? names[i] : std::string();
      },
      text);
}

TEST(TypeAhead, FindsTheFirstNameNotLessThanTheTextOrTheLast) {
  // "c" is past Beta and stops at Gamma (2), "Alphaz" is past Alpha and stops at Beta (1), and "z"
  // is past them all, so it gets the last index, 2.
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
  // The numbers run from 10000 to 12997 in steps of 3. 10004 lies between 10003 and 10006, so the
  // search gives index 2; "item 2" sorts after "item 12997" as text and gives the last index, 999.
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
  // The middle of three names is entry 1 and the middle of five is entry 2, so both searches meet
  // the blank at their first step. In the four-name list the blank is last and "a" is settled in
  // the lower half.
  EXPECT_EQ(TypeAhead({"Alpha", "", "Gamma"}, "b"), std::nullopt);
  EXPECT_EQ(TypeAhead({"Alpha", "Beta", "", "Delta", "Echo"}, "e"), std::nullopt);
  EXPECT_EQ(TypeAhead({"Alpha", "Beta", "Gamma", ""}, "a"), 0u);  // never reaches the blank
}

TEST(TypeAhead, NamesCompareInTheSortIndexOrderRegardlessOfCase) {
  EXPECT_EQ(CompareNamesIgnoringCase("ACME", "acme"), 0);
  EXPECT_LT(CompareNamesIgnoringCase("acme", "Acme Corp"), 0);
  // The literal is split because a hex escape takes in as many hex digits as follow it: joined,
  // the c of "cran" would become part of the escape.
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

// The comparison as the lists once made it: both lower-cased, turned into UTF-8 and compared as
// bytes. The one without copies must order every pair of texts the same way.
TEST(TypeAhead, NamesCompareAsTheirLowerCaseUtf8FormsDo) {
  const auto utf8_order = [](std::string_view a, std::string_view b) {
    const int c = Cp1252ToUtf8(Cp1252Lower(a)).compare(Cp1252ToUtf8(Cp1252Lower(b)));
    // string::compare promises only a sign, so it is reduced to -1, 0 or 1. The tests ask for
    // equality, which holds CompareNamesIgnoringCase to the same three values.
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  };
  for (int x = 0; x < 256; ++x)
    for (int y = 0; y < 256; ++y) {
      // Built with a length of one, so that byte 0 is a text of one character and not an empty
      // one.
      const std::string a(1, static_cast<char>(x)), b(1, static_cast<char>(y));
      ASSERT_EQ(CompareNamesIgnoringCase(a, b), utf8_order(a, b)) << x << " " << y;
    }
  std::mt19937 rng(2604);
  // Letters in both cases, accented pairs, a byte that Windows-1252 leaves unassigned (0x81) and a
  // sign without a lower case (0xD7). With so few characters and lengths of 0 to 4, shared
  // beginnings come up often.
  const std::string alphabet = "aAbZz \x8A\x9A\x8C\x9C\xC9\xE9\xFF\x9F\x81\xD7";
  const auto random_text = [&] {
    std::string s(rng() % 5, ' ');
    for (char& c : s)
      c = alphabet[rng() % alphabet.size()];
    return s;
  };
  for (int i = 0; i < 20000; ++i) {
    const std::string a = random_text(), b = random_text();
    ASSERT_EQ(CompareNamesIgnoringCase(a, b), utf8_order(a, b)) << a << " " << b;
  }
}

class PickListTest : public VendorDbTest {
 protected:
  void SetUp() override {
    // Neither table is in name order, and "acme" and "alpha" begin in lower case, so sorting by
    // number or by plain bytes would give other lists than the ones expected.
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
  // A product shows the status of its vendor: Gamma gets 3 from vendor 1. An unknown number gives
  // an empty name and status 0.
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

// A list reads each entry once, as ReadPickEntry reads it, and types ahead over its names.
TEST_F(PickListTest, AListReadsItsEntriesAsTheQueriesDoAndTypesAhead) {
  WriteUpdate("products", ProductLine(13, 3,
                                      "\xC9"
                                      "cran Plat") +
                              ProductLine(14, 1, std::string(30, 'w')));
  (void)CheckForUpdates(db_, update_dir(), nullptr, nullptr);
  for (PickListKind kind : {PickListKind::kProducts, PickListKind::kVendors}) {
    PickList list(db_, kind);
    const std::vector<int32_t> numbers = LoadPickList(db_, kind);
    ASSERT_EQ(list.size(), numbers.size());
    std::vector<std::string> names;
    for (size_t i = 0; i < numbers.size(); ++i) {
      const PickEntry entry = ReadPickEntry(db_, kind, numbers[i]);
      EXPECT_EQ(list.NumberAt(i), numbers[i]);
      EXPECT_EQ(list.IndexOf(numbers[i]), i);
      EXPECT_EQ(list.NameAt(i), entry.name) << numbers[i];
      EXPECT_EQ(list.StatusAt(i), entry.status) << numbers[i];
      names.push_back(entry.name);
    }
    for (const char* text : {"", "a", "BETA", "d", "\xE9", "gamma", "w", "zz"})
      EXPECT_EQ(list.TypeAhead(text), FindTypeAhead(
                                          names.size(), [&](size_t i) { return names[i]; }, text))
          << text;
    EXPECT_EQ(list.NumberAt(list.size()), 0);
    EXPECT_EQ(list.IndexOf(99), std::nullopt);
  }
}

// Entries are read once: those of the search's first levels as the list is made, the others when
// a search first reaches them. A row gone by then reads as an empty name, which stops the search.
TEST_F(PickListTest, EntriesAreReadOnceAndAMissingRowStopsTheTypeAhead) {
  std::string vendors;
  char name[16];
  for (int i = 0; i < 5000; ++i) {
    std::snprintf(name, sizeof name, "Vendor %04d", i);
    vendors += VendorLine(100 + i, name, "v@vendor.example", 3);
  }
  WriteUpdate("vendors", vendors);
  (void)CheckForUpdates(db_, update_dir(), nullptr, nullptr);
  PickList list(db_, PickListKind::kVendors);  // acme, Mid Systems, Vendor 0000..4999, Zeta Corp
  ASSERT_EQ(list.size(), 5003u);
  // The rows are removed through a second connection after the list is made. From here a name can
  // come only from entries the list has kept.
  RawDb(db_path()).Exec("DELETE FROM vendors");
  EXPECT_EQ(list.NameAt(2501), "Vendor 2499");  // the first step's entry
  EXPECT_EQ(list.TypeAhead("VENDOR 2499"), 2501u);
  // Its eleventh step reaches entry 2 ("Vendor 0000"), which was not read before.
  EXPECT_EQ(list.TypeAhead("vendor 0000"), std::nullopt);
  // Halving 5003 goes through entries 2501, 1250, 625, 312, 156, 78, 39, 19, 9, 4 and 2. The row
  // of entry 2 was gone when the search got there, so its name is blank.
  EXPECT_EQ(list.NameAt(2), "");
  db_.Close();
  PickList closed(db_, PickListKind::kProducts);
  EXPECT_EQ(closed.size(), 0u);
  EXPECT_EQ(closed.TypeAhead("a"), std::nullopt);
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
  // The rows run in order on one database and build on each other: the fifth makes vendor 45360,
  // and the seventh finds it under another spelling and changes its address. A name that came with
  // the database is refused.
  for (const Case& c : cases) {
    const UnlistedVendorResult result = AddUnlistedVendor(db_, c.name, c.email);
    EXPECT_EQ(result.outcome, c.outcome) << c.name << " " << c.email;
    EXPECT_EQ(result.number, c.number) << c.name << " " << c.email;
  }
  RawDb raw(db_path());
  // Vendor 3 keeps its address after the refused "MID SYSTEMS"; vendor 45360 keeps its first
  // spelling but takes the later address.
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
  // 45 is the length of the expected text, so whatever follows it in the message is left open.
  EXPECT_EQ(UnlistedVendorMessage(UnlistedVendorOutcome::kAddressFormat).substr(0, 45),
            "The E-mail address should be in this format: ");
  EXPECT_TRUE(UnlistedVendorMessage(UnlistedVendorOutcome::kNotAdded).empty());
  EXPECT_TRUE(UnlistedVendorMessage(UnlistedVendorOutcome::kAccepted).empty());
}

}  // namespace
}  // namespace vl::test
