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
//   options.share_reads = true;               // the program calls db.Idle() when idle
//   db.Open(options);
//
// Open creates the tables that are missing (tables that exist keep their rows), opens all nine,
// copies the shipped update files into the Update directory when the database holds neither
// vendors nor products, and then applies every waiting update file (CheckForUpdates,
// updates.h) with its progress on the splash. IsOpen() tells whether all nine tables opened.
// Failures are shown through the prompter with SQLite's result code as the error number; the
// program goes on in every case, and with the database closed every query answers "nothing".
// When the file is damaged (not a database, or a malformed one), the user is then asked whether
// to move it aside (VENDORS.DB.damaged, numbered when that name is taken); the next start builds a
// new database from the shipped vendor data. Nothing is moved without that answer.
//
// With options.share_reads the program calls db.Idle() whenever it goes back to waiting for the
// user. At the end of the run, db.Close() (the destructor does the same).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "core/platform/prompter.h"
#include "core/platform/result.h"
#include "core/vendordb/table.h"

namespace vl {

class UpdateProgress;

// Shown when the creation of a table failed. SQLite leaves no lock files to delete: what stands
// in the way here is another program holding the database.
inline constexpr std::string_view kTablesIncompleteMessage =
    "Database tables are incomplete or missing, or another program holds VENDORS.DB locked.  "
    "Please re-install Vendlink or close the other program..";

// Asked after the start-up messages when VENDORS.DB is damaged: the database file, SQLite's
// account of the damage, and the name it would be moved to.
std::string DamagedDatabaseQuestion(std::string_view path, std::string_view damage,
                                    std::string_view moved_to);
// Shown when the damaged file could not be moved aside.
std::string DatabaseNotMovedMessage(std::string_view path, std::string_view reason);

struct OpenOptions {
  std::string main_dir;
  std::string update_dir;
  std::string sample_dir;  // empty: no sample data
  UpdateProgress* progress = nullptr;
  Pump* pump = nullptr;
  int busy_timeout_ms = 1000;  // how long to wait for another program's lock
  // Look-ups share one read transaction until Idle(), the next change, or db::kSharedReadSpan
  // (engine.h): a look-up then costs a seek instead of taking and dropping the file's lock. The
  // program sets it and calls Idle() whenever it waits for the user.
  bool share_reads = false;
};

class VendorDatabase {
 public:
  explicit VendorDatabase(Prompter& prompter);
  ~VendorDatabase();
  VendorDatabase(const VendorDatabase&) = delete;
  VendorDatabase& operator=(const VendorDatabase&) = delete;

  // Opens the database, making what is missing, and applies the waiting update files
  // (updates.h). What fails is shown as the start-up shows it; → the database is not open, or
  // the first update file that could not be applied.
  [[nodiscard]] Status Open(const OpenOptions& options);
  void Close();
  // The program waits for the user: the read transaction that look-ups share ends, so that no
  // lock is held between two of the user's actions (nothing to do without share_reads).
  void Idle() { engine_.EndSharedRead(); }
  // Set only when every table exists and all nine were opened.
  bool IsOpen() const { return open_; }
  // The sample update files the last Open put in the Update directory (an empty database).
  int sample_files_installed() const { return sample_files_; }

  // The database file.
  const std::string& path() const { return path_; }
  db::Engine& engine() { return engine_; }
  // Table access by index (schema.h); a table is usable while is_open().
  db::Table& table(int index) { return *tables_.at(static_cast<size_t>(index)); }
  Prompter& prompter() { return prompter_; }

  // Adds the maintained secondary index of vendors, products or warrdesc; a failure shows its
  // "CreateTableKeys" message. 0 for the other tables.
  [[nodiscard]] db::Error CreateTableKeys(int index);
  // "<operation> Error <error>\n<what>" in a message box.
  void ShowError(std::string_view operation, db::Error error, std::string_view what);

 private:
  // Open without the update step; false when it stopped before it.
  bool OpenTables(const OpenOptions& options);
  bool CreateDataTable(int index);
  // Notes the code of a failure, so that damage found at any step leads to the question.
  db::Error Noted(db::Error rc);
  // True when the damaged file was moved aside.
  bool OfferToMoveAside();

  Prompter& prompter_;
  db::Engine engine_;
  std::array<std::unique_ptr<db::Table>, kTableCount> tables_;
  std::string path_;
  db::Error damage_ = SQLITE_OK;  // SQLITE_NOTADB or SQLITE_CORRUPT once met
  int sample_files_ = 0;
  bool open_ = false;
};

}  // namespace vl
