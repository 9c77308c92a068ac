/*
 * Finds requested files by name on this machine and puts them into a request's package. One
 * RequestedFiles list passes through three steps: PrepareRequestedFiles builds it,
 * SearchRequestedFiles fills in found and path, and StoreRequestedFiles turns the result into
 * sections and texts. An entry's index selects its section and its place in the request, so the
 * list must not be reordered between the steps. The search stages share the found flags, so the
 * first stage to find a name wins.
 */
#include "core/collection/vendor_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/diagnostics/container.h"
#include "core/platform/paths.h"
#include "core/vendordb/queries.h"

namespace vl {
namespace {

constexpr size_t kListingBuffer = 64 * 1024;
// Below this depth a directory stays open while its subdirectories are walked; deeper ones are
// closed after their listing, so that no tree can use up the descriptors.
constexpr int kOpenDepth = 128;

// True when the regular file can be read by this user; `follow` allows a final link.
bool ReadableRegularFile(int dir_fd, const char* name, bool follow) {
  const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
  struct stat st {};
  // The type is checked before opening, so that a device or FIFO is not opened just to be refused.
  // The name may point to something else by the time of the open, so the descriptor is checked
  // again below, and O_NONBLOCK keeps a FIFO that slipped in from blocking the open.
  if (::fstatat(dir_fd, name, &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
    return false;
  const int fd = ::openat(dir_fd, name, flags);
  if (fd < 0) return false;
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return regular;
}

// True for "/mnt/.cache/disk/", false for "/mnt/disk/". The bounds test covers the final slash,
// which has nothing after it.
bool UnderHiddenDirectory(std::string_view path) {
  for (size_t at = path.find('/'); at != std::string_view::npos; at = path.find('/', at + 1))
    if (at + 1 < path.size() && path[at + 1] == '.') return true;
  return false;
}

size_t CountFound(const RequestedFiles& files) {
  return static_cast<size_t>(
      std::count_if(files.begin(), files.end(), [](const RequestedFile& f) { return f.found; }));
}

bool AllFound(const RequestedFiles& files) {
  return CountFound(files) == files.size();
}

// The depth-first walk of one file system.
class TreeWalk {
 public:
  TreeWalk(RequestedFiles& files, const std::unordered_set<std::string>& mount_points,
           SearchProgress& progress)
      : files_(files),
        mount_points_(mount_points),
        progress_(progress),
        remaining_(files.size() - CountFound(files)),
        buffer_(kListingBuffer) {}

  // False means that names are still missing, whether the tree was walked or its root could not be
  // opened.
  bool Run(const std::string& root) {
    if (remaining_ == 0) return true;
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    path_ = WithTrailingSlash(root);
    Walk(fd, 0);
    return remaining_ == 0;
  }

 private:
  // Walks the directory open as `fd` (named path_) and closes it.
  void Walk(int fd, int depth) {
    progress_.Searching(path_);
    // Subdirectories are only noted during the listing and walked after it, because buffer_ is
    // shared by all levels and a nested Walk overwrites it. It also means that a directory's own
    // files are considered before those below it.
    std::string subdirectories;  // names, each followed by a NUL
    for (;;) {
      const ssize_t n = ::getdents64(fd, buffer_.data(), buffer_.size());
      // Zero is the end of the directory and a negative value an error; either way the walk goes
      // on with the names read so far.
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* entry = reinterpret_cast<const dirent64*>(buffer_.data() + at);
        // Records vary in length, so the step to the next one comes from the record itself, and it
        // is taken before the continue below can skip the rest.
        at += entry->d_reclen;
        const char* name = entry->d_name;
        if (name[0] == '.') continue;  // hidden, "." and ".." alike
        unsigned char type = entry->d_type;
        // Some file systems do not report a type in the listing. A link is neither DT_DIR nor
        // DT_REG and so is passed over.
        if (type == DT_UNKNOWN) type = TypeOf(fd, name);
        if (type == DT_DIR) {
          subdirectories.append(name).push_back('\0');
        } else if (type == DT_REG && remaining_ > 0) {
          Consider(fd, name);
        }
      }
    }
    // Depths 0 to 127 keep their descriptor, so at most 128 are held while one deeper directory is
    // being listed. From depth 128 on, fd becomes -1 and the children are opened by their full
    // path instead.
    if (depth >= kOpenDepth) {
      ::close(fd);
      fd = -1;
    }
    // path_ is shared by the whole recursion: "/a/" grows to "/a/b/" for the child and is cut back
    // to "/a/" afterwards. It must end in a slash, both for the mount point lookup and for the
    // paths that Consider builds.
    const size_t length = path_.size();
    for (size_t at = 0; remaining_ > 0 && at < subdirectories.size();) {
      const char* name = subdirectories.c_str() + at;
      at += std::strlen(name) + 1;
      path_.append(name).push_back('/');
      if (!mount_points_.contains(path_)) {
        constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        const int child = fd >= 0 ? ::openat(fd, name, kFlags) : ::open(path_.c_str(), kFlags);
        if (child >= 0) Walk(child, depth + 1);
      }
      path_.resize(length);
    }
    if (fd >= 0) ::close(fd);
  }

  static unsigned char TypeOf(int fd, const char* name) {
    struct stat st {};
    if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
    if (S_ISDIR(st.st_mode)) return DT_DIR;
    if (S_ISREG(st.st_mode)) return DT_REG;
    return DT_UNKNOWN;
  }

  void Consider(int fd, const char* name) {
    const size_t length = std::strlen(name);
    for (RequestedFile& f : files_) {
      if (f.found || f.name.size() != length || std::memcmp(f.name.data(), name, length) != 0)
        continue;
      // Other entries of the same name would fail on this same file, so the loop ends here. The
      // name stays open and a later directory may still supply it.
      if (!ReadableRegularFile(fd, name, false)) return;
      f.found = true;
      f.path = path_ + name;
      // Must go down with each found flag set here, since the walk stops descending when it
      // reaches zero.
      --remaining_;
      // The same name asked for twice is found once for each.
    }
  }

  RequestedFiles& files_;
  const std::unordered_set<std::string>& mount_points_;
  SearchProgress& progress_;
  size_t remaining_;
  std::vector<char> buffer_;
  std::string path_;
};

}  // namespace

// SearchDirectory appends the name to a directory, so "../x" would lead out of it. An entry
// refused here stays unfound, and the search then runs through all its stages.
bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

RequestedFiles PrepareRequestedFiles(const SupportRequest& request, VendorDatabase* db) {
  std::vector<std::string> names;
  // Empty places are closed up: names in places 1 and 3 become entries 0 and 1, and are later
  // reported in places 1 and 2.
  for (const std::string& place : request.req.vendor_files)
    if (!place.empty()) names.push_back(place);
  // With no names and no database the list stays empty, and the search ends at once.
  if (names.empty() && db) GetVendorFiles(*db, request.req.product, names);
  if (names.size() > kMaxRequestedFiles) names.resize(kMaxRequestedFiles);
  RequestedFiles files;
  for (std::string& name : names)
    files.push_back({std::move(name), {}, false});
  return files;
}

SearchPlaces LocalSearchPlaces() {
  SearchPlaces places;
  places.windows_directory = WindowsDirectory();
  places.system_directory = SystemDirectory();
  if (const char* path = std::getenv("PATH")) places.path = path;
  places.disks = LocalFixedDisks();
  return places;
}

bool SearchDirectory(RequestedFiles& files, const std::string& directory,
                     SearchProgress& progress) {
  const std::string dir = WithTrailingSlash(directory);
  progress.Searching(dir);
  for (RequestedFile& f : files) {
    if (f.found || !IsPlainFileName(f.name)) continue;
    const std::string candidate = dir + f.name;
    // A final link is followed here, unlike in the tree walk.
    if (!ReadableRegularFile(AT_FDCWD, candidate.c_str(), true)) continue;
    f.found = true;
    f.path = candidate;
  }
  return AllFound(files);
}

bool SearchTree(RequestedFiles& files, const std::string& root,
                const std::unordered_set<std::string>& mount_points, SearchProgress& progress) {
  return TreeWalk(files, mount_points, progress).Run(root);
}

void SearchRequestedFiles(RequestedFiles& files, const SearchPlaces& places,
                          SearchProgress& progress) {
  // Results of an earlier search are dropped, so the same list can be searched again.
  for (RequestedFile& f : files) {
    f.found = false;
    f.path.clear();
  }
  progress.Begin(files.size());
  // A lambda, so that each early return still reaches End() below.
  const auto run = [&] {
    if (files.empty()) return;
    if (SearchDirectory(files, places.windows_directory, progress)) return;
    if (SearchDirectory(files, places.system_directory, progress)) return;
    std::string_view rest = places.path;
    // "/a::/b" gives "/a", an empty piece that is skipped, and "/b". Without a colon, substr takes
    // all that is left and the loop ends.
    while (!rest.empty()) {
      const size_t colon = rest.find(':');
      const std::string_view piece = rest.substr(0, colon);
      rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon + 1);
      if (piece.empty()) continue;
      // A relative piece is taken from here, so that the letter names the file by its full path.
      std::error_code ec;
      const std::string dir = std::filesystem::absolute(std::string(piece), ec).string();
      if (!ec && SearchDirectory(files, dir, progress)) return;
    }
    for (const std::string& root : places.disks.roots) {
      if (UnderHiddenDirectory(root)) continue;
      // If "/home/" is a mount of its own, the walk of "/" leaves it out; it is searched in its
      // own turn when it is among the roots.
      std::unordered_set<std::string> others(places.disks.mount_points.begin(),
                                             places.disks.mount_points.end());
      others.erase(root);
      if (SearchTree(files, root, others, progress)) return;
    }
  };
  run();
  progress.End();
}

void StoreRequestedFiles(const RequestedFiles& files, SupportRequest& request) {
  std::array<std::string, 5>& places = request.req.vendor_files;
  for (size_t i = 0; i < places.size(); ++i) {
    if (i >= files.size()) {
      places[i].clear();
      continue;
    }
    const RequestedFile& f = files[i];
    // Zero stands for not found, not openable, no longer regular, or empty, and all of these end
    // in the last branch. The size is taken anew, since the file may have changed after the
    // search.
    int64_t length = 0;
    if (f.found) {
      struct stat st {};
      const int fd = ::open(f.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) length = st.st_size;
      if (fd >= 0) ::close(fd);
    }
    // A file of 65530 bytes is still stored; one of 65531 is reported as too big.
    if (length > kMaxVendorFileSize) {
      places[i] = f.path + " - " + std::string(kTooBig);
    } else if (length > 0 &&
               StoreFileAsSection(request.package_path,
                                  kFirstVendorFileSection + static_cast<int>(i), f.path)) {
      places[i] = f.path;
    } else {
      // A file that was found but is empty or could not be stored is reported with its full path,
      // not just its name.
      places[i] = (f.found ? f.path : f.name) + " - " + std::string(kNotFound);
    }
  }
}

}  // namespace vl
