#include "core/platform/staged_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/platform/paths.h"
#include "core/platform/regular_file.h"

namespace vl {
namespace {

constexpr size_t kUniqueLength = 6;  // the XXXXXX of mkostemp
constexpr size_t kNameMax = 255;

std::string TemporaryPattern(const std::string& path) {
  std::string base = BaseName(path);
  std::string name = "." + base + std::string(kTemporaryMark) + std::string(kUniqueLength, 'X');
  // A name too long for the file system goes without its final name.
  if (base.empty() || name.size() > kNameMax)
    name = std::string(kTemporaryMark) + std::string(kUniqueLength, 'X');
  return ParentDirectory(path) + name;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The rename is durable only once the directory entry itself reaches the disk.
void SyncDirectory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// rename(2) that never replaces: RENAME_NOREPLACE, or a hard link where the file system has no
// such rename.
int RenameNoReplace(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (::link(from, to) != 0) return -1;
  ::unlink(from);
  return 0;
}

}  // namespace

StagedFile::StagedFile(std::string path) : path_(std::move(path)) {
  // A cleaner at start may take the lock of a temporary just made, before its writer does, and
  // remove it: then this writer makes another.
  for (int attempt = 0; attempt < 8 && fd_ < 0; ++attempt) {
    std::string name = TemporaryPattern(path_);
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
      error_ = errno;
      return;
    }
    struct stat held {
    }, named{};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
        ::lstat(name.c_str(), &named) == 0 && SameFile(held, named)) {
      fd_ = fd;
      temp_path_ = std::move(name);
      break;
    }
    ::close(fd);
  }
  if (fd_ < 0) {
    if (error_ == 0) error_ = EAGAIN;
    return;
  }
  // A replacement keeps the permissions of the file it replaces; a new file stays 0600.
  struct stat old {};
  if (::stat(path_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd_, old.st_mode & 07777);
}

StagedFile::~StagedFile() {
  if (!committed_ && !temp_path_.empty()) ::unlink(temp_path_.c_str());
  if (fd_ >= 0) ::close(fd_);
}

Status StagedFile::Fail(int e) {
  error_ = e;
  return MakeError(e, ErrnoText(e));
}

Status StagedFile::Write(std::span<const uint8_t> bytes) {
  if (fd_ < 0) return Fail(error_ ? error_ : EBADF);
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(n < 0 ? errno : EIO);
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return Ok();
}

Status StagedFile::Write(std::string_view bytes) {
  return Write({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

Status StagedFile::Commit(ReplaceMode mode) {
  if (fd_ < 0 || committed_) return Fail(error_ ? error_ : EBADF);
  if (::fsync(fd_) != 0) return Fail(errno);
  int renamed = mode == ReplaceMode::kReplace ? ::rename(temp_path_.c_str(), path_.c_str())
                                              : RenameNoReplace(temp_path_.c_str(), path_.c_str());
  if (renamed != 0) return Fail(errno);
  committed_ = true;
  // The lock goes with the descriptor, after the temporary has its final name.
  ::close(fd_);
  fd_ = -1;
  SyncDirectory(ParentDirectory(path_));
  return Ok();
}

bool IsTemporaryName(std::string_view name) {
  const size_t tail = kTemporaryMark.size() + kUniqueLength;
  if (name.size() < tail || name[0] != '.') return false;
  if (name.substr(name.size() - tail, kTemporaryMark.size()) != kTemporaryMark) return false;
  for (char c : name.substr(name.size() - kUniqueLength)) {
    bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return false;
  }
  return true;
}

int RemoveStaleTemporaries(const std::string& directory) {
  int dir_fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return 0;
  DIR* dir = ::fdopendir(dir_fd);
  if (!dir) {
    ::close(dir_fd);
    return 0;
  }
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (!IsTemporaryName(name)) continue;
    int fd = ::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {
    }, named{};
    // Only a temporary whose writer has gone: its lock is free.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(held, named) &&
        ::unlinkat(dir_fd, name, 0) == 0)
      ++removed;
    ::close(fd);
  }
  ::closedir(dir);
  return removed;
}

}  // namespace vl
