#include "core/settings/send_method_options.h"

#include <sys/stat.h>

#include <array>

#include "core/names/plain_name.h"
#include "core/platform/paths.h"

namespace vl {
namespace {

std::string_view WithoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/')
    path.remove_suffix(1);
  return path;
}

bool SameDirectory(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && S_ISDIR(sa.st_mode) &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

std::string_view SendMethodName(SendMethod method) {
  switch (method) {
    case SendMethod::kModem:
      return "Modem";
    case SendMethod::kInternet:
      return "Internet";
    case SendMethod::kLan:
      return "LAN";
  }
  return "None.";
}

LanDirectoryCheck CheckLanDirectory(std::string_view text, std::string_view own_directory) {
  const std::string path(text);
  if (!own_directory.empty() &&
      (SameNameIgnoringCase(WithoutTrailingSlashes(text), WithoutTrailingSlashes(own_directory)) ||
       SameDirectory(path, std::string(own_directory))))
    return LanDirectoryCheck::kConflict;
  if (text.empty()) return LanDirectoryCheck::kEmpty;
  if (text.front() != '/' || !DirectoryExists(path)) return LanDirectoryCheck::kNotAFullPath;
  return LanDirectoryCheck::kOk;
}

std::string LanDirectoryMessage(LanDirectoryCheck check, std::string_view text) {
  const std::string quoted = "'" + std::string(text) + "'";
  switch (check) {
    case LanDirectoryCheck::kConflict:
      return quoted +
             " conflicts with program specific directories.\nUsing this directory may cause your "
             "files to become corrupted.";
    case LanDirectoryCheck::kEmpty:
      return "You have entered an empty directory, please retype\nanother directory or use the "
             "'Browse' button.";
    case LanDirectoryCheck::kNotAFullPath:
      return quoted +
             " is not a valid full path name.\nPlease use another one, or use the 'Browse' button.";
    case LanDirectoryCheck::kOk:
      break;
  }
  return {};
}

}  // namespace vl
