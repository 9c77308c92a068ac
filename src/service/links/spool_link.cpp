#include "service/links/spool_link.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "core/platform/paths.h"
#include "core/transmission/spool_channel.h"
#include "service/links/session_log.h"
#include "service/session/service_session.h"
#include "service/storage/storage.h"

namespace vl::service {
namespace {

using Clock = std::chrono::steady_clock;

struct SpoolSession {
  std::unique_ptr<ServiceSession> session;
  uint32_t expected = 0;
  uint32_t answered = 0;
  Clock::time_point started{}, last{};
};

void RemoveSessionFiles(const std::string& dir, const std::string& session) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    auto parsed = ParseSpoolFileName(e->d_name);
    if (parsed && parsed->session == session) ::unlink(JoinPath(dir, e->d_name).c_str());
  }
  ::closedir(d);
}

// Files of no live session, older than `age`: what crashed clients and restarts leave behind.
void RemoveStaleFiles(const std::string& dir, const std::set<std::string>& live, int age_ms) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  const std::time_t now = std::time(nullptr);
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    auto parsed = ParseSpoolFileName(name);
    bool temp = IsSpoolTemporaryName(name);
    if (!parsed && !temp) continue;
    if (parsed && live.contains(parsed->session)) continue;
    struct stat st {};
    std::string path = JoinPath(dir, std::string(name));
    if (::lstat(path.c_str(), &st) == 0 && (now - st.st_mtime) * 1000 > age_ms)
      ::unlink(path.c_str());
  }
  ::closedir(d);
}

// The sessions under way on every worker, for the sweep of files that nobody will read.
class LiveSessions {
 public:
  void Add(const std::string& session) {
    std::lock_guard lock(mutex_);
    names_.insert(session);
  }
  void Remove(const std::string& session) {
    std::lock_guard lock(mutex_);
    names_.erase(session);
  }
  std::set<std::string> Names() const {
    std::lock_guard lock(mutex_);
    return names_;
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::string> names_;
};

struct SpoolPlaces {
  const std::string& send_dir;
  const std::string& reply_dir;
  const ServeOptions& options;
  const SigningKey& key;
  PartialUploads& partials;
  LiveSessions& live;
};

// The sessions whose names fall to it, each handled in number order on the worker's own thread
// with its own connection to the state. A session's messages go one after the other, but the
// sessions of different workers go side by side: each answer is flushed to disk, and a
// single thread would keep every other client waiting through every flush.
class SpoolWorker {
 public:
  SpoolWorker(const SpoolPlaces& places, std::unique_ptr<Storage> state)
      : places_(places), state_(std::move(state)) {}

  // A message file's name in the send directory, to be looked at soon.
  void Post(std::string name) {
    {
      std::lock_guard lock(mutex_);
      posted_.insert(std::move(name));
    }
    wake_.notify_one();
  }

  void Run(const std::atomic<bool>& stop) {
    auto last_sweep = Clock::now();
    while (!stop.load()) {
      std::set<std::string> names;
      {
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, std::chrono::milliseconds(100), [&] { return !posted_.empty(); });
        names.swap(posted_);
      }
      // In session and number order: the name is the session, a hyphen and the number.
      for (const std::string& name : names)
        if (auto parsed = ParseSpoolFileName(name)) Look(name, *parsed);
      if (SecondsSince(last_sweep) * 1000 > places_.options.session_timeout_ms / 4 + 1000) {
        last_sweep = Clock::now();
        Sweep();
      }
    }
    while (!sessions_.empty())
      EndSession(sessions_.begin(), "service stopped");
  }

 private:
  using Sessions = std::map<std::string, SpoolSession>;

  Sessions::iterator EndSession(Sessions::iterator it, const std::string& why) {
    SessionSummary s = it->second.session->summary();
    if (!why.empty() && s.result == "ended early") s.result = why;
    LogLine(DescribeSession(s, "lan " + it->first.substr(0, 8), SecondsSince(it->second.started)));
    // A session that said goodbye left nothing behind; any other may have.
    if (s.result != "ok") RemoveSessionFiles(places_.send_dir, it->first);
    places_.live.Remove(it->first);
    return sessions_.erase(it);
  }

