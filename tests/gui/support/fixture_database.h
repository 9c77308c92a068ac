// A small vendor database for a GUI test: update files written into a temporary Update directory
// and applied by the database's own start-up, as the shipped sample data is.
#pragma once

#include <QTest>
#include <string>
#include <utility>
#include <vector>

#include "core/vendordb/vendor_database.h"
#include "gui/support/qtest_prompter.h"
#include "support/temp_home.h"

namespace vl::test {

class FixtureDatabase {
 public:
  // Table name and the text of its update file, e.g. {"vendors", "1,\"Acme\",\"a@acme\",3\n"}.
  using Files = std::vector<std::pair<std::string, std::string>>;

  explicit FixtureDatabase(const Files& files) {
    for (const auto& [table, text] : files)
      dir_.Write("Update/" + table + ".txt", text);
    OpenOptions options;
    options.main_dir = dir_.path();
    options.update_dir = dir_.path() + "Update/";
    options.busy_timeout_ms = 50;
    (void)db_.Open(options);
    if (!db_.IsOpen()) QTest::qFail("the fixture database did not open", __FILE__, __LINE__);
  }

  VendorDatabase& db() { return db_; }
  QtTestPrompter& prompter() { return prompter_; }

 private:
  TempDir dir_;
  QtTestPrompter prompter_;
  VendorDatabase db_{prompter_};
};

}  // namespace vl::test
