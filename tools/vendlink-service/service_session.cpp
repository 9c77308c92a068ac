/*
 * Runs one client session as a sequence of stages: hello, login, sealed requests, over. The link
 * hands a message to Handle, which picks the step by stage_, and then sends what was appended to
 * `out`. The hello is answered with a signed challenge; the exact bytes of both form the
 * transcript that the login response is checked against and the envelope is built from. Requests
 * are then opened with that envelope, answered from ServiceState and sealed again. Refusals go out
 * unsealed and end the session, while summary_ gathers the outcome for the caller.
 */
#include "service_session.h"

#include <sodium.h>
#include <sys/stat.h>

#include "core/platform/atomic_file.h"
#include "core/platform/paths.h"
#include "core/replies/reply_record.h"
#include "core/transmission/message_channel.h"
#include "core/transmission/package_check.h"

namespace vl::service {
namespace {

constexpr std::string_view kServiceName = "Vendlink vendor service";

// Case counts: 'P' passes and 'p' does not. The string_view leaves out the literal's terminator,
// so a zero byte is not taken for a known letter.
bool KnownLetter(char c) {
  return std::string_view("PHIFRB").find(c) != std::string_view::npos;
}

Message Answer(MessageType type) {
  return MakeSimple(type);
}

bool ReadFile(const std::string& path, ByteVector& out) {
  std::string text;
  if (!ReadWholeFile(path, text)) return false;
  out.assign(text.begin(), text.end());
  return true;
}

// 0 stands for a missing path as well as for something that is not a regular file. The size is
// clamped before the cast, so a file of 5,000,000,000 bytes is reported as 4,294,967,295 instead
// of wrapping round to a small number.
uint32_t FileSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<uint32_t>(std::min<int64_t>(st.st_size, UINT32_MAX));
}

}  // namespace

// State and key are kept as references, so both must outlive the session.
ServiceSession::ServiceSession(ServiceState& state, const SigningKey& key)
    : state_(state), key_(key) {}

// Wipes the one-time secret and the copy of the stored key before their memory is released.
// sodium_memzero is used because a plain memset just before destruction may be optimised away.
ServiceSession::~ServiceSession() {
  sodium_memzero(ephemeral_.secret.data(), ephemeral_.secret.size());
  if (known_secret_) sodium_memzero(known_secret_->data(), known_secret_->size());
}

// Depends on the current stage, so the caller has to ask again before reading the next message.
// The large limit applies in kReady alone; a finished session keeps the small one.
size_t ServiceSession::receive_limit() const {
  switch (stage_) {
    case Stage::kHello:
      return kMaxHelloSize;
    case Stage::kLogin:
    case Stage::kOver:
      return kMaxLoginSize;
    case Stage::kReady:
      break;
  }
  return kMaxMessageSize;
}

bool ServiceSession::Refuse(ErrorCode code, std::string text, std::vector<ByteVector>& out) {
  // Replaces the initial text only, so a shorter reason that the caller set beforehand, such as
  // "refused: login", survives. That is why OnHello and OnLogin assign result before they call
  // Refuse.
  if (summary_.result == "ended early") summary_.result = "refused: " + text;
  out.push_back(EncodeMessage(MakeError(code, std::move(text))));
  stage_ = Stage::kOver;
  return false;
}

// Bytes are counted before the message is judged, so refused ones are in the total too. Once the
// session is over, further messages get no answer, just false.
bool ServiceSession::Handle(std::span<const uint8_t> message, std::vector<ByteVector>& out) {
  summary_.bytes_in += message.size();
  switch (stage_) {
    case Stage::kHello:
      return OnHello(message, out);
    case Stage::kLogin: {
      auto m = DecodeMessage(message, false);
      if (!m || m->type != MessageType::kLogin)
        return Refuse(ErrorCode::kOutOfOrder, "The vendor service expected a login.", out);
      return OnLogin(*m, out);
    }
    case Stage::kReady: {
      auto m = DecodeMessage(message, false);
      if (!m || m->type != MessageType::kSealed)
        return Refuse(ErrorCode::kOutOfOrder,
                      "The vendor service takes only sealed messages after the login.", out);
      return OnSealed(*m, out);
    }
    case Stage::kOver:
      break;
  }
  return false;
}

