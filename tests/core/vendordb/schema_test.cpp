/*
 * Holds the expected layout of the nine tables and checks a new database against it through
 * SQLite's own catalogue. The first test opens an empty database and compares names, field types,
 * keys and indexes table by table. The second writes rows through a raw connection, past the
 * program's code, to see which ones the schema itself refuses.
 */
#include "core/vendordb/schema.h"

#include "support/vendordb_fixture.h"

namespace vl::test {
namespace {

// One table as it should look. When keyed is set, the first entry of fields is the primary key; an
// empty secondary means that the table has no index beyond the key.
struct ExpectedTable {
  std::string name;
  std::vector<std::string> fields;  // "name type-text", in field order
  bool keyed;
  std::string secondary;  // the field of the maintained secondary index
};

// The order matters: the position in this list is the number passed to TableDefinition, from 0 for
// vendors to 8 for question.
const std::vector<ExpectedTable> kExpected = {
    {"vendors",
     {"Vendor Number N", "Vendor Name A30", "Vendor EMail A75", "Vendor Status N",
      "Vendor Sort A30"},
     true,
     "Vendor Sort"},
    {"products",
     {"Products Idx N", "Vendor Number N", "Product Name A30", "Collect File 1 A13",
      "Collect File 2 A13", "Collect File 3 A13", "Collect File 4 A13", "Collect File 5 A13",
      "Warranty Number N", "Problems Number N", "Phone Idx N", "Product Sort A30",
      "Vendor Collect A20"},
     true,
     "Product Sort"},
    {"warrdesc",
     {"Warranty Index N", "Warranty Number N", "Warranty Name A25"},
     true,
     "Warranty Number"},
    {"phones", {"Phone Idx N", "Phone Desc A30", "Phone Number A16"}, true, ""},
    {"problems",
     {"Problems Number N",
      "Problems Description A30",
      "Code N",
      "Problem 1 N",
      "Problem 2 N",
      "Problem 3 N",
      "Problem 4 N",
      "Problem 5 N",
      "Problem 6 N",
      "Problem 7 N",
      "Problem 8 N",
      "Problem 9 N",
      "Problem 10 N",
      "Problem 11 N",
      "Problem 12 N",
      "Problem 13 N",
      "Problem 14 N",
      "Problem 15 N",
      "Problem 16 N",
      "Problem 17 N",
      "Problem 18 N",
      "Problem 19 N",
      "Problem 20 N"},
     true,
     ""},
    {"probcode", {"Problem Number N", "Problem Description A25"}, true, ""},
    {"user",
     {"Product Name A30", "Product Version A15", "Product SN A25", "Type Of Support N",
      "Service Level N", "Reg Date D"},
     false,
     ""},
    {"sent", {"Confirmation A13", "Date D", "Time N", "Vendor Number N"}, true, ""},
    {"question", {"Question Number N", "Question A60"}, true, ""},
};

// The type text a declared SQLite type stands for (schema.h).
std::string TypeTextOf(const std::string& declared) {
  if (declared == "INTEGER") return "N";
  if (declared == "DATE") return "D";
  // rfind with position 0 tests the prefix. VARCHAR(30) has 11 characters, so substr(8, 2) takes
  // the 30 and the result is A30.
  if (declared.rfind("VARCHAR(", 0) == 0 && declared.back() == ')')
    return "A" + declared.substr(8, declared.size() - 9);
  // The question mark keeps an unexpected type from equalling an expected one and shows the
  // declared text in the failure message.
  return "?" + declared;
}

class SchemaTest : public VendorDbTest {};

TEST_F(SchemaTest, FreshDatabaseHoldsTheNineTablesAsSqliteShowsThem) {
  Open();
  ASSERT_TRUE(db_.IsOpen());
  RawDb raw(db_path());
  // The count takes in tables of SQLite's own as well, so nine also means that nothing extra was
  // made.
  EXPECT_EQ(raw.Value("SELECT count(*) FROM sqlite_schema WHERE type = 'table'"), "9");
  for (size_t i = 0; i < kExpected.size(); ++i) {
    const ExpectedTable& want = kExpected[i];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(TableDefinition(static_cast<int>(i)).name, want.name);
    std::vector<std::string> fields;
    std::string primary;
    for (const auto& row :
         raw.Rows("SELECT name, type, pk FROM pragma_table_info('" + want.name + "')")) {
      fields.push_back(row[0] + " " + TypeTextOf(row[1]));
      // SQLite numbers the columns of a primary key from 1 and gives 0 to the others, so this
      // picks the first key column.
      if (row[2] == "1") primary += row[0];
    }
    EXPECT_EQ(fields, want.fields);
    // Cuts the type text off the first field at its last space: "Vendor Number N" becomes "Vendor
    // Number". A table without a key must yield an empty name.
    EXPECT_EQ(primary, want.keyed ? want.fields[0].substr(0, want.fields[0].rfind(' ')) : "");

    // Indexes the program made (origin 'c'), with their columns.
    std::vector<std::string> secondary;
    // An index that SQLite makes for a primary key has the origin 'pk' and stays out. The columns
    // of the remaining indexes go into one list, so a second index or a second column fails the
    // comparison.
    for (const auto& index :
         raw.Rows("SELECT name FROM pragma_index_list('" + want.name + "') WHERE origin = 'c'"))
      for (const auto& col : raw.Rows("SELECT name FROM pragma_index_info('" + index[0] + "')"))
        secondary.push_back(col[0]);
    EXPECT_EQ(secondary, want.secondary.empty() ? std::vector<std::string>{}
                                                : std::vector<std::string>{want.secondary});
    EXPECT_EQ(raw.Value("SELECT count(*) FROM \"" + want.name + "\""), "0");
  }
}

// The schema itself keeps other writers to what the program can read back.
TEST_F(SchemaTest, ConstraintsKeepWidthsRangesAndStorageClasses) {
  Open();
  RawDb raw(db_path());
  // The cases run in order on one database, and some rely on earlier ones: 'again' is refused
  // because vendor 1 is already stored, and the second 'A' because the first took the key. SQLite
  // by itself ignores a declared length and stores text in an INTEGER column, so these refusals
  // come from checks in the schema. Numbers must fit 32 signed bits: 2147483647 passes, 2147483648
  // does not.
  struct Case {
    const char* sql;
    bool accepted;
  } cases[] = {
      {"INSERT INTO vendors VALUES (1, 'Acme', '', 3, 'acme')", true},
      {"INSERT INTO vendors VALUES (2, '123456789012345678901234567890', '', 3, '')", true},
      {"INSERT INTO vendors VALUES (3, '1234567890123456789012345678901', '', 3, '')", false},
      {"INSERT INTO vendors VALUES (4, 'Caf\xC3\xA9 caf\xC3\xA9 caf\xC3\xA9 caf\xC3\xA9 "
       "caf\xC3\xA9 "
       "caf\xC3\xA9', '', 3, '')",
       true},  // 30 characters, 36 bytes
      {"INSERT INTO vendors VALUES (5, NULL, '', 3, '')", false},
      {"INSERT INTO vendors VALUES (6, 'x', '', 'three', '')", false},
      {"INSERT INTO vendors VALUES (7, 'x', '', 2147483647, '')", true},
      {"INSERT INTO vendors VALUES (8, 'x', '', 2147483648, '')", false},
      {"INSERT INTO vendors VALUES (9, 'x', '', -2147483648, '')", true},
      {"INSERT INTO vendors VALUES (10, 'x', '', NULL, '')", true},
      {"INSERT INTO vendors VALUES (11, 'x', '', 1.5, '')", false},
      {"INSERT INTO vendors VALUES (1, 'again', '', 3, '')", false},  // key taken
      {"INSERT INTO sent VALUES ('A', 738000, 0, 1)", true},
      {"INSERT INTO sent VALUES ('A', 738001, 0, 1)", false},
      {"INSERT INTO sent VALUES ('B', '2024-01-01', 0, 1)", false},
      {"INSERT INTO user VALUES ('p', '', '', NULL, NULL, NULL)", true},
      {"INSERT INTO user VALUES ('p', '', '', NULL, NULL, NULL)", true},  // no key
  };
  // Any result other than SQLITE_OK counts as a refusal, whichever constraint caused it.
  for (const Case& c : cases)
    EXPECT_EQ(raw.Exec(c.sql) == SQLITE_OK, c.accepted) << c.sql;
}

}  // namespace
}  // namespace vl::test
