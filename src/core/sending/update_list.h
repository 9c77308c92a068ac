// Updates of the program's data files: the list UPDATES.VER that the vendor service offers, the
// files a run still needs from it, and their installation below the Main directory.
//
// UPDATES.VER, in initialisation-file syntax, fetched into the Update directory:
//
//   section       key          meaning
//   [Versions]    Begin, End   first and last version offered; 0 or missing: nothing offered
//   [n]           Begin, End   first and last file index of version n (n in decimal)
//   [n]           File<k>      a file name; a leading "+" marks a file whose content is appended
//                              to the destination rather than copied over it
//   [Filepaths]   <name>       destination directory of the file (named without its "+"),
//                              relative to Main; a leading ".\" is ignored
//   [Hashes]      <name>       "SIZE DIGEST" of the file           (core/transmission/
//   [Signature]   Ed25519      the service's signature of the list  update_signature.h)
//
// The list comes from outside, so neither a file name nor a destination is taken on trust: a file
// name must be a plain name, and a destination must stay below Main — no absolute path, no "..",
// no "\" (but for the leading ".\"), no symbolic link on the way. An entry that fails is left out
// of the needed files, as one without a destination is: it is never fetched.
//
// The installed version is [Versions] Dbase of the SettingsFile (0 when absent).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/profile.h"

namespace vl {

inline constexpr std::string_view kUpdateListName = "UPDATES.VER";
inline constexpr size_t kUpdateNameLimit = 259;
// An appended file is read in one block of less than 64 KB.
inline constexpr uint32_t kAppendLimit = 65535;

struct NeededFile {
  std::string name;         // without the "+"
  std::string destination;  // as the list gives it, the leading ".\" removed
  bool append = false;
  int16_t version = 0;
  uint32_t expected_size = 0;  // filled in before the download

  bool operator==(const NeededFile&) const = default;
};

// The destination directory below `main` (ending in '/'), or an empty text when `destination`
// would leave Main: absolute, a ".." or "." part, a "\" other than a leading ".\", a control
// character, or an empty part between separators. Nothing left once the leading ".\" is gone
// means Main itself.
std::string ConfinedDestination(std::string_view main, std::string_view destination);

// The files still needed from `list` for an installation whose installed version is
// `installed_version`, in list order.
std::vector<NeededFile> NeededFilesOf(const IniFile& list, int installed_version);

// The same from UPDATES.VER in `update_dir`, which must have `expected_size` bytes (else the list
// is empty).
std::vector<NeededFile> ReadNeededFiles(const std::string& update_dir, uint32_t expected_size,
                                        int installed_version);

struct InstallResult {
  int installed = 0;                 // files placed (same-path files included)
  int failed = 0;                    // left in the Update directory
  bool version_not_written = false;  // Dbase could not be written for a file placed
};

// Places each file of `files` (all fetched into `update_dir`) below `main`, in list order, and
// writes the version of each one placed to [Versions] Dbase of `settings_file`:
//
//   - an append entry: its content is appended to the destination file whose extension is
//     replaced by ".txt" (created when missing); the source must have exactly the expected size,
//     less than 64 KB;
//   - any other entry: the destination file is replaced by the source, which must have exactly the
//     expected size; a source that is the destination itself is left where it is and counts as
//     placed.
//
// Every destination file is replaced atomically (a new one is private to the user), never through
// a symbolic link; the source of a placed file is deleted. A file that cannot be placed stays in
// the Update directory and the next entry follows.
[[nodiscard]] InstallResult InstallUpdates(const std::vector<NeededFile>& files,
                                           const std::string& main, const std::string& update_dir,
                                           const std::string& settings_file);

// Deletes `files` from `update_dir`, and UPDATES.VER with them: what a run fetched and did not
// install. Only files the run fetched belong here; a file of the same name that waits in Update
// from an earlier installation (a table update for the next start) is not the run's to delete.
void DeleteFetchedUpdates(const std::vector<NeededFile>& files, const std::string& update_dir);

}  // namespace vl
