// How long a command-line tool takes to start and end: `--version` of vlpkg and the other tools
// (every command of a tool starts the same way) beside `gzip --version`, the peer, run in turn in
// the same rounds so that a change in the machine's load falls on all of them.
//
//   tool_start [--runs N]
//
// Each figure is the median wall time from posix_spawn to the end of waitpid, standard output
// to /dev/null.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "timing.h"

extern char** environ;

namespace vl::bench {
namespace {

struct Program {
  const char* name;
  std::vector<std::string> argv;
  std::vector<double> seconds;
};

// One run; false when it could not be started or did not succeed.
bool RunOnce(Program& p, int null_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, null_fd, 1);
  std::vector<char*> argv;
  for (std::string& a : p.argv)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const Clock::time_point start = Clock::now();
  const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (rc != 0 || ::waitpid(pid, &status, 0) != pid) return false;
  p.seconds.push_back(Seconds(Clock::now() - start));
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace
}  // namespace vl::bench

int main(int argc, char** argv) {
  using namespace vl::bench;
  int runs = 400;
  for (int i = 1; i + 1 < argc; i += 2)
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
  std::vector<Program> programs{
      {"gzip --version (peer)", {"gzip", "--version"}, {}},
      {"vlpkg --version", {VLPKG_PATH, "--version"}, {}},
      {"vltransfer --version", {VLTRANSFER_PATH, "--version"}, {}},
      {"vendlink-service --version", {SERVICE_PATH, "--version"}, {}},
      {"modemsim --version", {MODEMSIM_PATH, "--version"}, {}},
  };
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0) return 1;
  // A few rounds first, so that every program's pages are in the page cache.
  for (int round = 0; round < runs + 20; ++round)
    for (Program& p : programs) {
      if (!RunOnce(p, null_fd)) {
        std::fprintf(stderr, "tool_start: %s failed\n", p.name);
        return 1;
      }
      if (round < 20) p.seconds.clear();
    }
  const double peer = Median(programs[0].seconds);
  std::printf("%-28s %10s %8s\n", "program", "median", "x peer");
  for (const Program& p : programs) {
    const double m = Median(p.seconds);
    std::printf("%-28s %7.2f ms %7.2fx\n", p.name, m * 1e3, m / peer);
  }
  return 0;
}
