/*
 * Answers one client's messages through the stages hello, login, ready and over. OnHello() agrees
 * on a shared secret, OnLogin() checks a signature over the transcript of hello and challenge and
 * builds the envelope, and from then on OnSealed() opens a message, hands it to the handler for
 * its type and seals the answer. An upload runs from OnFileStart() through OnPiece() to
 * FinishUpload(), with upload_ holding its state between messages, while OnGet() opens the file
 * anew for each piece. summary_ gathers the outcome for the session's owner.
 */
#include "service/session/service_session.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "core/diagnostics/container.h"
#include "core/diagnostics/file_io.h"
#include "core/names/confirmation_number.h"
#include "core/names/plain_name.h"
#include "core/platform/paths.h"
#include "core/transmission/package_check.h"
#include "service/session/file_hash.h"

namespace vl::service {
namespace {

constexpr std::string_view kServiceName = "Vendlink vendor service";

// A missing file, one that is not regular and an empty one all give 0. Larger sizes are clamped,
// so 5 GiB reads as 4294967295 and not as the 1 GiB a plain cast would leave.
uint32_t FileSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<uint32_t>(std::min<int64_t>(st.st_size, UINT32_MAX));
}

// The package check reads the stored file through a read-only mapping, one package at a time
// for the whole service: the memory it takes is the page cache of one package at most, whatever
// the number of sessions.
Status CheckStoredPackage(int fd, size_t size) {
  // Being static, this one mutex is shared by all sessions; it is held until the mapping is gone.
  static std::mutex one_at_a_time;
  std::lock_guard<std::mutex> lock(one_at_a_time);
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (map == MAP_FAILED)
    return vl::MakeError(errno, std::string("it cannot be read back: ") + std::strerror(errno));
  ::madvise(map, size, MADV_SEQUENTIAL);
  // The result is kept in a local, so that the mapping it was made from can be released before
  // returning.
  Status check = CheckRequestPackage({static_cast<const uint8_t*>(map), size});
  ::munmap(map, size);
  return check;
}

// "16 MiB (16777216 bytes)": a limit as error 8 names it.
std::string LimitText(uint32_t bytes) {
  // A unit is used only when the limit is a whole multiple of it, the larger unit first:
  // 1073741824 becomes "1 GiB (1073741824 bytes)", while 1500000 stays "1500000 bytes".
  std::string rounded;
  if (bytes % (1u << 30) == 0)
    rounded = std::to_string(bytes >> 30) + " GiB (";
  else if (bytes % (1u << 20) == 0)
    rounded = std::to_string(bytes >> 20) + " MiB (";
  else
    return std::to_string(bytes) + " bytes";
  return rounded + std::to_string(bytes) + " bytes)";
}

}  // namespace

// A file on its way in: a partial upload claimed from the link's keeper, or (without one) a
// private file of its own under packages/.
struct ServiceSession::Upload {
  FileStart start;
  // When set, the claim owns the descriptor and the file, and `path` and `fd` below are copies:
  // closing must go through the keeper, not through `fd`.
  std::optional<PartialUploads::Claim> claim;
  std::string path;
  int fd = -1;
  // The bytes in the file so far, which is also the only offset the next piece may have. It never
  // exceeds start.size.
  uint32_t received = 0;
  // Behind `received` by the pieces still on their way through it.
  std::unique_ptr<FileHash> hash;
};

ServiceSession::ServiceSession(Storage& state, const SigningKey& key, SessionLimits limits)
    : state_(state), key_(key), limits_(limits) {}

// The login wipes the shared secret itself; wiping it here covers sessions that end between the
// hello and the login.
ServiceSession::~ServiceSession() {
  LeaveUpload();
  sodium_memzero(shared_.data(), shared_.size());
}

void ServiceSession::DropUpload() {
  if (!upload_) return;
  if (upload_->claim) {
    // Remove() unlinks only while this claim's token is current, so a session that has lost the
    // file to a later one does not delete it.
    limits_.partials->Remove(*upload_->claim, true);
  } else {
    if (upload_->fd >= 0) ::close(upload_->fd);
    ::unlink(upload_->path.c_str());
  }
  // The hash goes last. Its thread reads through a duplicate of the descriptor, so closing the
  // original before the thread stops does it no harm.
  upload_.reset();
}

