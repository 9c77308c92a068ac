/*
 * Finds the directories the program works with and supplies the path helpers behind them. Each
 * directory function reads the environment afresh, tries the program's own variable first, then an
 * XDG variable, then a folder below the home directory, so nothing is cached between calls. An
 * empty string means "unknown" all the way through: JoinPath and WithTrailingSlash are written so
 * that it never turns into "/". The last functions test directories with stat and create them one
 * level at a time.
 */
#include "core/platform/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "core/platform/regular_file.h"

namespace vl {
namespace {

// A variable that is set but empty counts as unset, so callers test only for an empty string.
std::string EnvOr(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : std::string();
}

// Empty when the home directory is unknown: then so is every directory below it.
std::string XdgOr(const char* var, const char* fallback_below_home) {
  std::string base = EnvOr(var);
  if (base.empty()) {
    std::string home = HomeDirectory();
    // Stopping here matters: JoinPath with an empty directory would give the bare fallback, a path
    // relative to the current directory.
    if (home.empty()) return {};
    base = JoinPath(home, fallback_below_home);
  }
  return WithTrailingSlash(JoinPath(base, "vendlink"));
}

// Unlike ParentDirectory, gives an empty string rather than "./" when there is no slash, so that
// an unknown executable path stays recognisable as unknown.
std::string DirectoryPart(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExecutablePath() {
  std::array<char, 4096> exe{};
  ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size() - 1);
  // readlink writes no terminating zero, so the length has to come from n; a failed call gives an
  // empty string.
  return n > 0 ? std::string(exe.data(), static_cast<size_t>(n)) : std::string();
}

// Programs built and run in the build tree (the tests, the program before it is installed) take
// the shipped files the build puts in its share/ folder.
bool IsBuildTreeProgram(const std::string& exe) {
  const std::string_view share = VENDLINK_SHARE_DIR_BUILD;
  // Drops the last six characters, so the build constant must end in "/share": "/b/share" gives
  // the root "/b". The slash added in the comparison keeps "/b2/vendlink" from matching.
  const std::string build_root(share.substr(0, share.size() - std::string_view("/share").size()));
  return exe.rfind(build_root + "/", 0) == 0;
}

}  // namespace

std::string HomeDirectory() {
  std::string home = EnvOr("HOME");
  return home.empty() ? PasswordDatabaseHome(::getuid()) : home;
}

std::string PasswordDatabaseHome(uid_t uid) {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it knows no limit; 16384 is then the starting size. The loop doubles it
  // on ERANGE until it reaches 1 MiB, and a result that still does not fit leaves found null,
  // hence an empty answer.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  if (!found || !found->pw_dir || found->pw_dir[0] != '/') return {};
  // pw_dir points into buffer, so the conversion to a string must happen before buffer goes.
  return found->pw_dir;
}

std::vector<PathVariable> AbsolutePathVariables(std::string_view start_directory) {
  std::vector<PathVariable> changed;
  for (const char* name : {"VENDLINK_HOME", "VENDLINK_WINDIR", "VENDLINK_SHARE_DIR",
                           "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "HOME"}) {
    std::string value = EnvOr(name);
    // With no start directory there is nothing to resolve against, so relative values are left as
    // they are.
    if (value.empty() || value.front() == '/' || start_directory.empty()) continue;
    changed.push_back({name, AbsoluteAgainst(value, start_directory)});
  }
  return changed;
}

void MakePathVariablesAbsolute(std::string_view start_directory) {
  // The list is complete before the first setenv, so no value is read after a change. The final 1
  // is needed to overwrite, since each of these variables is already set.
  for (const PathVariable& v : AbsolutePathVariables(start_directory))
    ::setenv(v.name.c_str(), v.value.c_str(), 1);
}

std::string CurrentDirectory() {
  std::array<char, 4096> dir{};
  if (!::getcwd(dir.data(), dir.size())) return {};
  return WithTrailingSlash(dir.data());
}

std::string ExecutableDirectory() {
  return DirectoryPart(ExecutablePath());
}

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
  const std::string exe = ExecutablePath();
  std::string beside = WithTrailingSlash(JoinPath(DirectoryPart(exe), VENDLINK_SHARE_DIR_FROM_BIN));
  // The folder beside the executable wins when it exists. It is also returned when missing, unless
  // the program runs from the build tree; only then does the build's own share folder take over.
  if (DirectoryExists(beside) || exe.empty() || !IsBuildTreeProgram(exe)) return beside;
  return WithTrailingSlash(VENDLINK_SHARE_DIR_BUILD);
}

std::string JoinPath(std::string_view dir, std::string_view name) {
  // Returns name untouched, leading slashes included; below, they are stripped, so "/a" with "//b"
  // gives "/a/b".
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

std::string ParentDirectory(std::string_view path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string_view::npos ? std::string("./")
                                         : std::string(path.substr(0, slash + 1));
}

std::string BaseName(std::string_view path) {
  const auto slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool HasDirectoryPart(std::string_view name) {
  return name.find('/') != std::string_view::npos;
}

// Strips leading "./" only; ".." stays in the result. Against "/w", "././x" gives "/w/x", "."
// gives "/w/" and "../x" gives "/w/../x".
std::string AbsoluteAgainst(std::string_view path, std::string_view base) {
  if (path.empty() || path.front() == '/') return std::string(path);
  while (path.substr(0, 2) == "./")
    path.remove_prefix(2);
  return path == "." ? WithTrailingSlash(base) : JoinPath(base, path);
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Status MakeDirectories(const std::string& path) {
  auto fail = [](const std::string& dir, int e) {
    return MakeError(e, (dir.empty() ? std::string("(no directory)") : dir) + ": " + ErrnoText(e));
  };
  if (path.empty()) return fail(path, ENOENT);
  if (DirectoryExists(path)) return Ok();
  // Starts at 1 so that a leading slash never yields an empty prefix. For "/a/b" the prefixes
  // tried are "/a" (pos 2) and "/a/b" (pos 4, the end of the path).
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    std::string prefix = path.substr(0, pos);
    if (::mkdir(prefix.c_str(), 0700) == 0) continue;
    // EEXIST is the normal case for parents already there, and also covers another process making
    // the directory at the same moment.
    if (errno != EEXIST) return fail(prefix, errno);
    if (!DirectoryExists(prefix)) return fail(prefix, ENOTDIR);  // a file in the way
  }
  return DirectoryExists(path) ? Ok() : fail(path, ENOTDIR);
}

// Walks the same prefixes as MakeDirectories, so both stop at the same level. A file in the way
// counts as missing too, because DirectoryExists is false for it.
std::string FirstMissingDirectory(const std::string& path) {
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    std::string prefix = path.substr(0, pos);
    if (!DirectoryExists(prefix)) return prefix;
  }
  return {};
}

}  // namespace vl
