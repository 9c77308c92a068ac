#include "core/vendordb/vendor_database.h"

#include "core/platform/paths.h"
#include "core/settings/key_table.h"
#include "core/vendordb/updates.h"

namespace vl {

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

// The table, its key (made with it) and its secondary index land together or not at all.
bool VendorDatabase::CreateDataTable(int index) {
  const std::string what = "Could not create table " + std::to_string(index) + ".";
  db::Error rc = engine_.Begin();
  if (rc == SQLITE_OK) rc = engine_.CreateTable(TableDefinition(index));
  if (rc != SQLITE_OK) {
    engine_.Rollback();
    ShowError("CreateTable", rc, what);
    return false;
  }
  if (CreateTableKeys(index) != SQLITE_OK) {
    engine_.Rollback();
    return false;
  }
  rc = engine_.Commit();
  if (rc != SQLITE_OK) {
    engine_.Rollback();
    ShowError("CreateTable", rc, what);
    return false;
  }
  return true;
}

void VendorDatabase::Open(const OpenOptions& options) {
  Close();
  // SQLite keeps its own locks and settings: there are no engine settings to write first, no
  // lock files to leave behind and no network control file to remove at the end.
  path_ = JoinPath(options.main_dir, key::kVendorsDb);
  db::Error rc = engine_.Initialize(path_, {options.busy_timeout_ms});
  if (rc != SQLITE_OK) ShowError("Initialize", rc, "Could not initialize paradox database engine.");

  for (int i = 0; i < kTableCount; ++i) {
    bool exists = false;
    if (engine_.TableExists(TableDefinition(i).name, exists) != SQLITE_OK) exists = false;
    if (!exists && !CreateDataTable(i)) {
      prompter_.Info(kTablesIncompleteMessage);
      return;
    }
  }

  bool all_open = true;
  for (auto& table : tables_) {
    rc = table->Open();
    if (rc != SQLITE_OK) {
      ShowError("OpenDBTables", rc, "Could not open table.");
      all_open = false;
      break;
    }
  }
  open_ = all_open;

  if (open_ && !options.sample_dir.empty())
    InstallSampleUpdates(*this, options.sample_dir, options.update_dir);
  CheckForUpdates(*this, options.update_dir, options.progress, options.pump);
}

void VendorDatabase::Close() {
  for (auto& table : tables_)
    table->Close();
  engine_.ShutDown();
  open_ = false;
}

}  // namespace vl
