/*
 * Turns renames into a directory into wake-ups for whoever waits for that file name. Users of one
 * directory share a watch, whose thread reads the inotify events and marks the matching waiter as
 * arrived under the mutex. A caller registers a name with Expect before anything can deliver the
 * file, then calls Wait, and ends with Forget.
 */
#include "core/transmission/spool_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>

namespace vl {

std::shared_ptr<SpoolWatch> SpoolWatch::Of(const std::string& directory) {
  static std::mutex registry_mutex;
  // Weak pointers leave ownership with the users: the last one to let go stops the thread.
  static std::map<std::string, std::weak_ptr<SpoolWatch>> registry;
  std::lock_guard lock(registry_mutex);
  for (auto it = registry.begin(); it != registry.end();)
    it = it->second.expired() ? registry.erase(it) : std::next(it);
  // The last owner can let go after the sweep, without this lock; lock() then gives null and a new
  // watch replaces the entry.
  if (auto it = registry.find(directory); it != registry.end())
    if (auto watch = it->second.lock()) return watch;
  // Files are renamed into place, so a rename is the one event to wake for.
  const int notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  const int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (notify < 0 || wake < 0 || ::inotify_add_watch(notify, directory.c_str(), IN_MOVED_TO) < 0) {
    if (notify >= 0) ::close(notify);
    if (wake >= 0) ::close(wake);
    return nullptr;
  }
  std::shared_ptr<SpoolWatch> watch;
  try {
    watch.reset(new SpoolWatch(notify, wake));
  } catch (...) {  // no thread to be had: the caller looks at intervals
    ::close(notify);
    ::close(wake);
    return nullptr;
  }
  registry[directory] = watch;
  return watch;
}

SpoolWatch::SpoolWatch(int notify, int wake)
    : notify_(notify), wake_(wake), thread_([this] { Run(); }) {}

SpoolWatch::~SpoolWatch() {
  const uint64_t one = 1;
  (void)!::write(wake_, &one, sizeof one);
  // Joined before the descriptors close, as Run still polls and reads them.
  thread_.join();
  ::close(notify_);
  ::close(wake_);
}

void SpoolWatch::Expect(const std::string& name) {
  std::lock_guard lock(mutex_);
  waiters_[name].arrived = false;
}

void SpoolWatch::Forget(const std::string& name) {
  std::lock_guard lock(mutex_);
  waiters_.erase(name);
}

bool SpoolWatch::Wait(const std::string& name, int ms) {
  std::unique_lock lock(mutex_);
  // Other names may come and go meanwhile, since map nodes do not move, but this name must not be
  // forgotten during the wait.
  Waiter& w = waiters_[name];
  w.cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return w.arrived; });
  const bool arrived = w.arrived;
  // Taken once: the next Wait needs a new rename.
  w.arrived = false;
  return arrived;
}

void SpoolWatch::Run() {
  alignas(inotify_event) std::array<char, 16384> events{};
  std::array<pollfd, 2> fds{pollfd{notify_, POLLIN, 0}, pollfd{wake_, POLLIN, 0}};
  for (;;) {
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;  // EINTR
    if (fds[1].revents) return;
    // The descriptor does not block, so an empty queue ends the loop and poll sees the wake-up
    // again.
    for (ssize_t n; (n = ::read(notify_, events.data(), events.size())) > 0;) {
      std::lock_guard lock(mutex_);
      for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events.data() + at);
        // Events vary in length: with a len of 16, the next starts 32 bytes on.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (event->mask & IN_Q_OVERFLOW) {
          // Any of them may have been lost.
          for (auto& [name, w] : waiters_) {
            w.arrived = true;
            w.cv.notify_one();
          }
        } else if (event->len > 0) {
          // A name nobody expects is dropped, not kept for a later Expect.
          if (auto it = waiters_.find(event->name); it != waiters_.end()) {
            it->second.arrived = true;
            it->second.cv.notify_one();
          }
        }
      }
    }
  }
}

}  // namespace vl
