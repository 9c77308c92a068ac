// The vendor service's records behind one interface, so that the session, the links, the desk
// and the commands do not care what holds them: SQLite in the state directory (sqlite_storage.h),
// or a PostgreSQL database that several nodes of one vendor share (postgres_storage.h). The blobs
// the records name (request packages, reply files, update files) are files in the state directory
// with SQLite (state_files.h) and rows of chunks in the database with PostgreSQL; either way a
// blob is whole before the record that names it, and it is read through the Blob calls below.
//
// One Storage is one connection: a thread that serves a session opens its own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/names/confirmation_number.h"
#include "core/transmission/protocol.h"
#include "service/storage/desk_records.h"

namespace vl::service {

struct RequestRow {
  explicit RequestRow(ConfirmationNumber number) : confirmation(std::move(number)) {}

  ConfirmationNumber confirmation;
  std::string installation;  // hexadecimal
  char letter = 'P';
  int vendor = 0;
  std::string file_name;
  int64_t size = 0;
  int64_t received = 0;  // seconds since 1970
  int replies = 0;
  int waiting = 0;  // replies not yet delivered
};

struct ReplyRow {
  int64_t id = 0;
  ConfirmationNumber confirmation;
  std::string file;  // path below the state directory
  int64_t size = 0;
};

struct UpdateRow {
  int version = 0;
  int position = 0;
  std::string name;
  bool append = false;
  std::string destination;
  int64_t size = 0;
};

// What a blob is and what names it: a request's package (its confirmation number), a reply file
// (its number in the records), an update file or UPDATES.VER (its name).
enum class BlobKind { kPackage, kReply, kUpdate };

class Storage {
 public:
  virtual ~Storage() = default;
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  // The state directory, ending in '/', and the places of its files.
  const std::string& directory() const { return directory_; }
  std::string PackagePath(const ConfirmationNumber& confirmation) const;
  std::string UpdatePath(std::string_view name) const;
  std::string ReplyPath(int64_t id) const;
  std::string ReplyPath(const ReplyRow& reply) const { return directory_ + reply.file; }
  // A new name for a package on its way in, under packages/.
  std::string IncomingPath() const;
  // Removes the packages on their way in that a stopped service left behind (serve, at start).
  void RemoveIncoming() const;

  // The public key an installation enrolled with.
  virtual std::optional<Key32> FindInstallation(const std::string& id) = 0;
  // False when the identity is taken already (or the records cannot be written).
  [[nodiscard]] virtual bool AddInstallation(const std::string& id, const Key32& public_key) = 0;
  [[nodiscard]] virtual bool NoteLogin(const std::string& id) = 0;

  // The confirmation of an earlier request with the same content from this installation.
  virtual std::optional<ConfirmationNumber> FindRequestByContent(const std::string& installation,
                                                                 const std::string& content_id) = 0;
  // Moves the package at `incoming` to packages/ under a new confirmation number
  // (confirmation_numbers.h) and records it. False with `error`; the package then stays at
  // `incoming`.
  [[nodiscard]] virtual bool AddRequest(const std::string& incoming,
                                        const std::string& installation, char letter,
                                        uint16_t vendor, const std::string& file_name, int64_t size,
                                        const std::string& content_id,
                                        std::optional<ConfirmationNumber>& confirmation,
                                        std::string& error) = 0;
  virtual std::optional<RequestRow> FindRequest(const ConfirmationNumber& confirmation) = 0;
  // Oldest first.
  virtual std::vector<RequestRow> ListRequests() = 0;

  // Oldest reply of the request not yet delivered.
  virtual std::optional<ReplyRow> WaitingReply(const ConfirmationNumber& confirmation) = 0;
  [[nodiscard]] virtual bool MarkDelivered(int64_t reply_id) = 0;
  // Records a reply whose file is at `file` (moved to replies/), by `author` (an agent of the
  // desk, empty from the command line) with its text as the desk shows it; the request's status
  // on the desk becomes the reply's. → its number.
  [[nodiscard]] virtual bool AddReply(const ConfirmationNumber& confirmation,
                                      const std::string& file, int status,
                                      const std::string& author, const std::string& text,
                                      int64_t& id, std::string& error) = 0;
  // The request's replies, oldest first.
  virtual std::vector<ReplyListing> ListReplies(const ConfirmationNumber& confirmation) = 0;

  // The blob's size; -1 when there is none.
  virtual int64_t BlobSize(BlobKind kind, std::string_view name);
  // Exactly out.size() bytes of the blob from `offset`.
  [[nodiscard]] virtual bool ReadBlob(BlobKind kind, std::string_view name, uint64_t offset,
                                      std::span<uint8_t> out);
  // Stores an update file (or UPDATES.VER) under `name`, replacing the one of that name.
  [[nodiscard]] virtual bool PutUpdateBlob(std::string_view name, std::span<const uint8_t> bytes,
                                           std::string& error);
  // Whether the blobs are the files PackagePath(), ReplyPath() and UpdatePath() name.
  virtual bool BlobsAreFiles() const { return true; }
  // Whether the records can be reached now (a database may be down).
  virtual bool Reachable() { return true; }
  // Whether the last call failed because the records could not be reached or read, rather than
  // finding nothing: a login must not take an unreachable database for an unknown installation.
  bool failed() const { return failed_; }
  // Copies a blob into a new private file at `path`, a piece at a time. False with `error`.
  [[nodiscard]] bool CopyBlobToFile(BlobKind kind, std::string_view name, const std::string& path,
                                    std::string& error);

