#include "core/platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace vl {
namespace {

std::string EnvOr(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : std::string();
}

std::string HomeDirectory() {
  std::string home = EnvOr("HOME");
  return home.empty() ? std::string("/tmp") : home;
}

std::string XdgOr(const char* var, const char* fallback_below_home) {
  std::string base = EnvOr(var);
  if (base.empty()) base = JoinPath(HomeDirectory(), fallback_below_home);
  return WithTrailingSlash(JoinPath(base, "vendlink"));
}

bool IsBuildTreeProgram(std::string* share) {
  char exe[4096];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return false;
  std::string path(exe, static_cast<size_t>(n));
  std::string build = VENDLINK_SHARE_DIR_BUILD;
  std::string build_root = build.substr(0, build.size() - std::string_view("/share").size());
  if (path.rfind(build_root + "/", 0) != 0) return false;
  *share = build;
  return true;
}

}  // namespace

std::string WindowsDirectory() {
  std::string dir = EnvOr("VENDLINK_WINDIR");
  return dir.empty() ? XdgOr("XDG_CONFIG_HOME", ".config") : WithTrailingSlash(dir);
}

std::string ModuleDirectory() {
  std::string dir = EnvOr("VENDLINK_HOME");
  return dir.empty() ? XdgOr("XDG_DATA_HOME", ".local/share") : WithTrailingSlash(dir);
}

std::string SystemDirectory() {
  return "/etc/";
}

std::string SharedDataDirectory() {
  std::string dir = EnvOr("VENDLINK_SHARE_DIR");
  if (!dir.empty()) return WithTrailingSlash(dir);
  std::string build;
  if (IsBuildTreeProgram(&build)) return WithTrailingSlash(build);
  return WithTrailingSlash(VENDLINK_SHARE_DIR_INSTALLED);
}

std::string JoinPath(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string out(dir);
  if (out.back() != '/') out += '/';
  while (!name.empty() && name.front() == '/')
    name.remove_prefix(1);
  out += name;
  return out;
}

std::string WithTrailingSlash(std::string_view dir) {
  std::string out(dir);
  if (!out.empty() && out.back() != '/') out += '/';
  return out;
}

bool HasDirectoryPart(std::string_view name) {
  return name.find('/') != std::string_view::npos;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeDirectories(const std::string& path) {
  if (path.empty()) return false;
  if (DirectoryExists(path)) return true;
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    std::string prefix = path.substr(0, pos);
    if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return DirectoryExists(path);
}

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
  return true;
}

}  // namespace vl
