// The records in PostgreSQL, for a vendor that runs several nodes of the service on one database
// (docs/operations.md). Blobs are rows of chunks, written in the transaction of the record that
// names them, so that a node stopped at any moment leaves a request whole or not at all. The
// state directory still holds what is the node's own: the signing key, the uploads on their way
// in and the unfinished ones.
//
// Schema (version kPostgresSchema; vendlink_schema lists the steps applied):
//
//   installations(id, public_key hex, first_seen, last_seen, logins)
//   blobs(id, size)                     blob_chunks(blob, seq, data)  kBlobChunk bytes a chunk
//   requests(confirmation, installation, letter, vendor, file_name, size, content_id, received,
//            stem, sequence, blob)      UNIQUE(installation, content_id), UNIQUE(stem, sequence)
//   confirmation_counters(stem, last)   the last sequence number given under a stem
//   replies(id, confirmation, size, status, posted, delivered, blob)
//   update_files(version, position, name, name_key, append, destination, size, published)
//   update_blobs(name_key, blob)        the content of each update file, and of UPDATES.VER
//
// Times are seconds since 1970; name_key is the name with ASCII letters upper-cased.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "service/storage/storage.h"

struct pg_conn;

namespace vl {
class FileHandle;
}

namespace vl::service {

inline constexpr int kPostgresSchema = 2;
inline constexpr size_t kBlobChunk = 256 * 1024;

// The URL with its password, if any, left out: for messages and logs.
std::string RedactedUrl(const std::string& url);

// Brings the schema of the database at `url` to kPostgresSchema, a step per transaction under an
// advisory lock, so that two nodes migrating at once apply each step once. `applied` lists the
// versions this call applied. False with `error` (a database newer than this program included).
[[nodiscard]] bool MigrateDatabase(const std::string& url, std::vector<int>& applied,
                                   std::string& error);

struct CopyReport {
  size_t installations = 0, requests = 0, replies = 0, update_rows = 0, update_blobs = 0;
};

// Copies the SQLite state in `from` (its records, packages, replies and update files) into the
// database at `url`, which must have this version's schema and no records yet; all of it in one
// transaction, so that a copy that fails leaves the database as it was. The state in `from` is
// only read.
[[nodiscard]] bool CopySqliteState(const std::string& from, const std::string& url,
                                   CopyReport& report, std::string& error);

class PostgresStorage final : public Storage {
 public:
  // Connects to `url` and checks that its schema is the one this program knows; the state
  // directory is made where missing. Empty with `error`; `unreachable` tells a database that
  // could not be reached (which may come up later) from one that cannot be used.
  static std::unique_ptr<PostgresStorage> Open(const std::string& directory, const std::string& url,
                                               std::string& error, bool* unreachable = nullptr);
  ~PostgresStorage() override;

  std::optional<Key32> FindInstallation(const std::string& id) override;
  [[nodiscard]] bool AddInstallation(const std::string& id, const Key32& public_key) override;
  [[nodiscard]] bool NoteLogin(const std::string& id) override;
  std::optional<ConfirmationNumber> FindRequestByContent(const std::string& installation,
                                                         const std::string& content_id) override;
  [[nodiscard]] bool AddRequest(const std::string& incoming, const std::string& installation,
                                char letter, uint16_t vendor, const std::string& file_name,
                                int64_t size, const std::string& content_id,
                                std::optional<ConfirmationNumber>& confirmation,
                                std::string& error) override;
  std::optional<RequestRow> FindRequest(const ConfirmationNumber& confirmation) override;
  std::vector<RequestRow> ListRequests() override;
  std::optional<ReplyRow> WaitingReply(const ConfirmationNumber& confirmation) override;
  [[nodiscard]] bool MarkDelivered(int64_t reply_id) override;
  [[nodiscard]] bool AddReply(const ConfirmationNumber& confirmation, const std::string& file,
                              int status, const std::string& author, const std::string& text,
                              int64_t& id, std::string& error) override;
  std::vector<ReplyListing> ListReplies(const ConfirmationNumber& confirmation) override;
  std::vector<UpdateRow> ListUpdates() override;
  std::optional<UpdateRow> FindUpdate(std::string_view name) override;
  [[nodiscard]] bool AddUpdates(const std::vector<UpdateRow>& rows, std::string& error) override;

