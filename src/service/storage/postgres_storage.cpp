#include "service/storage/postgres_storage.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <set>

#include "core/diagnostics/file_io.h"
#include "core/platform/paths.h"
#include "core/transmission/package_check.h"
#include "core/transmission/session_crypto.h"
#include "service/storage/confirmation_numbers.h"
#include "service/storage/service_metrics.h"
#include "service/storage/sqlite_storage.h"
#include "service/storage/state_files.h"

namespace vl::service {
namespace {

// Each step is applied once, in its own transaction, in this order.
struct Step {
  int version;
  const char* sql;
};
constexpr Step kSteps[] = {
    {1, R"sql(
CREATE TABLE installations(
  id TEXT PRIMARY KEY,
  public_key TEXT NOT NULL,
  first_seen BIGINT NOT NULL,
  last_seen BIGINT NOT NULL,
  logins BIGINT NOT NULL DEFAULT 0);
CREATE TABLE blobs(
  id BIGSERIAL PRIMARY KEY,
  size BIGINT NOT NULL);
CREATE TABLE blob_chunks(
  blob BIGINT NOT NULL REFERENCES blobs(id) ON DELETE CASCADE,
  seq INTEGER NOT NULL,
  data BYTEA NOT NULL,
  PRIMARY KEY(blob, seq));
CREATE TABLE requests(
  confirmation TEXT PRIMARY KEY,
  installation TEXT NOT NULL REFERENCES installations(id),
  letter TEXT NOT NULL,
  vendor INTEGER NOT NULL,
  file_name TEXT NOT NULL,
  size BIGINT NOT NULL,
  content_id TEXT NOT NULL,
  received BIGINT NOT NULL,
  stem TEXT NOT NULL,
  sequence INTEGER NOT NULL,
  blob BIGINT NOT NULL REFERENCES blobs(id),
  UNIQUE(installation, content_id),
  UNIQUE(stem, sequence));
CREATE INDEX requests_received ON requests(received, confirmation);
CREATE TABLE confirmation_counters(
  stem TEXT PRIMARY KEY,
  last INTEGER NOT NULL);
CREATE TABLE replies(
  id BIGSERIAL PRIMARY KEY,
  confirmation TEXT NOT NULL REFERENCES requests(confirmation),
  size BIGINT NOT NULL,
  status INTEGER NOT NULL,
  posted BIGINT NOT NULL,
  delivered BIGINT,
  blob BIGINT NOT NULL REFERENCES blobs(id));
CREATE INDEX replies_waiting ON replies(confirmation, id) WHERE delivered IS NULL;
CREATE TABLE update_files(
  version INTEGER NOT NULL,
  position INTEGER NOT NULL,
  name TEXT NOT NULL,
  name_key TEXT NOT NULL,
  append BOOLEAN NOT NULL,
  destination TEXT NOT NULL,
  size BIGINT NOT NULL,
  published BIGINT NOT NULL,
  PRIMARY KEY(version, position));
CREATE INDEX update_files_name ON update_files(name_key, version);
CREATE TABLE update_blobs(
  name_key TEXT PRIMARY KEY,
  blob BIGINT NOT NULL REFERENCES blobs(id));
)sql"},
    {2, R"sql(
ALTER TABLE replies ADD COLUMN author TEXT NOT NULL DEFAULT '';
ALTER TABLE replies ADD COLUMN text TEXT NOT NULL DEFAULT '';
CREATE TABLE agents(
  id BIGSERIAL PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  admin BOOLEAN NOT NULL,
  disabled BOOLEAN NOT NULL,
  created BIGINT NOT NULL);
CREATE TABLE agent_vendors(
  agent BIGINT NOT NULL REFERENCES agents(id),
  vendor INTEGER NOT NULL,
  PRIMARY KEY(agent, vendor));
CREATE TABLE desk_sessions(
  id TEXT PRIMARY KEY,
  agent BIGINT NOT NULL REFERENCES agents(id),
  csrf TEXT NOT NULL,
  created BIGINT NOT NULL,
  last_seen BIGINT NOT NULL);
CREATE TABLE request_desk(
  confirmation TEXT PRIMARY KEY REFERENCES requests(confirmation),
  vendor INTEGER NOT NULL,
  letter TEXT NOT NULL,
  received BIGINT NOT NULL,
  status INTEGER NOT NULL,
  assignee BIGINT REFERENCES agents(id),
  pending_until BIGINT,
  indexed BOOLEAN NOT NULL,
  sender TEXT NOT NULL,
  company TEXT NOT NULL,
  product TEXT NOT NULL,
  search_text TEXT NOT NULL);
CREATE INDEX request_desk_inbox ON request_desk(vendor, received);
CREATE INDEX request_desk_received ON request_desk(received);
CREATE INDEX request_desk_pending ON request_desk(status, pending_until);
CREATE TABLE notes(
  id BIGSERIAL PRIMARY KEY,
  confirmation TEXT NOT NULL REFERENCES requests(confirmation),
  agent TEXT NOT NULL,
  written BIGINT NOT NULL,
  text TEXT NOT NULL);
CREATE INDEX notes_request ON notes(confirmation, id);
CREATE TABLE canned_replies(
  id BIGSERIAL PRIMARY KEY,
  vendor INTEGER NOT NULL,
  title TEXT NOT NULL,
  body TEXT NOT NULL,
  UNIQUE(vendor, title));
CREATE TABLE audit(
  id BIGSERIAL PRIMARY KEY,
  at BIGINT NOT NULL,
  agent TEXT NOT NULL,
  address TEXT NOT NULL,
  action TEXT NOT NULL,
  subject TEXT NOT NULL);
)sql"},
};
static_assert(std::size(kSteps) == kPostgresSchema, "a step for each version");

// Any number, the same in every node: the lock that one migration at a time holds.
constexpr int64_t kMigrationLock = 0x766c6d6967;  // "vlmig"

int64_t Now() {
  return static_cast<int64_t>(std::time(nullptr));
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Connections come back here when their Storage goes, so that a session does not pay for a
// connection of its own. A node that cannot reach the database tries again after a pause that
// doubles up to kMaxBackoffMs, so that a database coming back is not met by every session at
// once.
constexpr int64_t kFirstBackoffMs = 100, kMaxBackoffMs = 5000;
constexpr size_t kIdleConnections = 32;

struct Pool {
  std::mutex mutex;
  std::map<std::string, std::vector<PGconn*>> idle;
  int64_t next_attempt_ms = 0;
  int64_t backoff_ms = 0;
};

Pool& ThePool() {
  static Pool* pool = new Pool;  // outlives the threads that still hand connections back
  return *pool;
}

std::string MessageOf(PGconn* conn) {
  std::string m = conn ? PQerrorMessage(conn) : "out of memory";
  while (!m.empty() && (m.back() == '\n' || m.back() == ' '))
    m.pop_back();
  for (char& c : m)
    if (c == '\n') c = ' ';
  return m.empty() ? "database error" : m;
}

PGconn* Connect(const std::string& url, std::string& error, bool wait_out_backoff) {
  Pool& pool = ThePool();
  {
    std::lock_guard lock(pool.mutex);
    auto& idle = pool.idle[url];
    while (!idle.empty()) {
      PGconn* c = idle.back();
      idle.pop_back();
      // A connection the server closed while it waited here (a restart) reads its end now, so
      // that no session is given a dead one.
      if (PQconsumeInput(c) == 1 && PQstatus(c) == CONNECTION_OK) return c;
      PQfinish(c);
    }
    if (!wait_out_backoff && NowMs() < pool.next_attempt_ms) {
      error = "the database cannot be reached; trying again shortly";
      return nullptr;
    }
  }
  // Defaults first: what the URL says comes after them and wins.
  const char* keys[] = {"connect_timeout", "application_name", "keepalives_idle", "dbname",
                        nullptr};
  const char* values[] = {"5", "vendlink-service", "30", url.c_str(), nullptr};
  PGconn* c = PQconnectdbParams(keys, values, 1);
  std::lock_guard lock(pool.mutex);
  if (c && PQstatus(c) == CONNECTION_OK) {
    pool.backoff_ms = 0;
    // The server's notices ("already exists, skipping") are not the operator's business.
    PQsetNoticeProcessor(
        c, [](void*, const char*) {}, nullptr);
    return c;
  }
  error = "cannot connect to the database " + RedactedUrl(url) + ": " + MessageOf(c);
  PQfinish(c);
  pool.backoff_ms = std::min(kMaxBackoffMs, std::max(kFirstBackoffMs, pool.backoff_ms * 2));
  pool.next_attempt_ms = NowMs() + pool.backoff_ms;
  return nullptr;
}

void GiveBack(const std::string& url, PGconn* c) {
  if (!c) return;
  if (PQstatus(c) == CONNECTION_OK && PQtransactionStatus(c) == PQTRANS_IDLE) {
    Pool& pool = ThePool();
    std::lock_guard lock(pool.mutex);
    auto& idle = pool.idle[url];
    if (idle.size() < kIdleConnections) {
      idle.push_back(c);
      return;
    }
  }
  PQfinish(c);
}

std::string Text(int64_t v) {
  return std::to_string(v);
}

bool IsReplyNumber(std::string_view name) {
  if (name.empty() || name.size() > 18) return false;
  return std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The statement that finds a blob's id from its name ($1).
const char* BlobIdSql(BlobKind kind) {
  switch (kind) {
    case BlobKind::kPackage:
      return "SELECT blob FROM requests WHERE confirmation = $1";
    case BlobKind::kReply:
      return "SELECT blob FROM replies WHERE id = $1::bigint";
    case BlobKind::kUpdate:
      return "SELECT blob FROM update_blobs WHERE name_key = $1";
  }
  return "SELECT NULL::bigint";
}

// The name as the statement of BlobIdSql compares it; empty for a name that names nothing.
std::string BlobKey(BlobKind kind, std::string_view name) {
  switch (kind) {
    case BlobKind::kPackage:
      return ConfirmationNumber::Parse(name) ? std::string(name) : std::string();
    case BlobKind::kReply:
      return IsReplyNumber(name) ? std::string(name) : std::string();
    case BlobKind::kUpdate:
      return IsUpdateFileName(name) ? UpperAscii(std::string(name)) : std::string();
  }
  return {};
}

}  // namespace

std::string RedactedUrl(const std::string& url) {
  std::string out = url;
  // postgresql://user:password@host/...
  const size_t scheme = out.find("://");
  if (scheme != std::string::npos) {
    const size_t start = scheme + 3;
    const size_t at = out.find('@', start);
    const size_t slash = out.find('/', start);
    if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
      const size_t colon = out.find(':', start);
      if (colon != std::string::npos && colon < at) out.replace(colon + 1, at - colon - 1, "***");
    }
  }
  // ...?password=...&
  for (size_t p = out.find("password="); p != std::string::npos; p = out.find("password=", p + 1)) {
    const size_t from = p + 9;
    const size_t end = out.find_first_of("& ", from);
    out.replace(from, (end == std::string::npos ? out.size() : end) - from, "***");
  }
  return out;
}

namespace {

// One statement with its parameters, all sent apart from the SQL text.
class Query {
 public:
  Query(PGconn* conn, const char* sql) : conn_(conn), sql_(sql) {}
  ~Query() { PQclear(result_); }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;
  Query& Arg(std::string v) {
    values_.push_back(std::move(v));
    binary_.push_back(0);
    return *this;
  }
  Query& Arg(int64_t v) { return Arg(Text(v)); }
  Query& Null() {
    values_.emplace_back();
    binary_.push_back(0);
    nulls_.push_back(values_.size() - 1);
    return *this;
  }
  Query& Bytes(std::span<const uint8_t> b) {
    values_.emplace_back(reinterpret_cast<const char*>(b.data()), b.size());
    binary_.push_back(1);
    return *this;
  }
  // Runs it; `binary` asks for the results in binary (for bytea). False with error().
  bool Run(bool binary = false) {
    std::vector<const char*> v;
    std::vector<int> lengths;
    for (const std::string& s : values_) {
      v.push_back(s.data());
      lengths.push_back(static_cast<int>(s.size()));
    }
    for (size_t i : nulls_)
      v[i] = nullptr;
    const auto started = std::chrono::steady_clock::now();
    result_ = PQexecParams(conn_, sql_, static_cast<int>(values_.size()), nullptr, v.data(),
                           lengths.data(), binary_.data(), binary ? 1 : 0);
    ServiceMetrics::ObserveStorage(std::chrono::steady_clock::now() - started);
    const ExecStatusType status = PQresultStatus(result_);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  }
  int rows() const { return PQntuples(result_); }
  bool Null(int row, int col) const { return PQgetisnull(result_, row, col) != 0; }
  std::string Str(int row, int col) const {
    return std::string(PQgetvalue(result_, row, col),
                       static_cast<size_t>(PQgetlength(result_, row, col)));
  }
  int64_t Int(int row, int col) const { return std::strtoll(PQgetvalue(result_, row, col), 0, 10); }
  std::span<const uint8_t> Data(int row, int col) const {
    return {reinterpret_cast<const uint8_t*>(PQgetvalue(result_, row, col)),
            static_cast<size_t>(PQgetlength(result_, row, col))};
  }
  std::string error() const {
    const char* m = PQresultErrorMessage(result_);
    std::string s = m && *m ? m : MessageOf(conn_);
    while (!s.empty() && s.back() == '\n')
      s.pop_back();
    return s;
  }
  std::string_view state() const {
    const char* s = PQresultErrorField(result_, PG_DIAG_SQLSTATE);
    return s ? s : "";
  }

