// The local fixed disks of this machine, as the whole-disk stage of the vendor-file search walks
// them: the mounts of /proc/self/mountinfo, in mount order with the root first, that hold a file
// system on a block device which is neither removable, nor a loop, network block or RAM device,
// that are not FUSE mounts, and that show no part of a file system already taken (a bind mount of
// a mounted directory, a second mount of the same device).
//
// /proc/self/mountinfo, one mount a line (proc(5)):
//
//   36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw,errors=continue
//   id parent major:minor root mount-point options [optional fields...] - type source super-options
//
// Paths in it have blanks, tabs, newlines and backslashes written as octal escapes ("\040").
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vl {

struct MountEntry {
  int id = 0;
  int parent = 0;
  unsigned major = 0;
  unsigned minor = 0;
  std::string root;         // the directory of the file system shown at the mount point
  std::string mount_point;  // as the process sees it
  std::string type;
  std::string source;
};

// The lines that can be read; a line that cannot is skipped.
std::vector<MountEntry> ParseMountInfo(std::string_view text);

struct FixedDisks {
  std::vector<std::string> roots;         // where to walk, root first; each ends in '/'
  std::vector<std::string> mount_points;  // every mount point, each ending in '/'
};

// The fixed disks among `mounts`, judged by the block devices under `sys_root` (normally "/sys/":
// dev/block/<major>:<minor>, the device's "removable" there or, for a partition, in its parent).
FixedDisks SelectFixedDisks(const std::vector<MountEntry>& mounts, const std::string& sys_root);

// Those of this process: /proc/self/mountinfo and /sys.
FixedDisks LocalFixedDisks();

}  // namespace vl
