// The program directories, fixed for the run once start-up has prepared them. They are keys of
// [Directories] in the SettingsFile and travel with the request record.
//
//   Main       default: the module directory        base of the others; the current directory
//   Program    default: Main                        current while a collector runs
//   Data       default: Main/Data                   request packages, the working DiagnosticFile
//   PIF Files  default: Main/PIF                    program information files for the collector
//   Reply      default: Main/Reply                  reply folders
//   Update     default: Main/Update                 database update files
//   Temp       always Data/TEMP (never read)        temporary files; emptied at exit
//
// "Cannot be made current" means here: is not a directory that can be entered. No drive letters.
#pragma once

#include <string>
#include <string_view>

#include "core/platform/prompter.h"
#include "core/settings/profile.h"

namespace vl {

struct ProgramDirectories {
  std::string main;
  std::string program;
  std::string data;
  std::string pif_files;
  std::string reply;
  std::string update;
  std::string temp;                     // empty when no temporary directory could be made
  std::string working_diagnostic_file;  // the name of the working DiagnosticFile, in Data

  // The working DiagnosticFile's full path.
  std::string WorkingDiagnosticPath() const;
  bool operator==(const ProgramDirectories&) const = default;
};

// Reads Main, Program, Data, PIF Files, Reply and Update from [Directories] of the SettingsFile
// (read by the caller), with the defaults above; Temp is left empty.
ProgramDirectories ReadProgramDirectories(const IniFile& settings,
                                          const std::string& module_directory);

// Applies the fallbacks: a Main or Program that cannot be entered becomes the module directory,
// respectively Main; Data, PIF Files, Update and Reply are created (the last level only, private
// to the user) when they cannot be entered, and become Main when that fails too; Temp is Data/TEMP,
// else Main/TEMP, each created when needed, else empty with the message "Unable to create temporary
// directories" (caption "Directory Error").
void ResolveProgramDirectories(ProgramDirectories& dirs, const std::string& module_directory,
                               Prompter& prompter);

// What the program's start does with the directories, in one call shared by whatever works on the
// program's files: read them from `settings` (ReadProgramDirectories), apply the fallbacks
// (ResolveProgramDirectories) and put them back (PutProgramDirectories); the caller saves.
ProgramDirectories SettleProgramDirectories(IniFile& settings, const std::string& module_directory,
                                            Prompter& prompter);

// Puts all seven into [Directories] in the order Main, Program, Data, PIF Files, Reply, Temp,
// Update, so that the SettingsFile names the directories in use once the caller saves it.
void PutProgramDirectories(const ProgramDirectories& dirs, IniFile& settings);

// True when `path` is a directory that could be made the current directory.
bool CanEnterDirectory(const std::string& path);

}  // namespace vl
