/*
 * Opens folders by descriptor, refusing a link as the last component of each open. OpenParent
 * chains OpenSubfolder, each step relative to the folder before.
 */
#include "core/replies/folder_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vl {

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

UniqueFd OpenFolder(const std::string& path) {
  return UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

UniqueFd OpenSubfolder(int parent, const std::string& name, bool create) {
  const bool made = create && ::mkdirat(parent, name.c_str(), 0700) == 0;
  // An existing entry is fine here; the open below still rejects it unless it is a real directory.
  if (create && !made && errno != EEXIST) return UniqueFd();
  UniqueFd fd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  // The umask may have taken more than the group's and others' bits.
  if (made && fd.ok()) ::fchmod(fd.get(), 0700);
  return fd;
}

UniqueFd OpenParent(int folder, const std::vector<std::string>& parts, bool create) {
  // A duplicate, so the caller's descriptor stays open.
  UniqueFd current(::dup(folder));
  for (size_t i = 0; i + 1 < parts.size() && current.ok(); ++i)
    current = OpenSubfolder(current.get(), parts[i], create);
  return current;
}

}  // namespace vl
