// The vendor service's state: one directory holding the SQLite database (write-ahead log, so
// that the administrator's commands read while the service writes) and the files it keeps.
//
//   service.db        installations (each with its public key only), requests, replies, update
//                     files; its layout is version 2 (PRAGMA user_version), that of the
//                     transfer protocol's version 2

//   service.key       the service's Ed25519 key (core/transmission/session_crypto.h), 0600
//   service-key.pub   its public key as the program ships it (64 hexadecimal digits)
//   packages/CONF     each request package received, under its confirmation number; a package
//                     on its way in is written through to packages/.incoming-RANDOM
//   replies/N.rpl     each reply file posted, N its number in the database
//   updates/NAME      each published update file, and the signed UPDATES.VER
//
// Every file and directory the service makes is private (0600, 0700).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/transmission/protocol.h"

namespace vl::service {

struct RequestRow {
  std::string confirmation;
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
  std::string confirmation;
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

class ServiceState {
 public:
  ServiceState() = default;
  ~ServiceState();
  ServiceState(const ServiceState&) = delete;
  ServiceState& operator=(const ServiceState&) = delete;

  // Opens (and makes, with its folders) the state in `directory`.
  bool Open(const std::string& directory, std::string& error);
  const std::string& directory() const { return directory_; }
  std::string PackagePath(std::string_view confirmation) const;
  std::string UpdatePath(std::string_view name) const;
  std::string ReplyPath(int64_t id) const;

  // The public key an installation enrolled with.
  std::optional<Key32> FindInstallation(const std::string& id);
  // False when the identity is taken already (or the database fails).
  [[nodiscard]] bool AddInstallation(const std::string& id, const Key32& public_key);
  [[nodiscard]] bool NoteLogin(const std::string& id);

  // The confirmation of an earlier request with the same content from this installation.
  std::optional<std::string> FindRequestByContent(const std::string& installation,
                                                  const std::string& content_id);
  // Moves the package at `incoming` to packages/ under a new confirmation number and records it.
  // The number is an 8.3 name YMDKNNNN.EEE: Y M D the service's local date and EEE the vendor's
  // code as in the package names (core/diagnostics/package_name.h), K the type letter fourth,
  // NNNN a sequence number unique for the rest (NumberText), so that the fifth character is never
  // the '-' that marks a package not sent.
  [[nodiscard]] bool AddRequest(const std::string& incoming, const std::string& installation,
                                char letter, uint16_t vendor, const std::string& file_name,
                                int64_t size, const std::string& content_id,
                                std::string& confirmation, std::string& error);
  std::optional<RequestRow> FindRequest(std::string_view confirmation);
  std::vector<RequestRow> ListRequests();
  // Removes the packages on their way in that a stopped service left behind (serve, at start).
  void RemoveIncoming();

  // Oldest reply of the request not yet delivered.
  std::optional<ReplyRow> WaitingReply(std::string_view confirmation);
  [[nodiscard]] bool MarkDelivered(int64_t reply_id);
  // Records a reply whose file is at `file` (moved to replies/); → its number.
  [[nodiscard]] bool AddReply(std::string_view confirmation, const std::string& file, int status,
                              int64_t& id, std::string& error);

  std::vector<UpdateRow> ListUpdates();
  std::optional<UpdateRow> FindUpdate(std::string_view name);
  [[nodiscard]] bool AddUpdates(const std::vector<UpdateRow>& rows, std::string& error);

  sqlite3* db() { return db_; }

 private:
  bool Exec(const char* sql, std::string& error);
  std::string directory_;
  sqlite3* db_ = nullptr;
};

// The four characters of a sequence number: base 36 with the digits 0-9 and A-Z, "0001" to
// "ZZZZ". Empty beyond.
std::string NumberText(int sequence);
inline constexpr int kMaxSequence = 36 * 36 * 36 * 36 - 1;

// The layout of service.db this program makes and reads.
inline constexpr int kStateLayout = 2;

// The part of `path` after its last '/'.
std::string BaseName(const std::string& path);
// ASCII letters upper-cased: names the program compares regardless of case.
std::string UpperAscii(std::string s);

// Private directory (0700), made with its parents when missing.
bool MakePrivateDirectory(const std::string& path);
// Writes a new private file (0600) atomically.
[[nodiscard]] bool WritePrivateFile(const std::string& path, std::span<const uint8_t> bytes,
                                    std::string& error);

}  // namespace vl::service
