// The records in SQLite: service.db in the state directory (write-ahead log, so that the
// administrator's commands read while the service writes). Tables: installations (each with its
// public key only), requests, replies, update files, and the desk's: agents and their vendors,
// desk sessions, what the desk keeps of each request, notes, canned replies, the audit log. The
// layout is version 3 (PRAGMA user_version); a state of version 2 (the same without the desk) is
// brought to 3 when it is opened.
//
// The statements keep to SQL that PostgreSQL reads too (ON CONFLICT, RETURNING, LIKE ... ESCAPE),
// so that a second kind of storage differs in its connection and its table definitions only.
#pragma once

#include <sqlite3.h>

#include <memory>

#include "service/storage/storage.h"

namespace vl::service {

// The layout of service.db this program makes and reads.
inline constexpr int kStateLayout = 3;

class SqliteStorage final : public Storage {
 public:
  // Opens (and makes, with the state directory's folders) the records in `directory`. A database
  // of another layout is refused and left as it is. Empty with `error`.
  static std::unique_ptr<SqliteStorage> Open(const std::string& directory, std::string& error);
  ~SqliteStorage() override;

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

 private:
  explicit SqliteStorage(const std::string& directory) : Storage(directory) {}
  bool OpenDatabase(std::string& error);
  bool Exec(const char* sql, std::string& error);
  bool WriteVendors(int64_t agent, const std::vector<int>& vendors);
  std::optional<AgentRow> AgentWhere(const char* condition, int64_t id, std::string_view name);
  sqlite3* db_ = nullptr;
};

}  // namespace vl::service
