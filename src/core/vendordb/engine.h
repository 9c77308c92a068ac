// The table store under the vendor database: one SQLite 3 database file. Every operation returns
// 0 (SQLITE_OK) or SQLite's result code, which is the error number the program shows in its
// messages. Values reach SQL only as bound parameters; the SQL texts themselves are built from
// the fixed table definitions (schema.h) alone.
//
// Texts cross this layer as Windows-1252 bytes and are stored as UTF-8 (see schema.h).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/vendordb/schema.h"

namespace vl::db {

using Error = int;  // SQLite's result codes; 0 = SQLITE_OK

// One prepared statement. Move-only; finalized with its owner.
class Statement {
 public:
  Statement() = default;
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~Statement();
  Statement(Statement&& other) noexcept : stmt_(other.stmt_) { other.stmt_ = nullptr; }
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  explicit operator bool() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }

  // Parameters count from 1.
  void BindNull(int i);
  void BindInt(int i, int64_t value);
  // `text` is Windows-1252.
  void BindText(int i, std::string_view text);
  // SQLITE_ROW, SQLITE_DONE or an error.
  Error Step();
  // Ready for the next use, parameters cleared.
  void Reset();

  // Columns count from 0.
  bool IsNull(int col) const;
  int64_t Int(int col) const;
  // Back to Windows-1252.
  std::string Text(int col) const;

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Resets a statement when the use ends, so that no read stays open between calls.
class StatementUse {
 public:
  explicit StatementUse(Statement* stmt) : stmt_(stmt) {}
  ~StatementUse() {
    if (stmt_) stmt_->Reset();
  }
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;
  Statement* operator->() const { return stmt_; }

 private:
  Statement* stmt_;
};

struct EngineOptions {
  // How long a statement waits for another program's lock before it gives SQLITE_BUSY.
  int busy_timeout_ms = 1000;
};

class Engine {
 public:
  Engine() = default;
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Opens (creating when missing) the database file.
  [[nodiscard]] Error Initialize(const std::string& path, const EngineOptions& options = {});
  // Finalizes every statement and closes the file.
  void ShutDown();
  bool initialized() const { return db_ != nullptr; }
  bool read_only() const;
  sqlite3* handle() const { return db_; }

  Error TableExists(std::string_view name, bool& exists);
  // The table with its fields, types and primary key (SQLite makes the key with the table).
  [[nodiscard]] Error CreateTable(const TableDef& table);
  [[nodiscard]] Error AddIndex(const TableDef& table, int field);  // a no-op when the index exists
  [[nodiscard]] Error DropIndex(const TableDef& table, int field);

  // A transaction that takes the write lock at once. Outside one, each change is saved on its
  // own ("save every change").
  [[nodiscard]] Error Begin();
  [[nodiscard]] Error Commit();  // the flush
  Error Rollback();
  bool in_transaction() const;

  [[nodiscard]] Error Execute(const std::string& sql);
  // A statement prepared once per engine and kept until shut-down; nullptr with `error` set when
  // it cannot be prepared.
  Statement* Cached(const std::string& sql, Error& error);

 private:
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, std::unique_ptr<Statement>> cache_;
};

}  // namespace vl::db
