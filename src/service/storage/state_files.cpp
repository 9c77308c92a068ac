#include "service/storage/state_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/platform/paths.h"
#include "core/platform/staged_file.h"

namespace vl::service {

bool PrepareStateDirectory(const std::string& directory, std::string& error) {
  const std::string root = WithTrailingSlash(directory);
  for (const char* sub : {"", "packages", "replies", "updates"}) {
    if (!MakePrivateDirectory(root + sub)) {
      error = "cannot make " + root + sub + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

bool MakePrivateDirectory(const std::string& path) {
  if (path.empty()) return false;
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    std::string prefix = path.substr(0, pos);
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return DirectoryExists(path);
}

bool WritePrivateFile(const std::string& path, std::span<const uint8_t> bytes, std::string& error) {
  StagedFile out(path);
  if (out.ok() && out.Write(bytes) && out.Commit()) return true;
  error = std::strerror(out.error() ? out.error() : EIO);
  return false;
}

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace vl::service
