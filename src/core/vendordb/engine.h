// The table store under the vendor database: one SQLite 3 database file. Every operation returns
// 0 (SQLITE_OK) or SQLite's result code, which is the error number the program shows in its
// messages. Values reach SQL only as bound parameters; the SQL texts themselves are built from
// the fixed table definitions (schema.h) alone.
//
// Texts cross this layer as Windows-1252 bytes and are stored as UTF-8 (see schema.h).
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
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
  // The same without SQLite's copy of an ASCII text, which must then stay in place until the
  // statement is reset.
  void BindKeptText(int i, std::string_view text);
  // SQLITE_ROW, SQLITE_DONE or an error.
  Error Step();
  // Ready for the next use, parameters cleared.
  void Reset();

  // Columns count from 0.
  bool IsNull(int col) const;
  int64_t Int(int col) const;
  // Back to Windows-1252.
  std::string Text(int col) const;
  // Text(col) == text, without a copy when the column holds ASCII.
  bool TextEquals(int col, std::string_view text) const;
  // Text(col) into `out`, as much as fits, without allocating; returns how much it holds.
  size_t TextInto(int col, std::span<char> out) const;

 private:
  // ASCII is bound as it is, with `ascii` telling SQLite whether to copy it; other texts as UTF-8.
  void BindCp1252(int i, std::string_view text, sqlite3_destructor_type ascii);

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
  // Reads share one read transaction (see Engine::ShareRead) instead of each beginning and ending
  // its own, which costs most of a look-up: taking and dropping the file lock and checking for a
  // journal and for changes.
  bool share_reads = false;
};

// The longest a shared read transaction serves reads: a read after that ends it and begins a new
// one, so that another program waiting to write gets its turn.
inline constexpr std::chrono::milliseconds kSharedReadSpan{100};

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
  // A transaction of Begin() is open (a shared read is not one).
  bool in_transaction() const;

  // With share_reads, called before every statement that only reads: outside a transaction of
  // Begin(), the reads from here on share one read transaction until EndSharedRead(), the next
  // write, or the first read after kSharedReadSpan. While it lasts no other program can write the
  // database, so its owner ends it whenever it waits for the user. Without share_reads every
  // read is a transaction of its own. Returns what beginning the transaction returned.
  [[nodiscard]] Error ShareRead();
  // Ends the shared read transaction, if one is open; the next read sees every change committed
  // meanwhile. Every write and Begin() end it first, so that changes are saved at once.
  void EndSharedRead();
  bool sharing_read() const { return shared_read_; }

  [[nodiscard]] Error Execute(const std::string& sql);
  // A statement that only reads, prepared once per engine and kept until shut-down; nullptr
  // with `error` set when it cannot be prepared. It joins the shared read transaction.
  Statement* Cached(const std::string& sql, Error& error);

 private:
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, std::unique_ptr<Statement>> cache_;
  bool share_reads_ = false;
  bool shared_read_ = false;  // a read transaction of ShareRead() is open
  int64_t shared_since_ms_ = 0;
  Statement begin_read_;
  Statement end_read_;
};

}  // namespace vl::db
