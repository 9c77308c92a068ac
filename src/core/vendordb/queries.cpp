/*
 * Answers questions about vendors and products by number or by name, and adds the user's own
 * entries. Look-ups by number go through RowByKey, which treats a missing row and a failed read
 * alike. Look-ups by name go through SearchSortKey, which keeps the two apart and reports
 * failures, so that the additions do not mistake a failed search for a free name. Answers that
 * span tables follow the numbers stored in one row to the next, as from a product to its vendor,
 * phone or problems row. Output parameters are cleared first, so an early return leaves no old
 * values behind.
 */
#include "core/vendordb/queries.h"

#include "core/settings/key_table.h"
#include "core/vendordb/lower_case.h"

namespace vl {
namespace {

constexpr size_t kRecordTextLimit = 99;
// The problems row holds these numbers in consecutive fields from kProblem1 on, symptoms first and
// then questions; the loops below rely on that order.
constexpr int kSymptoms = 14;
constexpr int kQuestions = 3;
constexpr std::string_view kCouldNotOpen = "Could not open table.";

// The row of `table` whose field 1 is `key` (a table keyed by a number).
bool RowByKey(VendorDatabase& db, int table, int32_t key, db::Row& row) {
  db::Table& t = db.table(table);
  db::Record probe(t.def());
  // The probe carries nothing but field 1. In a table whose field 1 is text, PutNumber refuses the
  // key and the row counts as absent.
  return probe.PutNumber(1, key) == SQLITE_OK && t.Find(1, probe, row) == SQLITE_OK;
}

// A blank field reads as 0, the same as "none", and so does a text field or a field number outside
// the table.
int32_t NumberOf(const db::Row& row, int field) {
  return row.record.GetNumber(field).value_or(0);
}

// A query on a sort index reopens a table that the update step had to leave closed.
db::Error Reopened(db::Table& table) {
  return table.is_open() ? SQLITE_OK : table.Open();
}

enum class Seek { kFound, kNone, kFailed };

// Searches the sort index of vendors or products for a key. kFound when the search stands on a
// row (for kClosest: any row), whose position is then its number; a failure of the store shows
// the operation's message. When `row` is given, the row found is read into it.
Seek SearchSortKey(VendorDatabase& db, std::string_view operation, int table, std::string_view key,
                   db::SearchMode mode, int32_t& number, db::Row* row = nullptr) {
  // Callers that ignore the returned Seek rely on this: whatever goes wrong, they see 0.
  number = 0;
  db::Table& t = db.table(table);
  db::Error rc = Reopened(t);
  if (rc == SQLITE_OK) {
    std::optional<int64_t> position;
    rc = t.SearchText(t.def().secondary, key, mode, position);
    // The number is given out only after this read succeeds, so kFound with a row always means
    // that the row is filled.
    if (position && row) rc = t.Read(*position, *row);
    if (position && (!row || rc == SQLITE_OK)) {
      number = static_cast<int32_t>(*position);
      return Seek::kFound;
    }
    // A key that is not there is an ordinary answer and shows no message; other errors go on to
    // ShowError.
    if (rc == SQLITE_NOTFOUND) return Seek::kNone;
  }
  db.ShowError(operation, rc, kCouldNotOpen);
  return Seek::kFailed;
}

bool NumbersInSortOrder(VendorDatabase& db, std::string_view operation, int table,
                        std::vector<int32_t>& out) {
  out.clear();
  if (!db.IsOpen()) return false;
  db::Table& t = db.table(table);
  db::Error rc = Reopened(t);
  int64_t count = 0;
  // The count only sizes the vector ahead of the read, but a failure here ends the operation like
  // any other.
  if (rc == SQLITE_OK) rc = t.Count(count);
  if (rc == SQLITE_OK) {
    out.reserve(static_cast<size_t>(count));
    rc = t.Numbers(1, t.def().secondary, out);
  }
  if (rc == SQLITE_OK) return true;
  db.ShowError(operation, rc, kCouldNotOpen);
  // Drops numbers read before the failure. LoadPickList ignores the result and depends on getting
  // a whole list or an empty one.
  out.clear();
  return false;
}

int32_t CountRows(VendorDatabase& db, int table) {
  int64_t count = 0;
  if (!db.IsOpen() || db.table(table).Count(count) != SQLITE_OK) return 0;
  return static_cast<int32_t>(count);
}

}  // namespace

std::string GetRecordText(VendorDatabase& db, int table, int32_t key, int field) {
  // The table number is checked before it picks a definition. The field number needs no check
  // here, as the record answers a wrong one with empty text.
  if (!db.IsOpen() || table < 0 || table >= kTableCount) return {};
  db::Row row(TableDefinition(table));
  if (!RowByKey(db, table, key, row)) return {};
  return row.record.GetText(field, kRecordTextLimit);
}

// The 0 returned for a closed database, a missing row or a blank field cannot be told from a
// stored 0.
int32_t GetRecordNumber(VendorDatabase& db, int table, int32_t key, int field) {
  if (!db.IsOpen() || table < 0 || table >= kTableCount) return 0;
  db::Row row(TableDefinition(table));
  if (!RowByKey(db, table, key, row)) return 0;
  return NumberOf(row, field);
}

int32_t GetVendorCount(VendorDatabase& db) {
  return CountRows(db, kVendors);
}
int32_t GetProductCount(VendorDatabase& db) {
  return CountRows(db, kProducts);
}

bool GetVendorNoArray(VendorDatabase& db, std::vector<int32_t>& vendors) {
  return NumbersInSortOrder(db, "GetVendorNoArray", kVendors, vendors);
}

bool GetProductNoArray(VendorDatabase& db, std::vector<int32_t>& products) {
  return NumbersInSortOrder(db, "GetProductNoArray", kProducts, products);
}

int32_t GetProductNumber(VendorDatabase& db, std::string_view name) {
  if (!db.IsOpen() || name.empty()) return 0;
  int32_t product = 0;
  // The result is not needed: product stays 0 both when nothing matches and when the search fails.
  SearchSortKey(db, "GetProductNumber", kProducts, AsciiLower(name), db::SearchMode::kFirstExact,
                product);
  return product;
}

int32_t GetClosestProduct(VendorDatabase& db, std::string_view name) {
  // An empty name goes on to the search here, whereas GetProductNumber turns it away.
  if (!db.IsOpen()) return 0;
  int32_t product = 0;
  SearchSortKey(db, "GetClosestProduct", kProducts, AsciiLower(name), db::SearchMode::kClosest,
                product);
  return product;
}

bool GetProductNameAndStatus(VendorDatabase& db, int32_t product, std::string& name,
                             int32_t& status) {
  name.clear();
  status = 0;
  if (!db.IsOpen()) return false;
  db::Row row(TableDefinition(kProducts));
  if (!RowByKey(db, kProducts, product, row)) return false;
  name = row.record.GetText(field::kProductName);
  // A second look-up, by the vendor number in the product row. A status of 0 may be the vendor's
  // own or mean that the vendor is missing; the function answers true in both cases.
  status =
      GetRecordNumber(db, kVendors, NumberOf(row, field::kProductVendor), field::kVendorStatus);
  return true;
}

bool GetVendorNameAndStatus(VendorDatabase& db, int32_t vendor, std::string& name,
                            int32_t& status) {
  name.clear();
  status = 0;
  if (!db.IsOpen()) return false;
  db::Row row(TableDefinition(kVendors));
  if (!RowByKey(db, kVendors, vendor, row)) return false;
  name = row.record.GetText(field::kVendorName);
  status = NumberOf(row, field::kVendorStatus);
  return true;
}

// The result tells whether the product names a phones row, not where the number came from. If a
// product names row 7 and that row has no number, the number of row 1 is given and the answer is
// still true.
bool GetProductPhone(VendorDatabase& db, int32_t product, std::string& number) {
  number.clear();
  if (!db.IsOpen()) return false;
  bool names_row = false;
  if (product != 0) {
    const int32_t phone = GetRecordNumber(db, kProducts, product, field::kProductPhoneIdx);
    if (phone != 0) {
      names_row = true;
      number = GetRecordText(db, kPhones, phone, field::kPhoneNumber);
    }
  }
  // Also reached for product 0, which skips the look-up above.
  if (number.empty()) number = GetRecordText(db, kPhones, 1, field::kPhoneNumber);
  if (number.empty()) number = key::kDefaultServiceNumber;
  return names_row;
}

bool GetServiceLevels(VendorDatabase& db, int32_t product, std::vector<std::string>& levels) {
  levels.clear();
  if (!db.IsOpen()) return false;
  db::Row row(TableDefinition(kProducts));
  if (!RowByKey(db, kProducts, product, row)) return false;
  // The group number is handed over as an optional, so a blank one is not turned into group 0 as
  // NumberOf would do. A product without levels still gives true, with an empty list.
  db.table(kWarrdesc).ForEachEqual(field::kWarrantyGroup,
                                   row.record.GetNumber(field::kWarrantyNumber),
                                   [&](const db::Row& level) {
                                     levels.push_back(level.record.GetText(field::kWarrantyName));
                                     return true;
                                   });
  return true;
}

bool GetProblemList(VendorDatabase& db, int32_t problems_number, std::vector<std::string>& texts) {
  texts.clear();
  if (!db.IsOpen()) return false;
  if (problems_number == 0) problems_number = 1;
  db::Row problems(TableDefinition(kProblems));
  if (!RowByKey(db, kProblems, problems_number, problems)) return false;
  for (int k = 0; k < kSymptoms + kQuestions; ++k) {
    const int32_t number = NumberOf(problems, field::kProblem1 + k);
    // For k = 13 the number is the last symptom and is looked up in probcode; for k = 14 it is the
    // first question and is looked up in question.
    const int table = k < kSymptoms ? kProbcode : kQuestion;
    db::Row text(TableDefinition(table));
    if (!RowByKey(db, table, number, text)) return false;
    texts.push_back(text.record.GetText(2));
  }
  return true;
}

// Gives the stored numbers without looking up their texts, so a code that has no probcode row is
// still listed. On true there are exactly 14, and position k belongs to symptom k + 1.
bool GetProblemCodes(VendorDatabase& db, int32_t product, std::vector<int32_t>& codes) {
  codes.clear();
  if (!db.IsOpen() || product == 0) return false;
  db::Row problems(TableDefinition(kProblems));
  const int32_t number = GetRecordNumber(db, kProducts, product, field::kProblemsNumber);
  if (!RowByKey(db, kProblems, number, problems)) return false;
  codes.reserve(kSymptoms);
  for (int k = 0; k < kSymptoms; ++k)
    codes.push_back(NumberOf(problems, field::kProblem1 + k));
  return true;
}

std::string GetFirstSymptom(VendorDatabase& db, std::string_view product_name,
                            const std::array<bool, 14>& checked) {
  const int32_t product = GetProductNumber(db, product_name);
  if (product == 0) return {};
  std::vector<std::string> texts;
  GetProblemList(db, GetRecordNumber(db, kProducts, product, field::kProblemsNumber), texts);
  // The first checked box decides, and no later one is tried. GetProblemList may have stopped
  // early: with box 3 checked and only two texts found, the answer is empty. The question texts
  // lie beyond the 14 boxes and are never reached.
  for (size_t i = 0; i < checked.size(); ++i)
    if (checked[i]) return i < texts.size() ? texts[i] : std::string();
  return {};
}

bool GetVendorFiles(VendorDatabase& db, std::string_view product_name,
                    std::vector<std::string>& files) {
  files.clear();
  if (!db.IsOpen() || product_name.empty()) return false;
  db::Row row(TableDefinition(kProducts));
  int32_t product = 0;
  if (SearchSortKey(db, "GetVendorFiles", kProducts, AsciiLower(product_name),
                    db::SearchMode::kFirstExact, product, &row) != Seek::kFound)
    return false;
  // Blank fields are skipped, so a position in the list is not a field number: with only files 2
  // and 4 filled, they come out as entries 0 and 1.
  for (int k = field::kCollectFile1; k <= field::kCollectFile5; ++k)
    if (!row.record.IsBlank(k)) files.push_back(row.record.GetText(k));
  return !files.empty();
}

int32_t AddVendorToDB(VendorDatabase& db, std::string_view name, std::string_view email) {
  if (!db.IsOpen() || name.empty() || email.empty()) return 0;
  db::Table& vendors = db.table(kVendors);
  db::Row row(vendors.def());
  // One key serves both the search and the new row, so a vendor added here is found again under
  // the same name. É stays a capital in it, unlike in the keys of AddProductToDB.
  const std::string key = AsciiLower(name);
  int32_t number = 0;
  const Seek seek =
      SearchSortKey(db, "AddVendorToDB", kVendors, key, db::SearchMode::kFirstExact, number, &row);
  // Going on after a failed search could add a second vendor of the same name.
  if (seek == Seek::kFailed) return 0;
  if (seek == Seek::kFound) {
    // Every vendor of the user's range takes the new address, the first one (45360) included.
    if (number >= kFirstUserVendor) {
      row.record.PutText(field::kVendorEmail, email);
      if (vendors.Update(row.rowid, row.record) != SQLITE_OK) return 0;
    }
    // Also returned for a vendor below the user's range, whose row is left untouched;
    // AddUnlistedVendor recognizes it by the number.
    return number;
  }
  if (vendors.FirstFreeKey(kFirstUserVendor, kUserNumberEnd, number) != SQLITE_OK) return 0;
  db::Record record(vendors.def());
  record.PutNumber(field::kVendorNumber, number);
  record.PutText(field::kVendorName, name);
  record.PutText(field::kVendorEmail, email);
  record.PutNumber(field::kVendorStatus, kUserAddedStatus);
  record.PutText(field::kVendorSort, key);
  return vendors.Append(record) == SQLITE_OK ? number : 0;
}

int32_t AddProductToDB(VendorDatabase& db, int32_t vendor, std::string_view name) {
  if (!db.IsOpen() || name.empty() || vendor == 0) return 0;
  if (int32_t existing = GetProductNumber(db, name)) return existing;
  db::Table& products = db.table(kProducts);
  db::Row row(products.def());
  // The key stored below lower-cases more than A to Z. A name with other capitals is not found
  // by GetProductNumber; without this look-up each call would add the same product again.
  const std::string key = Cp1252Lower(name);
  // "ÉCLAIR" gives "éclair" for the stored key but "Éclair" for the search, so it is looked up
  // again. "Modem" gives "modem" both ways, and the search above has already settled it.
  if (key != AsciiLower(name)) {
    std::optional<int64_t> position;
    if (products.SearchText(field::kProductSort, key, db::SearchMode::kFirstExact, position) ==
        SQLITE_OK)
      return static_cast<int32_t>(*position);
  }
  int32_t number = 0;
  if (products.FirstFreeKey(kFirstUserProduct, kUserNumberEnd, number) != SQLITE_OK) return 0;
  db::Record record(products.def());
  record.PutNumber(field::kProductsIdx, number);
  record.PutNumber(field::kProductVendor, vendor);
  record.PutText(field::kProductName, name);
  // Row 1 serves as the default for all three: GetProductPhone falls back on phones row 1, and
  // GetProblemList takes 0 as problems row 1.
  record.PutNumber(field::kWarrantyNumber, 1);
  record.PutNumber(field::kProblemsNumber, 1);
  record.PutNumber(field::kProductPhoneIdx, 1);
  record.PutText(field::kProductSort, key);
  return products.Append(record) == SQLITE_OK ? number : 0;
}

}  // namespace vl
