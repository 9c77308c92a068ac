// One session of the vendor service, whatever link carries it: messages in, answers out. The
// session checks the login before anything else, then answers the sealed requests of the
// installation that logged in, and only with what belongs to it. A file comes in and goes out in
// pieces: what comes in is written through to a private file in the state directory, what goes
// out is read a piece at a time, so that a session holds at most a piece or two whatever the
// size of the files.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/transmission/protocol.h"
#include "core/transmission/session_crypto.h"
#include "service/session/partial_uploads.h"
#include "service/storage/storage.h"

namespace vl::service {

// The largest request package the service takes over the modem line and the LAN.
inline constexpr uint32_t kMaxPackageSize = 16u << 20;
// ... and over HTTPS, unless the vendor sets another (serve --max-package).
inline constexpr uint32_t kMaxInternetPackageSize = 1u << 30;
// Error 8's text for a message over receive_limit(), whether the session or its link finds it.
inline constexpr std::string_view kTextTooLong =
    "The vendor service takes no message that long here.";

struct SessionSummary {
  std::string installation;  // hexadecimal, once the hello named one
  bool logged_in = false;
  bool enrolled = false;
  std::vector<ConfirmationNumber> received;  // confirmation numbers issued
  int replies = 0;                           // reply files handed out
  int updates = 0;                           // update files handed out
  uint64_t bytes_in = 0;
  std::string result = "ended early";
};

// What a session may take, set by its link.
struct SessionLimits {
  uint32_t max_package = kMaxPackageSize;
  // Where unfinished uploads are kept for a later session to go on with; without it an upload
  // that a session leaves unfinished is thrown away.
  PartialUploads* partials = nullptr;
};

class ServiceSession {
 public:
  ServiceSession(Storage& state, const SigningKey& key, SessionLimits limits = {});
  ~ServiceSession();
  ServiceSession(const ServiceSession&) = delete;
  ServiceSession& operator=(const ServiceSession&) = delete;

  // Handles one message from the client and appends the answers to `out`. False when the
  // session is over once the answers are sent.
  bool Handle(std::span<const uint8_t> message, std::vector<ByteVector>& out);
  const SessionSummary& summary() const { return summary_; }
  uint32_t line_rate() const { return line_rate_; }
  // The longest message the session takes next: before the login a hello or a login, after it a
  // piece of a file with its fields and seal. A link reads no more than this for a message.
  size_t receive_limit() const {
    return stage_ == Stage::kReady ? kMaxSealedMessage : kMaxClearMessage;
  }

 private:
  enum class Stage { kHello, kLogin, kReady, kOver };
  struct Upload;

  bool OnHello(std::span<const uint8_t> message, std::vector<ByteVector>& out);
  bool OnLogin(const Message& message, std::vector<ByteVector>& out);
  bool OnSealed(const Message& message, std::vector<ByteVector>& out);
  Message OnFileStart(const FileStart& start);
  Message OnPiece(const Piece& piece);
  // The package is whole: check it and give it its number.
  Message FinishUpload();
  // Error 9 for a file that cannot be stored, with errno's words.
  Message StoreFailed(int error_number);
  Message OnCheck(const FileQuery& query);
  Message OnGet(const FileQuery& query);
  Message OnTaken(const FileQuery& query);
  // The upload in progress is of no use (refused, out of step): its bytes go.
  void DropUpload();
  // The session leaves the upload unfinished: its bytes stay for a later session.
  void LeaveUpload();
  // An error, and the session ends: sealed after the login, in the clear before it.
  bool Refuse(ErrorCode code, std::string text, std::vector<ByteVector>& out);

  Storage& state_;
  const SigningKey& key_;
  const SessionLimits limits_;
  Stage stage_ = Stage::kHello;
  SessionSummary summary_;
  uint32_t line_rate_ = 0;
  Hello hello_;
  ByteVector hello_bytes_, challenge_bytes_;
  Key32 shared_{};
  std::optional<Key32> known_key_;
  std::unique_ptr<Envelope> envelope_;
  std::unique_ptr<Upload> upload_;
  bool end_after_answer_ = false;  // set by a request that leaves the session out of step
  int64_t handed_reply_ = 0;       // the reply of the last get, until the client has it
  std::optional<ConfirmationNumber> handed_confirmation_;
};

}  // namespace vl::service
