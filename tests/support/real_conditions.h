// Conditions a test meets for real rather than pretends: a disk that is full, a file the process
// may not read. Both need the superuser here (to mount, or to become another user for a while);
// a test that cannot have them skips and says why.
#pragma once

#include <sys/types.h>

#include <string>

namespace vl::test {

// A tmpfs of `bytes` mounted on `directory` (made when missing) while it lives; Fill() then takes
// what room is left, so that the next write fails with ENOSPC, as on a full disk.
class SmallDisk {
 public:
  SmallDisk(std::string directory, unsigned long bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  // False when the system does not let this process mount (not the superuser, or in a container
  // that forbids it); why_not() says so for the skip message.
  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }
  // Writes a file until the disk holds no more; true when it is full.
  bool Fill() const;

 private:
  std::string directory_;
  bool mounted_ = false;
  std::string why_not_;
};

// While it lives, the process acts (effective user and group) as a user who owns nothing here,
// for the superuser, who reads and writes whatever the modes say. For anyone else it changes
// nothing: the modes hold for them already.
class ActingAsStranger {
 public:
  ActingAsStranger();
  ~ActingAsStranger();
  ActingAsStranger(const ActingAsStranger&) = delete;
  ActingAsStranger& operator=(const ActingAsStranger&) = delete;

 private:
  bool switched_ = false;
};

}  // namespace vl::test
