/*
 * Runs one SQLite connection for the vendor tables and converts text between Windows-1252 and
 * UTF-8 as it is bound or read. Look-ups go through Cached(), which first joins or opens the
 * shared read transaction and then hands out a kept statement; the caller binds, steps and resets
 * it. Changes go through Execute(), which ends the shared read before running its SQL. Both kinds
 * of transaction switch off SQLite's autocommit, so shared_read_ is what tells a shared read from
 * one opened by Begin(). Initialize() must succeed before either path works; until then they
 * return SQLITE_MISUSE.
 */
#include "core/vendordb/engine.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "core/platform/codepage.h"

namespace vl::db {
namespace {

// A clock that costs a few nanoseconds to read, fine enough (a few ms) for kSharedReadSpan.
int64_t CoarseNowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  // The fraction is cut to whole milliseconds: 12 s and 345678901 ns give 12345.
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// Bytes below 0x80 are the same in Windows-1252 and UTF-8, so such text needs no conversion. Empty
// text counts as ASCII.
bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

Statement::~Statement() {
  sqlite3_finalize(stmt_);
}

Statement& Statement::operator=(Statement&& other) noexcept {
  // Without this test, assigning a statement to itself would finalize the handle it goes on using.
  if (this != &other) {
    sqlite3_finalize(stmt_);
    stmt_ = other.stmt_;
    other.stmt_ = nullptr;
  }
  return *this;
}

void Statement::BindNull(int i) {
  sqlite3_bind_null(stmt_, i);
}

void Statement::BindInt(int i, int64_t value) {
  sqlite3_bind_int64(stmt_, i, value);
}

void Statement::BindText(int i, std::string_view text) {
  BindCp1252(i, text, SQLITE_TRANSIENT);
}

void Statement::BindKeptText(int i, std::string_view text) {
  BindCp1252(i, text, SQLITE_STATIC);
}

void Statement::BindCp1252(int i, std::string_view text, sqlite3_destructor_type ascii) {
  if (IsAscii(text)) {
    // An empty view may have no data pointer, and a null pointer would bind NULL, not ''.
    sqlite3_bind_text(stmt_, i, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                      ascii);
    return;
  }
  std::string utf8 = Cp1252ToUtf8(text);
  // The converted text is a local, so SQLite must copy it whatever `ascii` says. The byte E9, for
  // example, is bound as the two bytes C3 A9.
  sqlite3_bind_text(stmt_, i, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

Error Statement::Step() {
  return sqlite3_step(stmt_);
}

void Statement::Reset() {
  sqlite3_reset(stmt_);
  // sqlite3_reset keeps the bindings; clearing them also drops pointers that BindKeptText left to
  // the caller's text.
  sqlite3_clear_bindings(stmt_);
}

bool Statement::IsNull(int col) const {
  return sqlite3_column_type(stmt_, col) == SQLITE_NULL;
}

int64_t Statement::Int(int col) const {
  return sqlite3_column_int64(stmt_, col);
}

std::string Statement::Text(int col) const {
  // The text is fetched before its length, because fetching may convert the value and the length
  // must count the converted bytes. NULL comes back as an empty string; only IsNull() tells the
  // two apart.
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  std::string_view utf8(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(stmt_, col)));
  return IsAscii(utf8) ? std::string(utf8) : Utf8ToCp1252(utf8);
}

bool Statement::TextEquals(int col, std::string_view text) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  std::string_view utf8(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(stmt_, col)));
  return IsAscii(utf8) ? utf8 == text : Utf8ToCp1252(utf8) == text;
}

size_t Statement::TextInto(int col, std::span<char> out) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  std::string_view utf8(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(stmt_, col)));
  if (!IsAscii(utf8)) return Utf8ToCp1252(utf8, out);
  // Longer text is cut without a terminator: 10 ASCII bytes into a span of 4 copy 4 and return 4.
  const size_t n = std::min(utf8.size(), out.size());
  std::copy_n(utf8.data(), n, out.data());
  return n;
}

Engine::~Engine() {
  ShutDown();
}

Error Engine::Initialize(const std::string& path, const EngineOptions& options) {
  ShutDown();
  Error rc = sqlite3_initialize();
  if (rc != SQLITE_OK) return rc;
  // A new database is private to the user (SQLite would make it readable by all); its journal
  // files take the database file's mode.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  // O_EXCL makes the open fail when the file already exists, which leaves its mode alone; other
  // failures are left for sqlite3_open_v2 to report.
  if (fd >= 0) ::close(fd);
  sqlite3* db = nullptr;
  rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands back a connection even when opening fails, and it still has to be
    // closed.
    sqlite3_close(db);
    return rc;
  }
  sqlite3_busy_timeout(db, options.busy_timeout_ms);
  // Room for the pages of a large vendor list, so that type-ahead look-ups find them in memory.
  sqlite3_exec(db, "PRAGMA cache_size = -16384", nullptr, nullptr, nullptr);
  // Set before the statements below are prepared, so that ShutDown() can close the connection if
  // one of them fails.
  db_ = db;
  share_reads_ = options.share_reads;
  if (share_reads_) {
    for (auto [sql, stmt] : {std::pair{"BEGIN", &begin_read_}, std::pair{"COMMIT", &end_read_}}) {
      sqlite3_stmt* prepared = nullptr;
      rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &prepared, nullptr);
      if (rc != SQLITE_OK) {
        sqlite3_finalize(prepared);
        ShutDown();
        return rc;
      }
      *stmt = Statement(prepared);
    }
  }
  return SQLITE_OK;
}

