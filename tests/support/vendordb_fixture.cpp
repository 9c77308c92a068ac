/*
 * Gives the vendor-database tests a second SQLite connection, builders for the lines of update
 * files, and the steps that get a filled database open. OpenWith writes each text into the Update
 * directory, opens the database under test, then checks that it opened and that none of the
 * written files is left waiting. The builders return comma-separated lines ending in a newline,
 * ready to be joined into one update text.
 */
#include "support/vendordb_fixture.h"

#include "core/platform/paths.h"

namespace vl::test {

RawDb::RawDb(const std::string& path) {
  sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
}

RawDb::~RawDb() {
  sqlite3_close_v2(db_);
}

int RawDb::Exec(const std::string& sql) {
  return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
}

std::vector<std::vector<std::string>> RawDb::Rows(const std::string& sql) {
  std::vector<std::vector<std::string>> rows;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sqlite3_errmsg(db_) << " in " << sql;
    return rows;
  }
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::vector<std::string>& row = rows.emplace_back();
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      // The pointer belongs to SQLite and holds only until the next step or finalize, so the text
      // is copied into the row at once.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
      row.emplace_back(text ? text : "NULL");
    }
  }
  sqlite3_finalize(stmt);
  return rows;
}

// Also returns "" when the statement does not compile; Rows has then already recorded a test
// failure.
std::string RawDb::Value(const std::string& sql) {
  auto rows = Rows(sql);
  return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
}

namespace {

// An empty string gives nothing at all instead of a pair of quotes, so its field between the
// commas is empty.
std::string Text(const std::string& s) {
  return s.empty() ? "" : "\"" + s + "\"";
}

}  // namespace

std::string VendorLine(int number, const std::string& name, const std::string& email, int status) {
  return std::to_string(number) + "," + Text(name) + "," + Text(email) + "," +
         std::to_string(status) + "\n";
}

std::string ProductLine(int idx, int vendor, const std::string& name,
                        const std::array<std::string, 5>& files, int warranty, int problems,
                        int phone, const std::string& collect) {
  std::string line = std::to_string(idx) + "," + std::to_string(vendor) + "," + Text(name) + ",";
  for (const std::string& f : files)
    line += Text(f) + ",";
  return line + std::to_string(warranty) + "," + std::to_string(problems) + "," +
         std::to_string(phone) + "," + Text(collect) + "\n";
}

std::string ProblemsLine(int number, const std::vector<int>& problems) {
  std::string line = std::to_string(number) + ",\"Symptoms " + std::to_string(number) + "\",0,";
  // Twenty codes are written whatever the length of the list: {5, 9} gives 5,9 and eighteen zeros,
  // and entries past the twentieth are dropped. Each code brings its own comma, so the line ends
  // in one.
  for (size_t i = 0; i < 20; ++i)
    line += std::to_string(i < problems.size() ? problems[i] : 0) + ",";
  return line + "\n";
}

OpenOptions VendorDbTest::Options() const {
  OpenOptions options;
  options.main_dir = main_dir();
  options.update_dir = update_dir();
  options.busy_timeout_ms = 50;
  return options;
}

bool VendorDbTest::UpdateWaiting(const std::string& table) const {
  return FileExists(update_dir() + table + ".txt");
}

void VendorDbTest::OpenWith(const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& [table, text] : files)
    WriteUpdate(table, text);
  // The files must be in place by now, because the check below expects opening to have taken them
  // in.
  Open();
  // A failed ASSERT leaves only this helper, not the test that called it.
  ASSERT_TRUE(db_.IsOpen());
  for (const auto& file : files)
    ASSERT_FALSE(UpdateWaiting(file.first)) << file.first;
}

}  // namespace vl::test
