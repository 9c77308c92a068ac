/*
 * Keeps unfinished upload files in one directory and lets one claimant at a time write to each.
 * Take() registers the file's name in in_use_ and stamps its entry with a fresh token; Write()
 * compares that token under the entry's mutex, and Remove() ends the registration only while the
 * token still matches. The map mutex guards in_use_ and next_token_, and where both locks are held
 * it is taken before the entry's. A sweep spares names in use and unlinks the rest by age, then by
 * number per installation, then by total space.
 */
#include "service/session/partial_uploads.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "core/platform/paths.h"
#include "service/storage/state_files.h"

namespace vl::service {
namespace {

struct OnDisk {
  std::string name;
  std::string installation;
  time_t modified = 0;
  uint64_t bytes = 0;
};

// The name's installation, when it is a name of this folder's own.
bool IsPartialName(std::string_view name, std::string& installation) {
  // The shortest name is 32 + 1 + 64 + 1 characters and one digit, 99 in all; testing the length
  // first keeps the indexes 32 and 97 in range.
  if (name.size() < 32 + 1 + 64 + 2 || name[32] != '-' || name[97] != '-') return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (i == 32 || i == 97) continue;
    const char c = name[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    // Letters must be lowercase: a name with uppercase hexadecimal digits is not taken for a
    // partial upload, and the sweep leaves it alone.
    if (i > 97 ? !(c >= '0' && c <= '9') : !hex) return false;
  }
  installation = std::string(name.substr(0, 32));
  return true;
}

}  // namespace

PartialUploads::PartialUploads(const std::string& directory, PartialLimits limits)
    : directory_(WithTrailingSlash(directory)), limits_(limits) {
  // Take() reports the cause when a file cannot be made there.
  static_cast<void>(MakePrivateDirectory(directory_));
}

std::optional<PartialUploads::Claim> PartialUploads::Take(const std::string& installation,
                                                          const std::string& content_id,
                                                          uint32_t size, std::string& error) {
  Claim claim;
  claim.key = installation + "-" + content_id + "-" + std::to_string(size);
  claim.path = directory_ + claim.key;
  std::shared_ptr<Entry> entry;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    struct stat st {};
    // Only a file not there yet needs room made for it. The sweep runs before this call registers
    // the name, so the new file is counted through the arguments.
    if (::lstat(claim.path.c_str(), &st) != 0) SweepLocked(installation, size);
    auto& slot = in_use_[claim.key];
    if (!slot) slot = std::make_shared<Entry>();
    entry = slot;
    // Tokens start at 1 and only grow, so no two claims share one and the 0 of a fresh entry
    // matches none.
    claim.token = next_token_++;
  }
  {
    // A piece being written by the session that had it ends first.
    std::lock_guard<std::mutex> hold(entry->mutex);
    // Replaced before the size is read, so the earlier holder cannot lengthen the file once `held`
    // is set.
    entry->token = claim.token;
    // Without O_EXCL the same call resumes a file left earlier or makes a new one.
    claim.fd = ::open(claim.path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat st {};
    if (claim.fd < 0 || ::fstat(claim.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      error = std::strerror(claim.fd < 0 ? errno : EINVAL);
      if (claim.fd >= 0) ::close(claim.fd);
      claim.fd = -1;
    } else if (static_cast<uint64_t>(st.st_size) > size) {
      // Longer than the file it belongs to: nothing in it can be trusted.
      if (::ftruncate(claim.fd, 0) != 0) {
        error = std::strerror(errno);
        ::close(claim.fd);
        claim.fd = -1;
      }
    } else {
      claim.held = static_cast<uint64_t>(st.st_size);
    }
  }
  if (claim.fd < 0) {
    // The descriptor is closed already; this takes the name out of in_use_, so that sweeps may
    // consider the file again.
    Remove(claim, false);
    return std::nullopt;
  }
  return claim;
}

PartialUploads::Written PartialUploads::Write(const Claim& claim, uint64_t offset,
                                              std::span<const uint8_t> data) {
  std::shared_ptr<Entry> entry;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = in_use_.find(claim.key);
    if (it == in_use_.end()) return Written::kTakenOver;
    // The copied pointer keeps the entry alive once the map mutex is released.
    entry = it->second;
  }
  std::lock_guard<std::mutex> hold(entry->mutex);
  // The lock stays held through the whole loop, so no takeover can fall between this test and the
  // last byte.
  if (entry->token != claim.token) return Written::kTakenOver;
  for (size_t at = 0; at < data.size();) {
    const ssize_t n =
        ::pwrite(claim.fd, data.data() + at, data.size() - at, static_cast<off_t>(offset + at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The caller reads errno on kFailed, and a write of zero bytes sets none.
      if (n == 0) errno = EIO;
      return Written::kFailed;
    }
    at += static_cast<size_t>(n);
  }
  // The disk starts on the piece now, so that the flush before the confirmation waits for the
  // last pieces only.
  ::sync_file_range(claim.fd, static_cast<off_t>(offset), static_cast<off_t>(data.size()),
                    SYNC_FILE_RANGE_WRITE);
  return Written::kOk;
}

void PartialUploads::Leave(Claim& claim) {
  Remove(claim, false);
}

void PartialUploads::Remove(Claim& claim, bool unlink_file) {
  if (claim.fd >= 0) ::close(claim.fd);
  claim.fd = -1;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = in_use_.find(claim.key);
  if (it == in_use_.end()) return;
  {
    // This scope must end before the erase, which may destroy the entry together with its mutex.
    std::lock_guard<std::mutex> hold(it->second->mutex);
    if (it->second->token != claim.token) return;  // another session has it now
  }
  if (unlink_file) ::unlink(claim.path.c_str());
  in_use_.erase(it);
}

void PartialUploads::Sweep() {
  std::lock_guard<std::mutex> lock(mutex_);
  SweepLocked("", 0);
}

void PartialUploads::SweepLocked(const std::string& keep_installation, uint64_t room_for) {
  std::vector<OnDisk> files;
  DIR* d = ::opendir(directory_.c_str());
  if (!d) return;
  const time_t now = std::time(nullptr);
  while (dirent* e = ::readdir(d)) {
    OnDisk f;
    f.name = e->d_name;
    if (!IsPartialName(f.name, f.installation)) continue;
    struct stat st {};
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      continue;
    if (in_use_.contains(f.name)) continue;
    f.modified = st.st_mtime;
    f.bytes = static_cast<uint64_t>(st.st_size);
    if (now - f.modified > limits_.max_age_s) {
      ::unlinkat(::dirfd(d), e->d_name, 0);
      continue;
    }
    files.push_back(std::move(f));
  }
  // Newest first: what goes is taken from the back.
  std::sort(files.begin(), files.end(),
            [](const OnDisk& a, const OnDisk& b) { return a.modified > b.modified; });
  // The new file counts among its installation's and takes its whole size; so do the files in
  // use, which stay whatever the bounds say.
  std::map<std::string, int> per_installation;
  if (!keep_installation.empty()) per_installation[keep_installation] = 1;
  uint64_t space = room_for;
  for (const auto& [name, entry] : in_use_) {
    std::string installation;
    struct stat st {};
    if (!IsPartialName(name, installation)) continue;
    ++per_installation[installation];
    if (::stat((directory_ + name).c_str(), &st) == 0) space += static_cast<uint64_t>(st.st_size);
  }
  std::vector<bool> keep(files.size(), true);
  // With a limit of 2 and a new upload already counted as 1, the installation's newest leftover
  // makes 2 and stays; the next makes 3 and goes.
  for (size_t i = 0; i < files.size(); ++i)
    if (++per_installation[files[i].installation] > limits_.per_installation) keep[i] = false;
  for (size_t i = 0; i < files.size(); ++i) {
    if (!keep[i]) continue;
    // A file that does not fit does not end the pass: with 3 GiB of 4 taken, one of 2 GiB goes,
    // while an older one of 500 MiB still stays.
    if (space + files[i].bytes > limits_.space) {
      keep[i] = false;
      continue;
    }
    space += files[i].bytes;
  }
  for (size_t i = 0; i < files.size(); ++i)
    if (!keep[i]) ::unlinkat(::dirfd(d), files[i].name.c_str(), 0);
  ::closedir(d);
}

}  // namespace vl::service