  // What was passed over under a message's name (a directory, a link, a file that cannot be
  // read or deleted), by the inode it had: told once, and looked at again only when something
  // else takes the name. Trying it at every turn would spin and fill the log.
  void PassOver(const std::string& name, const std::string& path, const std::string& why) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;  // gone meanwhile: nothing to pass over
    passed_over_[name] = st.st_ino;
    LogLine("spool: passed over " + path + ": " + why);
  }
  bool StillPassedOver(const std::string& name, const std::string& path) {
    auto it = passed_over_.find(name);
    if (it == passed_over_.end()) return false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && st.st_ino == it->second) return true;
    passed_over_.erase(it);
    return false;
  }

  void Sweep() {
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      if (SecondsSince(it->second.last) * 1000 > places_.options.session_timeout_ms)
        it = EndSession(it, "timed out");
      else
        ++it;
    }
    for (auto it = passed_over_.begin(); it != passed_over_.end();) {
      struct stat st {};
      const std::string path = JoinPath(places_.send_dir, it->first);
      if (::lstat(path.c_str(), &st) == 0 && st.st_ino == it->second)
        ++it;
      else
        it = passed_over_.erase(it);
    }
  }

  // The file `name` and, while they are there, the session's next ones.
  void Look(std::string name, SpoolName parsed) {
    for (;;) {
      const std::string path = JoinPath(places_.send_dir, name);
      if (StillPassedOver(name, path)) return;
      auto it = sessions_.find(parsed.session);
      if (it == sessions_.end() && parsed.number != 0)
        return;  // a stale file; the sweep removes it
      if (it != sessions_.end() && parsed.number < it->second.expected) {
        ::unlink(path.c_str());
        return;
      }
      if (it != sessions_.end() && parsed.number != it->second.expected) return;  // in its turn
      ByteVector message;
      std::string why;
      // A new session's first message is a hello.
      const size_t limit =
          it == sessions_.end() ? kMaxClearMessage : it->second.session->receive_limit();
      SpoolRead r = TakeSpoolFile(path, message, &why, limit);
      if (r == SpoolRead::kAbsent) return;
      if (r == SpoolRead::kSkipped) {
        PassOver(name, path, why);
        return;
      }
      if (it == sessions_.end()) {
        SpoolSession fresh;
        fresh.session = std::make_unique<ServiceSession>(
            *state_, places_.key, SessionLimits{kMaxPackageSize, &places_.partials});
        fresh.started = fresh.last = Clock::now();
        it = sessions_.emplace(parsed.session, std::move(fresh)).first;
        places_.live.Add(parsed.session);
        LogDetail("session lan " + parsed.session.substr(0, 8) + " begins");
      }
      SpoolSession& s = it->second;
      ++s.expected;
      s.last = Clock::now();
      if (r == SpoolRead::kDamaged) {
        EndSession(it, "damaged message file");
        // One that could not be deleted would be taken again at every turn.
        PassOver(name, path, why);
        return;
      }
      if (r == SpoolRead::kTooLarge) {
        // After the login an error would have to be sealed; such a session only ends.
        if (!s.session->summary().logged_in) {
          const Status written = WriteSpoolFile(
              places_.reply_dir, SpoolFileName(parsed.session, s.answered++),
              EncodeMessage(MakeError(ErrorCode::kTooLarge, std::string(kTextTooLong))), {});
          if (!written) LogLine("cannot write to " + places_.reply_dir + ": " + written.message());
        }
        EndSession(it, "refused: a message file longer than " + std::to_string(limit) + " bytes");
        return;
      }
      std::vector<ByteVector> answers;
      bool go_on = s.session->Handle(message, answers);
      for (const ByteVector& a : answers) {
        const Status written =
            WriteSpoolFile(places_.reply_dir, SpoolFileName(parsed.session, s.answered++), a, {});
        if (!written) {
          go_on = false;
          LogLine("cannot write to " + places_.reply_dir + ": " + written.message());
        }
      }
      if (!go_on) {
        EndSession(it, "");
        return;
      }
      parsed.number = s.expected;
      name = SpoolFileName(parsed.session, parsed.number);
    }
  }

  const SpoolPlaces& places_;
  std::unique_ptr<Storage> state_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::set<std::string> posted_;
  Sessions sessions_;
  std::map<std::string, ino_t> passed_over_;
};

