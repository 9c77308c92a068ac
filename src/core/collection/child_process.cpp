#include "core/collection/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

extern char** environ;

namespace vl {
namespace {

int OpenPidDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
  const long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) {
    ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
  }
#else
  (void)pid;
#endif
  return -1;
}

}  // namespace

ChildProcess::~ChildProcess() {
  // A process still running is the user's collection and is left to finish; only our handle on
  // it goes.
  if (pidfd_ >= 0) ::close(pidfd_);
}

int ChildProcess::Start(const std::vector<std::string>& argv, const std::string& directory) {
  if (argv.empty() || argv[0].empty()) return ENOENT;
  if (started()) return EBUSY;
  // The child enters `directory` before it executes the program: a relative program path keeps
  // the meaning it has here.
  std::string program = argv[0];
  if (program[0] != '/' && !directory.empty()) {
    std::error_code ec;
    program = std::filesystem::absolute(program, ec).string();
    if (ec) return ENOENT;
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return ENOMEM;
  // The child starts in the directory itself; this process's own current directory never moves.
  if (!directory.empty()) {
    const int rc = posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    if (rc != 0) {
      posix_spawn_file_actions_destroy(&actions);
      return rc;
    }
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Signals this process ignores or handles stay out of the child's way.
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT})
    sigaddset(&defaults, sig);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return rc;
  pid_ = pid;
  pidfd_ = OpenPidDescriptor(pid);
  return 0;
}

bool ChildProcess::Reap(bool block) {
  if (!started()) return true;
  if (ended_) return true;
  for (;;) {
    int status = 0;
    const pid_t got = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    if (got == pid_) {
      status_ = status;
      ended_ = true;
      return true;
    }
    if (got == 0) return false;
    if (errno == EINTR) continue;
    // Someone else reaped it (ECHILD): it has ended all the same.
    ended_ = true;
    return true;
  }
}

bool ChildProcess::Running() {
  return !Reap(false);
}

void ChildProcess::Wait() {
  Reap(true);
}

}  // namespace vl
