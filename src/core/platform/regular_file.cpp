/*
 * Opens and reads files only once they are known to be regular, and puts failures into words. Both
 * stat results and errno values are turned into a FileError, whose default state means success.
 * RegularFile holds either an open descriptor or the error that prevented it, and ReadRegularFile
 * builds on it to load a whole file under a size limit.
 */
#include "core/platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vl {
namespace {

FileError FromErrno(int e) {
  switch (e) {
    case ENOENT:
    case ENOTDIR:
      // ENOTDIR means that a parent in the path is not a directory, so the named file cannot exist
      // either.
      return {FileProblem::kNoSuchFile, e};
    case EISDIR:
      return {FileProblem::kIsDirectory, e};
    case EACCES:
    case EPERM:
      return {FileProblem::kPermissionDenied, e};
    default:
      return {FileProblem::kReadError, e};
  }
}

FileError FromMode(mode_t mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISDIR(mode)) return {FileProblem::kIsDirectory, EISDIR};
  // No system call failed here, so there is no errno to report; the problem value alone carries
  // the cause.
  return {FileProblem::kNotRegular, 0};
}

}  // namespace

std::string FileError::Text() const {
  switch (problem) {
    case FileProblem::kNone:
      return {};
    case FileProblem::kNoSuchFile:
      return "no such file";
    case FileProblem::kIsDirectory:
      return "is a directory";
    case FileProblem::kNotRegular:
      return "is not a regular file";
    case FileProblem::kPermissionDenied:
      return "permission denied";
    case FileProblem::kTooLarge:
      return "is too large";
    case FileProblem::kReadError:
      // Leaves the switch for the errno text below, the only case that uses errno_value.
      break;
  }
  return errno_value ? ErrnoText(errno_value) : "cannot be read";
}

std::string ErrnoText(int errno_value) {
  std::string text = std::strerror(errno_value);
  // Lowers the first letter by its ASCII distance, 'N' (78) to 'n' (110), so the text can follow a
  // colon within a sentence.
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] + 32);
  return text;
}

std::string WriteFailureAdvice(int errno_value) {
  switch (errno_value) {
    case ENOSPC:
      return "The disk is full. Make room on it (delete or move files you no longer need), then "
             "try again.";
    case EDQUOT:
      return "Your disk quota is used up. Make room (delete or move files you no longer need), "
             "then try again.";
    case EFBIG:
      return "The file would be larger than this system lets you write. Ask for a higher file "
             "size limit, then try again.";
    case EACCES:
    case EPERM:
      return "You may not write in that folder. Allow yourself to write in it, then try again.";
    case EROFS:
      return "That disk can only be read. Make it writable, then try again.";
    case ENOENT:
    case ENOTDIR:
      return "The folder it goes in is gone: it was moved or removed. Make it again, then try "
             "again.";
    case EIO:
      return "The disk reported an error. Check the disk, then try again.";
    default:
      return "Remove the cause, then try again.";
  }
}

FileError CheckRegularFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return FromErrno(errno);
  return FromMode(st.st_mode);
}

RegularFile::RegularFile(const std::string& path, int flags) {
  // The first look spares a device the open itself (a serial line raises its control lines when
  // opened); the second, on the descriptor, is the one that counts.
  error_ = CheckRegularFile(path);
  if (error_) return;
  // O_NONBLOCK keeps the open from hanging if a FIFO has taken the file's place since the check;
  // O_CLOEXEC keeps the descriptor out of programs started later.
  int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error_ = FromErrno(errno);
    return;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error_ = FromErrno(errno);
  } else {
    error_ = FromMode(st.st_mode);
  }
  if (!error_) {
    // The non-blocking flag was only for the open; it is cleared while the other status flags are
    // kept.
    int fl = ::fcntl(fd, F_GETFL);
    if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) error_ = FromErrno(errno);
  }
  if (error_) {
    ::close(fd);
    return;
  }
  // Set only after every check has passed, so ok() is true exactly when the constructor met no
  // error.
  fd_ = fd;
  size_ = st.st_size;
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(other.fd_), size_(other.size_), error_(other.error_) {
  // Ownership has moved; without this both destructors would close the same descriptor.
  other.fd_ = -1;
}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  // Without this test, a self-assignment would close the descriptor it is about to keep.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    size_ = other.size_;
    error_ = other.error_;
    other.fd_ = -1;
  }
  return *this;
}

// Afterwards ok() is false and the destructor closes nothing: closing is the caller's duty.
int RegularFile::Release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

Result<std::string> ReadRegularFile(const std::string& path, uint64_t limit) {
  RegularFile file(path);
  if (!file.ok()) return file.error().AsError();
  const Error too_large = FileError{FileProblem::kTooLarge, EFBIG}.AsError();
  // Refuses early, before any reading, and keeps the reserve below within the limit.
  if (static_cast<uint64_t>(file.size()) > limit) return too_large;
  // The size is a hint: the file may grow or shrink while it is read, and the limit holds.
  std::string out;
  out.reserve(static_cast<size_t>(file.size()));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(file.fd(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FromErrno(errno).AsError();
    if (n == 0) break;
    // Tested before appending, so out never exceeds the limit. With a limit of 100000, a first
    // read of 65536 passes and a second of 34465 makes 100001 and fails; exactly 100000 is
    // accepted.
    if (out.size() + static_cast<size_t>(n) > limit) return too_large;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

}  // namespace vl