 private:
  PGconn* conn_;
  const char* sql_;
  std::vector<std::string> values_;
  std::vector<int> binary_;
  std::vector<size_t> nulls_;
  PGresult* result_ = nullptr;
};

// BEGIN, and ROLLBACK unless committed.
class Transaction {
 public:
  explicit Transaction(PGconn* conn) : conn_(conn) {
    Query q(conn_, "BEGIN");
    open_ = q.Run();
    if (!open_) error_ = q.error();
  }
  ~Transaction() {
    if (open_) Query(conn_, "ROLLBACK").Run();
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  bool open() const { return open_; }
  const std::string& error() const { return error_; }
  bool Commit(std::string& error) {
    Query q(conn_, "COMMIT");
    open_ = false;
    if (q.Run()) return true;
    error = q.error();
    return false;
  }

 private:
  PGconn* conn_;
  bool open_ = false;
  std::string error_;
};

}  // namespace

bool MigrateDatabase(const std::string& url, std::vector<int>& applied, std::string& error) {
  PGconn* conn = Connect(url, error, true);
  if (!conn) return false;
  // Closed after the transactions below, which roll back on their way out.
  const std::unique_ptr<PGconn, decltype(&PQfinish)> closer(conn, PQfinish);
  for (const Step& step : kSteps) {
    Transaction tx(conn);
    if (!tx.open()) {
      error = tx.error();
      return false;
    }
    // Under the lock a node that migrates meanwhile waits, then finds the step applied.
    Query lock(conn, "SELECT pg_advisory_xact_lock($1)");
    lock.Arg(kMigrationLock);
    Query table(conn,
                "CREATE TABLE IF NOT EXISTS vendlink_schema(version INTEGER PRIMARY KEY, "
                "applied BIGINT NOT NULL)");
    Query current(conn, "SELECT COALESCE(MAX(version), 0) FROM vendlink_schema");
    for (Query* q : {&lock, &table, &current})
      if (!q->Run()) {
        error = q->error();
        return false;
      }
    const int64_t version = current.Int(0, 0);
    if (version > kPostgresSchema) {
      error = "the database's schema is version " + Text(version) +
              ", newer than this vendlink-service knows (" + Text(kPostgresSchema) +
              "): upgrade the service first";
      return false;
    }
    if (version >= step.version) continue;
    // The step's statements as one string, which the simple protocol runs in the transaction.
    PGresult* r = PQexec(conn, step.sql);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok) error = "step " + Text(step.version) + ": " + MessageOf(conn);
    PQclear(r);
    if (!ok) return false;
    Query note(conn, "INSERT INTO vendlink_schema(version, applied) VALUES ($1, $2)");
    note.Arg(step.version).Arg(Now());
    if (!note.Run() || !tx.Commit(error)) {
      if (error.empty()) error = note.error();
      return false;
    }
    applied.push_back(step.version);
  }
  return true;
}

std::unique_ptr<PostgresStorage> PostgresStorage::Open(const std::string& directory,
                                                       const std::string& url, std::string& error,
                                                       bool* unreachable) {
  if (unreachable) *unreachable = false;
  if (const Status prepared = PrepareStateDirectory(directory); !prepared) {
    error = prepared.message();
    return nullptr;
  }
  std::unique_ptr<PostgresStorage> storage(new PostgresStorage(directory, url));
  storage->conn_ = Connect(url, error, false);
  if (!storage->conn_) {
    if (unreachable) *unreachable = true;
    return nullptr;
  }
  Query exists(storage->conn_, "SELECT to_regclass('vendlink_schema') IS NOT NULL");
  Query q(storage->conn_, "SELECT COALESCE(MAX(version), 0) FROM vendlink_schema");
  const bool made = exists.Run() && exists.Str(0, 0) == "t";
  if (made ? !q.Run() : PQstatus(storage->conn_) != CONNECTION_OK) {
    error = "cannot read the schema of " + RedactedUrl(url) + ": " +
            (made ? q.error() : exists.error());
    if (unreachable) *unreachable = PQstatus(storage->conn_) != CONNECTION_OK;
    return nullptr;
  }
  const int64_t version = made ? q.Int(0, 0) : 0;
  if (version != kPostgresSchema) {
    error = "the database " + RedactedUrl(url) + " has schema version " + Text(version) +
            "; this vendlink-service uses version " + Text(kPostgresSchema) + ": ";
    error += version < kPostgresSchema
                 ? "run vendlink-service migrate --database URL first"
                 : "it was migrated by a later version; run that version, or a later one";
    return nullptr;
  }
  return storage;
}

PostgresStorage::~PostgresStorage() {
  GiveBack(url_, conn_);
}

bool PostgresStorage::Ready(std::string& error) {
  failed_ = false;
  if (conn_ && PQstatus(conn_) == CONNECTION_OK) return true;
  if (conn_) PQfinish(conn_);
  conn_ = Connect(url_, error, false);
  if (conn_) return true;
  failed_ = true;
  return false;
}

bool PostgresStorage::Reachable() {
  std::string error;
  if (!Ready(error)) return false;
  Query q(conn_, "SELECT 1");
  return q.Run();
}

std::optional<Key32> PostgresStorage::FindInstallation(const std::string& id) {
  std::string error;
  if (!Ready(error)) return std::nullopt;
  Query q(conn_, "SELECT public_key FROM installations WHERE id = $1");
  q.Arg(id);
  if (!q.Run()) {
    failed_ = true;
    return std::nullopt;
  }
  Key32 k{};
  if (q.rows() != 1 || !FromHex(q.Str(0, 0), k)) return std::nullopt;
  return k;
}

bool PostgresStorage::AddInstallation(const std::string& id, const Key32& public_key) {
  std::string error;
  if (!Ready(error)) return false;
  Query q(conn_,
          "INSERT INTO installations(id, public_key, first_seen, last_seen) VALUES ($1, $2, $3, "
          "$3)");
  q.Arg(id).Arg(ToHex(public_key)).Arg(Now());
  if (q.Run()) return true;
  // Taken already is an answer; anything else is the database's failure.
  failed_ = q.state() != "23505";
  return false;
}

bool PostgresStorage::NoteLogin(const std::string& id) {
  std::string error;
  if (!Ready(error)) return false;
  Query q(conn_, "UPDATE installations SET last_seen = $1, logins = logins + 1 WHERE id = $2");
  q.Arg(Now()).Arg(id);
  return q.Run();
}

std::optional<ConfirmationNumber> PostgresStorage::FindRequestByContent(
    const std::string& installation, const std::string& content_id) {
  std::string error;
  if (!Ready(error)) return std::nullopt;
  Query q(conn_, "SELECT confirmation FROM requests WHERE installation = $1 AND content_id = $2");
  q.Arg(installation).Arg(content_id);
  if (!q.Run()) {
    failed_ = true;
    return std::nullopt;
  }
  if (q.rows() != 1) return std::nullopt;
  return ConfirmationNumber::Parse(q.Str(0, 0));
}

int64_t PostgresStorage::StoreBlob(int64_t size,
                                   const std::function<bool(std::span<uint8_t>)>& read,
                                   std::string& error) {
  Query blob(conn_, "INSERT INTO blobs(size) VALUES ($1) RETURNING id");
  blob.Arg(size);
  if (!blob.Run()) {
    error = blob.error();
    return 0;
  }
  const int64_t id = blob.Int(0, 0);
  std::vector<uint8_t> chunk;
  int64_t seq = 0;
  for (int64_t at = 0; at < size; at += static_cast<int64_t>(chunk.size()), ++seq) {
    chunk.resize(static_cast<size_t>(std::min<int64_t>(kBlobChunk, size - at)));
    if (!read(chunk)) {
      error = "cannot read the file to store";
      return 0;
    }
    Query q(conn_, "INSERT INTO blob_chunks(blob, seq, data) VALUES ($1, $2, $3)");
    q.Arg(id).Arg(seq).Bytes(chunk);
    if (!q.Run()) {
      error = q.error();
      return 0;
    }
  }
  return id;
}

int64_t PostgresStorage::StoreFile(const FileHandle& file, int64_t size, std::string& error) {
  uint64_t at = 0;
  return StoreBlob(
      size,
      [&](std::span<uint8_t> chunk) {
        const bool ok = file.ReadExactlyAt(at, chunk);
        at += chunk.size();
        return ok;
      },
      error);
}

bool PostgresStorage::AddRequest(const std::string& incoming, const std::string& installation,
                                 char letter, uint16_t vendor, const std::string& file_name,
                                 int64_t size, const std::string& content_id,
                                 std::optional<ConfirmationNumber>& confirmation,
                                 std::string& error) {
  confirmation.reset();
  const FileHandle file(incoming, O_RDONLY | O_NOFOLLOW);
  if (!file.ok() || file.Size() != size) {
    error = "cannot read the package received";
    return false;
  }
  if (!Ready(error)) return false;
  // The number first, in a statement of its own: the counter's row is locked for that statement
  // only, so that the nodes do not take a stem's numbers one transaction at a time. A request
  // that then fails (the same package stored meanwhile, a node stopped) leaves its number unused:
  // the numbers are unique, not without gaps.
  const std::string stem = ConfirmationStem(letter, vendor, std::time(nullptr));
  Query counter(conn_,
                "INSERT INTO confirmation_counters(stem, last) VALUES ($1, 1) ON CONFLICT (stem) "
                "DO UPDATE SET last = confirmation_counters.last + 1 RETURNING last");
  counter.Arg(stem);
  if (!counter.Run()) {
    error = counter.error();
    failed_ = true;
    return false;
  }
  const int64_t sequence = counter.Int(0, 0);
  const std::optional<ConfirmationNumber> number =
      sequence > kMaxSequence ? std::nullopt
                              : ConfirmationNumberOf(stem, static_cast<int>(sequence));
  if (!number) {
    error = "no confirmation numbers left for today";
    return false;
  }
  // The package, then its record, in one transaction: a request is whole or not there.
  Transaction tx(conn_);
  if (!tx.open()) {
    error = tx.error();
    failed_ = true;
    return false;
  }
  const int64_t blob = StoreFile(file, size, error);
  if (blob == 0) return false;
  Query row(conn_,
            "INSERT INTO requests(confirmation, installation, letter, vendor, file_name, size, "
            "content_id, received, stem, sequence, blob) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, "
            "$9, $10, $11)");
  row.Arg(number->text())
      .Arg(installation)
      .Arg(std::string(1, letter))
      .Arg(int64_t{vendor})
      .Arg(file_name)
      .Arg(size)
      .Arg(content_id)
      .Arg(Now())
      .Arg(stem)
      .Arg(sequence)
      .Arg(blob);
  // The same package through another node meanwhile fails here, on (installation, content_id).
  if (!row.Run()) {
    error = row.error();
    return false;
  }
  if (!tx.Commit(error)) return false;
  ::unlink(incoming.c_str());
  confirmation = number;
  return true;
}

namespace {

constexpr const char* kRequestColumns =
    "SELECT r.confirmation, r.installation, r.letter, r.vendor, r.file_name, r.size, r.received, "
    "(SELECT COUNT(*) FROM replies p WHERE p.confirmation = r.confirmation), "
    "(SELECT COUNT(*) FROM replies p WHERE p.confirmation = r.confirmation AND "
    "p.delivered IS NULL) FROM requests r ";

}  // namespace

namespace {

// A row of kRequestColumns; nothing for a number the records should not hold.
std::optional<RequestRow> RequestOf(const Query& q, int i) {
  std::optional<ConfirmationNumber> number = ConfirmationNumber::Parse(q.Str(i, 0));
  if (!number) return std::nullopt;
  RequestRow r(std::move(*number));
  r.installation = q.Str(i, 1);
  const std::string letter = q.Str(i, 2);
  r.letter = letter.empty() ? '?' : letter[0];
  r.vendor = static_cast<int>(q.Int(i, 3));
  r.file_name = q.Str(i, 4);
  r.size = q.Int(i, 5);
  r.received = q.Int(i, 6);
  r.replies = static_cast<int>(q.Int(i, 7));
  r.waiting = static_cast<int>(q.Int(i, 8));
  return r;
}

}  // namespace

std::optional<RequestRow> PostgresStorage::FindRequest(const ConfirmationNumber& confirmation) {
  std::string error;
  if (!Ready(error)) return std::nullopt;
  const std::string sql = std::string(kRequestColumns) + "WHERE r.confirmation = $1";
  Query q(conn_, sql.c_str());
  q.Arg(confirmation.text());
  if (!q.Run()) {
    failed_ = true;
    return std::nullopt;
  }
  if (q.rows() != 1) return std::nullopt;
  return RequestOf(q, 0);
}

std::vector<RequestRow> PostgresStorage::ListRequests() {
  std::vector<RequestRow> out;
  std::string error;
  if (!Ready(error)) return out;
  const std::string sql = std::string(kRequestColumns) + "ORDER BY r.received, r.confirmation";
  Query q(conn_, sql.c_str());
  if (!q.Run()) {
    failed_ = true;
    return out;
  }
  for (int i = 0; i < q.rows(); ++i)
    if (auto r = RequestOf(q, i)) out.push_back(std::move(*r));
  return out;
}

std::optional<ReplyRow> PostgresStorage::WaitingReply(const ConfirmationNumber& confirmation) {
  std::string error;
  if (!Ready(error)) return std::nullopt;
  Query q(conn_,
          "SELECT id, confirmation, size FROM replies WHERE confirmation = $1 AND delivered IS "
          "NULL ORDER BY id LIMIT 1");
  q.Arg(confirmation.text());
  if (!q.Run()) {
    failed_ = true;
    return std::nullopt;
  }
  if (q.rows() != 1) return std::nullopt;
  const int64_t id = q.Int(0, 0);
  return ReplyRow{id, confirmation, "replies/" + Text(id) + ".rpl", q.Int(0, 2)};
}

bool PostgresStorage::MarkDelivered(int64_t reply_id) {
  std::string error;
  if (!Ready(error)) return false;
  Query q(conn_, "UPDATE replies SET delivered = $1 WHERE id = $2 AND delivered IS NULL");
  q.Arg(Now()).Arg(reply_id);
  return q.Run();
}

bool PostgresStorage::AddReply(const ConfirmationNumber& confirmation, const std::string& file,
                               int status, const std::string& author, const std::string& text,
                               int64_t& id, std::string& error) {
  const FileHandle in(file, O_RDONLY | O_NOFOLLOW);
  const int64_t size = in.ok() ? in.Size() : -1;
  if (size < 0) {
    error = "cannot read the reply " + file;
    return false;
  }
  if (!Ready(error)) return false;
  Transaction tx(conn_);
  if (!tx.open()) {
    error = tx.error();
    return false;
  }
  const int64_t blob = StoreFile(in, size, error);
  if (blob == 0) return false;
  Query q(conn_,
          "INSERT INTO replies(confirmation, size, status, posted, blob, author, text) VALUES ($1, "
          "$2, $3, $4, $5, $6, $7) RETURNING id");
  q.Arg(confirmation.text())
      .Arg(size)
      .Arg(int64_t{status})
      .Arg(Now())
      .Arg(blob)
      .Arg(author)
      .Arg(text);
  // The request's status on the desk becomes the reply's.
  Query desk(conn_,
             "INSERT INTO request_desk(confirmation, vendor, letter, received, status, indexed, "
             "sender, company, product, search_text) SELECT confirmation, vendor, letter, "
             "received, $1, false, '', '', '', '' FROM requests WHERE confirmation = $2 "
             "ON CONFLICT (confirmation) DO UPDATE SET status = EXCLUDED.status, "
             "pending_until = NULL");
  desk.Arg(int64_t{status}).Arg(confirmation.text());
  for (Query* step : {&q, &desk})
    if (!step->Run()) {
      error = step->error();
      return false;
    }
  id = q.Int(0, 0);
  if (!tx.Commit(error)) return false;
  ::unlink(file.c_str());
  return true;
}

namespace {

constexpr const char* kUpdateColumns =
    "SELECT version, position, name, append, destination, size FROM update_files ";

}  // namespace

std::vector<UpdateRow> PostgresStorage::ListUpdates() {
  std::vector<UpdateRow> out;
  std::string error;
  if (!Ready(error)) return out;
  const std::string sql = std::string(kUpdateColumns) + "ORDER BY version, position";
  Query q(conn_, sql.c_str());
  if (!q.Run()) {
    failed_ = true;
    return out;
  }
  for (int i = 0; i < q.rows(); ++i)
    out.push_back({static_cast<int>(q.Int(i, 0)), static_cast<int>(q.Int(i, 1)), q.Str(i, 2),
                   q.Str(i, 3) == "t", q.Str(i, 4), q.Int(i, 5)});
  return out;
}

std::optional<UpdateRow> PostgresStorage::FindUpdate(std::string_view name) {
  std::string error;
  if (!Ready(error)) return std::nullopt;
  const std::string sql =
      std::string(kUpdateColumns) + "WHERE name_key = $1 ORDER BY version DESC LIMIT 1";
  Query q(conn_, sql.c_str());
  q.Arg(UpperAscii(std::string(name)));
  if (!q.Run()) {
    failed_ = true;
    return std::nullopt;
  }
  if (q.rows() != 1) return std::nullopt;
  return UpdateRow{static_cast<int>(q.Int(0, 0)),
                   static_cast<int>(q.Int(0, 1)),
                   q.Str(0, 2),
                   q.Str(0, 3) == "t",
                   q.Str(0, 4),
                   q.Int(0, 5)};
}

bool PostgresStorage::AddUpdates(const std::vector<UpdateRow>& rows, std::string& error) {
  if (!Ready(error)) return false;
  Transaction tx(conn_);
  if (!tx.open()) {
    error = tx.error();
    return false;
  }
  for (const UpdateRow& r : rows) {
    Query q(conn_,
            "INSERT INTO update_files(version, position, name, name_key, append, destination, "
            "size, published) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)");
    q.Arg(int64_t{r.version})
        .Arg(int64_t{r.position})
        .Arg(r.name)
        .Arg(UpperAscii(r.name))
        .Arg(std::string(r.append ? "true" : "false"))
        .Arg(r.destination)
        .Arg(r.size)
        .Arg(Now());
    if (!q.Run()) {
      error = q.error();
      return false;
    }
  }
  return tx.Commit(error);
}

int64_t PostgresStorage::BlobSize(BlobKind kind, std::string_view name) {
  const std::string key = BlobKey(kind, name);
  std::string error;
  if (key.empty() || !Ready(error)) return -1;
  const std::string sql =
      std::string("SELECT size FROM blobs WHERE id = (") + BlobIdSql(kind) + ")";
  Query q(conn_, sql.c_str());
  q.Arg(key);
  if (!q.Run()) {
    failed_ = true;
    return -1;
  }
  return q.rows() == 1 ? q.Int(0, 0) : -1;
}

bool PostgresStorage::ReadBlob(BlobKind kind, std::string_view name, uint64_t offset,
                               std::span<uint8_t> out) {
  if (out.empty()) return true;
  const std::string key = BlobKey(kind, name);
  std::string error;
  if (key.empty() || !Ready(error)) return false;
  const uint64_t first = offset / kBlobChunk, last = (offset + out.size() - 1) / kBlobChunk;
  const std::string sql = std::string("SELECT data FROM blob_chunks WHERE blob = (") +
                          BlobIdSql(kind) + ") AND seq BETWEEN $2 AND $3 ORDER BY seq";
  Query q(conn_, sql.c_str());
  q.Arg(key).Arg(static_cast<int64_t>(first)).Arg(static_cast<int64_t>(last));
  if (!q.Run(true)) {
    failed_ = true;
    return false;
  }
  if (static_cast<uint64_t>(q.rows()) != last - first + 1) return false;
  size_t written = 0;
  for (int i = 0; i < q.rows(); ++i) {
    const std::span<const uint8_t> chunk = q.Data(i, 0);
    const uint64_t chunk_start = (first + static_cast<uint64_t>(i)) * kBlobChunk;
    const uint64_t from = std::max(offset, chunk_start) - chunk_start;
    if (from > chunk.size()) return false;
    const size_t n = std::min<size_t>(chunk.size() - from, out.size() - written);
    std::memcpy(out.data() + written, chunk.data() + from, n);
    written += n;
  }
  return written == out.size();
}

bool PostgresStorage::PutUpdateBlob(std::string_view name, std::span<const uint8_t> bytes,
                                    std::string& error) {
  const std::string key = BlobKey(BlobKind::kUpdate, name);
  if (key.empty()) {
    error = "\"" + std::string(name) + "\" is not a file name";
    return false;
  }
  if (!Ready(error)) return false;
  Transaction tx(conn_);
  if (!tx.open()) {
    error = tx.error();
    return false;
  }
  size_t at = 0;
  const int64_t blob = StoreBlob(
      static_cast<int64_t>(bytes.size()),
      [&](std::span<uint8_t> chunk) {
        std::memcpy(chunk.data(), bytes.data() + at, chunk.size());
        at += chunk.size();
        return true;
      },
      error);
  if (blob == 0) return false;
  // The content it replaces goes with the change, so that no chunk is left that nothing names.
  Query old(conn_, "SELECT blob FROM update_blobs WHERE name_key = $1 FOR UPDATE");
  old.Arg(key);
  Query put(conn_,
            "INSERT INTO update_blobs(name_key, blob) VALUES ($1, $2) ON CONFLICT (name_key) DO "
            "UPDATE SET blob = EXCLUDED.blob");
  put.Arg(key).Arg(blob);
  for (Query* q : {&old, &put})
    if (!q->Run()) {
      error = q->error();
      return false;
    }
  if (old.rows() == 1) {
    Query drop(conn_, "DELETE FROM blobs WHERE id = $1");
    drop.Arg(old.Int(0, 0));
    if (!drop.Run()) {
      error = drop.error();
      return false;
    }
  }
  return tx.Commit(error);
}

// --- The desk ---

namespace {

// A pattern for LIKE that matches `text` anywhere, its own % and _ taken as they are.
std::string ContainsPattern(std::string_view text) {
  std::string out = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out + "%";
}

// The vendors as a PostgreSQL array, one parameter: {1,2,3}.
std::string IntArray(const std::vector<int>& values) {
  std::string out = "{";
  for (size_t i = 0; i < values.size(); ++i)
    out += (i ? "," : "") + std::to_string(values[i]);
  return out + "}";
}

// The row of a request that the desk keeps, made when missing, from the request's own record.
constexpr const char* kEnsureDeskRow =
    "INSERT INTO request_desk(confirmation, vendor, letter, received, status, indexed, sender, "
    "company, product, search_text) SELECT confirmation, vendor, letter, received, 3, false, '', "
    "'', '', '' FROM requests WHERE confirmation = $1 ON CONFLICT (confirmation) DO NOTHING";
static_assert(static_cast<int>(DeskStatus::kUnread) == 3, "keep kEnsureDeskRow in step");

constexpr const char* kAgentColumns =
    "SELECT id, name, password_hash, admin, disabled, created FROM agents ";

}  // namespace

std::vector<ReplyListing> PostgresStorage::ListReplies(const ConfirmationNumber& confirmation) {
  std::vector<ReplyListing> out;
  std::string error;
  if (!Ready(error)) return out;
  Query q(conn_,
          "SELECT id, size, status, posted, COALESCE(delivered, 0), author, text FROM replies "
          "WHERE confirmation = $1 ORDER BY id");
  q.Arg(confirmation.text());
  if (!Ran(q.Run())) return out;
  for (int i = 0; i < q.rows(); ++i)
    out.push_back({q.Int(i, 0), q.Int(i, 1), static_cast<int>(q.Int(i, 2)), q.Int(i, 3),
                   q.Int(i, 4), q.Str(i, 5), q.Str(i, 6)});
  return out;
}

std::vector<RequestRow> PostgresStorage::UnindexedRequests(int limit) {
  std::vector<RequestRow> out;
  std::string error;
  if (!Ready(error)) return out;
  Query q(conn_,
          "SELECT r.confirmation, r.installation, r.letter, r.vendor, r.file_name, r.size, "
          "r.received, 0, 0 FROM requests r LEFT JOIN request_desk d ON d.confirmation = "
          "r.confirmation WHERE d.confirmation IS NULL OR NOT d.indexed ORDER BY r.received, "
          "r.confirmation LIMIT $1");
  q.Arg(int64_t{limit});
  if (!Ran(q.Run())) return out;
  for (int i = 0; i < q.rows(); ++i)
    if (auto r = RequestOf(q, i)) out.push_back(std::move(*r));
  return out;
}

bool PostgresStorage::IndexRequest(const RequestRow& request, const RequestIndex& index) {
  std::string error;
  if (!Ready(error)) return false;
  Query q(conn_,
          "INSERT INTO request_desk(confirmation, vendor, letter, received, status, indexed, "
          "sender, company, product, search_text) VALUES ($1, $2, $3, $4, 3, true, $5, $6, $7, "
          "$8) ON CONFLICT (confirmation) DO UPDATE SET indexed = true, sender = EXCLUDED.sender, "
          "company = EXCLUDED.company, product = EXCLUDED.product, "
          "search_text = EXCLUDED.search_text");
  q.Arg(request.confirmation.text())
      .Arg(int64_t{request.vendor})
      .Arg(std::string(1, request.letter))
      .Arg(request.received)
      .Arg(index.sender)
      .Arg(index.company)
      .Arg(index.product)
      .Arg(index.search_text);
  return Ran(q.Run());
}

DeskState PostgresStorage::FindDeskState(const ConfirmationNumber& confirmation) {
  DeskState state;
  std::string error;
  if (!Ready(error)) return state;
  Query q(conn_,
          "SELECT status, COALESCE(assignee, 0), COALESCE(pending_until, 0) FROM request_desk "
          "WHERE confirmation = $1");
  q.Arg(confirmation.text());
  if (Ran(q.Run()) && q.rows() == 1) {
    state.status = DeskStatusOf(q.Int(0, 0)).value_or(DeskStatus::kOpen);
    state.assignee = q.Int(0, 1);
    state.pending_until = q.Int(0, 2);
  }
  return state;
}

bool PostgresStorage::SetDeskStatus(const ConfirmationNumber& confirmation, DeskStatus status,
                                    int64_t pending_until) {
  std::string error;
  if (!Ready(error)) return false;
  Query ensure(conn_, kEnsureDeskRow);
  ensure.Arg(confirmation.text());
  Query q(conn_, "UPDATE request_desk SET status = $1, pending_until = $2 WHERE confirmation = $3");
  q.Arg(int64_t{DeskStatusNumber(status)});
  if (status == DeskStatus::kPending && pending_until > 0)
    q.Arg(pending_until);
  else
    q.Null();
  q.Arg(confirmation.text());
  return Ran(ensure.Run()) && Ran(q.Run());
}

bool PostgresStorage::AssignRequest(const ConfirmationNumber& confirmation, int64_t agent) {
  std::string error;
  if (!Ready(error)) return false;
  Query ensure(conn_, kEnsureDeskRow);
  ensure.Arg(confirmation.text());
  Query q(conn_, "UPDATE request_desk SET assignee = $1 WHERE confirmation = $2");
  if (agent > 0)
    q.Arg(agent);
  else
    q.Null();
  q.Arg(confirmation.text());
  return Ran(ensure.Run()) && Ran(q.Run());
}

bool PostgresStorage::ReopenPending(int64_t now) {
  std::string error;
  if (!Ready(error)) return false;
  Query q(conn_,
          "UPDATE request_desk SET status = $1, pending_until = NULL WHERE status = $2 AND "
          "pending_until IS NOT NULL AND pending_until <= $3");
  q.Arg(int64_t{DeskStatusNumber(DeskStatus::kOpen)})
      .Arg(int64_t{DeskStatusNumber(DeskStatus::kPending)})
      .Arg(now);
  return Ran(q.Run());
}

InboxPage PostgresStorage::ListInbox(const InboxQuery& query) {
  InboxPage page;
  std::string error;
  if (query.vendors.empty() || !Ready(error)) return page;
  // Each condition always there, off by its own parameter: one statement text for every query.
  const char* where =
      "d.vendor = ANY($1::integer[]) AND ($2::integer IS NULL OR d.status = $2) AND "
      "($3::text IS NULL OR d.letter = $3) AND ($4::bigint IS NULL OR d.assignee = $4) AND "
      "($5::text IS NULL OR d.search_text LIKE $5 ESCAPE '\\') ";
  auto bind = [&](Query& q) {
    q.Arg(IntArray(query.vendors));
    if (query.status)
      q.Arg(int64_t{DeskStatusNumber(*query.status)});
    else
      q.Null();
    if (query.letter)
      q.Arg(std::string(1, query.letter));
    else
      q.Null();
    if (query.assignee > 0)
      q.Arg(query.assignee);
    else
      q.Null();
    if (!query.search.empty())
      q.Arg(ContainsPattern(query.search));
    else
      q.Null();
  };
  const std::string count_sql = std::string("SELECT COUNT(*) FROM request_desk d WHERE ") + where;
  Query count(conn_, count_sql.c_str());
  bind(count);
  if (!Ran(count.Run())) return page;
  page.total = count.Int(0, 0);
  const std::string sql =
      std::string(
          "SELECT d.confirmation, d.received, d.letter, d.vendor, d.sender, d.company, "
          "d.product, d.status, COALESCE(a.name, ''), "
          "(SELECT COUNT(*) FROM replies p WHERE p.confirmation = d.confirmation), "
          "(SELECT COUNT(*) FROM replies p WHERE p.confirmation = d.confirmation AND "
          "p.delivered IS NULL) FROM request_desk d LEFT JOIN agents a ON a.id = d.assignee "
          "WHERE ") +
      where + "ORDER BY d.received DESC, d.confirmation DESC LIMIT $6 OFFSET $7";
  Query q(conn_, sql.c_str());
  bind(q);
  q.Arg(int64_t{query.limit}).Arg(int64_t{query.offset});
  if (!Ran(q.Run())) return page;
  for (int i = 0; i < q.rows(); ++i) {
    auto number = ConfirmationNumber::Parse(q.Str(i, 0));
    if (!number) continue;
    InboxRow r(std::move(*number));
    r.received = q.Int(i, 1);
    const std::string letter = q.Str(i, 2);
    r.letter = letter.empty() ? '?' : letter[0];
    r.vendor = static_cast<int>(q.Int(i, 3));
    r.sender = q.Str(i, 4);
    r.company = q.Str(i, 5);
    r.product = q.Str(i, 6);
    r.status = DeskStatusOf(q.Int(i, 7)).value_or(DeskStatus::kOpen);
    r.assignee = q.Str(i, 8);
    r.replies = static_cast<int>(q.Int(i, 9));
    r.waiting = static_cast<int>(q.Int(i, 10));
    page.rows.push_back(std::move(r));
  }
  return page;
}

bool PostgresStorage::AddNote(const ConfirmationNumber& confirmation, const std::string& agent,
                              const std::string& text) {
  std::string error;
  if (!Ready(error)) return false;
  Query q(conn_, "INSERT INTO notes(confirmation, agent, written, text) VALUES ($1, $2, $3, $4)");
  q.Arg(confirmation.text()).Arg(agent).Arg(Now()).Arg(text);
  return Ran(q.Run());
}

std::vector<NoteRow> PostgresStorage::ListNotes(const ConfirmationNumber& confirmation) {
  std::vector<NoteRow> out;
  std::string error;
  if (!Ready(error)) return out;
  Query q(conn_, "SELECT id, agent, written, text FROM notes WHERE confirmation = $1 ORDER BY id");
  q.Arg(confirmation.text());
  if (!Ran(q.Run())) return out;
  for (int i = 0; i < q.rows(); ++i)
    out.push_back({q.Int(i, 0), q.Str(i, 1), q.Int(i, 2), q.Str(i, 3)});
  return out;
}

bool PostgresStorage::WriteVendors(int64_t agent, const std::vector<int>& vendors) {
  Query clear(conn_, "DELETE FROM agent_vendors WHERE agent = $1");
  clear.Arg(agent);
  Query add(conn_,
            "INSERT INTO agent_vendors(agent, vendor) SELECT $1, unnest($2::integer[]) "
            "ON CONFLICT DO NOTHING");
  add.Arg(agent).Arg(IntArray(vendors));
  return Ran(clear.Run()) && Ran(add.Run());
}

bool PostgresStorage::AddAgent(AgentRow& agent, std::string& error) {
  if (!Ready(error)) return false;
  Transaction tx(conn_);
  if (!tx.open()) {
    error = tx.error();
    return false;
  }
  agent.created = Now();
  Query q(conn_,
          "INSERT INTO agents(name, password_hash, admin, disabled, created) VALUES ($1, $2, $3, "
          "$4, $5) ON CONFLICT (name) DO NOTHING RETURNING id");
  q.Arg(agent.name)
      .Arg(agent.password_hash)
      .Arg(std::string(agent.admin ? "true" : "false"))
      .Arg(std::string(agent.disabled ? "true" : "false"))
      .Arg(agent.created);
  if (!Ran(q.Run())) {
    error = q.error();
    return false;
  }
  if (q.rows() != 1) {
    error = "there is a user " + agent.name + " already";
    return false;
  }
  agent.id = q.Int(0, 0);
  if (!WriteVendors(agent.id, agent.vendors)) {
    error = "cannot write the user's vendors";
    return false;
  }
  return tx.Commit(error);
}

namespace {

// The agent of a statement of kAgentColumns, with its vendors; `failed` set when the records could
// not be read.
std::optional<AgentRow> AgentOf(PGconn* conn, Query& q, bool& failed) {
  if (!q.Run()) failed = true;
  if (failed || q.rows() != 1) return std::nullopt;
  AgentRow a{q.Int(0, 0),        q.Str(0, 1), q.Str(0, 2), q.Str(0, 3) == "t",
             q.Str(0, 4) == "t", q.Int(0, 5), {}};
  Query v(conn, "SELECT vendor FROM agent_vendors WHERE agent = $1 ORDER BY vendor");
  v.Arg(a.id);
  if (!v.Run()) {
    failed = true;
    return std::nullopt;
  }
  for (int i = 0; i < v.rows(); ++i)
    a.vendors.push_back(static_cast<int>(v.Int(i, 0)));
  return a;
}

}  // namespace

std::optional<AgentRow> PostgresStorage::FindAgent(int64_t id) {
  std::string error;
  if (!Ready(error)) return std::nullopt;
  const std::string sql = std::string(kAgentColumns) + "WHERE id = $1";
  Query q(conn_, sql.c_str());
  q.Arg(id);
  return AgentOf(conn_, q, failed_);
}

std::optional<AgentRow> PostgresStorage::FindAgentByName(std::string_view name) {
  std::string error;
  if (name.empty() || !Ready(error)) return std::nullopt;
  const std::string sql = std::string(kAgentColumns) + "WHERE name = $1";
  Query q(conn_, sql.c_str());
  q.Arg(std::string(name));
  return AgentOf(conn_, q, failed_);
}

std::vector<AgentRow> PostgresStorage::ListAgents() {
  std::vector<AgentRow> out;
  std::string error;
  if (!Ready(error)) return out;
  Query q(conn_, "SELECT id FROM agents ORDER BY name");
  if (!Ran(q.Run())) return out;
  for (int i = 0; i < q.rows(); ++i)
    if (auto a = FindAgent(q.Int(i, 0))) out.push_back(std::move(*a));
  return out;
}

bool PostgresStorage::UpdateAgent(const AgentRow& agent) {
  std::string error;
  if (!Ready(error)) return false;
  Transaction tx(conn_);
  if (!tx.open()) return false;
  Query q(conn_, "UPDATE agents SET admin = $1, disabled = $2 WHERE id = $3");
  q.Arg(std::string(agent.admin ? "true" : "false"))
      .Arg(std::string(agent.disabled ? "true" : "false"))
      .Arg(agent.id);
  return Ran(q.Run()) && WriteVendors(agent.id, agent.vendors) && tx.Commit(error);
}

bool PostgresStorage::SetPasswordHash(int64_t agent, const std::string& hash) {
  std::string error;
  if (!Ready(error)) return false;
  Query q(conn_, "UPDATE agents SET password_hash = $1 WHERE id = $2 RETURNING id");
  q.Arg(hash).Arg(agent);
  return Ran(q.Run()) && q.rows() == 1;
}

bool PostgresStorage::AddDeskSession(const DeskSessionRow& session) {
  std::string error;
  if (!Ready(error)) return false;
  Query q(conn_,
          "INSERT INTO desk_sessions(id, agent, csrf, created, last_seen) VALUES ($1, $2, $3, $4, "
          "$5)");
  q.Arg(session.key)
      .Arg(session.agent)
      .Arg(session.csrf)
      .Arg(session.created)
      .Arg(session.last_seen);
  return Ran(q.Run());
}

std::optional<DeskSessionRow> PostgresStorage::FindDeskSession(std::string_view key) {
  std::string error;
  if (!Ready(error)) return std::nullopt;
  Query q(conn_, "SELECT id, agent, csrf, created, last_seen FROM desk_sessions WHERE id = $1");
  q.Arg(std::string(key));
  if (!Ran(q.Run()) || q.rows() != 1) return std::nullopt;
  return DeskSessionRow{q.Str(0, 0), q.Int(0, 1), q.Str(0, 2), q.Int(0, 3), q.Int(0, 4)};
}

bool PostgresStorage::TouchDeskSession(std::string_view key, int64_t now) {
  std::string error;
  if (!Ready(error)) return false;
  Query q(conn_, "UPDATE desk_sessions SET last_seen = $1 WHERE id = $2");
  q.Arg(now).Arg(std::string(key));
  return Ran(q.Run());
}

bool PostgresStorage::RemoveDeskSession(std::string_view key) {
  std::string error;
  if (!Ready(error)) return false;
  Query q(conn_, "DELETE FROM desk_sessions WHERE id = $1");
  q.Arg(std::string(key));
  return Ran(q.Run());
}

bool PostgresStorage::RemoveAgentSessions(int64_t agent) {
  std::string error;
  if (!Ready(error)) return false;
  Query q(conn_, "DELETE FROM desk_sessions WHERE agent = $1");
  q.Arg(agent);
  return Ran(q.Run());
}

bool PostgresStorage::RemoveStaleSessions(int64_t idle_before, int64_t made_before) {
  std::string error;
  if (!Ready(error)) return false;
  Query q(conn_, "DELETE FROM desk_sessions WHERE last_seen < $1 OR created < $2");
  q.Arg(idle_before).Arg(made_before);
  return Ran(q.Run());
}

bool PostgresStorage::AddCannedReply(CannedReply& reply, std::string& error) {
  if (!Ready(error)) return false;
  Query q(conn_,
          "INSERT INTO canned_replies(vendor, title, body) VALUES ($1, $2, $3) "
          "ON CONFLICT (vendor, title) DO NOTHING RETURNING id");
  q.Arg(int64_t{reply.vendor}).Arg(reply.title).Arg(reply.body);
  if (!Ran(q.Run())) {
    error = q.error();
    return false;
  }
  if (q.rows() != 1) {
    error = "vendor " + std::to_string(reply.vendor) + " has a canned reply \"" + reply.title +
            "\" already";
    return false;
  }
  reply.id = q.Int(0, 0);
  return true;
}

std::vector<CannedReply> PostgresStorage::ListCannedReplies(const std::vector<int>& vendors) {
  std::vector<CannedReply> out;
  std::string error;
  if (vendors.empty() || !Ready(error)) return out;
  Query q(conn_,
          "SELECT id, vendor, title, body FROM canned_replies WHERE vendor = ANY($1::integer[]) "
          "ORDER BY vendor, title");
  q.Arg(IntArray(vendors));
  if (!Ran(q.Run())) return out;
  for (int i = 0; i < q.rows(); ++i)
    out.push_back({q.Int(i, 0), static_cast<int>(q.Int(i, 1)), q.Str(i, 2), q.Str(i, 3)});
  return out;
}

std::optional<CannedReply> PostgresStorage::FindCannedReply(int64_t id) {
  std::string error;
  if (!Ready(error)) return std::nullopt;
  Query q(conn_, "SELECT id, vendor, title, body FROM canned_replies WHERE id = $1");
  q.Arg(id);
  if (!Ran(q.Run()) || q.rows() != 1) return std::nullopt;
  return CannedReply{q.Int(0, 0), static_cast<int>(q.Int(0, 1)), q.Str(0, 2), q.Str(0, 3)};
}

bool PostgresStorage::RemoveCannedReply(int64_t id) {
  std::string error;
  if (!Ready(error)) return false;
  Query q(conn_, "DELETE FROM canned_replies WHERE id = $1");
  q.Arg(id);
  return Ran(q.Run());
}

bool PostgresStorage::AddAudit(const AuditRow& row) {
  std::string error;
  if (!Ready(error)) return false;
  Query q(conn_,
          "INSERT INTO audit(at, agent, address, action, subject) VALUES ($1, $2, $3, $4, $5)");
  q.Arg(row.at ? row.at : Now()).Arg(row.agent).Arg(row.address).Arg(row.action).Arg(row.subject);
  return Ran(q.Run());
}

std::vector<AuditRow> PostgresStorage::ListAudit(int offset, int limit) {
  std::vector<AuditRow> out;
  std::string error;
  if (!Ready(error)) return out;
  Query q(conn_,
          "SELECT id, at, agent, address, action, subject FROM audit ORDER BY id DESC LIMIT $1 "
          "OFFSET $2");
  q.Arg(int64_t{limit}).Arg(int64_t{offset});
  if (!Ran(q.Run())) return out;
  for (int i = 0; i < q.rows(); ++i)
    out.push_back({q.Int(i, 0), q.Int(i, 1), q.Str(i, 2), q.Str(i, 3), q.Str(i, 4), q.Str(i, 5)});
  return out;
}

int64_t PostgresStorage::CountAudit() {
  std::string error;
  if (!Ready(error)) return 0;
  Query q(conn_, "SELECT COUNT(*) FROM audit");
  return Ran(q.Run()) ? q.Int(0, 0) : 0;
}

}  // namespace vl::service

namespace vl::service {
namespace {

// A statement on the SQLite state being copied, read only.
class SqliteRows {
 public:
  SqliteRows(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
  ~SqliteRows() { sqlite3_finalize(s_); }
  SqliteRows(const SqliteRows&) = delete;
  SqliteRows& operator=(const SqliteRows&) = delete;
  bool Next() { return s_ && sqlite3_step(s_) == SQLITE_ROW; }
  int64_t Int(int c) const { return sqlite3_column_int64(s_, c); }
  bool Null(int c) const { return sqlite3_column_type(s_, c) == SQLITE_NULL; }
  std::string Str(int c) const {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s_, c));
    return t ? std::string(t, static_cast<size_t>(sqlite3_column_bytes(s_, c))) : std::string();
  }
  std::span<const uint8_t> Blob(int c) const {
    const auto* b = static_cast<const uint8_t*>(sqlite3_column_blob(s_, c));
    return {b, b ? static_cast<size_t>(sqlite3_column_bytes(s_, c)) : 0};
  }

