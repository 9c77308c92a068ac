/*
 * Settles the folders a run works in, loads the request record from the settings file, and at the
 * end clears work files and saves the settings. RunPaths is worked out first and handed to the
 * other steps; MakeRunDirectories has to succeed before anything is read or written below those
 * paths. SettleDirectoriesForTool goes through the same folder steps but loads no request and
 * returns its trouble as text. Failed saves do not stop a run: they are gathered in a list that
 * SettingsNotSavedMessage turns into one message.
 */
#include "core/app/run_settings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/app/shipped_files.h"
#include "core/platform/paths.h"
#include "core/platform/staged_file.h"
#include "core/request/request_package.h"
#include "core/settings/key_table.h"
#include "core/settings/profile.h"

namespace vl {
namespace {

// The cause of a failed write alone, as the list of files not saved shows it beside the name.
std::string CauseOf(const Status& failed) {
  // A failure can come without an errno; strerror(0) would then describe a success, so the
  // status's own message is used.
  return failed.code() != 0 ? std::strerror(failed.code()) : failed.message();
}

void SaveOrNote(const IniFile& ini, SettingsWriteFailures& failures) {
  if (const Status saved = ini.Save(); !saved) failures.push_back({ini.path(), CauseOf(saved)});
}

bool IsNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
}

}  // namespace

RunPaths RunPaths::ForThisMachine() {
  const std::string windows = WindowsDirectory();
  const std::string module = ModuleDirectory();
  // The two file paths are asked for only when their directory is known. Otherwise they stay
  // empty, which is what Usable() tests.
  return {module, windows.empty() ? std::string() : SettingsFilePath(),
          module.empty() ? std::string() : ClientIniPath(), SharedDataDirectory()};
}

UnusableDirectory MakeRunDirectories(const RunPaths& paths) {
  using Kind = UnusableDirectory::Kind;
  const std::string home = WithTrailingSlash(HomeDirectory());
  for (const std::string& dir : {paths.module_directory, ParentDirectory(paths.settings_file)}) {
    // Only folders below the home directory depend on it, so a missing home does not matter when
    // both lie elsewhere. The trailing slash makes the prefix test exact: "/home/ann/" does not
    // match "/home/anna/x/".
    if (!home.empty() && dir.rfind(home, 0) == 0 && !DirectoryExists(home)) {
      struct stat st {};
      // When stat succeeds here, the name exists but is no directory and errno says nothing
      // useful, so ENOTDIR is given as the cause.
      const int error = ::stat(home.c_str(), &st) != 0 ? errno : ENOTDIR;
      return {Kind::kHomeMissing, home, error};
    }
    if (const Status made = MakeDirectories(dir); !made)
      return {Kind::kCannotMake, FirstMissingDirectory(dir), made.code()};
    // Creating a file in a directory takes search permission as well as write permission, so both
    // are asked for.
    if (::access(dir.c_str(), W_OK | X_OK) != 0) return {Kind::kCannotWrite, dir, errno};
  }
  return {};
}

std::string UnusableDirectoryMessage(const UnusableDirectory& problem) {
  using Kind = UnusableDirectory::Kind;
  const std::string cause = std::strerror(problem.error);
  const std::string elsewhere =
      " (or set VENDLINK_HOME and VENDLINK_WINDIR to folders you may write in) and start "
      "Vendlink again.";
  switch (problem.kind) {
    case Kind::kNone:
      break;
    case Kind::kHomeMissing:
      return "Vendlink cannot keep its settings and files in your home directory " +
             problem.directory + ": " + cause + ".\n\nSet HOME to your home directory" + elsewhere;
    case Kind::kCannotMake:
      return "Vendlink cannot make its folder " + problem.directory + ": " + cause +
             ".\n\nAllow yourself to write in " + ParentDirectory(problem.directory) + elsewhere;
    case Kind::kCannotWrite:
      return "Vendlink cannot write in its folder " + problem.directory + ": " + cause +
             ".\n\nAllow yourself to write in it" + elsewhere;
  }
  return {};
}

std::string SettleDirectoriesForTool(const RunPaths& paths) {
  if (!paths.Usable()) return std::string(kNoHomeDirectoryMessage);
  if (const UnusableDirectory unusable = MakeRunDirectories(paths))
    return UnusableDirectoryMessage(unusable);
  // What the program's start would say goes back as the tool's one message.
  class Collecting : public Prompter {
   public:
    PromptAnswer Show(const Prompt& prompt) override {
      // A later message replaces an earlier one, so the last one shown is returned.
      said = prompt.text;
      return PromptAnswer::kOk;
    }
    std::string said;
  } prompter;
  IniFile settings = IniFile::Load(paths.settings_file);
  const std::string before = settings.Text();
  const ProgramDirectories dirs =
      SettleProgramDirectories(settings, paths.module_directory, prompter);
  // An empty Temp is the sign that settling failed; the settings are then left unwritten.
  if (dirs.temp.empty()) return prompter.said;
  // Comparing the whole text before and after avoids rewriting a file that settling left as it
  // was.
  if (settings.Text() == before) return {};
  if (const Status saved = settings.Save(); !saved)
    return "The settings file " + paths.settings_file + " could not be written: " + CauseOf(saved);
  return {};
}