  std::vector<RequestRow> UnindexedRequests(int limit) override;
  [[nodiscard]] bool IndexRequest(const RequestRow& request, const RequestIndex& index) override;
  DeskState FindDeskState(const ConfirmationNumber& confirmation) override;
  [[nodiscard]] bool SetDeskStatus(const ConfirmationNumber& confirmation, DeskStatus status,
                                   int64_t pending_until) override;
  [[nodiscard]] bool AssignRequest(const ConfirmationNumber& confirmation, int64_t agent) override;
  [[nodiscard]] bool ReopenPending(int64_t now) override;
  InboxPage ListInbox(const InboxQuery& query) override;
  [[nodiscard]] bool AddNote(const ConfirmationNumber& confirmation, const std::string& agent,
                             const std::string& text) override;
  std::vector<NoteRow> ListNotes(const ConfirmationNumber& confirmation) override;
  [[nodiscard]] bool AddAgent(AgentRow& agent, std::string& error) override;
  std::optional<AgentRow> FindAgent(int64_t id) override;
  std::optional<AgentRow> FindAgentByName(std::string_view name) override;
  std::vector<AgentRow> ListAgents() override;
  [[nodiscard]] bool UpdateAgent(const AgentRow& agent) override;
  [[nodiscard]] bool SetPasswordHash(int64_t agent, const std::string& hash) override;
  [[nodiscard]] bool AddDeskSession(const DeskSessionRow& session) override;
  std::optional<DeskSessionRow> FindDeskSession(std::string_view key) override;
  [[nodiscard]] bool TouchDeskSession(std::string_view key, int64_t now) override;
  [[nodiscard]] bool RemoveDeskSession(std::string_view key) override;
  [[nodiscard]] bool RemoveAgentSessions(int64_t agent) override;
  [[nodiscard]] bool RemoveStaleSessions(int64_t idle_before, int64_t made_before) override;
  [[nodiscard]] bool AddCannedReply(CannedReply& reply, std::string& error) override;
  std::vector<CannedReply> ListCannedReplies(const std::vector<int>& vendors) override;
  std::optional<CannedReply> FindCannedReply(int64_t id) override;
  [[nodiscard]] bool RemoveCannedReply(int64_t id) override;
  [[nodiscard]] bool AddAudit(const AuditRow& row) override;
  std::vector<AuditRow> ListAudit(int offset, int limit) override;
  int64_t CountAudit() override;

  int64_t BlobSize(BlobKind kind, std::string_view name) override;
  [[nodiscard]] bool ReadBlob(BlobKind kind, std::string_view name, uint64_t offset,
                              std::span<uint8_t> out) override;
  [[nodiscard]] bool PutUpdateBlob(std::string_view name, std::span<const uint8_t> bytes,
                                   std::string& error) override;
  bool BlobsAreFiles() const override { return false; }
  bool Reachable() override;

 private:
  friend bool CopySqliteState(const std::string&, const std::string&, CopyReport&, std::string&);
  PostgresStorage(const std::string& directory, std::string url)
      : Storage(directory), url_(std::move(url)) {}
  // A working connection, made again when the one before broke. False with `error`.
  bool Ready(std::string& error);
  // Stores the blob of `size` bytes that `read` gives chunk by chunk, inside the transaction
  // open; → its id, 0 with `error`.
  int64_t StoreBlob(int64_t size, const std::function<bool(std::span<uint8_t>)>& read,
                    std::string& error);

  // The agent's vendors, in the transaction open.
  bool WriteVendors(int64_t agent, const std::vector<int>& vendors);
  // `ran`, and the failure noted when false.
  bool Ran(bool ran) {
    if (!ran) failed_ = true;
    return ran;
  }
  // The same with the bytes of `file`.
  int64_t StoreFile(const FileHandle& file, int64_t size, std::string& error);

  std::string url_;
  pg_conn* conn_ = nullptr;
};

}  // namespace vl::service
