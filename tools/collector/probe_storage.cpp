// Disks (5), floppy drives (6), mounted file systems (J) and CD-ROM drives (always).
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <set>

#include "core/summary/diagnostic_records.h"
#include "core/summary/vocabulary.h"
#include "privacy.h"
#include "probes.h"
#include "system_files.h"

namespace vl::collector {
namespace {

using namespace records;

// Reports block devices from sysfs and file systems from the kernel's mount table, through
// separate probes for disks, floppy drives, CD-ROM drives and mounts. The path from a mount to its
// disk runs through device numbers: UsageByDisk and ProbeDisks hand one to DiskOfDevice, and
// DiskOf resolves it to a name under /sys/block. The probes fill fixed records, tables or both
// through the context. What they reveal depends on two questions to that context: whether the
// advanced level is on for the section, and whether private data may be taken.
const std::string kBlock = "/sys/block/";

// The first four fields of a line in the mount table, already unescaped.
struct Mount {
  std::string source, target, type, options;
};

// /proc/self/mounts escapes blanks and backslashes as octal ("\040").
std::string Unescape(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // The bounds test comes first, so a backslash near the end of the field is never read past and
    // is copied as it stands.
    auto octal = [&](size_t k) {
      return i + k < field.size() && field[i + k] >= '0' && field[i + k] <= '7';
    };
    if (field[i] == '\\' && octal(1) && octal(2) && octal(3)) {
      // For "\040" this is 0 * 64 + 4 * 8 + 0 = 32, a blank.
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                               (field[i + 3] - '0'));
      // Skips the three digits; the loop's own step passes the backslash.
      i += 3;
      continue;
    }
    out += field[i];
  }
  return out;
}

std::vector<Mount> Mounts() {
  std::vector<Mount> mounts;
  for (const std::string& line : ReadLines("/proc/self/mounts")) {
    std::vector<std::string> f;
    for (size_t at = 0; at < line.size() && f.size() < 4;) {
      size_t end = line.find(' ', at);
      // Unescaping has to follow the split: a blank inside a path is still "\040" at this point,
      // so it does not divide the field.
      f.push_back(Unescape(line.substr(at, end - at)));
      if (end == std::string_view::npos) break;
      at = end + 1;
    }
    // A line with fewer than four fields is dropped, so users of a Mount need not check for
    // missing parts.
    if (f.size() == 4) mounts.push_back({f[0], f[1], f[2], f[3]});
  }
  return mounts;
}

// The whole disk (a name under /sys/block) a block device belongs to, following device-mapper
// and RAID devices down to what they are built on; empty when there is none.
std::string DiskOf(const std::string& sys_path, int depth = 0) {
  const std::string real = RealPath(sys_path);
  size_t at = real.rfind("/block/");
  // The depth test ends the recursion after a few layers, should devices be stacked deeper.
  if (real.empty() || at == std::string::npos || depth > 4) return {};
  std::string rest = real.substr(at + 7);
  // A partition's directory lies inside its disk's, so "sda/sda1" gives "sda".
  std::string disk = rest.substr(0, rest.find('/'));
  std::vector<std::string> slaves = ListNames(kBlock + disk + "/slaves");
  // Just the first underlying device is followed, so an array over several disks is put down to
  // one of them. The name may be a partition, which is why the lookup goes through
  // /sys/class/block, where partitions are listed too.
  if (!slaves.empty()) return DiskOf("/sys/class/block/" + slaves.front(), depth + 1);
  return disk;
}

// The kernel names these links by number: device 8:1 is /sys/dev/block/8:1, so no device node has
// to be found or opened.
std::string DiskOfDevice(dev_t device) {
  return DiskOf("/sys/dev/block/" + std::to_string(major(device)) + ":" +
                std::to_string(minor(device)));
}