// The worker a session's files go to: always the same one.
size_t WorkerOf(const std::string& session, size_t workers) {
  return std::hash<std::string>{}(session) % workers;
}

}  // namespace

bool ServeSpool(const std::string& send_dir, const std::string& reply_dir,
                const ServeOptions& options, const SigningKey& key, PartialUploads& partials,
                const std::atomic<bool>& stop) {
  LiveSessions live;
  const SpoolPlaces places{send_dir, reply_dir, options, key, partials, live};
  // As many as the sessions that can usefully wait on a flush at once, and a few on a small
  // machine.
  const size_t count = std::clamp<size_t>(2 * std::thread::hardware_concurrency(), 4, 16);
  std::vector<std::unique_ptr<SpoolWorker>> workers;
  for (size_t i = 0; i < count; ++i) {
    std::string error;
    std::unique_ptr<Storage> state = OpenStorage(options.state_dir, error);
    if (!state) {
      LogLine("cannot open the state: " + error);
      return false;
    }
    workers.push_back(std::make_unique<SpoolWorker>(places, std::move(state)));
  }
  for (const std::string& dir : {send_dir, reply_dir}) {
    if (std::string why = SpoolDirectoryProblem(dir); !why.empty()) {
      LogLine("cannot serve the spool: " + dir + ": " + why);
      return false;
    }
  }
  auto post = [&](std::string_view name) {
    if (auto parsed = ParseSpoolFileName(name))
      workers[WorkerOf(parsed->session, workers.size())]->Post(std::string(name));
  };

  // A name that appears (renamed into place, or written there) is one to look at. The whole
  // directory is read at the start, every spool_poll_ms (network file systems report nothing
  // of other machines' changes) and when inotify has lost events.
  int notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (notify >= 0 &&
      ::inotify_add_watch(notify, send_dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
    ::close(notify);
    notify = -1;
  }
  std::atomic<bool> workers_stop{false};
  std::vector<std::thread> threads;
  for (auto& w : workers)
    threads.emplace_back([&, worker = w.get()] { worker->Run(workers_stop); });

  auto next_scan = Clock::now();
  auto last_sweep = Clock::now();
  alignas(inotify_event) std::array<char, 65536> events{};
  while (!stop.load()) {
    if (Clock::now() >= next_scan || notify < 0) {
      next_scan = Clock::now() + std::chrono::milliseconds(options.spool_poll_ms);
      if (DIR* d = ::opendir(send_dir.c_str())) {
        while (dirent* e = ::readdir(d))
          post(e->d_name);
        ::closedir(d);
      }
    }
    if (SecondsSince(last_sweep) * 1000 > options.session_timeout_ms / 4 + 1000) {
      last_sweep = Clock::now();
      const std::set<std::string> names = live.Names();
      RemoveStaleFiles(send_dir, names, options.session_timeout_ms);
      RemoveStaleFiles(reply_dir, names, 2 * options.session_timeout_ms);
    }
    // Short waits, so that a stop is seen at once.
    const int wait_ms = std::min(options.spool_poll_ms, 100);
    if (notify < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
      continue;
    }
    pollfd pfd{notify, POLLIN, 0};
    if (::poll(&pfd, 1, wait_ms) <= 0) continue;
    for (ssize_t n; (n = ::read(notify, events.data(), events.size())) > 0;) {
      for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events.data() + at);
        if (event->mask & IN_Q_OVERFLOW) next_scan = Clock::now();
        if (event->len > 0) post(event->name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }
  workers_stop = true;
  for (auto& t : threads)
    t.join();
  if (notify >= 0) ::close(notify);
  return true;
}

}  // namespace vl::service