void Engine::ShutDown() {
  // Statements go before the connection: sqlite3_close_v2 would otherwise keep it alive until the
  // last one is finalized.
  cache_.clear();
  begin_read_ = Statement();
  end_read_ = Statement();
  shared_read_ = false;
  share_reads_ = false;
  if (db_) {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

bool Engine::read_only() const {
  return db_ && sqlite3_db_readonly(db_, "main") == 1;
}

Error Engine::Execute(const std::string& sql) {
  if (!db_) return SQLITE_MISUSE;
  // Inside the shared read, a change would stay uncommitted until that transaction ended, and
  // BEGIN IMMEDIATE would fail as a nested transaction.
  EndSharedRead();
  return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
}

Error Engine::ShareRead() {
  if (!share_reads_ || !db_) return SQLITE_OK;
  const bool open = !sqlite3_get_autocommit(db_);
  if (shared_read_) {
    // SQLite rolls a transaction back by itself after some errors (a full disk, for one).
    if (!open) {
      shared_read_ = false;
    } else if (CoarseNowMs() - shared_since_ms_ < kSharedReadSpan.count()) {
      // A transaction begun at 5000 ms still serves a read at 5099; one at 5100 ends it and begins
      // another.
      return SQLITE_OK;
    } else {
      EndSharedRead();
    }
  } else if (open) {
    return SQLITE_OK;  // reads inside a transaction of Begin() belong to it
  }
  // BEGIN takes no lock yet: the first read takes it, and waits for another program's lock as a
  // read on its own would.
  const Error rc = begin_read_.Step();
  begin_read_.Reset();
  if (rc != SQLITE_DONE) return rc;
  shared_read_ = true;
  shared_since_ms_ = CoarseNowMs();
  return SQLITE_OK;
}

void Engine::EndSharedRead() {
  if (!shared_read_) return;
  shared_read_ = false;
  // Autocommit is back on when SQLite has already rolled the transaction back, and COMMIT would
  // then be an error.
  if (sqlite3_get_autocommit(db_)) return;
  end_read_.Step();
  end_read_.Reset();
}

Statement* Engine::Cached(const std::string& sql, Error& error) {
  error = SQLITE_OK;
  if (!db_) {
    error = SQLITE_MISUSE;
    return nullptr;
  }
  // Comes before the cache look-up so that statements already prepared join the shared read too.
  error = ShareRead();
  if (error != SQLITE_OK) return nullptr;
  auto it = cache_.find(sql);
  if (it != cache_.end()) return it->second.get();
  sqlite3_stmt* stmt = nullptr;
  error = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()),
                             SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (error != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return nullptr;
  }
  // The map owns each statement through a pointer, so the address returned survives later
  // insertions and stays valid until ShutDown().
  return cache_.emplace(sql, std::make_unique<Statement>(stmt)).first->second.get();
}

Error Engine::TableExists(std::string_view name, bool& exists) {
  exists = false;
  Error rc;
  Statement* stmt = Cached("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1", rc);
  if (!stmt) return rc;
  StatementUse use(stmt);
  stmt->BindText(1, name);
  rc = stmt->Step();
  if (rc == SQLITE_ROW) {
    exists = true;
    return SQLITE_OK;
  }
  // SQLITE_DONE means no row matched: the call succeeds and `exists` stays false.
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

Error Engine::CreateTable(const TableDef& table) {
  return Execute(CreateTableSql(table));
}

Error Engine::AddIndex(const TableDef& table, int field) {
  const FieldDef* f = table.field(field);
  if (!f) return SQLITE_RANGE;
  return Execute("CREATE INDEX IF NOT EXISTS " + Quoted(IndexName(table, field)) + " ON " +
                 Quoted(table.name) + " (" + Quoted(f->name) + ")");
}

Error Engine::DropIndex(const TableDef& table, int field) {
  if (!table.field(field)) return SQLITE_RANGE;
  return Execute("DROP INDEX IF EXISTS " + Quoted(IndexName(table, field)));
}

Error Engine::Begin() {
  return Execute("BEGIN IMMEDIATE");
}

Error Engine::Commit() {
  return Execute("COMMIT");
}

Error Engine::Rollback() {
  // With no transaction of Begin() open this succeeds without running anything, for example after
  // SQLite has rolled back by itself.
  return in_transaction() ? Execute("ROLLBACK") : SQLITE_OK;
}

bool Engine::in_transaction() const {
  return db_ && !shared_read_ && !sqlite3_get_autocommit(db_);
}

}  // namespace vl::db
