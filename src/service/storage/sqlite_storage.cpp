/*
 * Keeps the service's records in a SQLite database, service.db, in the state directory, with
 * packages and replies as files beside it. Open prepares the directory, checks the database's
 * layout and creates or upgrades the tables; the other methods need the connection it leaves in
 * db_. Each method prepares its own short-lived Stmt, and changes that take several dependent
 * writes mostly run under BEGIN IMMEDIATE. AddRequest and AddReply move their file into place just
 * before COMMIT and move it back if the commit fails. The desk's view of a request is a separate
 * request_desk row, made when first needed from the request's own record.
 */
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

// In one transaction, so that another process sees no tables or all of them with their layout.
// Keep the desk's tables in step with kDeskTables below.
constexpr const char* kSchema = R"sql(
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
  delivered INTEGER,
  author TEXT NOT NULL DEFAULT '',
  text TEXT NOT NULL DEFAULT '');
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
)sql";

// The desk's tables, which a state of layout 2 gets when it is opened.
constexpr const char* kDeskTables = R"sql(
CREATE TABLE IF NOT EXISTS agents(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  admin INTEGER NOT NULL,
  disabled INTEGER NOT NULL,
  created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS agent_vendors(
  agent INTEGER NOT NULL REFERENCES agents(id),
  vendor INTEGER NOT NULL,
  PRIMARY KEY(agent, vendor));
CREATE TABLE IF NOT EXISTS desk_sessions(
  id TEXT PRIMARY KEY,
  agent INTEGER NOT NULL REFERENCES agents(id),
  csrf TEXT NOT NULL,
  created INTEGER NOT NULL,
  last_seen INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS request_desk(
  confirmation TEXT PRIMARY KEY REFERENCES requests(confirmation),
  vendor INTEGER NOT NULL,
  letter TEXT NOT NULL,
  received INTEGER NOT NULL,
  status INTEGER NOT NULL,
  assignee INTEGER REFERENCES agents(id),
  pending_until INTEGER,
  indexed INTEGER NOT NULL,
  sender TEXT NOT NULL,
  company TEXT NOT NULL,
  product TEXT NOT NULL,
  search_text TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS request_desk_inbox ON request_desk(vendor, received);
CREATE INDEX IF NOT EXISTS request_desk_received ON request_desk(received);
CREATE INDEX IF NOT EXISTS request_desk_pending ON request_desk(status, pending_until);
CREATE TABLE IF NOT EXISTS notes(
  id INTEGER PRIMARY KEY,
  confirmation TEXT NOT NULL REFERENCES requests(confirmation),
  agent TEXT NOT NULL,
  written INTEGER NOT NULL,
  text TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS notes_request ON notes(confirmation, id);
CREATE TABLE IF NOT EXISTS canned_replies(
  id INTEGER PRIMARY KEY,
  vendor INTEGER NOT NULL,
  title TEXT NOT NULL,
  body TEXT NOT NULL,
  UNIQUE(vendor, title));
CREATE TABLE IF NOT EXISTS audit(
  id INTEGER PRIMARY KEY,
  at INTEGER NOT NULL,
  agent TEXT NOT NULL,
  address TEXT NOT NULL,
  action TEXT NOT NULL,
  subject TEXT NOT NULL);
PRAGMA user_version = 3;
COMMIT;
)sql";
// kDeskTables writes the number as a literal. Were kStateLayout raised alone, a database made by
// this code would not be accepted as current at its next opening.
static_assert(kStateLayout == 3, "keep the schema's user_version in step");

// Layout 2 to 3: the replies' author and text; the desk's tables follow.
constexpr const char* kUpgradeFrom2 = R"sql(
ALTER TABLE replies ADD COLUMN author TEXT NOT NULL DEFAULT '';
ALTER TABLE replies ADD COLUMN text TEXT NOT NULL DEFAULT '';
)sql";

// Owns one prepared statement for the length of a scope. Parameters count from 1, columns from 0.
// If the SQL does not compile, s_ stays null and Step reports an error, so callers need to check
// just Row or Done.
class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
  // Finalizing also ends a statement left after its first row. That matters before COMMIT, which
  // SQLite refuses while a writing statement is still under way.
  ~Stmt() { sqlite3_finalize(s_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  bool ok() const { return s_ != nullptr; }
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so a temporary such as
  // std::string(1, letter) may be bound.
  Stmt& Text(int i, std::string_view t) {
    sqlite3_bind_text(s_, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& Int(int i, int64_t v) {
    sqlite3_bind_int64(s_, i, v);
    return *this;
  }
  Stmt& Null(int i) {
    sqlite3_bind_null(s_, i);
    return *this;
  }
  Stmt& Blob(int i, std::span<const uint8_t> b) {
    sqlite3_bind_blob(s_, i, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
    return *this;
  }
  int Step() { return s_ ? sqlite3_step(s_) : SQLITE_ERROR; }
  // False both at the end of the rows and on an error, so a loop over Row stops at either.
  bool Row() { return Step() == SQLITE_ROW; }
  // True when the statement ran to its end, even if it changed no row: an UPDATE that matches
  // nothing is still done.
  bool Done() { return Step() == SQLITE_DONE; }
  // A NULL column reads as 0, which AddRequest relies on for the first number of a stem.
  int64_t ColInt(int c) const { return sqlite3_column_int64(s_, c); }
  // The text is fetched before its length because sqlite3_column_bytes then counts the bytes of
  // that UTF-8 form. NULL becomes an empty string.
  std::string ColText(int c) const {
    const unsigned char* t = sqlite3_column_text(s_, c);
    return t ? std::string(reinterpret_cast<const char*>(t),
                           static_cast<size_t>(sqlite3_column_bytes(s_, c)))
             : std::string();
  }
  // SQLite returns a null pointer for an empty blob as well as for NULL; both give an empty
  // vector.
  std::vector<uint8_t> ColBlob(int c) const {
    const auto* b = static_cast<const uint8_t*>(sqlite3_column_blob(s_, c));
    return b ? std::vector<uint8_t>(b, b + sqlite3_column_bytes(s_, c)) : std::vector<uint8_t>();
  }

 private:
  sqlite3_stmt* s_ = nullptr;
};

// A row of SELECT version, position, name, append, destination, size.
UpdateRow UpdateOf(const Stmt& s) {
  // Columns are taken by position, so the SELECT lists in ListUpdates and FindUpdate must keep
  // this order.
  return {static_cast<int>(s.ColInt(0)),
          static_cast<int>(s.ColInt(1)),
          s.ColText(2),
          s.ColInt(3) != 0,
          s.ColText(4),
          s.ColInt(5)};
}

// Whole seconds since 1970, the unit of the times this code stores.
int64_t Now() {
  return static_cast<int64_t>(std::time(nullptr));
}

}  // namespace

// sqlite3_open_v2 can leave a handle even when it fails, so this also cleans up after an
// unsuccessful Open. Statements must be finalized first, which their local scopes see to.
SqliteStorage::~SqliteStorage() {
  if (db_) sqlite3_close(db_);
}

// Runs one statement or a script, stopping at the first that fails; what ran before it stays in
// the open transaction. `error` is written just on failure, so callers pass a second string to a
// ROLLBACK to keep the first reason.
bool SqliteStorage::Exec(const char* sql, std::string& error) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  // SQLite allocates the message, so it must go back through sqlite3_free, which accepts null.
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
  // The object owns the handle before the database is opened, so returning null on failure closes
  // it through the destructor.
  std::unique_ptr<SqliteStorage> storage(new SqliteStorage(directory));
  if (!storage->OpenDatabase(error)) return nullptr;
  return storage;
}

// Accepts three states: the current layout as it is, layout 2 to be upgraded, and a new file with
// no tables. On false the object is not fit for use, and Open drops it.
bool SqliteStorage::OpenDatabase(std::string& error) {
  // The file name is appended as it stands, so directory() has to end in a slash.
  const std::string path = directory() + "service.db";
  // The database and its -wal and -shm files get their modes from the umask (the service sets
  // 077). Opening the file here by hand would be wrong: closing any descriptor of it drops the
  // POSIX locks of every connection of this process.
  if (sqlite3_open_v2(path.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // After a failed open the handle usually exists and carries the reason; it is null when SQLite
    // could not allocate one.
    error = db_ ? sqlite3_errmsg(db_) : "cannot open the database";
    return false;
  }
  // Waits up to 15 seconds for a lock held by another connection before giving up. It is set first
  // so that the switch to WAL below can wait too.
  sqlite3_busy_timeout(db_, 15000);
  // foreign_keys belongs to the connection, not the file, and has no effect inside a transaction,
  // so it is set at each opening and before BEGIN. With WAL, synchronous=NORMAL can lose the last
  // commits in a power cut but keeps the database consistent.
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
    // A new file has user_version 0, and so does a database that never set one. The table count
    // tells them apart.
    Stmt s(db_, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'");
    if (s.Row()) tables = static_cast<int>(s.ColInt(0));
  }
  // Layouts 3 and 2 pass, and 0 passes without tables. Layout 0 with tables, 1 or 4 is refused
  // before anything is written to the tables.
  if (layout != kStateLayout && layout != 2 && (layout != 0 || tables != 0)) {
    error = path + " was made by " +
            (layout > kStateLayout ? std::string("a later") : std::string("an earlier")) +
            " version of the vendor service (layout " + std::to_string(layout) +
            ", this one reads " + std::to_string(kStateLayout) + ")";
    // The advice to start afresh is for earlier layouts; a later one is only named.
    if (layout < kStateLayout)
      error +=
          ": its installations cannot log in with this version; move the state directory "
          "away to start afresh, and every installation enrols again";
    return false;
  }
  // The layout is read again inside the transaction: another process may have brought it on.
  if (!Exec("BEGIN IMMEDIATE", error)) return false;
  {
    Stmt s(db_, "PRAGMA user_version");
    if (s.Row()) layout = static_cast<int>(s.ColInt(0));
  }
  // Another process finished the work in the meantime, so nothing is left to write and COMMIT just
  // gives the write lock back.
  if (layout == kStateLayout) return Exec("COMMIT", error);
  // The upgrade has to come first: CREATE TABLE IF NOT EXISTS passes over the replies table of
  // layout 2 and would not add its new columns. kDeskTables has to come last, because it ends by
  // setting user_version and committing.
  const std::string script = std::string(layout == 2 ? kUpgradeFrom2 : "") + kSchema + kDeskTables;
  // A failing script stops with the transaction open. The ROLLBACK below takes back the tables and
  // columns made so far, and `error` keeps the script's own reason.
  if (Exec(script.c_str(), error)) return true;
  std::string ignored;
  Exec("ROLLBACK", ignored);
  return false;
}

// Nothing is returned both for an unknown id and for a stored key of the wrong length.
std::optional<Key32> SqliteStorage::FindInstallation(const std::string& id) {
  Stmt s(db_, "SELECT public_key FROM installations WHERE id = ?");
  s.Text(1, id);
  if (!s.Row()) return std::nullopt;
  auto blob = s.ColBlob(0);
  // The copy below fills a 32-byte array, so a longer blob would run past its end and a shorter
  // one would leave zeros in the key.
  if (blob.size() != 32) return std::nullopt;
  Key32 k{};
  std::copy(blob.begin(), blob.end(), k.begin());
  return k;
}

// The id is the primary key, so adding a known id fails and leaves its stored key as it was.
// logins starts at the column's default of 0.
bool SqliteStorage::AddInstallation(const std::string& id, const Key32& public_key) {
  Stmt s(db_,
         "INSERT INTO installations(id, public_key, first_seen, last_seen) VALUES (?, ?, ?, ?)");
  s.Text(1, id).Blob(2, public_key).Int(3, Now()).Int(4, Now());
  return s.Done();
}

// An unknown id changes no row and still gives true.
bool SqliteStorage::NoteLogin(const std::string& id) {
  Stmt s(db_, "UPDATE installations SET last_seen = ?, logins = logins + 1 WHERE id = ?");
  s.Int(1, Now()).Text(2, id);
  return s.Done();
}

// UNIQUE(installation, content_id) allows one match at most. The same content from another
// installation is a different request.
std::optional<ConfirmationNumber> SqliteStorage::FindRequestByContent(
    const std::string& installation, const std::string& content_id) {
  Stmt s(db_, "SELECT confirmation FROM requests WHERE installation = ? AND content_id = ?");
  s.Text(1, installation).Text(2, content_id);
  if (!s.Row()) return std::nullopt;
  return ConfirmationNumber::Parse(s.ColText(0));
}

// Takes the stem's next sequence number, inserts the record, moves the package from `incoming` to
// its final path and commits, in that order. Content this installation has already sent breaks the
// UNIQUE rule, so the call fails with the package still at `incoming`.
bool SqliteStorage::AddRequest(const std::string& incoming, const std::string& installation,
                               char letter, uint16_t vendor, const std::string& file_name,
                               int64_t size, const std::string& content_id,
                               std::optional<ConfirmationNumber>& confirmation,
                               std::string& error) {
  confirmation.reset();
  // IMMEDIATE: the sequence number is read and taken under one write lock.
  if (!Exec("BEGIN IMMEDIATE", error)) return false;
  // `why` is taken by value, so SQLite's message is copied before ROLLBACK replaces it. Clearing
  // `confirmation` keeps the caller from seeing a number that was never stored.
  auto rollback = [&](std::string why) {
    std::string ignored;
    Exec("ROLLBACK", ignored);
    error = std::move(why);
    confirmation.reset();
    return false;
  };
  // Sequence numbers are counted separately under each stem.
  const std::string stem = ConfirmationStem(letter, vendor, std::time(nullptr));
  int sequence = 1;
  {
    Stmt s(db_, "SELECT MAX(sequence) FROM requests WHERE stem = ?");
    s.Text(1, stem);
    // MAX over no rows gives one row holding NULL, read as 0, so a new stem starts at 1. With 41
    // as the highest stored, the next is 42.
    if (s.Row()) sequence = static_cast<int>(s.ColInt(0)) + 1;
  }
  confirmation = ConfirmationNumberOf(stem, sequence);
  if (!confirmation) return rollback("no confirmation numbers left for today");
  {
    // The insert comes before the rename, so a refused record leaves the package untouched. The
    // foreign key requires the installation to be stored already.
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
  // Renaming works only within one file system, so `incoming` must lie on the same one as the
  // state directory. Done before COMMIT, it ensures that other connections never see a record
  // whose package is not yet in place.
  if (::rename(incoming.c_str(), target.c_str()) != 0)
    return rollback(std::string("cannot store the package: ") + std::strerror(errno));
  // If the commit fails, the package goes back to `incoming` for the caller. If the process stops
  // between rename and COMMIT, a file stays without a record; its number is still free, and the
  // next request to take it replaces the file.
  if (!Exec("COMMIT", error)) {
    ::rename(target.c_str(), incoming.c_str());
    // A COMMIT that fails because the database is busy leaves the transaction open, so it still
    // has to be rolled back.
    return rollback(error);
  }
  return true;
}

// The two subqueries count the replies and those not yet delivered: three replies with one
// delivered give replies 3 and waiting 2.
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
  // An empty letter column reads as '?', so that letter[0] is taken from a text with at least one
  // character.
  r.letter = letter.empty() ? '?' : letter[0];
  r.vendor = static_cast<int>(s.ColInt(3));
  r.file_name = s.ColText(4);
  r.size = s.ColInt(5);
  r.received = s.ColInt(6);
  r.replies = static_cast<int>(s.ColInt(7));
  r.waiting = static_cast<int>(s.ColInt(8));
  return r;
}

// Collects the numbers first and then calls FindRequest for each, which costs one query per
// request besides the first. Numbers that do not parse are left out.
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

// Gives the oldest undelivered reply by id. The same one comes back until MarkDelivered is called
// for it, and then the next follows.
std::optional<ReplyRow> SqliteStorage::WaitingReply(const ConfirmationNumber& confirmation) {
  Stmt s(db_,
         "SELECT id, confirmation, file, size FROM replies WHERE confirmation = ? AND "
         "delivered IS NULL ORDER BY id LIMIT 1");
  s.Text(1, confirmation.text());
  if (!s.Row()) return std::nullopt;
  return ReplyRow{s.ColInt(0), confirmation, s.ColText(2), s.ColInt(3)};
}

// The test for NULL keeps the time of the first delivery when a reply is marked twice. The second
// call changes nothing and still gives true.
bool SqliteStorage::MarkDelivered(int64_t reply_id) {
  Stmt s(db_, "UPDATE replies SET delivered = ? WHERE id = ? AND delivered IS NULL");
  s.Int(1, Now()).Int(2, reply_id);
  return s.Done();
}

// Stores a reply in one transaction: the reply's row, the desk's new status for the request, the
// file name and the file itself. `id` is set before the last steps, so it means something only
// when the result is true.
bool SqliteStorage::AddReply(const ConfirmationNumber& confirmation, const std::string& file,
                             int status, const std::string& author, const std::string& text,
                             int64_t& id, std::string& error) {
  // The size comes from the file itself, and a missing file is reported before a transaction is
  // begun.
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    error = std::strerror(errno);
    return false;
  }
  if (!Exec("BEGIN IMMEDIATE", error)) return false;
  std::string ignored;
  auto rollback = [&](std::string why) {
    error = std::move(why);
    Exec("ROLLBACK", ignored);
    return false;
  };
  {
    // The file name depends on the id, which exists only after the insert, so the row starts with
    // an empty name that is filled in below; other connections see neither state before COMMIT.
    // `delivered` stays NULL, which is what WaitingReply looks for. The block ends the RETURNING
    // statement before COMMIT.
    Stmt s(db_,
           "INSERT INTO replies(confirmation, file, size, status, posted, author, text) "
           "VALUES (?, '', ?, ?, ?, ?, ?) RETURNING id");
    s.Text(1, confirmation.text())
        .Int(2, st.st_size)
        .Int(3, status)
        .Int(4, Now())
        .Text(5, author)
        .Text(6, text);
    if (!s.Row()) return rollback(sqlite3_errmsg(db_));
    id = s.ColInt(0);
  }
  {
    // The reply's status becomes the request's desk status, and a pending time is cleared. A row
    // made here has indexed 0, so UnindexedRequests still lists it; an existing row keeps its
    // assignee and index. SQLite needs the WHERE after SELECT to tell ON CONFLICT from a join's
    // ON.
    Stmt desk(db_,
              "INSERT INTO request_desk(confirmation, vendor, letter, received, status, indexed, "
              "sender, company, product, search_text) SELECT confirmation, vendor, letter, "
              "received, ?, 0, '', '', '', '' FROM requests WHERE confirmation = ? "
              "ON CONFLICT(confirmation) DO UPDATE SET status = excluded.status, "
              "pending_until = NULL");
    desk.Int(1, status).Text(2, confirmation.text());
    if (!desk.Done()) return rollback(sqlite3_errmsg(db_));
  }
  const std::string target = ReplyPath(id);
  Stmt name(db_, "UPDATE replies SET file = ? WHERE id = ?");
  // For id 7 the column gets "replies/7.rpl", while the rename below uses the full path from
  // ReplyPath.
  name.Text(1, "replies/" + std::to_string(id) + ".rpl").Int(2, id);
  // The file moves only after the row has its name, because || stops at the first failure.
  if (!name.Done() || ::rename(file.c_str(), target.c_str()) != 0)
    return rollback(std::string("cannot store the reply: ") + std::strerror(errno));
  // As in AddRequest, a failed commit puts the file back where the caller left it.
  if (!Exec("COMMIT", error)) {
    ::rename(target.c_str(), file.c_str());
    return rollback(error);
  }
  return true;
}

// A reply still waiting has delivered 0, where the column holds NULL.
std::vector<ReplyListing> SqliteStorage::ListReplies(const ConfirmationNumber& confirmation) {
  std::vector<ReplyListing> out;
  Stmt s(db_,
         "SELECT id, size, status, posted, COALESCE(delivered, 0), author, text FROM replies "
         "WHERE confirmation = ? ORDER BY id");
  s.Text(1, confirmation.text());
  while (s.Row())
    out.push_back({s.ColInt(0), s.ColInt(1), static_cast<int>(s.ColInt(2)), s.ColInt(3),
                   s.ColInt(4), s.ColText(5), s.ColText(6)});
  return out;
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

// NOCASE ignores the case of ASCII letters only. If versions 3 and 5 both carry the name, the row
// of version 5 is returned.
std::optional<UpdateRow> SqliteStorage::FindUpdate(std::string_view name) {
  Stmt s(db_,
         "SELECT version, position, name, append, destination, size FROM update_files "
         "WHERE name = ? COLLATE NOCASE ORDER BY version DESC LIMIT 1");
  s.Text(1, name);
  if (!s.Row()) return std::nullopt;
  return UpdateOf(s);
}

// Adds the rows together or not at all. A version and position already taken fail the primary key
// and undo the rows before them; an empty list commits nothing and succeeds.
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
      // The message is read before the ROLLBACK, which would replace it.
      error = sqlite3_errmsg(db_);
      Exec("ROLLBACK", ignored);
      return false;
    }
  }
  return Exec("COMMIT", error);
}

// --- The desk ---

namespace {

// A request's row read as FindRequest reads it; nothing for a number that is none.
std::optional<RequestRow> RequestOf(const Stmt& s) {
  // The queries behind this select no reply counts, so `replies` and `waiting` keep the defaults
  // of RequestRow.
  auto number = ConfirmationNumber::Parse(s.ColText(0));
  if (!number) return std::nullopt;
  RequestRow r(std::move(*number));
  r.installation = s.ColText(1);
  const std::string letter = s.ColText(2);
  r.letter = letter.empty() ? '?' : letter[0];
  r.vendor = static_cast<int>(s.ColInt(3));
  r.file_name = s.ColText(4);
  r.size = s.ColInt(5);
  r.received = s.ColInt(6);
  return r;
}

// A pattern for LIKE that matches `text` anywhere, its own % and _ taken as they are.
std::string ContainsPattern(std::string_view text) {
  // The text 50%_a becomes %50\%\_a%. The backslash is escaped as well, since ListInbox names it
  // as the ESCAPE character.
  std::string out = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out + "%";
}

// "?, ?, ?" for `n` values.
std::string Placeholders(size_t n) {
  // Lists of any length can thus be bound as values instead of written into the SQL. Zero gives an
  // empty string; both callers return early on an empty list.
  std::string out;
  for (size_t i = 0; i < n; ++i)
    out += i == 0 ? "?" : ", ?";
  return out;
}

// The row of a request that the desk keeps, made when missing, from the request's own record.
constexpr const char* kEnsureDeskRow =
    "INSERT INTO request_desk(confirmation, vendor, letter, received, status, indexed, sender, "
    "company, product, search_text) SELECT confirmation, vendor, letter, received, 3, 0, '', '', "
    "'', '' FROM requests WHERE confirmation = ? ON CONFLICT(confirmation) DO NOTHING";
// IndexRequest writes the same literal 3 in its insert, so the two must change together.
static_assert(static_cast<int>(DeskStatus::kUnread) == 3, "keep kEnsureDeskRow in step");

}  // namespace

// Finds requests with no desk row and those whose row was made by a reply, a status or an
// assignment with indexed 0. They come oldest first, and IndexRequest takes them off this list.
std::vector<RequestRow> SqliteStorage::UnindexedRequests(int limit) {
  std::vector<RequestRow> out;
  Stmt s(db_,
         "SELECT r.confirmation, r.installation, r.letter, r.vendor, r.file_name, r.size, "
         "r.received FROM requests r LEFT JOIN request_desk d ON d.confirmation = r.confirmation "
         "WHERE d.confirmation IS NULL OR d.indexed = 0 ORDER BY r.received, r.confirmation "
         "LIMIT ?");
  s.Int(1, limit);
  while (s.Row())
    if (auto r = RequestOf(s)) out.push_back(std::move(*r));
  return out;
}

// A request without a desk row gets one as unread. Where a row exists, just the index columns are
// replaced, so a status or assignee set before indexing survives.
bool SqliteStorage::IndexRequest(const RequestRow& request, const RequestIndex& index) {
  Stmt s(db_,
         "INSERT INTO request_desk(confirmation, vendor, letter, received, status, indexed, "
         "sender, company, product, search_text) VALUES (?, ?, ?, ?, 3, 1, ?, ?, ?, ?) "
         "ON CONFLICT(confirmation) DO UPDATE SET indexed = 1, sender = excluded.sender, "
         "company = excluded.company, product = excluded.product, "
         "search_text = excluded.search_text");
  s.Text(1, request.confirmation.text())
      .Int(2, request.vendor)
      .Text(3, std::string(1, request.letter))
      .Int(4, request.received)
      .Text(5, index.sender)
      .Text(6, index.company)
      .Text(7, index.product)
      .Text(8, index.search_text);
  return s.Done();
}

// Without a desk row the defaults of DeskState are returned. An unknown status number reads as
// open, and 0 stands for no assignee or no pending time.
DeskState SqliteStorage::FindDeskState(const ConfirmationNumber& confirmation) {
  DeskState state;
  Stmt s(db_,
         "SELECT status, COALESCE(assignee, 0), COALESCE(pending_until, 0) FROM request_desk "
         "WHERE confirmation = ?");
  s.Text(1, confirmation.text());
  if (s.Row()) {
    state.status = DeskStatusOf(s.ColInt(0)).value_or(DeskStatus::kOpen);
    state.assignee = s.ColInt(1);
    state.pending_until = s.ColInt(2);
  }
  return state;
}

// The row is ensured first because an UPDATE of a missing row would change nothing and still count
// as done. For a number with no request, both statements change nothing and the result is true.
bool SqliteStorage::SetDeskStatus(const ConfirmationNumber& confirmation, DeskStatus status,
                                  int64_t pending_until) {
  Stmt ensure(db_, kEnsureDeskRow);
  ensure.Text(1, confirmation.text());
  if (!ensure.Done()) return false;
  Stmt s(db_, "UPDATE request_desk SET status = ?, pending_until = ? WHERE confirmation = ?");
  s.Int(1, DeskStatusNumber(status));
  // A time is kept only with the pending status. Pending with no time stores NULL, which
  // ReopenPending passes over, so such a request stays pending until its status is set again.
  if (status == DeskStatus::kPending && pending_until > 0)
    s.Int(2, pending_until);
  else
    s.Null(2);
  s.Text(3, confirmation.text());
  return s.Done();
}

// An agent of 0 or less clears the assignment. A positive id must exist in agents, or the foreign
// key makes the update fail.
bool SqliteStorage::AssignRequest(const ConfirmationNumber& confirmation, int64_t agent) {
  Stmt ensure(db_, kEnsureDeskRow);
  ensure.Text(1, confirmation.text());
  if (!ensure.Done()) return false;
  Stmt s(db_, "UPDATE request_desk SET assignee = ? WHERE confirmation = ?");
  if (agent > 0)
    s.Int(1, agent);
  else
    s.Null(1);
  s.Text(2, confirmation.text());
  return s.Done();
}

// The time itself counts as due: with now at 1000, a request pending until 1000 is reopened and
// one until 1001 is not.
bool SqliteStorage::ReopenPending(int64_t now) {
  Stmt s(db_,
         "UPDATE request_desk SET status = ?, pending_until = NULL WHERE status = ? AND "
         "pending_until IS NOT NULL AND pending_until <= ?");
  s.Int(1, DeskStatusNumber(DeskStatus::kOpen))
      .Int(2, DeskStatusNumber(DeskStatus::kPending))
      .Int(3, now);
  return s.Done();
}

// Builds one condition from the filters that are set and uses it twice, for the total and for the
// page asked for. No vendors means an empty page, not an inbox without a vendor filter.
InboxPage SqliteStorage::ListInbox(const InboxQuery& q) {
  InboxPage page;
  if (q.vendors.empty()) return page;
  // Only fixed text and placeholders go into the SQL; the filter values are bound below.
  std::string where = "d.vendor IN (" + Placeholders(q.vendors.size()) + ")";
  if (q.status) where += " AND d.status = ?";
  if (q.letter) where += " AND d.letter = ?";
  if (q.assignee > 0) where += " AND d.assignee = ?";
  if (!q.search.empty()) where += " AND d.search_text LIKE ? ESCAPE '\\'";
  // Must bind in the order in which `where` was built, since placeholders are known by position
  // alone. It returns the next free position: two vendors and a status take 1 to 3, so LIMIT gets
  // 4 and OFFSET 5.
  auto bind = [&](Stmt& s) {
    int i = 1;
    for (int v : q.vendors)
      s.Int(i++, v);
    if (q.status) s.Int(i++, DeskStatusNumber(*q.status));
    if (q.letter) s.Text(i++, std::string(1, q.letter));
    if (q.assignee > 0) s.Int(i++, q.assignee);
    if (!q.search.empty()) s.Text(i++, ContainsPattern(q.search));
    return i;
  };
  {
    Stmt count(db_, ("SELECT COUNT(*) FROM request_desk d WHERE " + where).c_str());
    bind(count);
    // The total ignores limit and offset, so the caller can work out the number of pages.
    if (count.Row()) page.total = count.ColInt(0);
  }
  // Newest come first, with the confirmation number deciding between requests of the same second
  // so that pages keep a fixed order. The joined SQL is a temporary, which is enough because the
  // constructor compiles it at once.
  Stmt s(db_,
         ("SELECT d.confirmation, d.received, d.letter, d.vendor, d.sender, d.company, d.product, "
          "d.status, COALESCE(a.name, ''), "
          "(SELECT COUNT(*) FROM replies p WHERE p.confirmation = d.confirmation), "
          "(SELECT COUNT(*) FROM replies p WHERE p.confirmation = d.confirmation AND "
          "p.delivered IS NULL) "
          "FROM request_desk d LEFT JOIN agents a ON a.id = d.assignee WHERE " +
          where + " ORDER BY d.received DESC, d.confirmation DESC LIMIT ? OFFSET ?")
             .c_str());
  const int next = bind(s);
  s.Int(next, q.limit).Int(next + 1, q.offset);
  while (s.Row()) {
    auto number = ConfirmationNumber::Parse(s.ColText(0));
    // A row whose number does not parse is skipped here, though the total has counted it.
    if (!number) continue;
    InboxRow r(std::move(*number));
    r.received = s.ColInt(1);
    const std::string letter = s.ColText(2);
    r.letter = letter.empty() ? '?' : letter[0];
    r.vendor = static_cast<int>(s.ColInt(3));
    r.sender = s.ColText(4);
    r.company = s.ColText(5);
    r.product = s.ColText(6);
    r.status = DeskStatusOf(s.ColInt(7)).value_or(DeskStatus::kOpen);
    r.assignee = s.ColText(8);
    r.replies = static_cast<int>(s.ColInt(9));
    r.waiting = static_cast<int>(s.ColInt(10));
    page.rows.push_back(std::move(r));
  }
  return page;
}

// The agent is stored as text, not as a reference to agents, while the request must exist for the
// insert to succeed.
bool SqliteStorage::AddNote(const ConfirmationNumber& confirmation, const std::string& agent,
                            const std::string& text) {
  Stmt s(db_, "INSERT INTO notes(confirmation, agent, written, text) VALUES (?, ?, ?, ?)");
  s.Text(1, confirmation.text()).Text(2, agent).Int(3, Now()).Text(4, text);
  return s.Done();
}

std::vector<NoteRow> SqliteStorage::ListNotes(const ConfirmationNumber& confirmation) {
  std::vector<NoteRow> out;
  Stmt s(db_, "SELECT id, agent, written, text FROM notes WHERE confirmation = ? ORDER BY id");
  s.Text(1, confirmation.text());
  while (s.Row())
    out.push_back({s.ColInt(0), s.ColText(1), s.ColInt(2), s.ColText(3)});
  return out;
}

// Replaces the agent's whole set of vendors; an empty list leaves none. Call it inside a
// transaction, as AddAgent and UpdateAgent do, or a failure halfway would leave the old set
// deleted and the new one incomplete. A vendor listed twice is stored once.
bool SqliteStorage::WriteVendors(int64_t agent, const std::vector<int>& vendors) {
  Stmt clear(db_, "DELETE FROM agent_vendors WHERE agent = ?");
  clear.Int(1, agent);
  if (!clear.Done()) return false;
  for (int v : vendors) {
    Stmt s(db_, "INSERT INTO agent_vendors(agent, vendor) VALUES (?, ?) ON CONFLICT DO NOTHING");
    s.Int(1, agent).Int(2, v);
    if (!s.Done()) return false;
  }
  return true;
}

// Stores the agent and its vendors together, and fills in `created` and `id` in the caller's row.
bool SqliteStorage::AddAgent(AgentRow& agent, std::string& error) {
  if (!Exec("BEGIN IMMEDIATE", error)) return false;
  std::string ignored;
  agent.created = Now();
  {
    Stmt s(db_,
           "INSERT INTO agents(name, password_hash, admin, disabled, created) VALUES (?, ?, ?, "
           "?, ?) ON CONFLICT(name) DO NOTHING RETURNING id");
    s.Text(1, agent.name)
        .Text(2, agent.password_hash)
        .Int(3, agent.admin ? 1 : 0)
        .Int(4, agent.disabled ? 1 : 0)
        .Int(5, agent.created);
    // With DO NOTHING, a name already taken inserts nothing, so RETURNING yields no row.
    if (!s.Row()) {
      error = "there is a user " + agent.name + " already";
      Exec("ROLLBACK", ignored);
      return false;
    }
    // The block closes here so that the RETURNING statement is finalized before the COMMIT below.
    agent.id = s.ColInt(0);
  }
  if (!WriteVendors(agent.id, agent.vendors) || !Exec("COMMIT", error)) {
    error = sqlite3_errmsg(db_);
    Exec("ROLLBACK", ignored);
    return false;
  }
  return true;
}

// `condition` is SQL text with a single placeholder and must come from the code, not from input.
// An empty name means that the id is bound, so the condition has to match the value given.
std::optional<AgentRow> SqliteStorage::AgentWhere(const char* condition, int64_t id,
                                                  std::string_view name) {
  Stmt s(db_, (std::string("SELECT id, name, password_hash, admin, disabled, created FROM agents "
                           "WHERE ") +
               condition)
                  .c_str());
  if (name.empty())
    s.Int(1, id);
  else
    s.Text(1, name);
  if (!s.Row()) return std::nullopt;
  AgentRow a{
      s.ColInt(0), s.ColText(1), s.ColText(2), s.ColInt(3) != 0, s.ColInt(4) != 0, s.ColInt(5), {}};
  // Vendors are kept in a table of their own and come back in ascending order.
  Stmt v(db_, "SELECT vendor FROM agent_vendors WHERE agent = ? ORDER BY vendor");
  v.Int(1, a.id);
  while (v.Row())
    a.vendors.push_back(static_cast<int>(v.ColInt(0)));
  return a;
}

std::optional<AgentRow> SqliteStorage::FindAgent(int64_t id) {
  return AgentWhere("id = ?", id, {});
}

std::optional<AgentRow> SqliteStorage::FindAgentByName(std::string_view name) {
  // Without this, AgentWhere would take the empty name as a search by id and bind 0 to the name.
  if (name.empty()) return std::nullopt;
  return AgentWhere("name = ?", 0, name);
}

// The ids are read to the end before FindAgent runs its own queries for each agent.
std::vector<AgentRow> SqliteStorage::ListAgents() {
  std::vector<int64_t> ids;
  {
    Stmt s(db_, "SELECT id FROM agents ORDER BY name");
    while (s.Row())
      ids.push_back(s.ColInt(0));
  }
  std::vector<AgentRow> out;
  for (int64_t id : ids)
    if (auto a = FindAgent(id)) out.push_back(std::move(*a));
  return out;
}

// Writes the admin and disabled flags and the vendors. A changed name or password hash in `agent`
// is not stored; the hash has its own method, SetPasswordHash.
bool SqliteStorage::UpdateAgent(const AgentRow& agent) {
  std::string error, ignored;
  if (!Exec("BEGIN IMMEDIATE", error)) return false;
  Stmt s(db_, "UPDATE agents SET admin = ?, disabled = ? WHERE id = ?");
  s.Int(1, agent.admin ? 1 : 0).Int(2, agent.disabled ? 1 : 0).Int(3, agent.id);
  // Each step runs only if the one before succeeded, and a failure in any of them undoes the flags
  // and the vendors together.
  if (!s.Done() || !WriteVendors(agent.id, agent.vendors) || !Exec("COMMIT", error)) {
    Exec("ROLLBACK", ignored);
    return false;
  }
  return true;
}

bool SqliteStorage::SetPasswordHash(int64_t agent, const std::string& hash) {
  Stmt s(db_, "UPDATE agents SET password_hash = ? WHERE id = ?");
  s.Text(1, hash).Int(2, agent);
  // The change count makes an unknown agent a failure. SQLite counts a matched row even when the
  // new hash equals the old one.
  return s.Done() && sqlite3_changes(db_) == 1;
}

// Fails when the key is already in use or the agent does not exist. Both times come from the
// caller.
bool SqliteStorage::AddDeskSession(const DeskSessionRow& session) {
  Stmt s(db_,
         "INSERT INTO desk_sessions(id, agent, csrf, created, last_seen) VALUES (?, ?, ?, ?, ?)");
  s.Text(1, session.key)
      .Int(2, session.agent)
      .Text(3, session.csrf)
      .Int(4, session.created)
      .Int(5, session.last_seen);
  return s.Done();
}

// Age is not looked at here: an old session is found until RemoveStaleSessions deletes it.
std::optional<DeskSessionRow> SqliteStorage::FindDeskSession(std::string_view key) {
  Stmt s(db_, "SELECT id, agent, csrf, created, last_seen FROM desk_sessions WHERE id = ?");
  s.Text(1, key);
  if (!s.Row()) return std::nullopt;
  return DeskSessionRow{s.ColText(0), s.ColInt(1), s.ColText(2), s.ColInt(3), s.ColInt(4)};
}

// A key that no longer exists gives true, so the result does not show that the session is still
// there.
bool SqliteStorage::TouchDeskSession(std::string_view key, int64_t now) {
  Stmt s(db_, "UPDATE desk_sessions SET last_seen = ? WHERE id = ?");
  s.Int(1, now).Text(2, key);
  return s.Done();
}

bool SqliteStorage::RemoveDeskSession(std::string_view key) {
  Stmt s(db_, "DELETE FROM desk_sessions WHERE id = ?");
  s.Text(1, key);
  return s.Done();
}

// Ends the agent's sessions wherever they were begun; having none is also a success.
bool SqliteStorage::RemoveAgentSessions(int64_t agent) {
  Stmt s(db_, "DELETE FROM desk_sessions WHERE agent = ?");
  s.Int(1, agent);
  return s.Done();
}

// Either limit is enough, so a session in steady use still ends once it is older than made_before.
// The comparison is strict: with idle_before at 1000, last_seen 999 goes and 1000 stays.
bool SqliteStorage::RemoveStaleSessions(int64_t idle_before, int64_t made_before) {
  Stmt s(db_, "DELETE FROM desk_sessions WHERE last_seen < ? OR created < ?");
  s.Int(1, idle_before).Int(2, made_before);
  return s.Done();
}

// A title is unique within its vendor, so two vendors may use the same one. A taken title inserts
// nothing and returns no row; otherwise the new id is put into `reply`.
bool SqliteStorage::AddCannedReply(CannedReply& reply, std::string& error) {
  Stmt s(db_,
         "INSERT INTO canned_replies(vendor, title, body) VALUES (?, ?, ?) "
         "ON CONFLICT(vendor, title) DO NOTHING RETURNING id");
  s.Int(1, reply.vendor).Text(2, reply.title).Text(3, reply.body);
  if (!s.Row()) {
    error = "vendor " + std::to_string(reply.vendor) + " has a canned reply \"" + reply.title +
            "\" already";
    return false;
  }
  reply.id = s.ColInt(0);
  return true;
}

std::vector<CannedReply> SqliteStorage::ListCannedReplies(const std::vector<int>& vendors) {
  std::vector<CannedReply> out;
  // No vendors means no canned replies, and the query below never gets an empty IN list.
  if (vendors.empty()) return out;
  Stmt s(db_, ("SELECT id, vendor, title, body FROM canned_replies WHERE vendor IN (" +
               Placeholders(vendors.size()) + ") ORDER BY vendor, title")
                  .c_str());
  for (size_t i = 0; i < vendors.size(); ++i)
    s.Int(static_cast<int>(i) + 1, vendors[i]);
  while (s.Row())
    out.push_back({s.ColInt(0), static_cast<int>(s.ColInt(1)), s.ColText(2), s.ColText(3)});
  return out;
}

// Looks up by id alone, whatever the vendor, which is returned in the row.
std::optional<CannedReply> SqliteStorage::FindCannedReply(int64_t id) {
  Stmt s(db_, "SELECT id, vendor, title, body FROM canned_replies WHERE id = ?");
  s.Int(1, id);
  if (!s.Row()) return std::nullopt;
  return CannedReply{s.ColInt(0), static_cast<int>(s.ColInt(1)), s.ColText(2), s.ColText(3)};
}

// Removing an id that is not there also gives true.
bool SqliteStorage::RemoveCannedReply(int64_t id) {
  Stmt s(db_, "DELETE FROM canned_replies WHERE id = ?");
  s.Int(1, id);
  return s.Done();
}

bool SqliteStorage::AddAudit(const AuditRow& row) {
  Stmt s(db_, "INSERT INTO audit(at, agent, address, action, subject) VALUES (?, ?, ?, ?, ?)");
  // An `at` of 0 means now; any other time is stored as given. Agent and subject are plain text
  // without foreign keys, so an entry may name someone who is no user.
  s.Int(1, row.at ? row.at : Now())
      .Text(2, row.agent)
      .Text(3, row.address)
      .Text(4, row.action)
      .Text(5, row.subject);
  return s.Done();
}

// Newest first, by id rather than by time, so entries of the same second keep their order. Offset
// 50 with limit 50 gives the 51st to the 100th newest.
std::vector<AuditRow> SqliteStorage::ListAudit(int offset, int limit) {
  std::vector<AuditRow> out;
  Stmt s(db_,
         "SELECT id, at, agent, address, action, subject FROM audit ORDER BY id DESC LIMIT ? "
         "OFFSET ?");
  s.Int(1, limit).Int(2, offset);
  while (s.Row())
    out.push_back(
        {s.ColInt(0), s.ColInt(1), s.ColText(2), s.ColText(3), s.ColText(4), s.ColText(5)});
  return out;
}

// Counts the whole log, independent of ListAudit's offset and limit; a query that fails gives 0.
int64_t SqliteStorage::CountAudit() {
  Stmt s(db_, "SELECT COUNT(*) FROM audit");
  return s.Row() ? s.ColInt(0) : 0;
}

}  // namespace vl::service
