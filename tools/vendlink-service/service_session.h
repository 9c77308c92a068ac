// One session of the vendor service, whatever link carries it: messages in, answers out. The
// session checks the login before anything else, then answers the sealed requests of the
// installation that logged in, and only with what belongs to it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/transmission/protocol.h"
#include "core/transmission/session_crypto.h"
#include "service_state.h"

namespace vl::service {

// The longest hello and login the service reads. A hello is 58 bytes and the program's name (a
// text of at most 255); a login at most 114 bytes, or about 200 where it carries a public key
// and a signature. The margin leaves room for a later version's hello, which the service must be
// able to read in order to refuse it.
inline constexpr size_t kMaxHelloSize = 512;
inline constexpr size_t kMaxLoginSize = 512;

struct SessionSummary {
  std::string installation;  // hexadecimal, once the hello named one
  bool logged_in = false;
  bool enrolled = false;
  std::vector<std::string> received;  // confirmation numbers issued
  int replies = 0;                    // reply files handed out
  int updates = 0;                    // update files handed out
  uint64_t bytes_in = 0;
  std::string result = "ended early";
};

class ServiceSession {
 public:
  ServiceSession(ServiceState& state, const SigningKey& key);
  ~ServiceSession();

  // Handles one message from the client and appends the answers to `out`. False when the
  // session is over once the answers are sent.
  bool Handle(std::span<const uint8_t> message, std::vector<ByteVector>& out);
  const SessionSummary& summary() const { return summary_; }
  uint32_t line_rate() const { return line_rate_; }
  // The longest message the session takes next: before the login only hello- and login-sized
  // ones, so that a peer that has not logged in makes the service hold no more than that.
  size_t receive_limit() const;

 private:
  enum class Stage { kHello, kLogin, kReady, kOver };
  bool OnHello(std::span<const uint8_t> message, std::vector<ByteVector>& out);
  bool OnLogin(const Message& message, std::vector<ByteVector>& out);
  bool OnSealed(const Message& message, std::vector<ByteVector>& out);
  Message OnSendFile(const SendFile& send);
  Message OnCheck(const FileQuery& query);
  Message OnGet(const FileQuery& query);
  Message OnTaken(const FileQuery& query);
  // A clear error, and the session ends.
  bool Refuse(ErrorCode code, std::string text, std::vector<ByteVector>& out);

  ServiceState& state_;
  const SigningKey& key_;
  Stage stage_ = Stage::kHello;
  SessionSummary summary_;
  uint32_t line_rate_ = 0;
  Hello hello_;
  ByteVector hello_bytes_, challenge_bytes_;
  EphemeralKey ephemeral_{};
  std::optional<Key32> known_secret_;
  std::unique_ptr<Envelope> envelope_;
  int64_t handed_reply_ = 0;  // the reply of the last get, until the client has it
  std::string handed_confirmation_;
};

}  // namespace vl::service