// Also covers "sr" and "fd", which are real drives but have probes of their own; ProbeDisks lets
// "sr" back in for its table.
bool IsVirtualName(std::string_view name) {
  for (std::string_view prefix : {"loop", "ram", "zram", "dm-", "md", "sr", "fd", "nbd", "zd"})
    if (name.starts_with(prefix)) return true;
  return false;
}

// Reads the bus from the resolved sysfs path. The order decides, as one path can hold several of
// these parts: a USB or SATA disk usually sits below a "/host" as well, so "/host" comes last and
// catches what is left.
std::string Transport(const std::string& disk) {
  const std::string path = RealPath(kBlock + disk);
  for (auto [part, name] : {std::pair{"/usb", "usb"},
                            {"/nvme", "nvme"},
                            {"/virtio", "virtio"},
                            {"/mmc", "mmc"},
                            {"/ata", "sata"},
                            {"/host", "scsi"}})
    if (path.find(part) != std::string::npos) return name;
  return "";
}

// The transport outranks the medium, so a spinning disk on USB is reported as USB. The rotational
// flag is read last, and a disk without it counts as solid state.
int KindOf(const std::string& disk, const std::string& transport) {
  if (transport == "usb") return disk::kKindUsb;
  if (transport == "nvme") return disk::kKindNvme;
  if (transport == "virtio" || ReadValue(kBlock + disk + "/device/vendor") == "QEMU")
    return disk::kKindVirtual;
  if (ReadValue(kBlock + disk + "/queue/rotational") == "1") return disk::kKindHardDisk;
  return disk::kKindSolidState;
}

// The position in the array is the kind's number, so the texts must stay in step with the kKind
// constants. Numbers outside 0 to 5 give an empty text.
const char* KindName(int kind) {
  static const char* const kNames[] = {"", "hard disk", "solid state", "NVMe", "virtual", "USB"};
  return kind >= 0 && kind < 6 ? kNames[kind] : "";
}

std::string Model(const std::string& disk) {
  std::string vendor = Squeeze(ReadValue(kBlock + disk + "/device/vendor"));
  std::string model = Squeeze(ReadValue(kBlock + disk + "/device/model"));
  if (model.empty()) model = Squeeze(ReadValue(kBlock + disk + "/device/name"));  // MMC
  // Virtio disks give their PCI vendor number here, and no model.
  if (model.empty()) return {};
  // "ATA" is a filler that the kernel sets as vendor for SATA disks, so it tells nothing. A model
  // that already starts with its vendor is not given it twice: "ACME" and "ACME X1" give "ACME
  // X1", while "ACME" and "X1" are joined to the same text.
  if (vendor.empty() || vendor == "ATA" || vendor.starts_with("0x") || model.starts_with(vendor))
    return model;
  return vendor + " " + model;
}

// The serial number where the kernel shows it to every user, else in udev's database.
std::string Serial(const std::string& disk) {
  std::string serial = ReadValue(kBlock + disk + "/device/serial");
  if (!serial.empty()) return Squeeze(serial);
  // The dev file holds the device number as "8:0", and udev names its entry for a block device
  // "b8:0".
  std::string dev = ReadValue(kBlock + disk + "/dev");
  for (const std::string& line : ReadLines("/run/udev/data/b" + dev))
    if (line.starts_with("E:ID_SERIAL_SHORT=")) return Squeeze(line.substr(18));
  return {};
}

// Takes the sysfs directory of a disk or of a partition. The kernel counts size in units of 512
// bytes whatever the device's own sector size, so the factor is fixed: 2048 gives 1048576 bytes. A
// missing or negative size gives 0.
uint64_t SizeBytes(const std::string& path) {
  int64_t sectors = ReadNumber(path + "/size", 0);
  return sectors > 0 ? static_cast<uint64_t>(sectors) * 512 : 0;
}

// Totals for one disk: the free space of its counted file systems and how many of them there are.
struct Usage {
  uint64_t free_bytes = 0;
  int mounted = 0;
};

