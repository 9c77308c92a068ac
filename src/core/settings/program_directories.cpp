/*
 * Works out the program's folders in three steps: read them from the settings with defaults,
 * replace those that cannot be used, and put the result back. SettleProgramDirectories runs the
 * steps in that order. Main is settled before the others because it is their fallback. The
 * settings change in memory only, so saving them is left to the caller.
 */
#include "core/settings/program_directories.h"

#include <sys/stat.h>
#include <unistd.h>

#include "core/platform/paths.h"
#include "core/settings/key_table.h"

namespace vl {
namespace {

// Enter it, or else make it; false when neither works. Only the last level is made: a directory
// whose parent is missing cannot be created, so a folder below a Main that is gone is not
// brought back piece by piece.
bool EnterOrCreate(const std::string& path) {
  if (CanEnterDirectory(path)) return true;
  std::string bare = path;
  // mkdir gets the path without trailing slashes; the size test keeps "/" itself from becoming
  // empty.
  while (bare.size() > 1 && bare.back() == '/')
    bare.pop_back();
  return ::mkdir(bare.c_str(), 0700) == 0 && CanEnterDirectory(path);
}

void EnterOrCreateOrMain(std::string& dir, const std::string& main) {
  if (!EnterOrCreate(dir)) dir = main;
}

}  // namespace

std::string ProgramDirectories::WorkingDiagnosticPath() const {
  return JoinPath(data, working_diagnostic_file);
}

bool CanEnterDirectory(const std::string& path) {
  // For a directory, X_OK asks for permission to enter it, not to write in it.
  return !path.empty() && DirectoryExists(path) && ::access(path.c_str(), X_OK) == 0;
}

ProgramDirectories ReadProgramDirectories(const IniFile& ini, const std::string& module_directory) {
  auto read = [&](std::string_view k, const std::string& fallback) {
    auto v = ini.Get(key::kDirectories, k);
    // A stored empty value is taken as it is; the resolving step replaces it, since an empty path
    // can be neither entered nor made.
    return v ? *v : fallback;
  };
  ProgramDirectories d;
  // Read first, because the defaults below are built from it.
  d.main = read(key::kMain, module_directory);
  d.program = read(key::kProgram, d.main);
  d.data = read(key::kData, JoinPath(d.main, key::kDataFolder));
  d.pif_files = read(key::kPifFiles, JoinPath(d.main, key::kPifFolder));
  d.reply = read(key::kReply, JoinPath(d.main, key::kReply));
  d.update = read(key::kUpdate, JoinPath(d.main, key::kUpdate));
  return d;
}

void ResolveProgramDirectories(ProgramDirectories& d, const std::string& module_directory,
                               Prompter& prompter) {
  if (!CanEnterDirectory(d.main)) d.main = module_directory;
  // Main and program are only checked, never created.
  if (!CanEnterDirectory(d.program)) d.program = d.main;
  EnterOrCreateOrMain(d.data, d.main);
  d.working_diagnostic_file = std::string(key::kWorkingDiagnosticFile);
  EnterOrCreateOrMain(d.pif_files, d.main);
  EnterOrCreateOrMain(d.update, d.main);
  EnterOrCreateOrMain(d.reply, d.main);

  // Derived from the settled data folder, not from the stored setting. If data fell back to main,
  // both attempts try the same path.
  d.temp = JoinPath(d.data, key::kTempFolder);
  if (EnterOrCreate(d.temp)) return;
  d.temp = JoinPath(d.main, key::kTempFolder);
  if (EnterOrCreate(d.temp)) return;
  // An empty temp tells callers that there is no such folder, and PutProgramDirectories stores it
  // as empty.
  d.temp.clear();
  prompter.Info(key::kUnableToCreateTempDirs, key::kDirectoryError);
}

ProgramDirectories SettleProgramDirectories(IniFile& settings, const std::string& module_directory,
                                            Prompter& prompter) {
  ProgramDirectories dirs = ReadProgramDirectories(settings, module_directory);
  ResolveProgramDirectories(dirs, module_directory, prompter);
  PutProgramDirectories(dirs, settings);
  return dirs;
}

void PutProgramDirectories(const ProgramDirectories& d, IniFile& ini) {
  ini.Set(key::kDirectories, key::kMain, d.main);
  ini.Set(key::kDirectories, key::kProgram, d.program);
  ini.Set(key::kDirectories, key::kData, d.data);
  ini.Set(key::kDirectories, key::kPifFiles, d.pif_files);
  ini.Set(key::kDirectories, key::kReply, d.reply);
  ini.Set(key::kDirectories, key::kTemp, d.temp);
  ini.Set(key::kDirectories, key::kUpdate, d.update);
}

}  // namespace vl
