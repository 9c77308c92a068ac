// A program the collection starts: spawned from an argument vector (never through a shell), with
// a descriptor that becomes readable when it ends, so that a window can keep its event loop
// turning while it waits instead of sleeping or polling.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vl {

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts argv[0] with `argv`, in `directory` when it is not empty; the program inherits the
  // environment. → 0 when it started, else the error number of the failure (the program is
  // missing, cannot be executed, the directory cannot be entered, ...).
  int Start(const std::vector<std::string>& argv, const std::string& directory = {});

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Readable once the process has ended; −1 where the kernel offers no process descriptors
  // (then Running() has to be asked from time to time).
  int exit_descriptor() const { return pidfd_; }

  // False once the process has ended (it is then reaped and exit_status() holds its status).
  bool Running();
  // Blocks until the process ends. For tools and tests; a window waits through its event loop.
  void Wait();
  // The status as waitpid gives it; −1 while unknown.
  int exit_status() const { return status_; }

 private:
  bool Reap(bool block);

  pid_t pid_ = -1;
  int pidfd_ = -1;
  int status_ = -1;
  bool ended_ = false;
};

}  // namespace vl
