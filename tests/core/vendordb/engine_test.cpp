/*
 * Exercises the table layer of the vendor database through a fixture: records go in by Append,
 * come back by key, search or record number, and are compared with what was stored. Some tests
 * also look at the database with plain SQL through RawDb, so that the stored form is tested apart
 * from what the engine reports about it. The expected results are SQLite result codes, which the
 * engine returns for its own refusals too, such as a wrong field type or a table that is not open.
 */
#include <climits>

#include "core/vendordb/table.h"
#include "support/vendordb_fixture.h"

namespace vl::test {
namespace {

using db::Record;
using db::Row;
using db::SearchMode;

class EngineTest : public VendorDbTest {
 protected:
  // A fatal failure here keeps the test body from running, so the tests may take an open database
  // for granted.
  void SetUp() override {
    Open();
    ASSERT_TRUE(db_.IsOpen());
  }
  db::Table& products() { return db_.table(kProducts); }
  // Name and sort key get the same text. The ASSERT leaves only this helper: after a failed Append
  // the calling test goes on, with the failure recorded.
  void AddProduct(int32_t idx, const std::string& sort) {
    Record r(products().def());
    r.PutNumber(field::kProductsIdx, idx);
    r.PutText(field::kProductName, sort);
    r.PutText(field::kProductSort, sort);
    ASSERT_EQ(products().Append(r), SQLITE_OK) << idx;
  }
  // A search takes its key from a record, so only the sort field is filled and the rest stays
  // blank.
  Record SortKey(const std::string& key) {
    Record r(products().def());
    r.PutText(field::kProductSort, key);
    return r;
  }
};

TEST_F(EngineTest, BlankNumbersAreDistinctFromEveryValue) {
  db::Table& vendors = db_.table(kVendors);
  // Zero, -1 and both ends of the int32 range stand beside the blank, so no number could serve as
  // a hidden mark for "blank" without failing here.
  const std::pair<int32_t, std::optional<int32_t>> rows[] = {
      {1, std::nullopt}, {2, 0}, {3, INT32_MIN}, {4, INT32_MAX}, {5, -1}};
  for (const auto& [key, status] : rows) {
    Record r(vendors.def());
    r.PutNumber(field::kVendorNumber, key);
    if (status) r.PutNumber(field::kVendorStatus, *status);
    ASSERT_EQ(vendors.Append(r), SQLITE_OK);
  }
  for (const auto& [key, status] : rows) {
    Record probe(vendors.def());
    probe.PutNumber(field::kVendorNumber, key);
    Row row(vendors.def());
    ASSERT_EQ(vendors.Find(field::kVendorNumber, probe, row), SQLITE_OK);
    // Compares optionals: a blank equals only a blank, so key 1 must give nullopt and key 2 a real
    // 0.
    EXPECT_EQ(row.record.GetNumber(field::kVendorStatus), status) << key;
    EXPECT_TRUE(row.record.IsBlank(field::kVendorName));
    EXPECT_EQ(row.record.GetText(field::kVendorName), "");
  }
  RawDb raw(db_path());
  EXPECT_EQ(raw.Value("SELECT count(*) FROM vendors WHERE \"Vendor Status\" IS NULL"), "1");
}

TEST_F(EngineTest, TextsAreWindows1252OutsideAndUtf8InsideCutToTheirWidth) {
  db::Table& vendors = db_.table(kVendors);
  Record r(vendors.def());
  const std::string name = "Caf\xE9 M\xFCller \x80 \x8A";  // é ü € Š
  const std::string email(80, 'e');
  r.PutNumber(field::kVendorNumber, 1);
  r.PutText(field::kVendorName, name);
  r.PutText(field::kVendorEmail, email);
  EXPECT_EQ(r.PutNumber(field::kVendorName, 1), SQLITE_MISMATCH);
  // Relies on kVendorSort being the last field of the table; a field added after it would make
  // this number valid.
  EXPECT_EQ(r.PutText(field::kVendorSort + 1, "x"), SQLITE_RANGE);
  ASSERT_EQ(vendors.Append(r), SQLITE_OK);

  RawDb raw(db_path());
  EXPECT_EQ(raw.Value("SELECT \"Vendor Name\" FROM vendors"),
            "Caf\xC3\xA9 M\xC3\xBCller \xE2\x82\xAC \xC5\xA0");
  // 80 characters went in and 75 are stored, so the cut happens on writing, not just on reading.
  EXPECT_EQ(raw.Value("SELECT length(\"Vendor EMail\") FROM vendors"), "75");

  Row row(vendors.def());
  ASSERT_EQ(vendors.RecordAt(1, 0, row), SQLITE_OK);
  EXPECT_EQ(row.record.GetText(field::kVendorName), name);
  // The width counts Windows-1252 characters: four give the whole "Café", which takes five bytes
  // in UTF-8.
  EXPECT_EQ(row.record.GetText(field::kVendorName, 4), "Caf\xE9");
  EXPECT_EQ(row.record.GetText(field::kVendorEmail), std::string(75, 'e'));
}

TEST_F(EngineTest, SearchFindsFirstExactOrStandsOnTheClosestRecord) {
  for (auto [idx, key] : {std::pair{3, "ac"}, {1, "aa"}, {2, "ab"}})
    AddProduct(idx, key);
  // With "aa", "ab" and "ac" stored, "abz" falls between two keys and the closest search stands on
  // the next one, 3. "zz" is past the end and gets the last record, also 3; "a" and the empty key
  // come before all and get 1. An inexact hit still returns SQLITE_NOTFOUND, so the position must
  // be checked apart from the code.
  struct Case {
    const char* key;
    SearchMode mode;
    int rc;
    int32_t idx;  // 0: not positioned
  } cases[] = {
      {"ab", SearchMode::kFirstExact, SQLITE_OK, 2},
      {"abz", SearchMode::kFirstExact, SQLITE_NOTFOUND, 0},
      {"ab", SearchMode::kClosest, SQLITE_OK, 2},
      {"abz", SearchMode::kClosest, SQLITE_NOTFOUND, 3},
      {"zz", SearchMode::kClosest, SQLITE_NOTFOUND, 3},
      {"a", SearchMode::kClosest, SQLITE_NOTFOUND, 1},
      {"", SearchMode::kClosest, SQLITE_NOTFOUND, 1},
  };
  for (const Case& c : cases) {
    std::optional<int64_t> position;
    EXPECT_EQ(products().Search(field::kProductSort, SortKey(c.key), c.mode, position), c.rc)
        << c.key;
    // The position can be compared with the product's index because a keyed table's key is also
    // its row position.
    EXPECT_EQ(position.value_or(0), c.idx) << c.key;
    Row row(products().def());
    if (position) {
      ASSERT_EQ(products().Read(*position, row), SQLITE_OK);
      EXPECT_EQ(row.record.GetNumber(1), c.idx);
    }
  }
}

TEST_F(EngineTest, RecordsAreNumberedInTheOrderOfTheIndexFollowed) {
  // Sort keys run against the indexes, so the two orders cannot be confused: by key 1, 2, 3, by
  // sort text 3, 2, 1.
  for (auto [idx, key] : {std::pair{3, "aa"}, {1, "cc"}, {2, "bb"}})
    AddProduct(idx, key);
  auto numbers = [&](int order_field) {
    std::vector<int32_t> out;
    // Record numbers start at 1, and the first one that cannot be read ends the list.
    for (int n = 1;; ++n) {
      Row row(products().def());
      if (products().RecordAt(n, order_field, row) != SQLITE_OK) break;
      out.push_back(*row.record.GetNumber(1));
    }
    return out;
  };
  EXPECT_EQ(numbers(0), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(numbers(field::kProductSort), (std::vector<int32_t>{3, 2, 1}));
  std::vector<int32_t> listed;
  EXPECT_EQ(products().Numbers(1, field::kProductSort, listed), SQLITE_OK);
  EXPECT_EQ(listed, (std::vector<int32_t>{3, 2, 1}));

  db::Table& user = db_.table(kUser);  // no key: insertion order
  for (const char* name : {"zeta", "alpha"}) {
    Record r(user.def());
    r.PutText(field::kUserProductName, name);
    ASSERT_EQ(user.Append(r), SQLITE_OK);
  }
  std::vector<std::string> names;
  user.ForEach(0, false, [&](const Row& row) {
    names.push_back(row.record.GetText(1));
    return true;
  });
  EXPECT_EQ(names, (std::vector<std::string>{"zeta", "alpha"}));
}

TEST_F(EngineTest, KeyedTablesRefuseBlankAndDuplicateKeysButReplaceOnRequest) {
  Record r(products().def());
  r.PutText(field::kProductName, "no key");
  EXPECT_EQ(products().Append(r), SQLITE_CONSTRAINT);
  r.PutNumber(field::kProductsIdx, 7);
  EXPECT_EQ(products().Append(r), SQLITE_OK);
  // The same record a second time: key 7 is taken, and a plain Append must not overwrite it.
  EXPECT_EQ(products().Append(r), SQLITE_CONSTRAINT);
  r.PutText(field::kProductName, "replaced");
  EXPECT_EQ(products().AppendOrReplace(r), SQLITE_OK);
  int64_t count = 0;
  ASSERT_EQ(products().Count(count), SQLITE_OK);
  // Still one record, so the replacement took the old one's place.
  EXPECT_EQ(count, 1);
  Row row(products().def());
  ASSERT_EQ(products().RecordAt(1, 0, row), SQLITE_OK);
  EXPECT_EQ(row.record.GetText(field::kProductName), "replaced");
  EXPECT_EQ(products().Delete(row.rowid), SQLITE_OK);
  ASSERT_EQ(products().Count(count), SQLITE_OK);
  EXPECT_EQ(count, 0);
}

TEST_F(EngineTest, FirstFreeKeyFillsTheFirstGap) {
  int32_t key = 0;
  EXPECT_EQ(products().FirstFreeKey(40000, 40003, key), SQLITE_OK);
  EXPECT_EQ(key, 40000);
  for (int32_t idx : {40000, 40001, 40003})
    AddProduct(idx, "p");
  EXPECT_EQ(products().FirstFreeKey(40000, 46656, key), SQLITE_OK);
  EXPECT_EQ(key, 40002);
  AddProduct(40002, "p");
  // The upper bound is exclusive: 40000 to 40003 are now taken, and 40004 is not offered though it
  // is free.
  EXPECT_EQ(products().FirstFreeKey(40000, 40004, key), SQLITE_FULL);
}

TEST_F(EngineTest, OpeningChecksTheStoredTableAgainstItsDefinition) {
  RawDb raw(db_path());
  // Changes the table through a connection of its own while the engine has the database open, so
  // only a fresh Open can notice.
  ASSERT_EQ(raw.Exec("DROP TABLE probcode; CREATE TABLE probcode (\"Problem Number\" INTEGER "
                     "PRIMARY KEY, \"Problem Description\" INTEGER)"),
            SQLITE_OK);
  db::Table& probcode = db_.table(kProbcode);
  EXPECT_EQ(probcode.Open(), SQLITE_SCHEMA);
  EXPECT_FALSE(probcode.is_open());
  ASSERT_EQ(raw.Exec("DROP TABLE probcode"), SQLITE_OK);
  EXPECT_EQ(probcode.Open(), SQLITE_ERROR);
  int64_t count = 0;
  // After a failed Open the table stays closed, and calls on it are refused rather than run.
  EXPECT_EQ(probcode.Count(count), SQLITE_MISUSE);
}

}  // namespace
}  // namespace vl::test
