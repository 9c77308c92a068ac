// Preparing the directories and loading the settings at start, and what the end of the run
// clears and saves. The GUI's application object calls these in its start-up and end sequences.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/platform/prompter.h"
#include "core/settings/request_settings.h"

namespace vl {

// Shown when no directory for the settings can be told; the program then does not start.
inline constexpr std::string_view kNoHomeDirectoryMessage =
    "Vendlink cannot tell where to keep your settings: HOME is not set and the password "
    "database has no home directory for your user ID.\n\nSet HOME (or VENDLINK_HOME and "
    "VENDLINK_WINDIR) and start Vendlink again.";

struct RunPaths {
  std::string module_directory;  // ends in '/'
  std::string settings_file;     // VENDLINK.INI in the Windows directory
  std::string client_ini;        // CLIENT.INI in the module directory
  std::string shared_directory;  // the files the program ships

  // Where they are on this machine (core/platform/paths.h). The directories below the home
  // directory are empty when it cannot be told: see Usable().
  static RunPaths ForThisMachine();
  bool Usable() const { return !module_directory.empty() && !settings_file.empty(); }
};

// Why the folders of a run cannot be used; the program then does not start.
struct UnusableDirectory {
  enum class Kind {
    kNone,
    kHomeMissing,  // the home directory they lie below is not there (it is never made)
    kCannotMake,   // `directory` could not be made
    kCannotWrite,  // `directory` is there, but the program may not write in it
  };
  Kind kind = Kind::kNone;
  std::string directory;
  int error = 0;  // errno
  explicit operator bool() const { return kind != Kind::kNone; }
  bool operator==(const UnusableDirectory&) const = default;
};

// Makes the module directory and the Windows directory where they are missing, with their missing
// parents, but never the home directory itself (a HOME that names no directory is a mistake, not
// a place to fill), and checks that the program may write in both. Returns the first that cannot
// be used, and why.
[[nodiscard]] UnusableDirectory MakeRunDirectories(const RunPaths& paths);

// The one message for it: the directory, the cause in the system's words (strerror), and what
// to do.
std::string UnusableDirectoryMessage(const UnusableDirectory& problem);

// For a tool that works on the program's files (vltransfer): the folders and [Directories] as the
// program's start settles them (MakeRunDirectories, SettleProgramDirectories), so that what the
// tool fetches before the program's first run, or with a VENDLINK.INI written by hand, lands
// where the program looks for it. [Directories] is written back when settling changed it. → why
// the tool cannot go on, in one message; empty when it can.
[[nodiscard]] std::string SettleDirectoriesForTool(const RunPaths& paths);

// A settings file that could not be written, and why.
struct SettingsWriteFailure {
  std::string path;
  std::string reason;
  bool operator==(const SettingsWriteFailure&) const = default;
};
using SettingsWriteFailures = std::vector<SettingsWriteFailure>;

// What start-up could not do; the run goes on with the settings it read.
struct PreparedRun {
  SettingsWriteFailures not_saved;  // the SettingsFile, when [Directories] could not be written
  int shipped_files_failed = 0;     // shipped files that could be neither linked nor copied
};

// Reads and settles the directories, makes Main the current directory, writes [Directories]
// back, puts the shipped files in place, removes what interrupted package builds left behind in
// Data and Temp, then loads the request record's sections in this order:
// [ReqInfo], [Information Request], [SendMethod], [UserInfo], [Registration Request],
// [Support Request], [How To Request] or [Customer Feedback], [Settings] (all but [SendMethod],
// [UserInfo] and [Settings] as a reset); reads [Client] of CLIENT.INI and writes an empty
// Confirmation into [UserInfo]. The SettingsFile is read once and written once.
[[nodiscard]] PreparedRun PrepareDirectoriesAndSettings(const RunPaths& paths,
                                                        RequestSettings& request,
                                                        Prompter& prompter);

// Deletes the working DiagnosticFile in Data, and the work files the program leaves in Temp:
// regular files with names of the program's own form (IsWorkFileName), owned by the user and not
// read-only to them (no owner write bit, which the superuser too respects here). Temp is cleared
// only when it is a real directory, not a link, and owned by the user; links in it are never
// followed.
void ClearWorkFiles(const ProgramDirectories& dirs);

// The names the program gives the files it makes in Temp: request packages, transfer files and
// fetched replies under their 8.3-style numbered or confirmation names, in capitals, digits, '-'
// and '_', with at most one '.'. A name of any other form was not made by the program.
bool IsWorkFileName(std::string_view name);

// Saves [UserInfo], [SendMethod] and [Settings] to the SettingsFile (one write) and [Client] to
// CLIENT.INI. Returns the files that could not be written.
[[nodiscard]] SettingsWriteFailures SaveRunSettings(const RunPaths& paths,
                                                    RequestSettings& request);

// The one message the user gets when the settings of a run could not be saved.
std::string SettingsNotSavedMessage(const SettingsWriteFailures& failures);

}  // namespace vl
