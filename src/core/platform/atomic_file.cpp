#include "core/platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vl {
namespace {

std::string DirectoryOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The rename is only durable once the directory entry itself reaches the disk.
void SyncDirectory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

AtomicReplacement::AtomicReplacement(std::string path) : path_(std::move(path)) {
  temp_path_ = path_ + ".XXXXXX";
  // mkostemp makes the file 0600, which is what a new file keeps.
  fd_ = ::mkostemp(temp_path_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    error_ = errno;
    temp_path_.clear();
    return;
  }
  struct stat st {};
  if (::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd_, st.st_mode & 07777);
}

AtomicReplacement::~AtomicReplacement() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temp_path_.empty()) ::unlink(temp_path_.c_str());
}

bool AtomicReplacement::Fail() {
  if (error_ == 0) error_ = errno ? errno : EIO;
  return false;
}

bool AtomicReplacement::Write(std::string_view bytes) {
  if (fd_ < 0) return Fail();
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail();
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool AtomicReplacement::Commit() {
  if (fd_ < 0 || committed_) return Fail();
  if (::fsync(fd_) != 0) Fail();
  if (::close(fd_) != 0) Fail();
  fd_ = -1;
  if (error_ != 0) return false;
  if (::rename(temp_path_.c_str(), path_.c_str()) != 0) return Fail();
  committed_ = true;
  SyncDirectory(DirectoryOf(path_));
  return true;
}

bool WriteFileAtomically(const std::string& path, std::string_view contents, std::string* error) {
  AtomicReplacement out(path);
  if (out.ok() && out.Write(contents) && out.Commit()) return true;
  if (error) *error = std::strerror(out.error() ? out.error() : EIO);
  return false;
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      out.clear();
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

}  // namespace vl
