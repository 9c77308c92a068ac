#include "core/app/run_settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/app/shipped_files.h"
#include "core/platform/paths.h"
#include "core/request/request_package.h"
#include "core/settings/key_table.h"
#include "core/settings/profile.h"

namespace vl {

RunPaths RunPaths::ForThisMachine() {
  return {ModuleDirectory(), SettingsFilePath(), ClientIniPath(), SharedDataDirectory()};
}

void PrepareDirectoriesAndSettings(const RunPaths& paths, RequestSettings& request,
                                   Prompter& prompter) {
  ProgramDirectories& dirs = request.directories();
  dirs = ReadProgramDirectories(paths.settings_file, paths.module_directory);
  ResolveProgramDirectories(dirs, paths.module_directory, prompter);
  // Relative names elsewhere in the program (the collector's own files) are relative to Main.
  [[maybe_unused]] int entered = ::chdir(dirs.main.c_str());
  WriteProgramDirectories(dirs, paths.settings_file);
  PlaceShippedFiles(paths.shared_directory, dirs.main, dirs.pif_files);
  RemoveInterruptedBuilds(dirs);

  const std::string& file = paths.settings_file;
  request.LoadReqInfo(file, false);
  request.LoadInformationRequest(file, false);
  request.LoadSendMethod(file);
  request.LoadUserInfo(file, false);
  request.LoadRegistrationRequest(file, false);
  request.LoadProblemReport(file, false);
  request.LoadComment(file, false);
  request.LoadCollectSettings(file);

  request.client_settings() = LoadClientSettings(paths.client_ini, HighestComPort());
  PutProfileText(key::kUserInfo, key::kConfirmation, "", file);
}

bool IsReadOnlyForUser(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  mode_t bit = S_IWOTH;
  if (st.st_uid == ::geteuid())
    bit = S_IWUSR;
  else if (st.st_gid == ::getegid())
    bit = S_IWGRP;
  return (st.st_mode & bit) == 0;
}

void ClearWorkFiles(const ProgramDirectories& dirs) {
  if (!dirs.data.empty() && !dirs.working_diagnostic_file.empty())
    ::unlink(dirs.WorkingDiagnosticPath().c_str());
  if (dirs.temp.empty()) return;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dirs.temp, ec)) {
    std::string path = entry.path().string();
    // symlink_status: a link is not a regular file, so nothing outside Temp is ever reached.
    if (!std::filesystem::is_regular_file(entry.symlink_status(ec))) continue;
    if (IsReadOnlyForUser(path)) continue;
    ::unlink(path.c_str());
  }
}

void SaveRunSettings(const RunPaths& paths, RequestSettings& request) {
  request.SaveUserInfo(paths.settings_file);
  request.SaveSendMethod(paths.settings_file);
  request.SaveCollectSettings(paths.settings_file);
  SaveClientSettings(request.client_settings(), paths.client_ini);
}

}  // namespace vl