bool ServiceSession::OnHello(std::span<const uint8_t> message, std::vector<ByteVector>& out) {
  uint16_t version = 0, lowest = 0;
  // The versions are read before the full decode, so that a hello whose layout belongs to another
  // version can still be refused with a message naming the versions.
  if (!PeekHelloVersions(message, version, lowest))
    return Refuse(ErrorCode::kOutOfOrder, "The vendor service expected a hello.", out);
  // The client's range must include the service's version. If that is 2, a client offering 1 to 3
  // passes, while 3 to 4 (lowest too high) and 1 to 1 (highest too low) are refused.
  if (lowest > kProtocolVersion || version < kProtocolVersion || lowest > version) {
    summary_.result = "refused version " + std::to_string(lowest) + "-" + std::to_string(version);
    return Refuse(ErrorCode::kUnsupportedVersion,
                  "The vendor service speaks version " + std::to_string(kProtocolVersion) +
                      " of the transfer protocol; this program asks for version " +
                      std::to_string(lowest) +
                      (lowest == version ? "" : " to " + std::to_string(version)) + ".",
                  out);
  }
  auto m = DecodeMessage(message, false);
  if (!m || m->type != MessageType::kHello)
    return Refuse(ErrorCode::kMalformed, "The vendor service did not understand the hello.", out);
  hello_ = m->hello;
  line_rate_ = hello_.line_rate;
  summary_.installation = ToHex(hello_.installation);
  // Kept byte for byte, because the challenge signature and the transcript are computed over the
  // message as it arrived, not over the decoded fields.
  hello_bytes_.assign(message.begin(), message.end());
  // Looked up once here and used again by OnLogin, where it decides whether an enrolment or an
  // ordinary login is acceptable.
  known_secret_ = state_.FindInstallation(summary_.installation);

  Message c;
  c.type = MessageType::kChallenge;
  c.challenge.version = kProtocolVersion;
  c.challenge.known = known_secret_.has_value();
  RandomBytes(c.challenge.service_nonce);
  ephemeral_ = MakeEphemeralKey();
  c.challenge.ephemeral_key = ephemeral_.public_key;
  // Signing comes after the version, nonce and one-time key are filled in, and encoding comes
  // after signing, so that the bytes sent are the same ones that enter the transcript.
  SignChallenge(c.challenge, hello_bytes_, key_);
  challenge_bytes_ = EncodeMessage(c);
  out.push_back(challenge_bytes_);
  stage_ = Stage::kLogin;
  return true;
}

// Two ways in: enrolment brings a new key sealed to this session's one-time key, an ordinary login
// proves knowledge of the stored one. Both must pass CheckLoginResponse over the transcript, which
// ties the response to this hello and challenge.
bool ServiceSession::OnLogin(const Message& m, std::vector<ByteVector>& out) {
  const Key32 transcript = Transcript(hello_bytes_, challenge_bytes_);
  Key32 secret{};
  if (m.login.enrol) {
    if (known_secret_) {
      summary_.result = "refused: identity taken";
      return Refuse(ErrorCode::kIdentityTaken,
                    "This installation's identity is known to the vendor service with another "
                    "key.",
                    out);
    }
    if (!OpenSealedSecret(m.login.sealed_key, ephemeral_, secret) ||
        !CheckLoginResponse(secret, transcript, m.login.response)) {
      summary_.result = "refused: login";
      return Refuse(ErrorCode::kLoginRefused,
                    "The vendor service did not accept this installation's login.", out);
    }
    // The key is stored only after the response has proved that the client holds it. The lookup at
    // the hello may be out of date by now if another session enrolled the same identity meanwhile,
    // so this result decides.
    if (!state_.AddInstallation(summary_.installation, secret)) {
      summary_.result = "refused: identity taken";
      return Refuse(ErrorCode::kIdentityTaken,
                    "This installation's identity is known to the vendor service with another "
                    "key.",
                    out);
    }
    summary_.enrolled = true;
  } else {
    if (!known_secret_) {
      summary_.result = "refused: unknown installation";
      return Refuse(ErrorCode::kLoginRefused,
                    "This installation is not known to the vendor service.", out);
    }
    secret = *known_secret_;
    if (!CheckLoginResponse(secret, transcript, m.login.response)) {
      summary_.result = "refused: login";
      return Refuse(ErrorCode::kLoginRefused,
                    "The vendor service did not accept this installation's login.", out);
    }
  }
  if (!state_.NoteLogin(summary_.installation)) {
    // The count of logins is for the administrator only; the login stands.
  }
  // Created just before the stage becomes kReady, which is set nowhere else; OnSealed relies on
  // this and uses envelope_ without a null check.
  envelope_ = std::make_unique<Envelope>(secret, transcript, false);
  sodium_memzero(secret.data(), secret.size());
  Message welcome;
  welcome.type = MessageType::kWelcome;
  welcome.text = std::string(kServiceName);
  out.push_back(envelope_->Seal(EncodeMessage(welcome)));
  summary_.logged_in = true;
  summary_.result = "ended early";
  stage_ = Stage::kReady;
  return true;
}