PreparedRun PrepareDirectoriesAndSettings(const RunPaths& paths, RequestSettings& request,
                                          Prompter& prompter) {
  PreparedRun run;
  IniFile settings = IniFile::Load(paths.settings_file);
  // This refers to the request's own record, so the assignment below also sets the directories
  // that later steps read from the request. The steps after it need them settled: the chdir, the
  // shipped files and the clean-up.
  ProgramDirectories& dirs = request.directories();
  dirs = SettleProgramDirectories(settings, paths.module_directory, prompter);
  // Relative names elsewhere in the program (the collector's own files) are relative to Main.
  [[maybe_unused]] int entered = ::chdir(dirs.main.c_str());
  run.shipped_files_failed =
      PlaceShippedFiles(paths.shared_directory, dirs.main, dirs.pif_files).failed;
  RemoveInterruptedBuilds(dirs);
  // A settings save cut short leaves its temporary beside the SettingsFile or the ClientIni.
  for (const std::string& file : {paths.settings_file, paths.client_ini})
    if (!file.empty()) RemoveStaleTemporaries(ParentDirectory(file));

  request.LoadReqInfo(settings, false);
  request.LoadInformationRequest(settings, false);
  request.LoadSendMethod(settings);
  request.LoadUserInfo(settings, false);
  request.LoadRegistrationRequest(settings, false);
  request.LoadProblemReport(settings, false);
  request.LoadComment(settings, false);
  request.LoadCollectSettings(settings);

  request.client_settings() = LoadClientSettings(paths.client_ini, HighestComPort(settings));
  // Emptied after [UserInfo] has been loaded and before the save, so this change and the settled
  // [Directories] go out in a single write.
  settings.Set(key::kUserInfo, key::kConfirmation, "");
  SaveOrNote(settings, run.not_saved);
  return run;
}

// "AB-12_3.TMP" passes. "ab.tmp" fails for its small letters, "A.B.C" for its second dot, and ".",
// ".." and hidden names for the leading dot.
bool IsWorkFileName(std::string_view name) {
  if (name.empty() || name.size() > 64 || name.front() == '.') return false;
  if (std::count(name.begin(), name.end(), '.') > 1) return false;
  return std::all_of(name.begin(), name.end(), IsNameCharacter);
}

void ClearWorkFiles(const ProgramDirectories& dirs) {
  if (!dirs.data.empty() && !dirs.working_diagnostic_file.empty())
    ::unlink(dirs.WorkingDiagnosticPath().c_str());
  if (dirs.temp.empty()) return;
  // Opened without following a link, and everything below goes by this descriptor: a Temp that
  // is swapped for a link meanwhile is not followed either.
  int dir_fd = ::open(dirs.temp.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir_fd < 0) return;
  struct stat dir_st {};
  // Checked on the open descriptor, not on the path, so the answer holds for the very directory
  // that is read below.
  if (::fstat(dir_fd, &dir_st) != 0 || !S_ISDIR(dir_st.st_mode) || dir_st.st_uid != ::geteuid()) {
    ::close(dir_fd);
    return;
  }
  DIR* dir = ::fdopendir(dir_fd);
  // fdopendir takes over the descriptor only when it succeeds; after a failure it still has to be
  // closed here.
  if (!dir) {
    ::close(dir_fd);
    return;
  }
  const uid_t user = ::geteuid();
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!IsWorkFileName(name)) continue;
    struct stat st {};
    // Without following links, a link is reported as a link, fails the regular-file test below and
    // stays where it is.
    if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != user || (st.st_mode & S_IWUSR) == 0) continue;
    ::unlinkat(dir_fd, entry->d_name, 0);
  }
  ::closedir(dir);  // closes dir_fd too
}

SettingsWriteFailures SaveRunSettings(const RunPaths& paths, RequestSettings& request) {
  SettingsWriteFailures failures;
  // Read afresh, so that sections not saved here keep what the file holds now instead of what it
  // held at start.
  IniFile settings = IniFile::Load(paths.settings_file);
  request.SaveUserInfo(settings);
  request.SaveSendMethod(settings);
  request.SaveCollectSettings(settings);
  SaveOrNote(settings, failures);
  // Tried even when the first save failed, so the list can name neither file, one or both.
  if (const Status saved = SaveClientSettings(request.client_settings(), paths.client_ini); !saved)
    failures.push_back({paths.client_ini, CauseOf(saved)});
  return failures;
}

std::string SettingsNotSavedMessage(const SettingsWriteFailures& failures) {
  std::string text = "Vendlink could not save its settings, so the changes of this run are lost:\n";
  for (const SettingsWriteFailure& f : failures)
    text += "\n" + f.path + ": " + f.reason;
  text +=
      "\n\nMake room on the disk or allow writing to that folder before Vendlink is started "
      "again.";
  return text;
}

}  // namespace vl