void ServiceSession::LeaveUpload() {
  if (upload_ && upload_->claim) {
    limits_.partials->Leave(*upload_->claim);
    upload_.reset();
  }
  // After a claim was left there is nothing more to do here. An upload without a claim could not
  // be found again by a later session, so its file is removed.
  DropUpload();
}

// An error number of 0 is reported as EIO, so that the text names a failure in any case.
Message ServiceSession::StoreFailed(int error_number) {
  return MakeError(ErrorCode::kServiceFailure,
                   std::string("The vendor service could not store the request: ") +
                       std::strerror(error_number ? error_number : EIO) + ".");
}

bool ServiceSession::Refuse(ErrorCode code, std::string text, std::vector<ByteVector>& out) {
  // Only the placeholder set at login is replaced: a more exact result set by the caller, such as
  // "refused: login", stays. This has to come before `text` is moved from.
  if (summary_.result == "ended early") summary_.result = "refused: " + text;
  ByteVector error = EncodeMessage(MakeError(code, std::move(text)));
  // Until OnLogin() has built the envelope, the error can only go out unsealed.
  out.push_back(envelope_ ? envelope_->Seal(error) : error);
  stage_ = Stage::kOver;
  LeaveUpload();
  // False means that the session is over, so a handler can return this call's result as its own.
  return false;
}

