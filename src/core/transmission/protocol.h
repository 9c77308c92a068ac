// The messages of the session protocol, version 2 (docs/transfer-protocol.md). Every message
// opens with its type byte. Integers are little-endian; a text is its length (1 byte, or 2 for
// error texts) followed by that many bytes; a block of data is its length (4 bytes) and the bytes.
//
// In the clear, before the login is complete (each at most kMaxClearMessage bytes):
//
//   'H' hello      version (2), lowest version (2), installation (16), client ephemeral key
//                  (32, X25519), line rate in bit/s (4, 0 when unknown), program (text)
//   'C' challenge  version (2), installation known (1: 0 or 1), service ephemeral key (32,
//                  X25519), service key (32, Ed25519), signature (64)
//   'L' login      enrol (1: 0 or 1), with enrol: the installation's public key (32, Ed25519);
//                  then the signature (64)
//   'X' error      code (2), text (2 + n)
//   'S' sealed     counter (8), ciphertext: a message of the list below, encrypted and
//                  authenticated (core/transmission/session_crypto.h)
//
// Inside sealed messages (each at most kMaxSealedMessage bytes with its seal):
//
//   'W' welcome       service name (text)
//   'F' file start    type letter (1), vendor (2), content id (32), size (4), file name (text)
//   'A' accepted      offset (4): the bytes of that file the service holds already, where the
//                     pieces go on from
//   'P' piece         offset (4), data (4 + n), n at most kPieceSize
//   'K' confirmation  confirmation number (text)
//   'Q' check         kind (1: 'C' or 'U'), number (2), file name (text)
//   'Z' size          size (4; 0 when nothing is waiting)
//   'G' get           kind (1), number (2), offset (4), file name (text)
//   'D' file piece    size of the whole file (4), offset (4), data (4 + n), n at most kPieceSize
//   'T' taken         kind (1), file name (text): the file of the last get is safely stored
//   'O' done          (nothing)
//   'B' bye           (nothing)
//   'X' error         code (2), text (2 + n)
//
// The hello keeps its first three fields (type, version, lowest) in every version of the
// protocol, so that a service can always tell which versions a client speaks.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

inline constexpr uint16_t kProtocolVersion = 2;

// The most data one piece of a file carries. After the login no message is longer than a piece
// and its fields, so neither side ever holds a whole file for a message: files of any size up to
// 4 GiB - 1 (the width of their size fields) travel as a series of pieces.
inline constexpr size_t kPieceSize = 256 * 1024;
inline constexpr uint64_t kMaxFileSize = UINT32_MAX;
// The longest hello, challenge, login or error in the clear: a hello with the longest program
// name is 313 bytes.
inline constexpr size_t kMaxClearMessage = 1024;
// The longest message after the login: a piece, its fields and its seal, with room to spare.
inline constexpr size_t kMaxSealedMessage = kPieceSize + 1024;

using ByteVector = std::vector<uint8_t>;
using InstallationId = std::array<uint8_t, 16>;
using Key32 = std::array<uint8_t, 32>;
using Signature = std::array<uint8_t, 64>;

enum class MessageType : uint8_t {
  kHello = 'H',
  kChallenge = 'C',
  kLogin = 'L',
  kError = 'X',
  kSealed = 'S',
  kWelcome = 'W',
  kFileStart = 'F',
  kAccepted = 'A',
  kPiece = 'P',
  kConfirmation = 'K',
  kCheck = 'Q',
  kSize = 'Z',
  kGet = 'G',
  kFilePiece = 'D',
  kTaken = 'T',
  kDone = 'O',
  kBye = 'B',
};

// Error codes of 'X'. The service sends its own explanation with each; these are the ones a
// client may rely on.
enum class ErrorCode : uint16_t {
  kUnsupportedVersion = 1,
  kMalformed = 2,
  kLoginRefused = 3,
  kIdentityTaken = 4,
  kPackageRefused = 5,
  kNothingWaiting = 6,
  kBusy = 7,
  kTooLarge = 8,
  kServiceFailure = 9,
  kOutOfOrder = 10,
};

struct Hello {
  uint16_t version = kProtocolVersion;
  uint16_t lowest = kProtocolVersion;
  InstallationId installation{};
  Key32 ephemeral_key{};
  uint32_t line_rate = 0;
  std::string program;
};

struct Challenge {
  uint16_t version = kProtocolVersion;
  bool known = false;
  Key32 ephemeral_key{};
  Key32 service_key{};
  Signature signature{};
};

struct Login {
  bool enrol = false;
  Key32 public_key{};  // with enrol only
  Signature signature{};
};

struct ErrorMessage {
  ErrorCode code = ErrorCode::kMalformed;
  std::string text;
};

struct FileStart {
  char letter = 'P';
  uint16_t vendor = 0;
  Key32 content_id{};
  uint32_t size = 0;
  std::string name;
};

struct FileQuery {  // check, get and taken
  char kind = 'C';
  uint16_t number = 0;  // check and get
  uint32_t offset = 0;  // get
  std::string name;
};

struct Piece {         // a piece sent ('P') or a piece of a file fetched ('D')
  uint32_t total = 0;  // the whole file's size ('D' only)
  uint32_t offset = 0;
  ByteVector data;
};

// One message, decoded. Exactly the member that matches `type` is meaningful.
struct Message {
  MessageType type = MessageType::kBye;
  Hello hello;
  Challenge challenge;
  Login login;
  ErrorMessage error;
  uint64_t counter = 0;   // sealed
  ByteVector ciphertext;  // sealed
  FileStart start;
  Piece piece;          // piece, file piece
  FileQuery query;      // check, get, taken
  std::string text;     // welcome, confirmation
  uint32_t size = 0;    // size
  uint32_t offset = 0;  // accepted
};

// The bytes of a message; `message.type` chooses the fields used.
ByteVector EncodeMessage(const Message& message);
// → the message, or nothing when the bytes are not a well-formed message of a known type.
// `sealed_contents` decodes the message types that travel inside a sealed message, and only
// those (a hello inside a sealed message is as wrong as a file in the clear).
std::optional<Message> DecodeMessage(std::span<const uint8_t> bytes, bool sealed_contents);

// The hello's version fields, read from any hello, whatever its version.
bool PeekHelloVersions(std::span<const uint8_t> bytes, uint16_t& version, uint16_t& lowest);

// Helpers for the common messages.
Message MakeError(ErrorCode code, std::string text);
Message MakeSimple(MessageType type);

}  // namespace vl