// The free space of the local file systems on each disk, each file system counted once.
std::map<std::string, Usage> UsageByDisk(const std::vector<Mount>& mounts) {
  std::map<std::string, Usage> usage;
  // Holds the device numbers of file systems already met. Bind mounts show the same file system at
  // several places, and its free space must be added once.
  std::set<dev_t> seen;
  for (const Mount& m : mounts) {
    if (!m.source.starts_with("/dev/")) continue;
    struct stat source {
    }, target{};
    // Passes over sources that cannot be examined or are not block devices.
    if (::stat(m.source.c_str(), &source) != 0 || !S_ISBLK(source.st_mode)) continue;
    if (::stat(m.target.c_str(), &target) != 0 || !seen.insert(target.st_dev).second) continue;
    // The source's st_rdev is the number of the block device itself. The target's st_dev is not
    // used for this, as some file systems, such as btrfs, report a number there that belongs to no
    // block device.
    std::string disk = DiskOfDevice(source.st_rdev);
    struct statvfs fs {};
    if (disk.empty() || ::statvfs(m.target.c_str(), &fs) != 0) continue;
    // f_bavail leaves out the blocks reserved for root. The cast comes before the multiplication
    // so that the product is worked out in 64 bits.
    usage[disk].free_bytes += static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
    ++usage[disk].mounted;
  }
  return usage;
}

std::string Number(uint64_t v) {
  return std::to_string(v);
}

}  // namespace