bool ServiceSession::Handle(std::span<const uint8_t> message, std::vector<ByteVector>& out) {
  // Counted before the size test, so a message refused for its length is in the total too.
  summary_.bytes_in += message.size();
  if (message.size() > receive_limit())
    return Refuse(ErrorCode::kTooLarge, std::string(kTextTooLong), out);
  switch (stage_) {
    case Stage::kHello:
      return OnHello(message, out);
    case Stage::kLogin: {
      // The second argument is false for messages as they arrive and true in OnSealed() for what
      // came out of the envelope.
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
  // The versions are read on their own before the full decoding, so that a client whose hello has
  // another layout can still be told which version is spoken here.
  if (!PeekHelloVersions(message, version, lowest))
    return Refuse(ErrorCode::kOutOfOrder, "The vendor service expected a hello.", out);
  // The client's range must contain kProtocolVersion: if that were 2, a range of 1 to 3 would
  // pass, while 3 to 4 and 1 to 1 would not.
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
  EphemeralKey ephemeral = MakeEphemeralKey();
  const bool agreed = m && m->type == MessageType::kHello &&
                      SharedSecret(ephemeral, m->hello.ephemeral_key, shared_);
  // The secret half serves this one agreement only and is wiped whether it succeeded or not; the
  // public half still goes into the challenge.
  sodium_memzero(ephemeral.secret.data(), ephemeral.secret.size());
  if (!agreed)
    return Refuse(ErrorCode::kMalformed, "The vendor service did not understand the hello.", out);
  hello_ = m->hello;
  line_rate_ = hello_.line_rate;
  summary_.installation = ToHex(hello_.installation);
  // The bytes are kept exactly as received, because the transcript that the login signs is built
  // from them.
  hello_bytes_.assign(message.begin(), message.end());
  // Looked up once and kept, so that OnLogin() decides on the same answer that the challenge gives
  // the client in `known`.
  known_key_ = state_.FindInstallation(summary_.installation);

  Message c;
  c.type = MessageType::kChallenge;
  c.challenge.version = kProtocolVersion;
  c.challenge.known = known_key_.has_value();
  c.challenge.ephemeral_key = ephemeral.public_key;
  SignChallenge(c.challenge, hello_bytes_, key_);
  // One encoding serves both the wire and the transcript, so the two cannot differ. It follows the
  // signing, so that it carries the signature.
  challenge_bytes_ = EncodeMessage(c);
  out.push_back(challenge_bytes_);
  stage_ = Stage::kLogin;
  return true;
}

bool ServiceSession::OnLogin(const Message& m, std::vector<ByteVector>& out) {
  static constexpr std::string_view kNotAccepted =
      "The vendor service did not accept this installation's login.";
  const Key32 transcript = Transcript(hello_bytes_, challenge_bytes_);
  if (m.login.enrol) {
    // An identity already on file cannot be enrolled again, whatever the signature: this would
    // otherwise be a way to replace its key.
    if (known_key_) {
      summary_.result = "refused: identity taken";
      return Refuse(ErrorCode::kIdentityTaken,
                    "This installation's identity is known to the vendor service with another "
                    "key.",
                    out);
    }
    // The identity must be the one of the key shown, and the key's holder must have signed
    // this session: nobody enrols an identity whose key they do not hold.
    if (IdentityOfKey(m.login.public_key) != hello_.installation ||
        !VerifyLogin(m.login.public_key, transcript, m.login.signature)) {
      summary_.result = "refused: login";
      return Refuse(ErrorCode::kLoginRefused, std::string(kNotAccepted), out);
    }
    // The lookup was made at the hello, and another session may have enrolled the same identity
    // since. A failure here is therefore answered like an identity known from the start.
    if (!state_.AddInstallation(summary_.installation, m.login.public_key)) {
      summary_.result = "refused: identity taken";
      return Refuse(ErrorCode::kIdentityTaken,
                    "This installation's identity is known to the vendor service with another "
                    "key.",
                    out);
    }
    summary_.enrolled = true;
  } else {
    if (!known_key_) {
      summary_.result = "refused: unknown installation";
      return Refuse(ErrorCode::kLoginRefused,
                    "This installation is not known to the vendor service.", out);
    }
    // The signature is checked against the key on file; a key sent along with a plain login is not
    // looked at.
    if (!VerifyLogin(*known_key_, transcript, m.login.signature)) {
      summary_.result = "refused: login";
      return Refuse(ErrorCode::kLoginRefused, std::string(kNotAccepted), out);
    }
  }
  if (!state_.NoteLogin(summary_.installation)) {
    // The count of logins is for the administrator only; the login stands.
  }
  envelope_ = std::make_unique<Envelope>(shared_, transcript, false);
  // Wiped only now, since the envelope is built from it; nothing later in the session needs it.
  sodium_memzero(shared_.data(), shared_.size());
  Message welcome;
  welcome.type = MessageType::kWelcome;
  welcome.text = std::string(kServiceName);
  out.push_back(envelope_->Seal(EncodeMessage(welcome)));
  summary_.logged_in = true;
  // Stands for a session that stops without a goodbye: kBye turns it into "ok", and Refuse() into
  // its reason.
  summary_.result = "ended early";
  stage_ = Stage::kReady;
  return true;
}

bool ServiceSession::OnSealed(const Message& m, std::vector<ByteVector>& out) {
  // The envelope exists here, because kReady is entered only after OnLogin() has built it.
  auto inner = envelope_->Open(m);
  if (!inner)
    return Refuse(ErrorCode::kMalformed,
                  "The vendor service could not open a sealed message of this session.", out);
  auto request = DecodeMessage(*inner, true);
  Message answer;
  // Cleared for each message. A handler sets it when the client is out of step; its answer is
  // still sealed and sent before the session ends.
  end_after_answer_ = false;
  if (!request) {
    answer = MakeError(ErrorCode::kMalformed, "The vendor service did not understand a request.");
    end_after_answer_ = true;
  } else {
    switch (request->type) {
      case MessageType::kFileStart:
        answer = OnFileStart(request->start);
        break;
      case MessageType::kPiece:
        answer = OnPiece(request->piece);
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
        answer = MakeSimple(MessageType::kDone);
        summary_.result = "ok";
        end_after_answer_ = true;
        break;
      default:
        answer = MakeError(ErrorCode::kOutOfOrder,
                           "The vendor service does not take that message from a client.");
        end_after_answer_ = true;
        break;
    }
  }
  out.push_back(envelope_->Seal(EncodeMessage(answer)));
  if (!end_after_answer_) return true;
  stage_ = Stage::kOver;
  LeaveUpload();
  return false;
}

Message ServiceSession::OnFileStart(const FileStart& start) {
  LeaveUpload();  // a start leaves the file before it; a later session may go on with it
  if (!IsProtocolTypeLetter(start.letter))
    return MakeError(ErrorCode::kMalformed,
                     std::string("The request type letter ") + start.letter + " is not known.");
  if (!IsPlainName(start.name))
    return MakeError(ErrorCode::kMalformed, "The vendor service did not understand the request.");
  // The declared size is judged before anything is made on disk, and OnPiece() then holds the
  // client to it.
  if (start.size > limits_.max_package)
    return MakeError(ErrorCode::kTooLarge,
                     "The request package is " + std::to_string(start.size) +
                         " bytes; the vendor service takes packages of at most " +
                         LimitText(limits_.max_package) + ".");
  if (start.size < kHeadSize)
    return MakeError(ErrorCode::kPackageRefused,
                     "The vendor service refused the request package: shorter than a package's "
                     "head.");
  const std::string content = ToHex(start.content_id);
  if (auto earlier = state_.FindRequestByContent(summary_.installation, content)) {
    // The same package again (a send whose answer was lost): the same number again, at once.
    Message answer;
    answer.type = MessageType::kConfirmation;
    answer.text = earlier->text();
    // Listed in the summary like a new request, although nothing is stored again.
    summary_.received.push_back(*earlier);
    return answer;
  }
  auto upload = std::make_unique<Upload>();
  upload->start = start;
  if (limits_.partials) {
    std::string error;
    // If another session is still sending this content, the claim takes the file from it, and its
    // next write is turned away.
    upload->claim = limits_.partials->Take(summary_.installation, content, start.size, error);
    if (!upload->claim)
      return MakeError(ErrorCode::kServiceFailure,
                       "The vendor service could not store the request: " + error + ".");
    upload->path = upload->claim->path;
    upload->fd = upload->claim->fd;
    // Take() empties a file longer than start.size, so this value fits 32 bits and the subtraction
    // below cannot wrap.
    upload->received = static_cast<uint32_t>(upload->claim->held);
  } else {
    upload->path = state_.IncomingPath();
    // O_EXCL because this path is meant for a new file: if something is there already, the open
    // fails instead of writing into it.
    upload->fd =
        ::open(upload->path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (upload->fd < 0) return StoreFailed(errno);
  }
  // Handed to the session only once the file is open, so a failed start leaves no half-made upload
  // behind.
  upload_ = std::move(upload);
  Upload& u = *upload_;
  // The bytes an earlier session left are hashed again, so that the content id covers the whole
  // file whoever sent which part of it.
  u.hash = std::make_unique<FileHash>(u.fd, u.start.size - u.received > kPieceSize);
  // The thread is asked for only when the rest exceeds one piece. Without it, this call reads the
  // earlier bytes back and hashes them itself before returning.
  u.hash->HashUpTo(u.received);
  if (u.received == u.start.size) return FinishUpload();  // whole already: only its check was left
  Message answer;
  answer.type = MessageType::kAccepted;
  // Tells the client where to go on: 0 for a new file, or 300000 when an earlier session left that
  // many bytes.
  answer.offset = u.received;
  return answer;
}

Message ServiceSession::OnPiece(const Piece& piece) {
  if (!upload_) {
    end_after_answer_ = true;
    return MakeError(ErrorCode::kOutOfOrder, "The vendor service expected the start of a file.");
  }
  Upload& u = *upload_;
  // Pieces must join without gap or overlap. With a size of 100 and 60 received, only a piece at
  // offset 60 with 1 to 40 bytes passes; comparing with the remainder avoids a sum that could
  // overflow.
  if (piece.offset != u.received || piece.data.empty() ||
      piece.data.size() > u.start.size - u.received) {
    end_after_answer_ = true;
    // The whole file goes, bytes from earlier sessions included, so a later attempt starts from
    // nothing.
    DropUpload();
    return MakeError(ErrorCode::kMalformed, "The vendor service did not understand a request.");
  }
  if (u.claim) {
    switch (limits_.partials->Write(*u.claim, u.received, piece.data)) {
      case PartialUploads::Written::kOk:
        break;
      case PartialUploads::Written::kTakenOver:
        // A later session of this installation goes on with this file now.
        end_after_answer_ = true;
        // Leaving closes this session's descriptor only; the file and its registration belong to
        // the other session now.
        LeaveUpload();
        return MakeError(ErrorCode::kOutOfOrder,
                         "The vendor service expected the start of a file.");
      case PartialUploads::Written::kFailed: {
        // Copied first, because DropUpload() makes system calls that may overwrite errno.
        const int e = errno;
        DropUpload();
        return StoreFailed(e);
      }
    }
  } else if (!WriteAll(u.fd, piece.data)) {
    const int e = errno;
    DropUpload();
    return StoreFailed(e);
  }
  u.received += static_cast<uint32_t>(piece.data.size());
  // This must follow the write: with a thread, the hasher reads the piece back from the file.
  u.hash->Add(piece.data);
  // The last piece gets no kDone of its own; its answer is the confirmation or the error from
  // FinishUpload().
  if (u.received < u.start.size) return MakeSimple(MessageType::kDone);
  return FinishUpload();
}

// Reached from the last piece, or straight from a start whose bytes were all held already. The
// order matters: content id, package check, flush to disk and only then AddRequest(), so that no
// number is given out for bytes that are wrong or not yet flushed.
Message ServiceSession::FinishUpload() {
  Upload& u = *upload_;
  const std::string content = ToHex(u.start.content_id);
  Key32 hash{};
  if (int e = 0; !u.hash->Finish(hash, e)) {
    DropUpload();
    return StoreFailed(e);
  }
  // The bytes may come from several sessions. Dropping the file on a mismatch keeps a later
  // session from resuming the same wrong content.
  if (hash != u.start.content_id) {
    DropUpload();
    return MakeError(ErrorCode::kMalformed, "The vendor service did not understand the request.");
  }
  const Status check = CheckStoredPackage(u.fd, u.start.size);
  if (!check) {
    DropUpload();
    return MakeError(ErrorCode::kPackageRefused,
                     "The vendor service refused the request package: " + check.message() + ".");
  }
  if (::fsync(u.fd) != 0) {
    const int e = errno;
    DropUpload();
    return StoreFailed(e);
  }
  Message answer;
  answer.type = MessageType::kConfirmation;
  std::optional<ConfirmationNumber> confirmation;
  std::string error;
  if (!state_.AddRequest(u.path, summary_.installation, u.start.letter, u.start.vendor,
                         u.start.name, u.start.size, content, confirmation, error)) {
    // This destroys what `u` refers to; `content` and `error` are locals and stay usable below.
    DropUpload();
    if (auto earlier = state_.FindRequestByContent(summary_.installation, content)) {
      answer.text = earlier->text();  // another session of this installation stored it meanwhile
      summary_.received.push_back(*earlier);
      return answer;
    }
    return MakeError(ErrorCode::kServiceFailure,
                     "The vendor service could not store the request: " + error + ".");
  }
  // Moved into packages/: nothing to remove.
  if (u.claim)
    limits_.partials->Remove(*u.claim, false);
  else
    ::close(u.fd);
  // `u` must not be used after this; the number comes from `confirmation`, which AddRequest()
  // filled in.
  upload_.reset();
  summary_.received.push_back(*confirmation);
  answer.text = confirmation->text();
  return answer;
}

Message ServiceSession::OnCheck(const FileQuery& query) {
  Message answer;
  // A query that finds nothing returns this answer with its size as constructed, not an error.
  answer.type = MessageType::kSize;
  // Kind 'C' asks by confirmation number, and the query's number must also match the request's
  // vendor. Other kinds are looked up as update file names.
  if (query.kind == 'C') {
    const std::optional<ConfirmationNumber> number = ConfirmationNumber::Parse(query.name);
    if (!number) return answer;
    auto request = state_.FindRequest(*number);
    // Another installation's request looks exactly like one that does not exist.
    if (!request || request->installation != summary_.installation ||
        static_cast<uint16_t>(request->vendor) != query.number)
      return answer;
    if (auto reply = state_.WaitingReply(*number)) answer.size = FileSize(state_.ReplyPath(*reply));
    return answer;
  }
  if (!IsPlainName(query.name)) return answer;
  // UPDATES.VER is matched in all upper or all lower case and read under the upper-case name. For
  // other files the path is built from the stored name, not from the client's spelling.
  if (query.name == "UPDATES.VER" || query.name == "updates.ver") {
    answer.size = FileSize(state_.UpdatePath("UPDATES.VER"));
  } else if (auto update = state_.FindUpdate(query.name)) {
    answer.size = FileSize(state_.UpdatePath(update->name));
  }
  return answer;
}

Message ServiceSession::OnGet(const FileQuery& query) {
  std::string path;
  if (query.kind == 'C') {
    const std::optional<ConfirmationNumber> number = ConfirmationNumber::Parse(query.name);
    std::optional<RequestRow> request;
    if (number) request = state_.FindRequest(*number);
    // An unreadable number, an unknown request and one of another installation or vendor all leave
    // this empty, and so end in the same error.
    std::optional<ReplyRow> reply;
    if (request && request->installation == summary_.installation &&
        static_cast<uint16_t>(request->vendor) == query.number)
      reply = state_.WaitingReply(*number);
    if (!reply)
      return MakeError(ErrorCode::kNothingWaiting,
                       "No reply to " + query.name + " is waiting for this installation.");
    path = state_.ReplyPath(*reply);
    // The oldest reply not delivered stays the one handed out until the client has taken it,
    // so the pieces of one get, and a get resumed by offset, are all of the same file.
    if (query.offset == 0) ++summary_.replies;
    // Remembered for OnTaken(), which marks as delivered only the reply this session handed out.
    handed_reply_ = reply->id;
    handed_confirmation_ = number;
  } else {
    std::string name;
    if (IsPlainName(query.name)) {
      if (query.name == "UPDATES.VER" || query.name == "updates.ver") {
        name = "UPDATES.VER";
      } else if (auto update = state_.FindUpdate(query.name)) {
        name = update->name;
      }
    }
    // An update that is listed but has no file on disk is answered like one that was never
    // offered.
    if (name.empty() || !FileExists(state_.UpdatePath(name)))
      return MakeError(ErrorCode::kNothingWaiting,
                       "The vendor service offers no update file " + query.name + ".");
    path = state_.UpdatePath(name);
    // Counted on the piece at offset 0 only, so a file fetched in ten pieces counts once.
    if (query.offset == 0) ++summary_.updates;
  }
  // A piece at a time, whatever the file's size.
  const FileHandle file(path, O_RDONLY | O_NOFOLLOW);
  // A file that did not open gets -1, so the test below covers it as well.
  const int64_t size = file.ok() ? file.Size() : -1;
  if (size < 0)
    return MakeError(ErrorCode::kServiceFailure, "The vendor service could not read the file.");
  if (static_cast<uint64_t>(size) > kMaxFileSize)
    return MakeError(ErrorCode::kTooLarge, "The file is too large to be fetched.");
  // An offset equal to the size is allowed and asks for an empty piece. Refusing larger ones keeps
  // the subtraction below from wrapping: at offset 90 of 100, at most 10 bytes are read.
  if (query.offset > size)
    return MakeError(ErrorCode::kMalformed, "The vendor service did not understand a request.");
  Message answer;
  answer.type = MessageType::kFilePiece;
  answer.piece.total = static_cast<uint32_t>(size);
  answer.piece.offset = query.offset;
  answer.piece.data.resize(
      std::min<uint64_t>(kPieceSize, static_cast<uint64_t>(size) - query.offset));
  if (!file.ReadExactlyAt(query.offset, answer.piece.data))
    return MakeError(ErrorCode::kServiceFailure, "The vendor service could not read the file.");
  return answer;
}

Message ServiceSession::OnTaken(const FileQuery& query) {
  // Anything but the number of the reply last handed out changes nothing and is still answered
  // with kDone, so a repeated message does no harm.
  if (query.kind == 'C' && handed_reply_ != 0 && handed_confirmation_ &&
      query.name == handed_confirmation_->text()) {
    if (!state_.MarkDelivered(handed_reply_))
      return MakeError(ErrorCode::kServiceFailure,
                       "The vendor service could not note the reply as delivered.");
    // Cleared only after the mark was stored, so the client can send the message again when that
    // failed.
    handed_reply_ = 0;
  }
  return MakeSimple(MessageType::kDone);
}

}  // namespace vl::service
