/*
 * Holds the parts of Storage that do not depend on what keeps the records: the paths of blob files
 * and the cleanup of unfinished packages. The constructor makes the directory end in a slash, so
 * the path methods simply append to it. IncomingPath and RemoveIncoming share the .incoming-
 * prefix and must change together.
 */
#include "service/storage/storage.h"

#include <dirent.h>
#include <unistd.h>

#include "core/platform/paths.h"
#include "core/transmission/session_crypto.h"
#include "service/storage/sqlite_storage.h"

namespace vl::service {

// The range is checked before the cast, so a number outside 0 to kDeskStatusCount - 1 gives
// nullopt and not a meaningless status.
std::optional<DeskStatus> DeskStatusOf(int64_t number) {
  if (number < 0 || number >= kDeskStatusCount) return std::nullopt;
  return static_cast<DeskStatus>(number);
}

Storage::Storage(const std::string& directory) : directory_(WithTrailingSlash(directory)) {}

std::string Storage::PackagePath(const ConfirmationNumber& confirmation) const {
  return directory_ + "packages/" + confirmation.text();
}

std::string Storage::UpdatePath(std::string_view name) const {
  return directory_ + "updates/" + std::string(name);
}

std::string Storage::ReplyPath(int64_t id) const {
  return directory_ + "replies/" + std::to_string(id) + ".rpl";
}

std::string Storage::IncomingPath() const {
  // Random bytes keep packages arriving at the same time from picking the same name.
  ByteVector random(8);
  RandomBytes(random);
  return directory_ + "packages/.incoming-" + ToHex(random);
}

void Storage::RemoveIncoming() const {
  const std::string dir = directory_ + "packages";
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    // unlinkat resolves the name against the open folder; entries without the prefix stay.
    if (name.starts_with(".incoming-")) ::unlinkat(::dirfd(d), e->d_name, 0);
  }
  ::closedir(d);
}

std::unique_ptr<Storage> OpenStorage(const std::string& directory, std::string& error) {
  return SqliteStorage::Open(directory, error);
}

}  // namespace vl::service
