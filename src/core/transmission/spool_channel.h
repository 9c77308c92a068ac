// Messages over the LAN as files: the client writes its messages into the send directory and the
// service answers into the reply directory, both usually on a shared file system. Each message is
// one file, written under a temporary name that starts with a dot and renamed when complete, so a
// reader never sees half a message. Readers wait with inotify and also look again every
// `poll_ms`, since network file systems do not report changes made by other machines.
//
// File name: the session (32 lower-case hexadecimal digits, chosen at random by the client), a
// hyphen, the message number in its direction (six decimal digits, from 000000) and ".vlm".
//
// File content (integers little-endian):
//
//   offset  width  content
//   0       4      "VLM1"
//   4       4      length n of the message
//   8       n      the message (core/transmission/protocol.h)
//   8 + n   4      CRC-32 of bytes 0 to 7 + n
//
// The reader of a message deletes its file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/transmission/message_channel.h"

namespace vl {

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

// Writes `message` into `directory` as the file `name`: private, under a temporary name, then
// renamed. False with `error` when it cannot be written; nothing is left behind then.
bool WriteSpoolFile(const std::string& directory, const std::string& name,
                    std::span<const uint8_t> message, const ByteProgress& progress,
                    std::string& error);
enum class SpoolRead { kRead, kAbsent, kDamaged, kTooLarge };
// Reads and deletes the spool file at `path` (a regular file, not a link). A file whose message
// would be longer than `limit` is deleted unread (kTooLarge).
SpoolRead TakeSpoolFile(const std::string& path, std::vector<uint8_t>& message,
                        size_t limit = kMaxMessageSize);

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
  int inotify_ = -1;
  uint32_t sent_ = 0, received_ = 0;
  std::string problem_;
};

}  // namespace vl
