/*
 * Lays out the service's state directory and writes private files. PrepareStateDirectory makes the
 * root and its folders through MakePrivateDirectory, while WritePrivateFile goes through
 * StagedFile and counts as done only after its Commit. Failures come back as errno codes with a
 * readable message.
 */
#include "service/storage/state_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/platform/paths.h"
#include "core/platform/staged_file.h"

namespace vl::service {

namespace {

Error SystemError(int e) {
  return MakeError(e, std::strerror(e));
}

}  // namespace

Status PrepareStateDirectory(const std::string& directory) {
  const std::string root = WithTrailingSlash(directory);
  for (const char* sub : {"", "packages", "replies", "updates"}) {
    if (const Status made = MakePrivateDirectory(root + sub); !made)
      return MakeError(made.code(), "cannot make " + root + sub + ": " + made.message());
  }
  return Ok();
}

Status MakePrivateDirectory(const std::string& path) {
  if (path.empty()) return SystemError(ENOENT);
  // Makes the prefix before each slash, then the whole path: /a/b gives /a, then /a/b. Starting at
  // 1 keeps a leading slash from producing an empty prefix.
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    std::string prefix = path.substr(0, pos);
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return SystemError(errno);
  }
  // Something other than a folder in the way: errno tells what the last mkdir or the look at the
  // path found.
  if (!DirectoryExists(path)) return SystemError(errno);
  return Ok();
}

Status WritePrivateFile(const std::string& path, std::span<const uint8_t> bytes) {
  StagedFile out(path);
  if (out.ok() && out.Write(bytes) && out.Commit()) return Ok();
  // EIO fills in when StagedFile failed without an errno, so a failure never carries code 0.
  return SystemError(out.error() ? out.error() : EIO);
}

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace vl::service