// Describes the first two fixed disks in records, then lists a wider set of block devices in a
// table.
void ProbeDisks(ProbeContext& c) {
  const std::vector<Mount> mounts = Mounts();
  std::vector<std::string> fixed;
  struct stat root {};
  const std::string root_disk = ::stat("/", &root) == 0 ? DiskOfDevice(root.st_dev) : "";
  for (const std::string& name : ListNames(kBlock)) {
    // A size of 0 marks a drive with no medium or an unused device, so it takes up no record.
    if (IsVirtualName(name) || SizeBytes(kBlock + name) == 0) continue;
    if (ReadValue(kBlock + name + "/removable") == "1") continue;
    fixed.push_back(name);
  }
  // The disk the system runs from comes first, as drive C did.
  std::stable_partition(fixed.begin(), fixed.end(),
                        [&](const std::string& d) { return d == root_disk; });
  const auto usage = UsageByDisk(mounts);

  // Both records are made whether or not a disk exists. A missing one gets its letter and nothing
  // more, so kPresent is not set.
  for (int i = 0; i < 2; ++i) {
    const int type = kFirstDisk + i;
    c.out.Record(type);
    c.out.Text(type, disk::kLetter, 2, std::string(1, static_cast<char>('C' + i)));
    if (static_cast<size_t>(i) >= fixed.size()) continue;
    const std::string& name = fixed[static_cast<size_t>(i)];
    const uint64_t size = SizeBytes(kBlock + name);
    auto u = usage.find(name);
    const uint64_t free = u == usage.end() ? 0 : u->second.free_bytes;
    int partitions = 0;
    // The kernel puts a file named "partition" in the directory of each partition; that tells them
    // from other entries such as "queue".
    for (const std::string& part : ListNames(kBlock + name))
      if (PathExists(kBlock + name + "/" + part + "/partition")) ++partitions;
    c.out.Word(type, disk::kPresent, 1);
    c.out.Word(type, disk::kKind, KindOf(name, Transport(name)));
    // These two fields are in KB, rounded down; the Quad fields below carry the exact bytes.
    c.out.Long(type, disk::kSize, size / 1024);
    c.out.Long(type, disk::kFree, free / 1024);
    c.out.Text(type, disk::kName, disk::kNameWidth, Oem(name));
    if (c.Advanced('5')) c.out.Text(type, disk::kModel, disk::kModelWidth, Oem(Model(name)));
    // The serial number identifies the machine, so it needs both the advanced level and leave to
    // take private data. The table below applies the same rule.
    if (c.Advanced('5') && c.TakesPrivate())
      c.out.Text(type, disk::kSerial, disk::kSerialWidth, Oem(Serial(name)));
    c.out.Quad(type, disk::kSizeBytes, size);
    c.out.Quad(type, disk::kFreeBytes, free);
    c.out.Word(type, disk::kPartitions, partitions);
    c.out.Word(type, disk::kSectorSize,
               static_cast<int>(ReadNumber(kBlock + name + "/queue/logical_block_size")));
    c.out.Word(type, disk::kMounted, u == usage.end() ? 0 : u->second.mounted);
  }

  // The pointers lead into mounts, which is const and outlives this map. emplace keeps the entry
  // that is there, which is what makes the first mount win.
  std::map<std::string, const Mount*> mount_of;  // device name → its first mount
  for (const Mount& m : mounts)
    if (m.source.starts_with("/dev/")) mount_of.emplace(m.source.substr(5), &m);
  TableBuilder t("disks");
  t.Column("name").Column("type").Column("parent").Column("size_bytes").Column("kind");
  t.Column("transport").Column("removable").Column("model").Column("filesystem").Column("mount");
  t.Column("serial", true);
  for (const std::string& name : ListNames(kBlock)) {
    // Unlike the records, the table takes in removable disks, drives of size 0 and optical drives.
    if (IsVirtualName(name) && !name.starts_with("sr")) continue;
    const std::string transport = Transport(name);
    const bool rom = name.starts_with("sr");
    // Field 0 asks for the file system type, any other number for the mount point. A device that
    // is not mounted gives an empty text, and the mount point goes through PublicPath unless
    // private data may be taken.
    auto mounted = [&](const std::string& dev, int field) -> std::string {
      auto it = mount_of.find(dev);
      if (it == mount_of.end()) return {};
      if (field == 0) return Oem(it->second->type);
      return Oem(c.TakesPrivate() ? it->second->target : PublicPath(it->second->target));
    };
    // The values must follow the order of the columns declared above, here and in the partition
    // rows below.
    t.Row({name, rom ? "rom" : "disk", "", Number(SizeBytes(kBlock + name)),
           rom ? "optical" : KindName(KindOf(name, transport)), transport,
           ReadValue(kBlock + name + "/removable") == "1" ? "yes" : "no",
           c.Advanced('5') ? Oem(Model(name)) : "", mounted(name, 0), mounted(name, 1),
           c.Advanced('5') && c.TakesPrivate() ? Oem(Serial(name)) : ""});
    if (!c.Advanced('5')) continue;
    for (const std::string& part : ListNames(kBlock + name)) {
      if (!PathExists(kBlock + name + "/" + part + "/partition")) continue;
      // Kind, transport, removable and model are left blank, since they belong to the disk named
      // in the parent column.
      t.Row({part, "part", name, Number(SizeBytes(kBlock + name + "/" + part)), "", "", "", "",
             mounted(part, 0), mounted(part, 1), ""});
    }
  }
  c.out.Table(table::kDisks, t);
}

// Writes a record for each of the letters A and B, matched to fd0 and fd1, even when the drive is
// absent.
void ProbeFloppies(ProbeContext& c) {
  for (int i = 0; i < 2; ++i) {
    const int type = kFirstFloppy + i;
    const std::string name = "fd" + std::to_string(i);
    c.out.Record(type);
    c.out.Text(type, floppy::kLetter, 2, std::string(1, static_cast<char>('A' + i)));
    if (!PathExists(kBlock + name)) continue;  // type 0: no drive
    // The drive's size in 512-byte sectors tells its type.
    static const std::map<int64_t, int> kTypes = {{720, vocab::kFloppy360K},
                                                  {2400, vocab::kFloppy12M},
                                                  {1440, vocab::kFloppy720K},
                                                  {2880, vocab::kFloppy144M},
                                                  {5760, vocab::kFloppy288M}};
    // For example, 2880 sectors of 512 bytes make 1440 KB, which is kFloppy144M. A size outside
    // the table, or one that cannot be read, gives kFloppyUnknown, so the drive is still reported.
    auto it = kTypes.find(ReadNumber(kBlock + name + "/size", 0));
    const int kind = it == kTypes.end() ? vocab::kFloppyUnknown : it->second;
    c.out.Word(type, floppy::kType, kind);
    c.out.Text(type, floppy::kName, floppy::kNameWidth, name);
  }
}

