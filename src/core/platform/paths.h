// Where the program's directories are on this platform. The Windows-era names are kept because the
// rest of the program, and the files it exchanges, speak of them:
//
//   Windows directory   $VENDLINK_WINDIR, else $XDG_CONFIG_HOME/vendlink/, else ~/.config/vendlink/
//                       (VENDLINK.INI, WIN.INI, WQXDATA.INI, DOSAPP.INI)
//   module directory    $VENDLINK_HOME, else $XDG_DATA_HOME/vendlink/, else
//   ~/.local/share/vendlink/
//                       (default Main; CLIENT.INI, VENDLINK.REQ)
//   system directory    /etc/
//   shared files        $VENDLINK_SHARE_DIR, else the build tree's share/ when the program runs
//   from
//                       the build tree, else <prefix>/share/vendlink/ (read-only files we ship)
//
// Every directory returned here ends in '/'. The environment is read at each call, so tests can
// point a process at a temporary home.
#pragma once

#include <string>
#include <string_view>

namespace vl {

std::string WindowsDirectory();
std::string ModuleDirectory();
std::string SystemDirectory();
std::string SharedDataDirectory();

// `dir` followed by `name`, with exactly one '/' between them. An empty `dir` gives `name`.
std::string JoinPath(std::string_view dir, std::string_view name);
// `dir` with a '/' at the end (unchanged when it has one or is empty).
std::string WithTrailingSlash(std::string_view dir);
// True when `name` holds a '/' (names without one are looked for in a default directory).
bool HasDirectoryPart(std::string_view name);

bool FileExists(const std::string& path);       // a regular file (or a link to one)
bool DirectoryExists(const std::string& path);  // a directory (or a link to one)
// Creates the directory and any missing parents. True when it exists afterwards.
bool MakeDirectories(const std::string& path);

// True when a name that came from outside (a package, an archive, an update list, the vendor
// service) may become the last part of a path: not empty, at most 255 bytes, no slash or backslash,
// not
// "." or "..", no control characters.
bool IsPlainFileName(std::string_view name);

}  // namespace vl
