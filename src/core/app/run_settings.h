// Preparing the directories and loading the settings at start, and what the end of the run
// clears and saves. The GUI's application object calls these in its start-up and end sequences.
#pragma once

#include <string>

#include "core/platform/prompter.h"
#include "core/settings/request_settings.h"

namespace vl {

struct RunPaths {
  std::string module_directory;  // ends in '/'
  std::string settings_file;     // VENDLINK.INI in the Windows directory
  std::string client_ini;        // CLIENT.INI in the module directory
  std::string shared_directory;  // the files the program ships

  // Where they are on this machine (core/platform/paths.h).
  static RunPaths ForThisMachine();
};

// Reads and settles the directories, makes Main the current directory, writes [Directories]
// back, puts the shipped files in place, removes what interrupted package builds left behind in
// Data and Temp, then loads the request record's sections in this order:
// [ReqInfo], [Information Request], [SendMethod], [UserInfo], [Registration Request],
// [Support Request], [How To Request] or [Customer Feedback], [Settings] (all but [SendMethod],
// [UserInfo] and [Settings] as a reset); reads [Client] of CLIENT.INI and writes an empty
// Confirmation into [UserInfo].
void PrepareDirectoriesAndSettings(const RunPaths& paths, RequestSettings& request,
                                   Prompter& prompter);

// Deletes the working DiagnosticFile in Data, and every regular file in Temp that the user may
// write (read-only files and directories stay).
void ClearWorkFiles(const ProgramDirectories& dirs);

// Saves [UserInfo], [SendMethod] and [Settings] to the SettingsFile and [Client] to CLIENT.INI.
void SaveRunSettings(const RunPaths& paths, RequestSettings& request);

// Read-only here means what it means to the user: no write permission for them in the file's
// mode, whoever they are (so that the superuser does not sweep away what is marked read-only).
bool IsReadOnlyForUser(const std::string& path);

}  // namespace vl
