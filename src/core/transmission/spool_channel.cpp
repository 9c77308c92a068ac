#include "core/transmission/spool_channel.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "core/platform/bytes.h"
#include "core/platform/paths.h"
#include "core/transmission/crc32.h"
#include "core/transmission/session_crypto.h"
#include "core/transmission/spool_watch.h"

namespace vl {
namespace {

constexpr std::string_view kMagic = "VLM1";
constexpr std::string_view kSuffix = ".vlm";
// The most written between two progress calls, and so the most that is written before a cancel
// takes effect.
constexpr size_t kChunk = 16384;

bool IsHexLower(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

}  // namespace

std::string SpoolFileName(std::string_view session, uint32_t number) {
  char digits[16];
  // The remainder keeps the number at six digits: 7 gives 000007, and 1000000 starts again at
  // 000000.
  std::snprintf(digits, sizeof digits, "%06u", number % 1000000);
  return std::string(session) + "-" + digits + std::string(kSuffix);
}

std::optional<SpoolName> ParseSpoolFileName(std::string_view name) {
  // 32 + 1 + 6 + 4 = 43 characters: the hyphen at index 32, digits at 33 to 38, the suffix from
  // 39. Checking the length first keeps these fixed indices in range, and it also turns away the
  // 48-character temporary names.
  constexpr size_t kLength = kSpoolSessionLength + 1 + 6 + 4;
  if (name.size() != kLength || name.substr(kSpoolSessionLength + 7) != kSuffix ||
      name[kSpoolSessionLength] != '-')
    return std::nullopt;
  SpoolName out;
  for (size_t i = 0; i < kSpoolSessionLength; ++i)
    if (!IsHexLower(name[i])) return std::nullopt;
  out.session = std::string(name.substr(0, kSpoolSessionLength));
  for (size_t i = kSpoolSessionLength + 1; i < kSpoolSessionLength + 7; ++i) {
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
    out.number = out.number * 10 + static_cast<uint32_t>(name[i] - '0');
  }
  return out;
}

std::vector<uint8_t> EncodeSpoolFile(std::span<const uint8_t> message) {
  std::vector<uint8_t> out(8 + message.size() + 4);
  std::copy(kMagic.begin(), kMagic.end(), out.begin());
  PutU32(out, 4, static_cast<uint32_t>(message.size()));
  std::copy(message.begin(), message.end(), out.begin() + 8);
  // The sum covers the header too, so a damaged length is caught. A 5-byte message makes a 17-byte
  // file with its sum at offset 13.
  PutU32(out, 8 + message.size(), Crc32(std::span<const uint8_t>(out).first(8 + message.size())));
  return out;
}

std::optional<std::vector<uint8_t>> DecodeSpoolFile(std::span<const uint8_t> file) {
  if (file.size() < 12 || !std::equal(kMagic.begin(), kMagic.end(), file.begin()))
    return std::nullopt;
  const uint32_t n = GetU32(file, 4);
  // The size is at least 12 here, so the subtraction cannot wrap. The stored length must match it
  // exactly before it is used as an offset.
  if (n != file.size() - 12) return std::nullopt;
  if (Crc32(file.first(8 + n)) != GetU32(file, 8 + n)) return std::nullopt;
  return std::vector<uint8_t>(file.begin() + 8, file.begin() + 8 + n);
}

bool IsSpoolTemporaryName(std::string_view name) {
  constexpr std::string_view kTail = ".tmp";
  constexpr size_t kRandom = 16;
  if (name.size() < 1 + 1 + kRandom + kTail.size() || name[0] != '.' || !name.ends_with(kTail))
    return false;
  const std::string_view inner = name.substr(1, name.size() - 1 - kTail.size());
  const std::string_view random = inner.substr(inner.size() - kRandom);
  return inner[inner.size() - kRandom - 1] == '.' &&
         std::all_of(random.begin(), random.end(), IsHexLower) &&
         ParseSpoolFileName(inner.substr(0, inner.size() - kRandom - 1)).has_value();
}

std::string SpoolDirectoryProblem(const std::string& directory) {
  struct stat st {};
  if (::stat(directory.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "it is not a directory";
  // Anyone could put a link or a file of their own under the next message's name, or delete one.
  if ((st.st_mode & S_IWOTH) && !(st.st_mode & S_ISVTX))
    return "other users can write to it, and it has no sticky bit";
  if (::access(directory.c_str(), R_OK | W_OK | X_OK) != 0) return std::strerror(errno);
  return {};
}

bool IsGroupSharedDirectory(const std::string& directory) {
  struct stat st {};
  return ::stat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISGID) &&
         (st.st_mode & S_IWGRP);
}

Status WriteSpoolFile(const std::string& directory, const std::string& name,
                      std::span<const uint8_t> message, const ByteProgress& progress) {
  auto failure = [](int e) { return MakeError(e, std::strerror(e)); };
  // Everything happens relative to the directory opened once, so that it cannot be swapped
  // for another on the way.
  const int dir_fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat dir_st {};
  if (dir_fd < 0 || ::fstat(dir_fd, &dir_st) != 0) {
    const int e = errno;
    if (dir_fd >= 0) ::close(dir_fd);
    return failure(e);
  }
  // A fresh random name made exclusively: a file or link someone prepared under it, or a
  // temporary left by a crash, is never opened.
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 4 && fd < 0; ++attempt) {
    std::array<uint8_t, 8> random{};
    RandomBytes(random);
    temp = "." + name + "." + ToHex(random) + ".tmp";
    fd = ::openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int e = errno;
    ::close(dir_fd);
    return failure(e);
  }
  // Shared through the directory's group only when the file does carry that group; the mode is
  // set outright, whatever the umask.
  mode_t mode = 0600;
  if ((dir_st.st_mode & S_ISGID) && (dir_st.st_mode & S_IWGRP)) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 &&
        (st.st_gid == dir_st.st_gid || ::fchown(fd, static_cast<uid_t>(-1), dir_st.st_gid) == 0))
      mode = 0660;
  }
  Status status;
  if (::fchmod(fd, mode) != 0) status = failure(errno);
  std::vector<uint8_t> file = EncodeSpoolFile(message);
  for (size_t at = 0; at < file.size() && status.ok();) {
    ssize_t n = ::write(fd, file.data() + at, std::min(kChunk, file.size() - at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of nothing leaves errno as it was; it is a failure all the same.
      status = failure(n < 0 ? errno : EIO);
      break;
    }
    at += static_cast<size_t>(n);
    if (progress && !progress(std::min<uint64_t>(at, message.size()), message.size()))
      status = MakeError(ECANCELED, "cancelled");
  }
  if (status.ok() && ::fsync(fd) != 0) status = failure(errno);
  if (::close(fd) != 0 && status.ok()) status = failure(errno);
  if (status.ok() && ::renameat(dir_fd, temp.c_str(), dir_fd, name.c_str()) != 0)
    status = failure(errno);
  if (!status.ok()) ::unlinkat(dir_fd, temp.c_str(), 0);
  ::close(dir_fd);
  return status;
}

namespace {

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a directory";
  if (S_ISLNK(mode)) return "it is a symbolic link";
  if (S_ISFIFO(mode)) return "it is a FIFO";
  if (S_ISSOCK(mode)) return "it is a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device";
  return "it is not a regular file";
}

}  // namespace