 private:
  sqlite3_stmt* s_ = nullptr;
};

}  // namespace

bool CopySqliteState(const std::string& from, const std::string& url, CopyReport& report,
                     std::string& error) {
  report = CopyReport{};
  const std::string root = from.ends_with('/') ? from : from + "/";
  sqlite3* db = nullptr;
  if (sqlite3_open_v2((root + "service.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) !=
      SQLITE_OK) {
    error = "cannot open " + root + "service.db: " + (db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close(db);
    return false;
  }
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> closer(db, sqlite3_close);
  {
    SqliteRows layout(db, "PRAGMA user_version");
    if (!layout.Next() || layout.Int(0) != kStateLayout) {
      error = root + "service.db is not a state of this version (layout " +
              std::to_string(kStateLayout) + ")";
      return false;
    }
  }
  std::unique_ptr<PostgresStorage> pg = PostgresStorage::Open(root, url, error);
  if (!pg) return false;
  PGconn* conn = pg->conn_;
  Transaction tx(conn);
  if (!tx.open()) {
    error = tx.error();
    return false;
  }
  {
    Query empty(conn,
                "SELECT (SELECT COUNT(*) FROM installations) + (SELECT COUNT(*) FROM requests) + "
                "(SELECT COUNT(*) FROM update_files)");
    if (!empty.Run()) {
      error = empty.error();
      return false;
    }
    if (empty.Int(0, 0) != 0) {
      error = "the database " + RedactedUrl(url) +
              " holds records already: copy a state into a database of its own";
      return false;
    }
  }
  auto run = [&](Query& q) {
    if (q.Run()) return true;
    error = q.error();
    return false;
  };
  // A file of the state as a blob; 0 with `error`.
  auto file_blob = [&](const std::string& path) -> int64_t {
    const FileHandle file(path, O_RDONLY | O_NOFOLLOW);
    const int64_t size = file.ok() ? file.Size() : -1;
    if (size < 0) {
      error = "cannot read " + path;
      return 0;
    }
    return pg->StoreFile(file, size, error);
  };

  SqliteRows installations(
      db, "SELECT id, public_key, first_seen, last_seen, logins FROM installations");
  while (installations.Next()) {
    Query q(conn,
            "INSERT INTO installations(id, public_key, first_seen, last_seen, logins) VALUES ($1, "
            "$2, $3, $4, $5)");
    q.Arg(installations.Str(0))
        .Arg(ToHex(installations.Blob(1)))
        .Arg(installations.Int(2))
        .Arg(installations.Int(3))
        .Arg(installations.Int(4));
    if (!run(q)) return false;
    ++report.installations;
  }
  SqliteRows requests(db,
                      "SELECT confirmation, installation, letter, vendor, file_name, size, "
                      "content_id, received, stem, sequence FROM requests");
  while (requests.Next()) {
    const std::string confirmation = requests.Str(0);
    if (!ConfirmationNumber::Parse(confirmation)) {
      error = "the state names a request \"" + confirmation + "\"";
      return false;
    }
    const int64_t blob = file_blob(root + "packages/" + confirmation);
    if (blob == 0) return false;
    Query q(conn,
            "INSERT INTO requests(confirmation, installation, letter, vendor, file_name, size, "
            "content_id, received, stem, sequence, blob) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, "
            "$9, $10, $11)");
    q.Arg(confirmation)
        .Arg(requests.Str(1))
        .Arg(requests.Str(2))
        .Arg(requests.Int(3))
        .Arg(requests.Str(4))
        .Arg(requests.Int(5))
        .Arg(requests.Str(6))
        .Arg(requests.Int(7))
        .Arg(requests.Str(8))
        .Arg(requests.Int(9))
        .Arg(blob);
    if (!run(q)) return false;
    ++report.requests;
  }
  Query counters(conn,
                 "INSERT INTO confirmation_counters(stem, last) SELECT stem, MAX(sequence) FROM "
                 "requests GROUP BY stem");
  if (!run(counters)) return false;
  SqliteRows replies(db, "SELECT id, confirmation, size, status, posted, delivered FROM replies");
  while (replies.Next()) {
    const int64_t blob = file_blob(root + "replies/" + std::to_string(replies.Int(0)) + ".rpl");
    if (blob == 0) return false;
    Query q(conn,
            "INSERT INTO replies(id, confirmation, size, status, posted, delivered, blob) VALUES "
            "($1, $2, $3, $4, $5, $6, $7)");
    q.Arg(replies.Int(0)).Arg(replies.Str(1)).Arg(replies.Int(2)).Arg(replies.Int(3));
    q.Arg(replies.Int(4));
    if (replies.Null(5))
      q.Null();
    else
      q.Arg(replies.Int(5));
    q.Arg(blob);
    if (!run(q)) return false;
    ++report.replies;
  }
  Query sequence(conn,
                 "SELECT setval('replies_id_seq', GREATEST((SELECT MAX(id) FROM replies), 1), "
                 "(SELECT COUNT(*) > 0 FROM replies))");
  if (!run(sequence)) return false;
  std::set<std::string> names{"UPDATES.VER"};
  SqliteRows updates(db,
                     "SELECT version, position, name, append, destination, size, published FROM "
                     "update_files");
  while (updates.Next()) {
    Query q(conn,
            "INSERT INTO update_files(version, position, name, name_key, append, destination, "
            "size, published) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)");
    const std::string name = updates.Str(2);
    q.Arg(updates.Int(0))
        .Arg(updates.Int(1))
        .Arg(name)
        .Arg(UpperAscii(name))
        .Arg(std::string(updates.Int(3) ? "true" : "false"))
        .Arg(updates.Str(4))
        .Arg(updates.Int(5))
        .Arg(updates.Int(6));
    if (!run(q)) return false;
    names.insert(name);
    ++report.update_rows;
  }
  for (const std::string& name : names) {
    if (name.find('/') != std::string::npos || name == "." || name == "..") {
      error = "the state names an update file \"" + name + "\"";
      return false;
    }
    const std::string path = root + "updates/" + name;
    if (name == "UPDATES.VER" && !FileExists(path)) continue;
    const int64_t blob = file_blob(path);
    if (blob == 0) return false;
    Query q(conn, "INSERT INTO update_blobs(name_key, blob) VALUES ($1, $2)");
    q.Arg(UpperAscii(name)).Arg(blob);
    if (!run(q)) return false;
    ++report.update_blobs;
  }
  return tx.Commit(error);
}

}  // namespace vl::service
