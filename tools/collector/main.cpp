// WQXDATA.EXE (also installed as QXDATA.EXE): the diagnostic collector. The program starts it as
//
//   WQXDATA.EXE /P:<Windows directory>/VENDLINK       (or /P:<path of WQXDATA.INI>)
//
// and waits for it to end. It reads [Collect] of WQXDATA.INI in that directory, examines this
// machine, writes the DiagnosticFile Data/FileName and sets [Collect] Success to "1" when the file
// is complete ("0" from the start, so that a run that fails or is stopped never reports success).
// With a display it shows a small "WQXDATA" window with its progress; without one, or with
// --no-window, progress goes to standard error. It needs no privilege and asks for none.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "collection.h"
#include "command_line.h"
#include "core/platform/paths.h"
#include "core/settings/collect_options.h"
#include "core/settings/key_table.h"
#include "core/settings/profile.h"
#include "core/summary/diagnostic_records.h"
#include "system_files.h"

extern char** environ;

namespace vl::collector {
namespace {

using tools::kExitFailed;
// Beyond the statuses every tool has: the user stopped the collection.
constexpr int kExitCancelled = 3;
constexpr std::string_view kDefaultFileName = "VENDLINK.QX_";
constexpr std::string_view kWindowHelper = "libexec/wqxdata-window";

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) {
  g_stop = 1;
}

// WQXDATA.INI from the /P: value: the file itself when it names one, else the file in the
// directory of the value ("<Windows directory>/VENDLINK").
std::string SettingsPath(std::string_view p) {
  if (p.empty()) return WindowsDirectory() + std::string(key::kWqxdataIni);
  std::string value(p);
  if (Lower(value).ends_with(".ini")) return value;
  if (IsDirectory(value)) return JoinPath(value, key::kWqxdataIni);
  size_t slash = value.find_last_of('/');
  std::string dir = slash == std::string::npos ? std::string(".") : value.substr(0, slash + 1);
  return JoinPath(dir, key::kWqxdataIni);
}

bool PlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

bool SetSuccess(const std::string& ini_path, bool success) {
  IniFile ini = IniFile::Load(ini_path);
  ini.Set(key::kCollect, key::kSuccess, success ? "1" : "0");
  return ini.Save().ok();
}

std::string ExecutableDirectory() {
  std::string self = RealPath("/proc/self/exe");
  size_t slash = self.find_last_of('/');
  return slash == std::string::npos ? std::string() : self.substr(0, slash + 1);
}

// Progress to standard error.
class StderrProgress : public Progress {
 public:
  void Step(int percent, std::string_view area) override {
    std::fprintf(stderr, "WQXDATA: %3d%%  %.*s\n", percent, static_cast<int>(area.size()),
                 area.data());
  }
  bool Cancelled() override { return g_stop != 0; }
};

// Progress to the window helper, a small Qt program that reads "percent area" lines on its
// standard input and ends when they end; it ends with kExitCancelled when the user cancels.
class WindowProgress : public Progress {
 public:
  bool Start(const std::string& helper) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    char* argv[] = {const_cast<char*>(helper.c_str()), nullptr};
    int rc = ::posix_spawn(&pid_, helper.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (rc != 0) {
      ::close(fds[1]);
      pid_ = -1;
      return false;
    }
    fd_ = fds[1];
    return true;
  }
  void Step(int percent, std::string_view area) override {
    // A window that could not stay (no usable display after all) leaves the progress to
    // standard error.
    if (fd_ < 0) return fallback_.Step(percent, area);
    std::string line = std::to_string(percent) + " " + std::string(area) + "\n";
    if (::write(fd_, line.data(), line.size()) < 0) Close();
  }
  bool Cancelled() override {
    if (g_stop) return true;
    if (pid_ > 0) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        cancelled_ = WIFEXITED(status) && WEXITSTATUS(status) == kExitCancelled;
        Close();
      }
    }
    return cancelled_;
  }
  // Lets the window close and waits for it.
  void Finish() {
    Close();
    if (pid_ > 0) {
      int status;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      pid_ = -1;
    }
  }
  ~WindowProgress() override { Finish(); }

 private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  pid_t pid_ = -1;
  int fd_ = -1;
  bool cancelled_ = false;
  StderrProgress fallback_;
};

int Fail(const std::string& message) {
  std::fprintf(stderr, "WQXDATA: %s\n", message.c_str());
  return kExitFailed;
}

