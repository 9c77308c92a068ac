#include "core/collection/fixed_disks.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/platform/atomic_file.h"
#include "core/platform/paths.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

// Kernel names of block devices that are not local fixed disks.
constexpr std::array<std::string_view, 6> kNotFixedDevices = {"loop", "nbd", "ram",
                                                              "zram", "sr",  "fd"};

bool IsOctal(char c) {
  return c >= '0' && c <= '7';
}

// The mount table writes a blank in a path as a backslash and three octal digits: \040 is 0 * 64 +
// 4 * 8 + 0 = 32, a space. A backslash without three such digits after it is copied as it stands.
std::string Unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && IsOctal(s[i + 1]) && IsOctal(s[i + 2]) &&
        IsOctal(s[i + 3])) {
      out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

template <class T>
bool Number(std::string_view s, T& out) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ')
      ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ')
      ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

bool ReadFlag(const fs::path& file) {
  const Result<std::string> text = ReadWholeFile(file.string());
  return text && !text->empty() && text->front() == '1';
}

struct BlockDevice {
  bool exists = false;
  bool fixed = false;
};

BlockDevice Inspect(const std::string& sys_root, unsigned major, unsigned minor) {
  BlockDevice d;
  std::error_code ec;
  // For device 8:1 this is dev/block/8:1, a link whose resolved folder carries the kernel name,
  // such as sda1. A number without such an entry leaves both flags false.
  const fs::path link =
      fs::path(sys_root) / "dev/block" / (std::to_string(major) + ":" + std::to_string(minor));
  const fs::path dir = fs::canonical(link, ec);
  if (ec || !fs::is_directory(dir, ec)) return d;
  d.exists = true;
  const std::string name = dir.filename().string();
  for (std::string_view prefix : kNotFixedDevices)
    if (name.starts_with(prefix)) return d;
  if (fs::exists(dir / "loop", ec)) return d;
  // A partition has no "removable" of its own: its disk, one level up, says.
  fs::path removable = dir / "removable";
  if (!fs::exists(removable, ec)) removable = dir.parent_path() / "removable";
  d.fixed = !ReadFlag(removable);
  return d;
}

// True when `root` lies at or under `earlier` (whole path components).
bool Within(const std::string& root, const std::string& earlier) {
  // "/" needs its own case: in /home the character after it is h, so the slash test below would
  // fail. That test keeps /home2 from counting as part of /home.
  if (earlier == "/") return true;
  return root == earlier || (root.starts_with(earlier) && root[earlier.size()] == '/');
}

}  // namespace

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
  std::vector<MountEntry> mounts;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const std::vector<std::string_view> f = Fields(line);
    const auto dash = std::find(f.begin(), f.end(), std::string_view("-"));
    // The number of optional fields before the dash varies, so type and source are counted from
    // the dash and the rest from the start. In "25 1 8:2 / / rw - ext4 /dev/sda2 rw" the dash has
    // index 6, the least allowed.
    if (f.size() < 6 || dash == f.end() || f.end() - dash < 3 || dash - f.begin() < 6) continue;
    MountEntry m;
    const std::string_view dev = f[2];
    const size_t colon = dev.find(':');
    if (colon == std::string_view::npos || !Number(f[0], m.id) || !Number(f[1], m.parent) ||
        !Number(dev.substr(0, colon), m.major) || !Number(dev.substr(colon + 1), m.minor))
      continue;
    m.root = Unescape(f[3]);
    m.mount_point = Unescape(f[4]);
    m.type = Unescape(dash[1]);
    m.source = Unescape(dash[2]);
    mounts.push_back(std::move(m));
  }
  return mounts;
}

FixedDisks SelectFixedDisks(const std::vector<MountEntry>& mounts, const std::string& sys_root) {
  FixedDisks disks;
  struct Taken {
    unsigned major, minor;
    std::string root;
  };
  std::vector<Taken> taken;
  std::vector<const MountEntry*> ordered;
  for (const MountEntry& m : mounts) {
    ordered.push_back(&m);
    disks.mount_points.push_back(WithTrailingSlash(m.mount_point));
  }
  // The mount at / is tried first, so it is the one kept when another mount shows the same files;
  // the others stay in table order.
  std::stable_partition(ordered.begin(), ordered.end(),
                        [](const MountEntry* m) { return m->mount_point == "/"; });
  for (const MountEntry* m : ordered) {
    if (m->type.starts_with("fuse") || m->mount_point.empty() || m->mount_point[0] != '/') continue;
    unsigned major = m->major, minor = m->minor;
    // File systems such as btrfs show an anonymous device number; their source names the disk.
    struct stat st {};
    if (major == 0 && ::stat(m->source.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
      major = ::major(st.st_rdev);
      minor = ::minor(st.st_rdev);
    }
    const BlockDevice device = Inspect(sys_root, major, minor);
    if (!device.exists || !device.fixed) continue;
    // Device 8:2 taken with root / covers a later mount of 8:2 with root /srv. Two subvolumes /@
    // and /@home are both kept, since neither lies within the other.
    const bool duplicate = std::any_of(taken.begin(), taken.end(), [&](const Taken& t) {
      return t.major == major && t.minor == minor && Within(m->root, t.root);
    });
    if (duplicate) continue;
    taken.push_back({major, minor, m->root});
    disks.roots.push_back(WithTrailingSlash(m->mount_point));
  }
  return disks;
}

FixedDisks LocalFixedDisks() {
  const Result<std::string> text = ReadWholeFile("/proc/self/mountinfo");
  if (!text) return {};
  return SelectFixedDisks(ParseMountInfo(*text), "/sys/");
}

}  // namespace vl
