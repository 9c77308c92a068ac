#include "core/platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/platform/regular_file.h"

namespace vl {

Status WriteFileAtomically(const std::string& path, std::string_view contents) {
  int cause = 0;
  {
    StagedFile out(path);
    if (out.ok() && out.Write(contents) && out.Commit()) return Ok();
    cause = out.error() ? out.error() : EIO;
  }  // the temporary is removed here, which may itself touch errno
  return MakeError(cause, std::strerror(cause));
}

Result<std::string> ReadWholeFile(const std::string& path) {
  auto fail = [](int cause) { return MakeError(cause, ErrnoText(cause)); };
  // Opened without blocking, so that a FIFO put in a file's place cannot hang the program; only a
  // regular file is read.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  struct stat st {};
  int cause = 0;
  if (::fstat(fd, &st) != 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    cause = errno;
  else if (!S_ISREG(st.st_mode))
    cause = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  std::string out;
  char buf[65536];
  while (cause == 0) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) cause = errno;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  if (cause != 0) return fail(cause);
  return out;
}

}  // namespace vl
