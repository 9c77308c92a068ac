// Messages over the LAN as files: the client writes its messages into the send directory and
// the service answers into the reply directory, both usually on a shared file system. Each message
// is one file, written under a temporary name that starts with a dot and renamed when complete, so
// a reader never sees half a message. Readers wait with inotify and also look again every
// `poll_ms`, since network file systems do not report changes made by other machines.
//
// File name: the session (32 lower-case hexadecimal digits, chosen at random by the client), a
// hyphen, the message number in its direction (six decimal digits, from 000000) and ".vlm".
// Temporary name: a dot, the file name, a dot, 16 random hexadecimal digits and ".tmp"; made
// exclusively, so that nobody can have it ready beforehand and nothing left by a crash is in the
// way.
//
// File content (integers little-endian):
//
//   offset  width  content
//   0       4      "VLM1"
//   4       4      length n of the message
//   8       n      the message (core/transmission/protocol.h)
//   8 + n   4      CRC-32 of bytes 0 to 7 + n
//
// The reader of a message deletes its file. Anything under a message's name that is not a
// regular file (a directory, a link, a FIFO) is never opened as one, read through or deleted by
// a reader: it is passed over.
//
// Modes: a message file is 0600, or 0660 in a directory shared through a group (set-group-ID and
// group-writable, so that the file takes the directory's group): the client and the service may
// be different users who share that group. A directory others can write to is refused unless it
// has the sticky bit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/platform/result.h"
#include "core/transmission/message_channel.h"

namespace vl {

class SpoolWatch;

inline constexpr size_t kSpoolSessionLength = 32;

struct SpoolName {
  std::string session;
  uint32_t number = 0;
};

// "<session>-<number>.vlm"
std::string SpoolFileName(std::string_view session, uint32_t number);
// The parts of a spool file name; nothing for any other name.
std::optional<SpoolName> ParseSpoolFileName(std::string_view name);
std::vector<uint8_t> EncodeSpoolFile(std::span<const uint8_t> message);
// The message a spool file holds, or nothing when it is damaged.
std::optional<std::vector<uint8_t>> DecodeSpoolFile(std::span<const uint8_t> file);

// A temporary name of a spool file being written ("." name "." 16 hex digits ".tmp").
bool IsSpoolTemporaryName(std::string_view name);

// Why `directory` cannot hold spool files ("it is not a directory", "other users can write to it,
// and it has no sticky bit", or the system's reason); empty when it can.
std::string SpoolDirectoryProblem(const std::string& directory);
// True when files in `directory` are shared through its group (set-group-ID and group-writable).
bool IsGroupSharedDirectory(const std::string& directory);

// Writes `message` into `directory` as the file `name`: under a new temporary name, flushed,
// then renamed. 0600, or 0660 in a group-shared directory. When it cannot be written nothing is
// left behind; the error's code is the errno of the cause (ECANCELED when `progress` stopped it)
// and its message the system's reason ("cancelled").
[[nodiscard]] Status WriteSpoolFile(const std::string& directory, const std::string& name,
                                    std::span<const uint8_t> message, const ByteProgress& progress);
enum class SpoolRead {
  kRead,      // the message, and the file is gone
  kAbsent,    // no file of that name (it may have vanished meanwhile)
  kDamaged,   // a regular file that fails the check; deleted where the directory allows
  kSkipped,   // not a regular file, or one that cannot be opened: left as it is, `why` says why
  kTooLarge,  // its message would be longer than `limit`: deleted unread where the directory allows
};
// Reads and deletes the spool file at `path`, never through a link and never blocking on a FIFO.
SpoolRead TakeSpoolFile(const std::string& path, std::vector<uint8_t>& message,
                        std::string* why = nullptr, size_t limit = kMaxMessageSize);

// A fresh session: 32 random hexadecimal digits.
std::string NewSpoolSession();

struct SpoolChannelOptions {
  int poll_ms = 250;
  std::function<bool()> keep_going;  // called between waits; false cancels
};

class SpoolChannel : public MessageChannel {
 public:
  SpoolChannel(std::string outgoing, std::string incoming, std::string session,
               SpoolChannelOptions options);
  ~SpoolChannel() override;
  SpoolChannel(const SpoolChannel&) = delete;
  SpoolChannel& operator=(const SpoolChannel&) = delete;

  ChannelStatus Send(std::span<const uint8_t> message, const ByteProgress& progress) override;
  ChannelStatus Receive(std::vector<uint8_t>& message, int timeout_ms,
                        const ByteProgress& progress) override;
  // Removes what is left of this session's files in both directories.
  void Close() override;
  std::string LastProblem() const override { return problem_; }
  const std::string& session() const { return session_; }

 private:
  std::string outgoing_, incoming_, session_;
  SpoolChannelOptions options_;
  std::shared_ptr<SpoolWatch> watch_;  // null: the directory is looked at every poll_ms only
  uint32_t sent_ = 0, received_ = 0;
  std::string problem_;
  std::string passed_over_;  // why the expected file was passed over, told once
};

}  // namespace vl
