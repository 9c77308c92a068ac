#include "core/collection/fixed_disks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/platform/paths.h"
#include "support/temp_home.h"

namespace vl {
namespace {

// The first line has two optional fields before the lone dash and the others have none, so the
// type and source must be located from the dash, not by counting fields. The octal escapes 040,
// 011 and 134 stand for blank, tab and backslash. The garbage line is dropped without ending the
// parse, and the last line needs no line end.
TEST(MountInfo, FieldsAndEscapesAreRead) {
  const std::vector<MountEntry> mounts = ParseMountInfo(
      "36 35 98:0 /mnt1 /mnt/my\\040disk rw,noatime master:1 shared:7 - ext3 /dev/root rw\n"
      "garbage line\n"
      "37 35 0:22 / /proc rw - proc proc rw\n"
      "38 35 8:1 / /tab\\011and\\134slash rw - ext4 /dev/sda1 rw");
  ASSERT_EQ(mounts.size(), 3u);
  EXPECT_EQ(mounts[0].id, 36);
  EXPECT_EQ(mounts[0].parent, 35);
  EXPECT_EQ(mounts[0].major, 98u);
  EXPECT_EQ(mounts[0].minor, 0u);
  EXPECT_EQ(mounts[0].root, "/mnt1");
  EXPECT_EQ(mounts[0].mount_point, "/mnt/my disk");
  EXPECT_EQ(mounts[0].type, "ext3");
  EXPECT_EQ(mounts[0].source, "/dev/root");
  EXPECT_EQ(mounts[1].mount_point, "/proc");
  EXPECT_EQ(mounts[2].mount_point, "/tab\tand\\slash");
}

// A block device tree as /sys shows one: dev/block/<major>:<minor> links to the device's
// directory, a partition's directory lies inside its disk's.
class SysTree {
 public:
  // The removable flag is written for the whole disk only. Partitions get none, so for sdb1 the
  // answer has to come from the directory above it.
  void Disk(const std::string& name, const std::string& number, bool removable) {
    const std::string dir = "devices/" + name;
    sys_.Write(dir + "/removable", removable ? "1\n" : "0\n");
    Link(number, dir);
  }
  void Partition(const std::string& disk, const std::string& name, const std::string& number) {
    const std::string dir = "devices/" + disk + "/" + name;
    sys_.Write(dir + "/partition", "1\n");
    Link(number, dir);
  }
  // The loop device says it is not removable, so the backing file is what sets it apart from a
  // real disk.
  void Loop(const std::string& name, const std::string& number) {
    sys_.Write("devices/" + name + "/loop/backing_file", "/srv/image\n");
    sys_.Write("devices/" + name + "/removable", "0\n");
    Link(number, "devices/" + name);
  }
  std::string path() const { return sys_.path(); }

 private:
  void Link(const std::string& number, const std::string& dir) {
    ASSERT_TRUE(MakeDirectories(sys_ / "dev/block"));
    std::filesystem::create_directory_symlink(sys_ / dir, sys_ / ("dev/block/" + number));
  }
  test::TempDir sys_;
};

// Root is mounted second in the list but must come first in the result. Mounts 34 and 35 show
// devices already taken and are dropped. On 8:2 the subtrees /@ and /@home both stay, since
// neither lies inside the other, while /@home/ada is part of /@home and would be walked twice. The
// optical drive and nbd0 claim to be fixed and are still left out.
TEST(FixedDisks, LocalFixedBlockDevicesOnceEachRootFirst) {
  SysTree sys;
  sys.Disk("sda", "8:0", false);
  sys.Partition("sda", "sda1", "8:1");
  sys.Partition("sda", "sda2", "8:2");
  sys.Disk("sdb", "8:16", true);  // a USB stick
  sys.Partition("sdb", "sdb1", "8:17");
  sys.Disk("nvme0n1", "259:0", false);
  sys.Partition("nvme0n1", "nvme0n1p1", "259:1");
  sys.Loop("loop0", "7:0");
  sys.Disk("sr0", "11:0", false);  // an optical drive, whatever it says of itself
  sys.Disk("nbd0", "43:0", false);
  const std::vector<MountEntry> mounts = ParseMountInfo(
      "30 28 0:22 / /proc rw - proc proc rw\n"
      "28 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "31 28 8:17 / /media/usb rw - vfat /dev/sdb1 rw\n"
      "32 28 7:0 / /snap/core rw - squashfs /dev/loop0 ro\n"
      "33 28 259:1 / /home rw - ext4 /dev/nvme0n1p1 rw\n"
      "34 28 8:1 /srv /mnt/srv\\040copy rw - ext4 /dev/sda1 rw\n"
      "35 28 259:1 / /mnt/home2 rw - ext4 /dev/nvme0n1p1 rw\n"
      "36 28 0:45 / /mnt/remote rw - fuse.sshfs host:/ rw\n"
      "37 28 0:46 / /mnt/nfs rw - nfs4 server:/x rw\n"
      "38 28 11:0 / /media/cd ro - iso9660 /dev/sr0 ro\n"
      "39 28 43:0 / /mnt/nbd rw - ext4 /dev/nbd0 rw\n"
      "40 28 8:2 /@ /x rw - btrfs /dev/sda2 rw\n"
      "41 28 8:2 /@home /y rw - btrfs /dev/sda2 rw\n"
      "42 28 8:2 /@home/ada /z rw - btrfs /dev/sda2 rw\n"
      "43 28 0:50 / /tmp rw - tmpfs tmpfs rw\n"
      "44 28 8:1 / /var/lib/x rw - fuseblk /dev/sda1 rw\n");
  const FixedDisks disks = SelectFixedDisks(mounts, sys.path());
  EXPECT_EQ(disks.roots, (std::vector<std::string>{"/", "/home/", "/x/", "/y/"}));
  // Unlike the roots, the mount points cover all sixteen entries, /proc and the network mounts
  // included, each unescaped and ended with a slash.
  EXPECT_EQ(disks.mount_points.size(), mounts.size());
  EXPECT_NE(std::find(disks.mount_points.begin(), disks.mount_points.end(), "/mnt/srv copy/"),
            disks.mount_points.end());
  EXPECT_NE(std::find(disks.mount_points.begin(), disks.mount_points.end(), "/proc/"),
            disks.mount_points.end());
}

TEST(FixedDisks, ThisMachineHasARootToWalk) {
  const FixedDisks disks = LocalFixedDisks();
  // The root may lie on no local block device, as is common in containers, so an empty result is
  // skipped and not treated as a failure.
  if (disks.roots.empty()) GTEST_SKIP() << "this machine's root is on no local block device";
  EXPECT_EQ(disks.roots.front().back(), '/');
  for (const std::string& root : disks.roots)
    EXPECT_TRUE(DirectoryExists(root)) << root;
}

}  // namespace
}  // namespace vl
