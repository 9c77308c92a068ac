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
                               int status, int64_t& id, std::string& error) {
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
          "INSERT INTO replies(confirmation, size, status, posted, blob) VALUES ($1, $2, $3, $4, "
          "$5) RETURNING id");
  q.Arg(confirmation.text()).Arg(size).Arg(int64_t{status}).Arg(Now()).Arg(blob);
  if (!q.Run()) {
    error = q.error();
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
