#include "privacy.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <array>
#include <cctype>

#include "system_files.h"

namespace vl::collector {
namespace {

// Directories every Linux system names the same way (the Filesystem Hierarchy Standard and its
// usual neighbours); anything else in a path may be a name the user chose.
constexpr std::array<std::string_view, 21> kSystemDirectories = {
    "boot", "cache", "efi",   "home", "lib",  "lib64", "local", "log", "media", "mnt", "opt",
    "run",  "snap",  "spool", "srv",  "swap", "sys",   "tmp",   "usr", "var",   "nix"};

bool IsSystemDirectory(std::string_view part) {
  for (std::string_view d : kSystemDirectories)
    if (part == d) return true;
  return false;
}

bool IsHex(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// A plain kernel device name: letters, digits and "-", nothing that could be a label.
bool IsKernelName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
  return true;
}

// The block device's kernel name from its number, through /sys/dev/block.
std::string KernelNameOf(dev_t device) {
  if (major(device) == 0) return {};  // no block device (tmpfs, btrfs subvolumes, FUSE)
  const std::string real = RealPath("/sys/dev/block/" + std::to_string(major(device)) + ":" +
                                    std::to_string(minor(device)));
  const size_t slash = real.rfind('/');
  return slash == std::string::npos ? std::string() : real.substr(slash + 1);
}

}  // namespace

std::string PublicPath(std::string_view path) {
  if (!path.starts_with('/')) return "*";
  std::string out;
  std::string_view rest = path.substr(1);
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (!part.empty()) {
      if (!IsSystemDirectory(part)) return out + "/*";
      out += '/';
      out += part;
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return out.empty() ? "/" : out;
}

std::string PublicDevice(const std::string& source, const std::string& target) {
  struct stat st {};
  std::string name = ::stat(target.c_str(), &st) == 0 ? KernelNameOf(st.st_dev) : std::string();
  if (name.empty() && source.starts_with("/dev/")) {
    // A path of links (by-label, by-uuid, mapper) leads to the kernel's own name.
    const std::string real = RealPath(source);
    const std::string plain = real.starts_with("/dev/") ? real.substr(5) : source.substr(5);
    if (IsKernelName(plain)) name = plain;
  }
  return IsKernelName(name) ? "/dev/" + name : std::string();
}

std::string PublicInterfaceName(std::string_view name) {
  if (name.size() == 15 && (name.starts_with("enx") || name.starts_with("wlx"))) {
    bool address = true;
    for (char c : name.substr(3))
      address = address && IsHex(c);
    if (address) return std::string(name.substr(0, 3)) + "*";
  }
  return WithoutHardwareAddresses(name);
}

std::string WithoutHardwareAddresses(std::string_view text) {
  // Six pairs of hexadecimal digits joined by one separator: 17 characters.
  constexpr size_t kLength = 17;
  std::string out;
  for (size_t i = 0; i < text.size();) {
    bool address = i + kLength <= text.size();
    for (size_t k = 0; address && k < kLength; ++k) {
      const char c = text[i + k];
      address = k % 3 == 2 ? (c == ':' || c == '-' || c == '_') && c == text[i + 2] : IsHex(c);
    }
    if (address) {
      out += '*';
      i += kLength;
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace vl::collector