  // Every published file, by version and position.
  virtual std::vector<UpdateRow> ListUpdates() = 0;
  // The latest version of a file, its name compared regardless of case.
  virtual std::optional<UpdateRow> FindUpdate(std::string_view name) = 0;
  [[nodiscard]] virtual bool AddUpdates(const std::vector<UpdateRow>& rows, std::string& error) = 0;

  // The desk (desk_records.h). Requests the desk has not read yet, oldest first, at most `limit`.
  virtual std::vector<RequestRow> UnindexedRequests(int limit) = 0;
  // Records what the desk read of a request; its status stays (unread for a new one).
  [[nodiscard]] virtual bool IndexRequest(const RequestRow& request, const RequestIndex& index) = 0;
  virtual DeskState FindDeskState(const ConfirmationNumber& confirmation) = 0;
  // Sets the status, and the day a pending request comes back to the open queue (0: none).
  [[nodiscard]] virtual bool SetDeskStatus(const ConfirmationNumber& confirmation,
                                           DeskStatus status, int64_t pending_until) = 0;
  [[nodiscard]] virtual bool AssignRequest(const ConfirmationNumber& confirmation,
                                           int64_t agent) = 0;
  // Pending requests whose day has come are open again. → false when it could not be written.
  [[nodiscard]] virtual bool ReopenPending(int64_t now) = 0;
  virtual InboxPage ListInbox(const InboxQuery& query) = 0;

  [[nodiscard]] virtual bool AddNote(const ConfirmationNumber& confirmation,
                                     const std::string& agent, const std::string& text) = 0;
  // Oldest first.
  virtual std::vector<NoteRow> ListNotes(const ConfirmationNumber& confirmation) = 0;

  // False when the name is taken (or the records cannot be written); → the new agent's id.
  [[nodiscard]] virtual bool AddAgent(AgentRow& agent, std::string& error) = 0;
  virtual std::optional<AgentRow> FindAgent(int64_t id) = 0;
  virtual std::optional<AgentRow> FindAgentByName(std::string_view name) = 0;
  // By name.
  virtual std::vector<AgentRow> ListAgents() = 0;
  // Writes the agent's admin and disabled marks and vendors (not its name or password).
  [[nodiscard]] virtual bool UpdateAgent(const AgentRow& agent) = 0;
  [[nodiscard]] virtual bool SetPasswordHash(int64_t agent, const std::string& hash) = 0;

  [[nodiscard]] virtual bool AddDeskSession(const DeskSessionRow& session) = 0;
  virtual std::optional<DeskSessionRow> FindDeskSession(std::string_view key) = 0;
  [[nodiscard]] virtual bool TouchDeskSession(std::string_view key, int64_t now) = 0;
  [[nodiscard]] virtual bool RemoveDeskSession(std::string_view key) = 0;
  // Every session of the agent (disabled, or its password reset).
  [[nodiscard]] virtual bool RemoveAgentSessions(int64_t agent) = 0;
  // Sessions last seen before `idle_before` or made before `made_before`.
  [[nodiscard]] virtual bool RemoveStaleSessions(int64_t idle_before, int64_t made_before) = 0;

  // False when the vendor has a canned reply of that title already.
  [[nodiscard]] virtual bool AddCannedReply(CannedReply& reply, std::string& error) = 0;
  // Of these vendors, by vendor and title.
  virtual std::vector<CannedReply> ListCannedReplies(const std::vector<int>& vendors) = 0;
  virtual std::optional<CannedReply> FindCannedReply(int64_t id) = 0;
  [[nodiscard]] virtual bool RemoveCannedReply(int64_t id) = 0;

  [[nodiscard]] virtual bool AddAudit(const AuditRow& row) = 0;
  // Newest first.
  virtual std::vector<AuditRow> ListAudit(int offset, int limit) = 0;
  virtual int64_t CountAudit() = 0;

 protected:
  explicit Storage(const std::string& directory);
  bool failed_ = false;

 private:
  std::string directory_;
};

// Where the commands of this process keep the records: a PostgreSQL URL (postgresql://...), or
// empty for the SQLite database in the state directory. Set once at start (--database).
void SetDatabase(std::string url);
const std::string& Database();

// Opens the state in `directory`, making it with its folders when missing: the records in
// Database(), else in its SQLite database. Empty with `error` when it cannot be used.
std::unique_ptr<Storage> OpenStorage(const std::string& directory, std::string& error);
// The same with the database named here.
std::unique_ptr<Storage> OpenStorage(const std::string& directory, const std::string& database,
                                     std::string& error);

}  // namespace vl::service
