// The vendor service's records behind one interface, so that the session, the links and the
// commands do not care what holds them: SQLite in the state directory (sqlite_storage.h), and
// later a database that several nodes of one vendor share. The files the records name sit in the
// state directory whatever holds the records (state_files.h), each written whole before the
// record that names it.
//
// One Storage is one connection: a thread that serves a session opens its own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/names/confirmation_number.h"
#include "core/transmission/protocol.h"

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
  // Records a reply whose file is at `file` (moved to replies/); → its number.
  [[nodiscard]] virtual bool AddReply(const ConfirmationNumber& confirmation,
                                      const std::string& file, int status, int64_t& id,
                                      std::string& error) = 0;

  // Every published file, by version and position.
  virtual std::vector<UpdateRow> ListUpdates() = 0;
  // The latest version of a file, its name compared regardless of case.
  virtual std::optional<UpdateRow> FindUpdate(std::string_view name) = 0;
  [[nodiscard]] virtual bool AddUpdates(const std::vector<UpdateRow>& rows, std::string& error) = 0;

 protected:
  explicit Storage(const std::string& directory);

 private:
  std::string directory_;
};

// Opens the state in `directory`, making it with its folders when missing: the records in its
// SQLite database. Empty with `error` when it cannot be used.
std::unique_ptr<Storage> OpenStorage(const std::string& directory, std::string& error);

}  // namespace vl::service