void ProbeCdRom(ProbeContext& c) {
  c.out.Record(kCdRom);
  int drives = 0;
  for (const std::string& name : ListNames(kBlock)) {
    if (!name.starts_with("sr")) continue;
    // The record has room for one drive, so the first is described and the rest are just counted.
    if (drives++ == 0) {
      c.out.Text(kCdRom, cdrom::kName, cdrom::kNameWidth, Oem(name));
      c.out.Text(kCdRom, cdrom::kModel, cdrom::kModelWidth, Oem(Model(name)));
    }
  }
  c.out.Word(kCdRom, cdrom::kDrives, drives);
  c.out.Word(kCdRom, cdrom::kPresent, drives > 0 ? 1 : 0);
}

// Lists local file systems at either level, and memory, network, overlay and FUSE ones at the
// advanced level. Pseudo file systems such as proc match neither group and are left out.
void ProbeMounts(ProbeContext& c) {
  static const std::set<std::string> kOthers = {"tmpfs",   "nfs", "nfs4",     "cifs", "smb3",
                                                "overlay", "9p",  "virtiofs", "ceph", "glusterfs"};
  static const std::set<std::string> kNetwork = {"nfs",  "nfs4",      "cifs", "smb3",
                                                 "ceph", "glusterfs", "9p"};
  TableBuilder t("mounts");
  t.Column("device").Column("mount").Column("filesystem").Column("size_bytes").Column("free_bytes");
  t.Column("mode");
  std::set<dev_t> seen;
  for (const Mount& m : Mounts()) {
    const bool local = m.source.starts_with("/dev/");
    const bool other = kOthers.contains(m.type) || m.type.starts_with("fuse.");
    if (!local && !(c.Advanced('J') && other)) continue;
    struct stat target {};
    // The first mount of a file system is the one listed. When stat fails there is no device
    // number to compare, so the mount is kept rather than taken for a duplicate.
    if (::stat(m.target.c_str(), &target) == 0 && !seen.insert(target.st_dev).second) continue;
    std::string size, free;
    // A network file system may not answer; its sizes are not asked for.
    struct statvfs fs {};
    // The type tests stand before statvfs so that it is not called for those file systems. Their
    // sizes stay empty, which differs from a size of 0, as does the size of a file system whose
    // statvfs fails.
    if (!kNetwork.contains(m.type) && !m.type.starts_with("fuse.") &&
        ::statvfs(m.target.c_str(), &fs) == 0) {
      size = Number(static_cast<uint64_t>(fs.f_blocks) * fs.f_frsize);
      free = Number(static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize);
    }
    // The kernel prints ro or rw as the first option, so just the start is compared. A search of
    // the whole text could be misled by options such as "errors=remount-ro".
    const bool read_only = m.options == "ro" || m.options.starts_with("ro,");
    // Below the advanced level a mount point tells no login or volume label, and a device no
    // label, UUID or host: a network file system's source names its server.
    std::string device = m.source, mount_point = m.target;
    if (!c.TakesPrivate()) {
      // A source that is not local is kept if it is a plain word such as "tmpfs"; one with a
      // separator, like "server:/export", is blanked entirely.
      device = local ? PublicDevice(m.source, m.target)
               : m.source.find_first_of(":/@\\") == std::string::npos ? m.source
                                                                      : std::string();
      mount_point = PublicPath(m.target);
    }
    t.Row({Oem(device), Oem(mount_point), Oem(m.type), size, free, read_only ? "ro" : "rw"});
  }
  c.out.Table(table::kMounts, t);
}

}  // namespace vl::collector
