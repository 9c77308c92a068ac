// Where the program's directories are on this platform. The Windows-era names are kept because the
// rest of the program, and the files it exchanges, speak of them:
//
//   Windows directory   $VENDLINK_WINDIR, else $XDG_CONFIG_HOME/vendlink/, else
//                       ~/.config/vendlink/ (VENDLINK.INI, WIN.INI, WQXDATA.INI, DOSAPP.INI)
//   module directory    $VENDLINK_HOME, else $XDG_DATA_HOME/vendlink/, else
//                       ~/.local/share/vendlink/ (default Main; CLIENT.INI, VENDLINK.REQ)
//   system directory    /etc/
//   shared files        $VENDLINK_SHARE_DIR, else the share folder beside the executable's
//                       (<prefix>/bin/vendlink → <prefix>/share/vendlink/, whatever the prefix),
//                       else the build tree's share/ for programs run from the build tree
//
// ~ is $HOME, or the home directory the password database gives for the user when HOME is not
// set; a directory that needs it is empty when neither tells it (HomeDirectory()).
//
// Every directory returned here ends in '/'. The environment is read at each call, so tests can
// point a process at a temporary home; MakePathVariablesAbsolute settles relative values once, at
// start, before the program changes its current directory.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/platform/result.h"

namespace vl {

std::string WindowsDirectory();
std::string ModuleDirectory();
std::string SystemDirectory();
std::string SharedDataDirectory();

// $HOME, else the password database's home directory of the real user; empty when neither
// names one. Never a shared directory such as /tmp, which another user could have prepared.
std::string HomeDirectory();
// The password database's home directory of `uid`; empty when it has no entry or no directory.
std::string PasswordDatabaseHome(uid_t uid);

// The variables that name directories (VENDLINK_HOME, VENDLINK_WINDIR, VENDLINK_SHARE_DIR,
// XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_RUNTIME_DIR, HOME): a relative value becomes absolute
// against `start_directory`, so that it keeps naming the same place after a change of directory.
// AbsolutePathVariables gives the names and new values without touching the environment, for a
// program whose toolkit guards the environment with a lock of its own (setenv beside a thread
// that reads it is a crash); MakePathVariablesAbsolute sets them with setenv, for a program that
// runs no other thread yet.
struct PathVariable {
  std::string name;
  std::string value;
};
std::vector<PathVariable> AbsolutePathVariables(std::string_view start_directory);
void MakePathVariablesAbsolute(std::string_view start_directory);

// The current directory, ending in '/'; empty when it cannot be told.
std::string CurrentDirectory();
// The directory of the running program's executable, ending in '/'; empty when it cannot be told.
std::string ExecutableDirectory();

// `dir` followed by `name`, with exactly one '/' between them. An empty `dir` gives `name`.
std::string JoinPath(std::string_view dir, std::string_view name);
// `dir` with a '/' at the end (unchanged when it has one or is empty).
std::string WithTrailingSlash(std::string_view dir);
// The directory part of `path`, up to and including its last '/'; "./" when it has none.
std::string ParentDirectory(std::string_view path);
// The part of `path` after its last '/' (all of it when it has none).
std::string BaseName(std::string_view path);
// True when `name` holds a '/' (names without one are looked for in a default directory).
bool HasDirectoryPart(std::string_view name);
// `path` made absolute against `base` when it is relative; unchanged when empty or absolute.
std::string AbsoluteAgainst(std::string_view path, std::string_view base);

bool FileExists(const std::string& path);       // a regular file (or a link to one)
bool DirectoryExists(const std::string& path);  // a directory (or a link to one)
// Creates the directory and any missing parents, each private to the user (0700). It worked when
// the directory exists afterwards; otherwise the error's code is the errno of the cause and its
// message names the directory that could not be made and why ("/home/ann/.config: permission
// denied").
[[nodiscard]] Status MakeDirectories(const std::string& path);
// The first directory on the way to `path` that does not exist: the one a failed
// MakeDirectories could not make; empty when all of them exist.
std::string FirstMissingDirectory(const std::string& path);

}  // namespace vl
