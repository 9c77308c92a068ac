/*
 * Opens the vendor database at start-up and turns engine failures into messages. Open runs
 * OpenTables, which starts the engine, creates missing tables one transaction each, opens them all
 * and may copy in sample files; the waiting updates are applied after that. Result codes met on
 * the way pass through Noted, which remembers damage in damage_, and OfferToMoveAside acts on that
 * memory once opening has failed. open_ is set only after every table has opened, and Close clears
 * it.
 */
#include "core/vendordb/vendor_database.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/platform/paths.h"
#include "core/settings/key_table.h"
#include "core/vendordb/updates.h"

namespace vl {

std::string DamagedDatabaseQuestion(std::string_view path, std::string_view damage,
                                    std::string_view moved_to) {
  return "The vendor database\n" + std::string(path) + "\nis damaged (" + std::string(damage) +
         ").\n\nVendlink can move it aside as " + std::string(moved_to) +
         " and build a new one from the shipped vendor data at the next start; the products you "
         "registered and the log of sent requests stay behind in the old file.\n\nMove it "
         "aside now?";
}

std::string DatabaseNotMovedMessage(std::string_view path, std::string_view reason) {
  return "Vendlink could not move the vendor database aside:\n" + std::string(path) + ": " +
         std::string(reason);
}

// Each table keeps a pointer to engine_, so engine_ has to stay declared before tables_: members
// are destroyed in reverse order, and the tables must go first.
VendorDatabase::VendorDatabase(Prompter& prompter) : prompter_(prompter) {
  for (int i = 0; i < kTableCount; ++i)
    tables_[static_cast<size_t>(i)] = std::make_unique<db::Table>(engine_, TableDefinition(i));
}

VendorDatabase::~VendorDatabase() {
  Close();
}

void VendorDatabase::ShowError(std::string_view operation, db::Error error, std::string_view what) {
  prompter_.Info(std::string(operation) + " Error " + std::to_string(error) + "\n" +
                 std::string(what));
}

db::Error VendorDatabase::CreateTableKeys(int index) {
  // Indexed by table number, so the order must match the first three tables of the schema. A later
  // table with a secondary index would return its error without a message.
  static constexpr std::string_view kWhat[] = {
      "Could not create secondary key for vendor table.",
      "Could not create secondary key for products table.",
      "Could not create secondary key for warranty descr. table.",
  };
  const db::TableDef& def = TableDefinition(index);
  if (!def.secondary) return SQLITE_OK;
  db::Error rc = engine_.AddIndex(def, def.secondary);
  if (rc != SQLITE_OK && index < static_cast<int>(std::size(kWhat)))
    ShowError("CreateTableKeys", rc, kWhat[index]);
  return rc;
}

// Returns rc unchanged, so it can wrap any call. SQLite's extended codes carry the primary code in
// their low byte: 267 & 0xff is 11, SQLITE_CORRUPT. The first damage met is kept; later codes do
// not replace it.
db::Error VendorDatabase::Noted(db::Error rc) {
  const int primary = rc & 0xff;
  if ((primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) && damage_ == SQLITE_OK)
    damage_ = primary;
  return rc;
}

// The table, its key (made with it) and its secondary index land together or not at all.
bool VendorDatabase::CreateDataTable(int index) {
  const std::string what = "Could not create table " + std::to_string(index) + ".";
  db::Error rc = Noted(engine_.Begin());
  if (rc == SQLITE_OK) rc = Noted(engine_.CreateTable(TableDefinition(index)));
  if (rc != SQLITE_OK) {
    engine_.Rollback();
    ShowError("CreateTable", rc, what);
    return false;
  }
  // CreateTableKeys has already shown its own message, so this path only rolls back.
  if (Noted(CreateTableKeys(index)) != SQLITE_OK) {
    engine_.Rollback();
    return false;
  }
  rc = Noted(engine_.Commit());
  if (rc != SQLITE_OK) {
    engine_.Rollback();
    ShowError("CreateTable", rc, what);
    return false;
  }
  return true;
}

bool VendorDatabase::OpenTables(const OpenOptions& options) {
  Close();
  // SQLite keeps its own locks and settings: there are no engine settings to write first, no
  // lock files to leave behind and no network control file to remove at the end.
  path_ = JoinPath(options.main_dir, key::kVendorsDb);
  damage_ = SQLITE_OK;
  sample_files_ = 0;
  // A failure here does not end the opening; the loop below still runs and reports what it cannot
  // create.
  db::Error rc = Noted(engine_.Initialize(path_, {options.busy_timeout_ms, options.share_reads}));
  if (rc != SQLITE_OK) ShowError("Initialize", rc, "Could not initialize the database engine.");

  for (int i = 0; i < kTableCount; ++i) {
    bool exists = false;
    // A failed look-up counts as a missing table, so creation is tried and its failure stops the
    // opening.
    if (Noted(engine_.TableExists(TableDefinition(i).name, exists)) != SQLITE_OK) exists = false;
    if (!exists && !CreateDataTable(i)) {
      prompter_.Info(kTablesIncompleteMessage);
      OfferToMoveAside();
      return false;
    }
  }

  bool all_open = true;
  for (auto& table : tables_) {
    rc = Noted(table->Open());
    if (rc != SQLITE_OK) {
      ShowError("OpenDBTables", rc, "Could not open table.");
      all_open = false;
      break;
    }
  }
  open_ = all_open;
  // Moved aside, the file is gone for this run; the waiting updates are applied to the new one.
  if (!open_ && OfferToMoveAside()) return false;

  if (open_ && !options.sample_dir.empty())
    sample_files_ = InstallSampleUpdates(*this, options.sample_dir, options.update_dir);
  return true;
}

Status VendorDatabase::Open(const OpenOptions& options) {
  Status updated = OpenTables(options)
                       ? CheckForUpdates(*this, options.update_dir, options.progress, options.pump)
                       : Ok();
  // OpenTables also returns true when a table failed to open and nothing was moved, so open_
  // decides here, and this error takes precedence over the update result.
  if (!open_) return MakeError(SQLITE_CANTOPEN, "The vendor database " + path_ + " is not open.");
  return updated;
}

bool VendorDatabase::OfferToMoveAside() {
  // Other failures, such as a lock held by another program, never lead to the question.
  if (damage_ == SQLITE_OK) return false;
  std::string moved_to = path_ + ".damaged";
  // With VENDORS.DB.damaged taken, the next names tried are VENDORS.DB.damaged-2, then -3. A free
  // name matters because rename can replace an existing file.
  for (int n = 2; FileExists(moved_to) || DirectoryExists(moved_to); ++n)
    moved_to = path_ + ".damaged-" + std::to_string(n);
  // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is the
  // name.
  const std::string name = moved_to.substr(moved_to.find_last_of('/') + 1);
  if (!prompter_.Question(DamagedDatabaseQuestion(path_, sqlite3_errstr(damage_), name)))
    return false;
  // The connection must be gone before its file is renamed; path_ survives Close and is still
  // needed below.
  Close();
  if (std::rename(path_.c_str(), moved_to.c_str()) != 0) {
    prompter_.Info(DatabaseNotMovedMessage(path_, std::strerror(errno)));
    return false;
  }
  // SQLite's journal belongs to the file moved aside; left here it would be rolled into the new
  // database.
  for (const char* suffix : {"-journal", "-wal", "-shm"})
    if (std::rename((path_ + suffix).c_str(), (moved_to + suffix).c_str()) != 0 && errno != ENOENT)
      std::remove((path_ + suffix).c_str());
  return true;
}

// Tables close before the engine because their statements belong to its connection. This runs
// before each opening, before a move and in the destructor, so it must bear repeated calls.
void VendorDatabase::Close() {
  for (auto& table : tables_)
    table->Close();
  engine_.ShutDown();
  open_ = false;
}

}  // namespace vl
