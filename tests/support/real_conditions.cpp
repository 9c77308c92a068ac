/*
 * Sets up a full disk and a loss of superuser rights for as long as an object lives, and undoes
 * them in the destructors. Each class records whether its set-up worked, and its destructor acts
 * only on that.
 */
#include "support/real_conditions.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/platform/paths.h"

namespace vl::test {
namespace {

// A user and group ID without an entry: it owns no file here.
uid_t Stranger() {
  uid_t id = 2000000000;
  // The search looks at user entries only; the number found then serves as the group ID too.
  while (::getpwuid(id))
    ++id;
  return id;
}

}  // namespace

SmallDisk::SmallDisk(std::string directory, unsigned long bytes)
    : directory_(std::move(directory)) {
  (void)MakeDirectories(directory_);
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  if (::mount("tmpfs", directory_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
    mounted_ = true;
  else
    why_not_ = std::string("a small disk cannot be mounted here: ") + std::strerror(errno);
}

SmallDisk::~SmallDisk() {
  if (mounted_) ::umount2(directory_.c_str(), MNT_DETACH);
}

bool SmallDisk::Fill() const {
  if (!mounted_) return false;  // never the real disk
  const std::string path = JoinPath(directory_, "filler");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return errno == ENOSPC;
  const std::vector<char> block(4096, 'f');
  bool full = false;
  // Stops after 1048576 blocks of 4096 bytes, 4 GiB, so a larger disk is reported as not full.
  for (int i = 0; i < 1 << 20 && !full; ++i) {
    ssize_t n = ::write(fd, block.data(), block.size());
    if (n < 0) full = errno == ENOSPC;
    // A short write took the last bytes: the next one fails.
  }
  ::close(fd);
  return full;
}

ActingAsStranger::ActingAsStranger() {
  if (::geteuid() != 0) return;
  const uid_t stranger = Stranger();
  // The group goes first, since without user ID 0 the process could no longer change it. The
  // destructor takes back the user first for the same reason.
  switched_ = ::setegid(stranger) == 0 && ::seteuid(stranger) == 0;
}

ActingAsStranger::~ActingAsStranger() {
  if (!switched_) return;
  [[maybe_unused]] int back = ::seteuid(0);
  back = ::setegid(0);
}

}  // namespace vl::test