// Opens the envelope, decodes the request inside and seals one answer. An error returned by a
// request handler leaves the session open for the next request; an undecodable request, an
// unexpected type or a bye ends it after the answer. If the envelope itself cannot be opened, the
// refusal goes out unsealed.
bool ServiceSession::OnSealed(const Message& m, std::vector<ByteVector>& out) {
  auto inner = envelope_->Open(m);
  if (!inner)
    return Refuse(ErrorCode::kMalformed,
                  "The vendor service could not open a sealed message of this session.", out);
  auto request = DecodeMessage(*inner, true);
  Message answer;
  bool go_on = true;
  if (!request) {
    answer = MakeError(ErrorCode::kMalformed, "The vendor service did not understand a request.");
    go_on = false;
  } else {
    switch (request->type) {
      case MessageType::kSendFile:
        answer = OnSendFile(request->send);
        break;
      case MessageType::kCheck:
        answer = OnCheck(request->query);
        break;
      case MessageType::kGet:
        answer = OnGet(request->query);
        break;
      case MessageType::kTaken:
        answer = OnTaken(request->query);
        break;
      case MessageType::kBye:
        answer = Answer(MessageType::kDone);
        summary_.result = "ok";
        go_on = false;
        break;
      default:
        answer = MakeError(ErrorCode::kOutOfOrder,
                           "The vendor service does not take that message from a client.");
        go_on = false;
        break;
    }
  }
  out.push_back(envelope_->Seal(EncodeMessage(answer)));
  if (!go_on) stage_ = Stage::kOver;
  return go_on;
}

Message ServiceSession::OnSendFile(const SendFile& send) {
  if (!KnownLetter(send.letter))
    return MakeError(ErrorCode::kMalformed,
                     std::string("The request type letter ") + send.letter + " is not known.");
  // The hash must match the data because content_id is the key by which a repeated package is
  // recognised below.
  if (!IsPlainName(send.name) || send.content_id != Blake2b(send.data))
    return MakeError(ErrorCode::kMalformed, "The vendor service did not understand the request.");
  PackageCheck check = CheckRequestPackage(send.data);
  if (!check.ok)
    return MakeError(ErrorCode::kPackageRefused,
                     "The vendor service refused the request package: " + check.problem + ".");
  const std::string content = ToHex(send.content_id);
  Message answer;
  answer.type = MessageType::kConfirmation;
  if (auto earlier = state_.FindRequestByContent(summary_.installation, content)) {
    // The same package again (a send whose answer was lost): the same number again.
    answer.text = *earlier;
    summary_.received.push_back(*earlier);
    return answer;
  }
  ByteVector bytes = send.data;
  std::string error;
  // The random suffix, 16 hexadecimal digits from 8 bytes, keeps sessions that store packages at
  // the same time from writing to one file. The path is joined without a separator, so directory()
  // has to end in '/'.
  std::string incoming = state_.directory() + "packages/.incoming";
  {
    ByteVector random(8);
    RandomBytes(random);
    incoming += "-" + ToHex(random);
  }
  // The file is written before the database row is made, so a recorded request has its package on
  // disk. AddRequest then moves it to its final name.
  if (!WritePrivateFile(incoming, bytes, error))
    return MakeError(ErrorCode::kServiceFailure,
                     "The vendor service could not store the request: " + error + ".");
  std::string confirmation;
  if (!state_.AddRequest(incoming, summary_.installation, send.letter, send.vendor, send.name,
                         static_cast<int64_t>(bytes.size()), content, confirmation, error)) {
    ::unlink(incoming.c_str());
    if (auto earlier = state_.FindRequestByContent(summary_.installation, content)) {
      answer.text = *earlier;  // another session of this installation stored it meanwhile
      return answer;
    }
    return MakeError(ErrorCode::kServiceFailure,
                     "The vendor service could not store the request: " + error + ".");
  }
  summary_.received.push_back(confirmation);
  answer.text = confirmation;
  return answer;
}

