// The records in SQLite: service.db in the state directory (write-ahead log, so that the
// administrator's commands read while the service writes). Tables: installations (each with its
// public key only), requests, replies, update files; the layout is version 2 (PRAGMA
// user_version), that of the transfer protocol's version 2.
#pragma once

#include <sqlite3.h>

#include <memory>

#include "service/storage/storage.h"

namespace vl::service {

// The layout of service.db this program makes and reads.
inline constexpr int kStateLayout = 2;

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
                              int status, int64_t& id, std::string& error) override;
  std::vector<UpdateRow> ListUpdates() override;
  std::optional<UpdateRow> FindUpdate(std::string_view name) override;
  [[nodiscard]] bool AddUpdates(const std::vector<UpdateRow>& rows, std::string& error) override;

 private:
  explicit SqliteStorage(const std::string& directory) : Storage(directory) {}
  bool OpenDatabase(std::string& error);
  bool Exec(const char* sql, std::string& error);
  sqlite3* db_ = nullptr;
};

}  // namespace vl::service
