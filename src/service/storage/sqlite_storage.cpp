#include "service/storage/sqlite_storage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "service/storage/confirmation_numbers.h"
#include "service/storage/state_files.h"

namespace vl::service {
namespace {

// One transaction, so that another process sees no tables or all of them with their layout.
constexpr const char* kSchema = R"sql(
BEGIN IMMEDIATE;
CREATE TABLE IF NOT EXISTS installations(
  id TEXT PRIMARY KEY,
  public_key BLOB NOT NULL,
  first_seen INTEGER NOT NULL,
  last_seen INTEGER NOT NULL,
  logins INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS requests(
  confirmation TEXT PRIMARY KEY,
  installation TEXT NOT NULL REFERENCES installations(id),
  letter TEXT NOT NULL,
  vendor INTEGER NOT NULL,
  file_name TEXT NOT NULL,
  size INTEGER NOT NULL,
  content_id TEXT NOT NULL,
  received INTEGER NOT NULL,
  stem TEXT NOT NULL,
  sequence INTEGER NOT NULL,
  UNIQUE(installation, content_id),
  UNIQUE(stem, sequence));
CREATE TABLE IF NOT EXISTS replies(
  id INTEGER PRIMARY KEY,
  confirmation TEXT NOT NULL REFERENCES requests(confirmation),
  file TEXT NOT NULL,
  size INTEGER NOT NULL,
  status INTEGER NOT NULL,
  posted INTEGER NOT NULL,
  delivered INTEGER);
CREATE INDEX IF NOT EXISTS replies_waiting ON replies(confirmation, delivered, id);
CREATE TABLE IF NOT EXISTS update_files(
  version INTEGER NOT NULL,
  position INTEGER NOT NULL,
  name TEXT NOT NULL,
  append INTEGER NOT NULL,
  destination TEXT NOT NULL,
  size INTEGER NOT NULL,
  published INTEGER NOT NULL,
  PRIMARY KEY(version, position));
PRAGMA user_version = 2;
COMMIT;
)sql";
static_assert(kStateLayout == 2, "keep the schema's user_version in step");

class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
  ~Stmt() { sqlite3_finalize(s_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  bool ok() const { return s_ != nullptr; }
  Stmt& Text(int i, std::string_view t) {
    sqlite3_bind_text(s_, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& Int(int i, int64_t v) {
    sqlite3_bind_int64(s_, i, v);
    return *this;
  }
  Stmt& Blob(int i, std::span<const uint8_t> b) {
    sqlite3_bind_blob(s_, i, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
    return *this;
  }
  int Step() { return s_ ? sqlite3_step(s_) : SQLITE_ERROR; }
  bool Row() { return Step() == SQLITE_ROW; }
  bool Done() { return Step() == SQLITE_DONE; }
  int64_t ColInt(int c) const { return sqlite3_column_int64(s_, c); }
  std::string ColText(int c) const {
    const unsigned char* t = sqlite3_column_text(s_, c);
    return t ? std::string(reinterpret_cast<const char*>(t),
                           static_cast<size_t>(sqlite3_column_bytes(s_, c)))
             : std::string();
  }
  std::vector<uint8_t> ColBlob(int c) const {
    const auto* b = static_cast<const uint8_t*>(sqlite3_column_blob(s_, c));
    return b ? std::vector<uint8_t>(b, b + sqlite3_column_bytes(s_, c)) : std::vector<uint8_t>();
  }

 private:
  sqlite3_stmt* s_ = nullptr;
};

// A row of SELECT version, position, name, append, destination, size.
UpdateRow UpdateOf(const Stmt& s) {
  return {static_cast<int>(s.ColInt(0)),
          static_cast<int>(s.ColInt(1)),
          s.ColText(2),
          s.ColInt(3) != 0,
          s.ColText(4),
          s.ColInt(5)};
}

int64_t Now() {
  return static_cast<int64_t>(std::time(nullptr));
}

}  // namespace

SqliteStorage::~SqliteStorage() {
  if (db_) sqlite3_close(db_);
}

bool SqliteStorage::Exec(const char* sql, std::string& error) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  error = message ? message : "database error";
  sqlite3_free(message);
  return false;
}

std::unique_ptr<SqliteStorage> SqliteStorage::Open(const std::string& directory,
                                                   std::string& error) {
  if (const Status prepared = PrepareStateDirectory(directory); !prepared) {
    error = prepared.message();
    return nullptr;
  }
  std::unique_ptr<SqliteStorage> storage(new SqliteStorage(directory));
  if (!storage->OpenDatabase(error)) return nullptr;
  return storage;
}

bool SqliteStorage::OpenDatabase(std::string& error) {
  const std::string path = directory() + "service.db";
  // The database and its -wal and -shm files get their modes from the umask (the service sets
  // 077). Opening the file here by hand would be wrong: closing any descriptor of it drops the
  // POSIX locks of every connection of this process.
  if (sqlite3_open_v2(path.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    error = db_ ? sqlite3_errmsg(db_) : "cannot open the database";
    return false;
  }
  sqlite3_busy_timeout(db_, 15000);
  if (!Exec("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL;", error))
    return false;
  // A database of another layout is left as it is: one of the first version holds secrets that
  // no longer log anybody in, one of a later version is not this program's to change.
  int layout = 0, tables = 0;
  {
    Stmt s(db_, "PRAGMA user_version");
    if (s.Row()) layout = static_cast<int>(s.ColInt(0));
  }
  {
    Stmt s(db_, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'");
    if (s.Row()) tables = static_cast<int>(s.ColInt(0));
  }
  if (layout != kStateLayout && (layout != 0 || tables != 0)) {
    error = path + " was made by " +
            (layout > kStateLayout ? std::string("a later") : std::string("an earlier")) +
            " version of the vendor service (layout " + std::to_string(layout) +
            ", this one reads " + std::to_string(kStateLayout) + ")";
    if (layout < kStateLayout)
      error +=
          ": its installations cannot log in with this version; move the state directory "
          "away to start afresh, and every installation enrols again";
    return false;
  }
  if (Exec(kSchema, error)) return true;
  std::string ignored;
  Exec("ROLLBACK", ignored);
  return false;
}

std::optional<Key32> SqliteStorage::FindInstallation(const std::string& id) {
  Stmt s(db_, "SELECT public_key FROM installations WHERE id = ?");
  s.Text(1, id);
  if (!s.Row()) return std::nullopt;
  auto blob = s.ColBlob(0);
  if (blob.size() != 32) return std::nullopt;
  Key32 k{};
  std::copy(blob.begin(), blob.end(), k.begin());
  return k;
}

bool SqliteStorage::AddInstallation(const std::string& id, const Key32& public_key) {
  Stmt s(db_,
         "INSERT INTO installations(id, public_key, first_seen, last_seen) VALUES (?, ?, ?, ?)");
  s.Text(1, id).Blob(2, public_key).Int(3, Now()).Int(4, Now());
  return s.Done();
}

bool SqliteStorage::NoteLogin(const std::string& id) {
  Stmt s(db_, "UPDATE installations SET last_seen = ?, logins = logins + 1 WHERE id = ?");
  s.Int(1, Now()).Text(2, id);
  return s.Done();
}

std::optional<ConfirmationNumber> SqliteStorage::FindRequestByContent(
    const std::string& installation, const std::string& content_id) {
  Stmt s(db_, "SELECT confirmation FROM requests WHERE installation = ? AND content_id = ?");
  s.Text(1, installation).Text(2, content_id);
  if (!s.Row()) return std::nullopt;
  return ConfirmationNumber::Parse(s.ColText(0));
}

bool SqliteStorage::AddRequest(const std::string& incoming, const std::string& installation,
                               char letter, uint16_t vendor, const std::string& file_name,
                               int64_t size, const std::string& content_id,
                               std::optional<ConfirmationNumber>& confirmation,
                               std::string& error) {
  confirmation.reset();
  // IMMEDIATE: the sequence number is read and taken under one write lock.
  if (!Exec("BEGIN IMMEDIATE", error)) return false;
  auto rollback = [&](std::string why) {
    std::string ignored;
    Exec("ROLLBACK", ignored);
    error = std::move(why);
    confirmation.reset();
    return false;
  };
  const std::string stem = ConfirmationStem(letter, vendor, std::time(nullptr));
  int sequence = 1;
  {
    Stmt s(db_, "SELECT MAX(sequence) FROM requests WHERE stem = ?");
    s.Text(1, stem);
    if (s.Row()) sequence = static_cast<int>(s.ColInt(0)) + 1;
  }
  confirmation = ConfirmationNumberOf(stem, sequence);
  if (!confirmation) return rollback("no confirmation numbers left for today");
  {
    Stmt s(db_,
           "INSERT INTO requests(confirmation, installation, letter, vendor, file_name, size, "
           "content_id, received, stem, sequence) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    s.Text(1, confirmation->text())
        .Text(2, installation)
        .Text(3, std::string(1, letter))
        .Int(4, vendor)
        .Text(5, file_name)
        .Int(6, size)
        .Text(7, content_id)
        .Int(8, Now())
        .Text(9, stem)
        .Int(10, sequence);
    if (!s.Done()) return rollback(sqlite3_errmsg(db_));
  }
  const std::string target = PackagePath(*confirmation);
  if (::rename(incoming.c_str(), target.c_str()) != 0)
    return rollback(std::string("cannot store the package: ") + std::strerror(errno));
  if (!Exec("COMMIT", error)) {
    ::rename(target.c_str(), incoming.c_str());
    return rollback(error);
  }
  return true;
}

std::optional<RequestRow> SqliteStorage::FindRequest(const ConfirmationNumber& confirmation) {
  Stmt s(db_,
         "SELECT r.confirmation, r.installation, r.letter, r.vendor, r.file_name, r.size, "
         "r.received, (SELECT COUNT(*) FROM replies p WHERE p.confirmation = r.confirmation), "
         "(SELECT COUNT(*) FROM replies p WHERE p.confirmation = r.confirmation AND "
         "p.delivered IS NULL) FROM requests r WHERE r.confirmation = ?");
  s.Text(1, confirmation.text());
  if (!s.Row()) return std::nullopt;
  RequestRow r(confirmation);
  r.installation = s.ColText(1);
  std::string letter = s.ColText(2);
  r.letter = letter.empty() ? '?' : letter[0];
  r.vendor = static_cast<int>(s.ColInt(3));
  r.file_name = s.ColText(4);
  r.size = s.ColInt(5);
  r.received = s.ColInt(6);
  r.replies = static_cast<int>(s.ColInt(7));
  r.waiting = static_cast<int>(s.ColInt(8));
  return r;
}

std::vector<RequestRow> SqliteStorage::ListRequests() {
  std::vector<RequestRow> out;
  Stmt s(db_, "SELECT confirmation FROM requests ORDER BY received, confirmation");
  std::vector<ConfirmationNumber> numbers;
  while (s.Row())
    if (auto number = ConfirmationNumber::Parse(s.ColText(0)))
      numbers.push_back(std::move(*number));
  for (const ConfirmationNumber& n : numbers)
    if (auto r = FindRequest(n)) out.push_back(*r);
  return out;
}

std::optional<ReplyRow> SqliteStorage::WaitingReply(const ConfirmationNumber& confirmation) {
  Stmt s(db_,
         "SELECT id, confirmation, file, size FROM replies WHERE confirmation = ? AND "
         "delivered IS NULL ORDER BY id LIMIT 1");
  s.Text(1, confirmation.text());
  if (!s.Row()) return std::nullopt;
  return ReplyRow{s.ColInt(0), confirmation, s.ColText(2), s.ColInt(3)};
}

bool SqliteStorage::MarkDelivered(int64_t reply_id) {
  Stmt s(db_, "UPDATE replies SET delivered = ? WHERE id = ? AND delivered IS NULL");
  s.Int(1, Now()).Int(2, reply_id);
  return s.Done();
}

bool SqliteStorage::AddReply(const ConfirmationNumber& confirmation, const std::string& file,
                             int status, int64_t& id, std::string& error) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    error = std::strerror(errno);
    return false;
  }
  if (!Exec("BEGIN IMMEDIATE", error)) return false;
  Stmt s(db_,
         "INSERT INTO replies(confirmation, file, size, status, posted) VALUES (?, '', ?, ?, ?)");
  s.Text(1, confirmation.text()).Int(2, st.st_size).Int(3, status).Int(4, Now());
  std::string ignored;
  if (!s.Done()) {
    error = sqlite3_errmsg(db_);
    Exec("ROLLBACK", ignored);
    return false;
  }
  id = sqlite3_last_insert_rowid(db_);
  const std::string target = ReplyPath(id);
  Stmt name(db_, "UPDATE replies SET file = ? WHERE id = ?");
  name.Text(1, "replies/" + std::to_string(id) + ".rpl").Int(2, id);
  if (!name.Done() || ::rename(file.c_str(), target.c_str()) != 0) {
    error = std::string("cannot store the reply: ") + std::strerror(errno);
    Exec("ROLLBACK", ignored);
    return false;
  }
  if (!Exec("COMMIT", error)) {
    ::rename(target.c_str(), file.c_str());
    Exec("ROLLBACK", ignored);
    return false;
  }
  return true;
}

std::vector<UpdateRow> SqliteStorage::ListUpdates() {
  std::vector<UpdateRow> out;
  Stmt s(db_,
         "SELECT version, position, name, append, destination, size FROM update_files "
         "ORDER BY version, position");
  while (s.Row())
    out.push_back(UpdateOf(s));
  return out;
}

std::optional<UpdateRow> SqliteStorage::FindUpdate(std::string_view name) {
  Stmt s(db_,
         "SELECT version, position, name, append, destination, size FROM update_files "
         "WHERE name = ? COLLATE NOCASE ORDER BY version DESC LIMIT 1");
  s.Text(1, name);
  if (!s.Row()) return std::nullopt;
  return UpdateOf(s);
}

bool SqliteStorage::AddUpdates(const std::vector<UpdateRow>& rows, std::string& error) {
  if (!Exec("BEGIN IMMEDIATE", error)) return false;
  std::string ignored;
  for (const UpdateRow& r : rows) {
    Stmt s(db_,
           "INSERT INTO update_files(version, position, name, append, destination, size, "
           "published) VALUES (?, ?, ?, ?, ?, ?, ?)");
    s.Int(1, r.version)
        .Int(2, r.position)
        .Text(3, r.name)
        .Int(4, r.append ? 1 : 0)
        .Text(5, r.destination)
        .Int(6, r.size)
        .Int(7, Now());
    if (!s.Done()) {
      error = sqlite3_errmsg(db_);
      Exec("ROLLBACK", ignored);
      return false;
    }
  }
  return Exec("COMMIT", error);
}

}  // namespace vl::service