// Kind 'C' asks for the reply to a confirmation number, other kinds for an update file. Whatever
// is not available is answered with the size left unset rather than with an error.
Message ServiceSession::OnCheck(const FileQuery& query) {
  Message answer;
  answer.type = MessageType::kSize;
  if (query.kind == 'C') {
    if (!IsConfirmationNumber(query.name)) return answer;
    auto request = state_.FindRequest(query.name);
    // Another installation's request looks exactly like one that does not exist.
    if (!request || request->installation != summary_.installation ||
        static_cast<uint16_t>(request->vendor) != query.number)
      return answer;
    if (auto reply = state_.WaitingReply(query.name))
      answer.size = FileSize(state_.directory() + reply->file);
    return answer;
  }
  if (!IsPlainName(query.name)) return answer;
  // The index file is matched by name here, in these two spellings; other names go through the
  // update table, whose stored spelling, not the client's, builds the path.
  if (query.name == "UPDATES.VER" || query.name == "updates.ver") {
    answer.size = FileSize(state_.UpdatePath("UPDATES.VER"));
  } else if (auto update = state_.FindUpdate(query.name)) {
    answer.size = FileSize(state_.UpdatePath(update->name));
  }
  return answer;
}

Message ServiceSession::OnGet(const FileQuery& query) {
  Message answer;
  answer.type = MessageType::kFileData;
  std::string path;
  if (query.kind == 'C') {
    std::optional<RequestRow> request;
    if (IsConfirmationNumber(query.name)) request = state_.FindRequest(query.name);
    std::optional<ReplyRow> reply;
    // Same ownership test as in OnCheck: installation and vendor number must both match before a
    // waiting reply is looked up.
    if (request && request->installation == summary_.installation &&
        static_cast<uint16_t>(request->vendor) == query.number)
      reply = state_.WaitingReply(query.name);
    if (!reply)
      return MakeError(ErrorCode::kNothingWaiting,
                       "No reply to " + query.name + " is waiting for this installation.");
    path = state_.directory() + reply->file;
    // Handing a reply out does not mark it delivered. It is remembered here until OnTaken confirms
    // it, so a client cut off during the transfer can fetch it again in a later session.
    handed_reply_ = reply->id;
    handed_confirmation_ = query.name;
    ++summary_.replies;
  } else {
    std::string name;
    if (IsPlainName(query.name)) {
      if (query.name == "UPDATES.VER" || query.name == "updates.ver") {
        name = "UPDATES.VER";
      } else if (auto update = state_.FindUpdate(query.name)) {
        name = update->name;
      }
    }
    if (name.empty() || !FileExists(state_.UpdatePath(name)))
      return MakeError(ErrorCode::kNothingWaiting,
                       "The vendor service offers no update file " + query.name + ".");
    path = state_.UpdatePath(name);
    ++summary_.updates;
  }
  if (!ReadFile(path, answer.data))
    return MakeError(ErrorCode::kServiceFailure, "The vendor service could not read the file.");
  return answer;
}

// Marks the reply delivered if the name matches the last one handed out. Other cases, such as an
// update file or a repeated confirmation, change nothing and are still answered with done.
Message ServiceSession::OnTaken(const FileQuery& query) {
  if (query.kind == 'C' && handed_reply_ != 0 && query.name == handed_confirmation_) {
    if (!state_.MarkDelivered(handed_reply_))
      return MakeError(ErrorCode::kServiceFailure,
                       "The vendor service could not note the reply as delivered.");
    // Cleared only after the database has taken the change, so after a failure the client can send
    // its confirmation again.
    handed_reply_ = 0;
  }
  return Answer(MessageType::kDone);
}

}  // namespace vl::service