int Run(int argc, char** argv) {
  // Everything the collector creates is private to the user.
  ::umask(077);
  // "/P:" (and the DOS help switch "/?") is the interface the program starts the collector by,
  // taken exactly as it is; the rest are options.
  std::string p;
  std::vector<const char*> words{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.size() >= 3 && arg[0] == '/' && (arg[1] == 'P' || arg[1] == 'p') && arg[2] == ':')
      p = std::string(arg.substr(3));
    else
      words.push_back(arg == "/?" ? "--help" : argv[i]);
  }
  const std::string self = argv[0];
  tools::CommandLine line("WQXDATA", "[/P:DIRECTORY/VENDLINK | /P:WQXDATA.INI] [--no-window]",
                          "Collects this machine's configuration into the diagnostic file that "
                          "[Collect] of\nWQXDATA.INI names (keys Data and FileName), and sets "
                          "[Collect] Success to 1 when\nthe file is complete. Without /P: the "
                          "Windows directory of Vendlink is used.");
  line.SetProgramName(self.substr(self.find_last_of('/') + 1));
  bool no_window = false;
  line.AddFlag(nullptr, "--no-window", no_window,
               "progress on standard error even when a display is there");
  line.SetExitStatusText(
      "Exit status: 0 complete, 1 failed, 2 wrong usage, 3 stopped (Cancel, Ctrl+C).");
  if (auto status = line.Parse(static_cast<int>(words.size()), words.data())) return *status;
  const std::string ini_path = SettingsPath(p);
  if (!SetSuccess(ini_path, false)) return Fail("cannot write " + ini_path);

  const IniFile ini = IniFile::Load(ini_path);
  auto get = [&](std::string_view k) { return ini.Get(key::kCollect, k).value_or(""); };
  const std::string data = get(key::kData);
  std::string file_name = get(key::kFileName);
  if (file_name.empty()) file_name = kDefaultFileName;
  if (!PlainName(file_name))
    return Fail("[Collect] FileName must be a plain file name, not \"" + file_name + "\"");
  if (data.empty() || !IsDirectory(data))
    return Fail("[Collect] Data names no directory: \"" + data + "\"");
  const std::string path = JoinPath(data, file_name);
  // A file left by an earlier run must not pass for this run's.
  ::unlink(path.c_str());

  CollectOptions options;
  options.description = get(key::kDescription);
  options.level = static_cast<int>(ParseNumber(get(key::kLevel), 1));
  options.run_mode = static_cast<int>(ParseNumber(get(key::kMethod), 2));
  options.tests = get(key::kCollectExclusion);
  if (std::string t = Trim(options.tests); t.empty() || Lower(t) == Lower(kExclusionPrefix)) {
    // No test areas given: those of the level.
    const int level = options.level >= 0 && options.level <= 2 ? options.level : 1;
    options.tests = kLevelTestAreas[static_cast<size_t>(level)];
  }
  options.started_as = Lower(self.substr(self.find_last_of('/') + 1)) == "qxdata.exe"
                           ? records::collector_record::kStartedAsQxdata
                           : records::collector_record::kStartedAsWqxdata;

  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  ::sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP})
    ::sigaction(sig, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool has_display = (display && *display) || (wayland && *wayland);
  WindowProgress window;
  StderrProgress stderr_progress;
  Progress* progress = &stderr_progress;
  if (!no_window && has_display && window.Start(ExecutableDirectory() + std::string(kWindowHelper)))
    progress = &window;

  CollectResult result = RunCollection(options, *progress, path);
  window.Finish();
  if (result.outcome == Outcome::kCancelled) {
    std::fprintf(stderr, "WQXDATA: collection stopped; no diagnostic file written\n");
    return kExitCancelled;
  }
  if (result.outcome != Outcome::kComplete) return Fail(result.error);
  if (!SetSuccess(ini_path, true)) {
    ::unlink(path.c_str());
    return Fail("cannot write " + ini_path);
  }
  std::fprintf(stderr, "WQXDATA: %s written (%llu bytes, %d sections)\n", path.c_str(),
               static_cast<unsigned long long>(result.bytes), result.sections);
  return 0;
}

}  // namespace
}  // namespace vl::collector

int main(int argc, char** argv) {
  return vl::collector::Run(argc, argv);
}
