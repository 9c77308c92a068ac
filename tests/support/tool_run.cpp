/*
 * Runs a program to its end with its standard output sent to a file, then reads that file back as
 * the result.
 */
#include "support/tool_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "core/platform/atomic_file.h"

extern "C" char** environ;

namespace vl::test {

ToolRun RunTool(const std::string& program, std::vector<std::string> args,
                const std::string& out_file) {
  // Must come before the loop below: argv points into the strings of `args`, and a later insertion
  // would move them.
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  ToolRun run;
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    // A child ended by a signal has no exit status, so the initial −1 stays.
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = ReadWholeFile(out_file).value_or({});
  return run;
}

}  // namespace vl::test