SpoolRead TakeSpoolFile(const std::string& path, std::vector<uint8_t>& message, std::string* why,
                        size_t limit) {
  message.clear();
  auto skipped = [why](std::string text) {
    if (why) *why = std::move(text);
    return SpoolRead::kSkipped;
  };
  // Looked at before it is opened: opening a device or a FIFO can have effects of its own.
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0)
    return errno == ENOENT ? SpoolRead::kAbsent : skipped(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return skipped(KindOf(st.st_mode));
  // It may have been replaced since: the descriptor is what counts.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return SpoolRead::kAbsent;
    return skipped(errno == ELOOP ? KindOf(S_IFLNK) : std::strerror(errno));
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int e = errno;
    ::close(fd);
    return skipped(S_ISREG(st.st_mode) ? std::strerror(e) : KindOf(st.st_mode));
  }
  std::vector<uint8_t> file;
  // The size alone refuses a file too long for the stage: none of it is read.
  if (static_cast<uint64_t>(st.st_size) > std::min(limit, kMaxMessageSize) + 12) {
    ::close(fd);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT && why)
      *why = "it is too long and cannot be deleted: " + std::string(std::strerror(errno));
    return SpoolRead::kTooLarge;
  }
  file.resize(static_cast<size_t>(st.st_size));
  size_t at = 0;
  while (at < file.size()) {
    ssize_t n = ::read(fd, file.data() + at, file.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
  const bool ok = at == file.size();
  ::close(fd);
  // unlink removes a name and never follows it, whatever took the name meanwhile.
  const int unlink_error = ::unlink(path.c_str()) == 0 ? 0 : errno;
  std::optional<std::vector<uint8_t>> decoded;
  if (ok) decoded = DecodeSpoolFile(file);
  if (!decoded) {
    if (why)
      *why =
          unlink_error == 0 || unlink_error == ENOENT
              ? "it is damaged"
              : "it is damaged and cannot be deleted: " + std::string(std::strerror(unlink_error));
    return SpoolRead::kDamaged;
  }
  message = std::move(*decoded);
  return SpoolRead::kRead;
}

std::string NewSpoolSession() {
  // 16 random bytes become 32 lower-case digits, the form that ParseSpoolFileName accepts.
  std::array<uint8_t, kSpoolSessionLength / 2> id{};
  RandomBytes(id);
  return ToHex(id);
}

SpoolChannel::SpoolChannel(std::string outgoing, std::string incoming, std::string session,
                           SpoolChannelOptions options)
    : outgoing_(std::move(outgoing)),
      incoming_(std::move(incoming)),
      session_(std::move(session)),
      options_(std::move(options)) {
  watch_ = SpoolWatch::Of(incoming_);
}

SpoolChannel::~SpoolChannel() = default;

ChannelStatus SpoolChannel::Send(std::span<const uint8_t> message, const ByteProgress& progress) {
  if (message.size() > kMaxMessageSize) {
    problem_ = "message too large";
    return ChannelStatus::kTooLarge;
  }
  bool cancelled = false;
  ByteProgress watch = [&](uint64_t done, uint64_t total) {
    if ((progress && !progress(done, total)) || (options_.keep_going && !options_.keep_going())) {
      cancelled = true;
      return false;
    }
    return true;
  };
  if (const Status written =
          WriteSpoolFile(outgoing_, SpoolFileName(session_, sent_), message, watch);
      !written) {
    problem_ = cancelled ? "cancelled" : "cannot write to " + outgoing_ + ": " + written.message();
    return cancelled ? ChannelStatus::kCancelled : ChannelStatus::kLost;
  }
  ++sent_;
  return ChannelStatus::kOk;
}

ChannelStatus SpoolChannel::Receive(std::vector<uint8_t>& message, int timeout_ms,
                                    const ByteProgress& progress) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  const std::string expected = SpoolFileName(session_, received_);
  const std::string path = JoinPath(incoming_, expected);
  auto last_scan = Clock::now() - std::chrono::hours(1);
  // Told of the answer from before the first look, so that one that comes between a look and
  // the wait is not missed.
  struct Expecting {
    SpoolWatch* watch;
    const std::string& name;
    ~Expecting() {
      if (watch) watch->Forget(name);
    }
  } expecting{watch_.get(), expected};
  if (watch_) watch_->Expect(expected);
  for (;;) {
    auto now = Clock::now();
    if (now - last_scan >= std::chrono::milliseconds(options_.poll_ms) || !watch_) {
      last_scan = now;
      std::string why;
      SpoolRead r = TakeSpoolFile(path, message, &why, receive_limit_);
      if (r == SpoolRead::kRead) {
        ++received_;
        if (progress) progress(message.size(), message.size());
        return ChannelStatus::kOk;
      }
      if (r == SpoolRead::kTooLarge) {
        problem_ = "a message file in " + incoming_ + " longer than " +
                   std::to_string(receive_limit_) + " bytes";
        return ChannelStatus::kTooLarge;
      }
      if (r == SpoolRead::kDamaged) {
        problem_ = "a damaged message file in " + incoming_;
        return ChannelStatus::kLost;
      }
      // Whatever someone put under the answer's name is not the answer: wait on for it.
      if (r == SpoolRead::kSkipped && passed_over_.empty())
        passed_over_ = path + " was passed over: " + why;
    }
    if (options_.keep_going && !options_.keep_going()) {
      problem_ = "cancelled";
      return ChannelStatus::kCancelled;
    }
    if (now >= deadline) {
      problem_ = "no answer in " + incoming_ + " for " + std::to_string(timeout_ms / 1000) + " s";
      if (!passed_over_.empty()) problem_ += " (" + passed_over_ + ")";
      return ChannelStatus::kTimedOut;
    }
    int wait = static_cast<int>(std::min<int64_t>(
        50, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1));
    if (watch_) {
      if (watch_->Wait(expected, wait))
        last_scan = Clock::now() - std::chrono::hours(1);  // look now
    } else {
      ::poll(nullptr, 0, wait);
    }
  }
}

// Call it after the last exchange, as it deletes messages still waiting to be read. A directory
// that cannot be opened is passed over.
void SpoolChannel::Close() {
  // Messages the peer never took, and answers this side never read, must not linger.
  for (const std::string* dir : {&outgoing_, &incoming_}) {
    DIR* d = ::opendir(dir->c_str());
    if (!d) continue;
    while (dirent* e = ::readdir(d)) {
      std::string_view name = e->d_name;
      auto parsed = ParseSpoolFileName(name);
      // Other sessions may use the same directories, so only names with this session's digits are
      // deleted.
      if (parsed && parsed->session == session_)
        ::unlink(JoinPath(*dir, std::string(name)).c_str());
    }
    ::closedir(d);
  }
}

}  // namespace vl
