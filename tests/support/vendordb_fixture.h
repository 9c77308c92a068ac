// What the vendor-database tests share: a database in a temporary Main directory, update files
// written into its Update directory, and a second connection to the same file through which a
// test looks at (or disturbs) the database as another program would.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <string>
#include <vector>

#include "core/vendordb/vendor_database.h"
#include "support/gtest_prompter.h"
#include "support/temp_home.h"

namespace vl::test {

// A connection of its own to a database file.
class RawDb {
 public:
  explicit RawDb(const std::string& path);
  ~RawDb();
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  // The result code of running `sql`.
  int Exec(const std::string& sql);
  // Every row of the result, each value as text ("NULL" for NULL).
  std::vector<std::vector<std::string>> Rows(const std::string& sql);
  // The first value of the first row, or "" when there is none.
  std::string Value(const std::string& sql);

 private:
  sqlite3* db_ = nullptr;
};

// Texts quoted, numbers bare, one row of an update file.
std::string VendorLine(int number, const std::string& name, const std::string& email, int status);
std::string ProductLine(int idx, int vendor, const std::string& name,
                        const std::array<std::string, 5>& files = {}, int warranty = 1,
                        int problems = 1, int phone = 1, const std::string& collect = "");
// A problems row: its number, a description, then the 14 symptom codes and the 3 question codes
// (missing ones 0).
std::string ProblemsLine(int number, const std::vector<int>& problems);

class VendorDbTest : public ::testing::Test {
 protected:
  std::string main_dir() const { return dir_.path(); }
  std::string update_dir() const { return dir_.path() + "Update/"; }
  std::string db_path() const { return dir_.path() + "VENDORS.DB"; }
  OpenOptions Options() const;
  void Open() { (void)db_.Open(Options()); }
  void WriteUpdate(const std::string& table, const std::string& text) const {
    dir_.Write("Update/" + table + ".txt", text);
  }
  bool UpdateWaiting(const std::string& table) const;
  // Opens a database that holds the given update files' rows.
  void OpenWith(const std::vector<std::pair<std::string, std::string>>& files);

  TempDir dir_;
  GtestPrompter prompter_;
  VendorDatabase db_{prompter_};
};

}  // namespace vl::test
