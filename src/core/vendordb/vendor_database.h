// The vendor database: the nine tables of schema.h in one SQLite file, VENDORS.DB in the Main
// directory. The application object owns it for the whole run and hands it to every page.
//
// Start-up, once the directories and settings are loaded and while the splash shows:
//
//   vl::VendorDatabase db(prompter);
//   vl::OpenOptions options;
//   options.main_dir = main;                  // [Directories] Main
//   options.update_dir = update;              // [Directories] Update
//   options.sample_dir = vl::SampleDataDirectory();  // updates.h: shipped files, first start
//   options.progress = &splash;               // an UpdateProgress (updates.h), or nullptr
//   options.pump = &pump;                     // or nullptr
//   db.Open(options);
//
// Open creates the tables that are missing (tables that exist keep their rows), opens all nine,
// copies the shipped update files into the Update directory when the database holds neither
// vendors nor products, and then applies every waiting update file (CheckForUpdates,
// updates.h) with its progress on the splash. IsOpen() tells whether all nine tables opened.
// Failures are shown through the prompter with SQLite's result code as the error number; the
// program goes on in every case, and with the database closed every query answers "nothing".
//
// At the end of the run, db.Close() (the destructor does the same).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "core/platform/prompter.h"
#include "core/vendordb/table.h"

namespace vl {

class UpdateProgress;

// Resource string 61989: the creation of a table failed.
inline constexpr std::string_view kTablesIncompleteMessage =
    "Database tables are incomplete or missing, or there are *.LCK files present.  Please "
    "re-install Vendlink or delete the *.LCK files..";

struct OpenOptions {
  std::string main_dir;
  std::string update_dir;
  std::string sample_dir;  // empty: no sample data
  UpdateProgress* progress = nullptr;
  Pump* pump = nullptr;
  int busy_timeout_ms = 1000;  // how long to wait for another program's lock
};

class VendorDatabase {
 public:
  explicit VendorDatabase(Prompter& prompter);
  ~VendorDatabase();
  VendorDatabase(const VendorDatabase&) = delete;
  VendorDatabase& operator=(const VendorDatabase&) = delete;

  void Open(const OpenOptions& options);
  void Close();
  // Set only when every table exists and all nine were opened.
  bool IsOpen() const { return open_; }

  // The database file.
  const std::string& path() const { return path_; }
  db::Engine& engine() { return engine_; }
  // Table access by index (schema.h); a table is usable while is_open().
  db::Table& table(int index) { return *tables_.at(static_cast<size_t>(index)); }
  Prompter& prompter() { return prompter_; }

  // Adds the maintained secondary index of vendors, products or warrdesc; a failure shows its
  // "CreateTableKeys" message. 0 for the other tables.
  db::Error CreateTableKeys(int index);
  // "<operation> Error <error>\n<what>" in a message box.
  void ShowError(std::string_view operation, db::Error error, std::string_view what);

 private:
  bool CreateDataTable(int index);

  Prompter& prompter_;
  db::Engine engine_;
  std::array<std::unique_ptr<db::Table>, kTableCount> tables_;
  std::string path_;
  bool open_ = false;
};

}  // namespace vl
