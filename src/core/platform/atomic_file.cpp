#include "core/platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vl {

bool WriteFileAtomically(const std::string& path, std::string_view contents, std::string* error) {
  int cause = 0;
  {
    StagedFile out(path);
    if (out.ok() && out.Write(contents) && out.Commit()) return true;
    cause = out.error() ? out.error() : EIO;
  }  // the temporary is removed here, which may itself touch errno
  if (error) *error = std::strerror(cause);
  errno = cause;
  return false;
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  out.clear();
  // Opened without blocking, so that a FIFO put in a file's place cannot hang the program; only a
  // regular file is read.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return false;
  }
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
