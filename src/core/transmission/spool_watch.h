// One inotify watch on a spool directory for every channel of the process that waits for files
// in it. The kernel tells each watch of every file renamed into the directory, under the
// directory's lock: a watch per session would make every answer cost as many wake-ups as there
// are sessions waiting, and keep every other writer of the directory waiting meanwhile. The one
// watch reads the events on a thread of its own and wakes only the waiter of the name.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vl {

class SpoolWatch {
 public:
  // The watch of `directory`, shared with the other users of it in this process; null when
  // inotify cannot watch it (the caller then looks at the directory at intervals only).
  static std::shared_ptr<SpoolWatch> Of(const std::string& directory);
  ~SpoolWatch();
  SpoolWatch(const SpoolWatch&) = delete;
  SpoolWatch& operator=(const SpoolWatch&) = delete;

  // From Expect on, the arrival of `name` is kept until Wait takes it or Forget drops it; one
  // waiter per name.
  void Expect(const std::string& name);
  void Forget(const std::string& name);
  // After Expect: up to `ms` for `name` to arrive; true when it did, or when events were lost and
  // it may have.
  bool Wait(const std::string& name, int ms);

 private:
  SpoolWatch(int notify, int wake);
  void Run();

  struct Waiter {
    std::condition_variable cv;
    bool arrived = false;
  };
  const int notify_, wake_;
  std::mutex mutex_;
  std::map<std::string, Waiter> waiters_;
  std::thread thread_;
};

}  // namespace vl
