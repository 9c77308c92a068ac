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
#include <ctime>
#include <map>
#include <memory>
#include <thread>
#include <tuple>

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
void RemoveStaleFiles(const std::string& dir, const std::map<std::string, SpoolSession>& live,
                      int age_ms) {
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

}  // namespace

bool ServeSpool(const std::string& send_dir, const std::string& reply_dir,
                const ServeOptions& options, const SigningKey& key, PartialUploads& partials,
                const std::atomic<bool>& stop) {
  std::string error;
  const std::unique_ptr<Storage> state = OpenStorage(options.state_dir, error);
  if (!state) {
    LogLine("cannot open the state: " + error);
    return false;
  }
  for (const std::string& dir : {send_dir, reply_dir}) {
    if (std::string why = SpoolDirectoryProblem(dir); !why.empty()) {
      LogLine("cannot serve the spool: " + dir + ": " + why);
      return false;
    }
  }
  int notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (notify >= 0 &&
      ::inotify_add_watch(notify, send_dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
    ::close(notify);
    notify = -1;
  }
  std::map<std::string, SpoolSession> sessions;
  auto end_session = [&](std::map<std::string, SpoolSession>::iterator it, const std::string& why) {
    SessionSummary s = it->second.session->summary();
    if (!why.empty() && s.result == "ended early") s.result = why;
    LogLine(DescribeSession(s, "lan " + it->first.substr(0, 8), SecondsSince(it->second.started)));
    RemoveSessionFiles(send_dir, it->first);
    return sessions.erase(it);
  };
  // What was passed over under a message's name (a directory, a link, a file that cannot be
  // read or deleted), by the inode it had: told once, and looked at again only when something
  // else takes the name. Trying it at every turn would spin and fill the log.
  std::map<std::string, ino_t> passed_over;
  auto pass_over = [&](const std::string& name, ino_t inode, const std::string& why) {
    passed_over[name] = inode;
    LogLine("spool: passed over " + JoinPath(send_dir, name) + ": " + why);
  };
  auto last_sweep = Clock::now();
  while (!stop.load()) {
    // Every spool file, in session and number order.
    struct Entry {
      std::string name;
      SpoolName parsed;
      ino_t inode;
    };
    std::vector<Entry> files;
    if (DIR* d = ::opendir(send_dir.c_str())) {
      std::map<std::string, ino_t> still_there;
      while (dirent* e = ::readdir(d)) {
        auto parsed = ParseSpoolFileName(e->d_name);
        // The inode as lstat tells it: some file systems give readdir another number.
        struct stat st {};
        if (!parsed || ::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (auto it = passed_over.find(e->d_name);
            it != passed_over.end() && it->second == st.st_ino) {
          still_there.insert(*it);
          continue;
        }
        files.push_back({e->d_name, *parsed, st.st_ino});
      }
      ::closedir(d);
      passed_over = std::move(still_there);
    }
    std::sort(files.begin(), files.end(), [](const Entry& a, const Entry& b) {
      return std::tie(a.parsed.session, a.parsed.number) <
             std::tie(b.parsed.session, b.parsed.number);
    });
    bool worked = false;
    for (const auto& [name, parsed, inode] : files) {
      auto it = sessions.find(parsed.session);
      if (it == sessions.end() && parsed.number != 0)
        continue;  // a stale file; the sweep removes it
      const std::string path = JoinPath(send_dir, name);
      if (it != sessions.end() && parsed.number < it->second.expected) {
        ::unlink(path.c_str());
        continue;
      }
      if (it != sessions.end() && parsed.number != it->second.expected) continue;
      ByteVector message;
      std::string why;
      // A new session's first message is a hello.
      const size_t limit =
          it == sessions.end() ? kMaxClearMessage : it->second.session->receive_limit();
      SpoolRead r = TakeSpoolFile(path, message, &why, limit);
      if (r == SpoolRead::kAbsent) continue;
      if (r == SpoolRead::kSkipped) {
        pass_over(name, inode, why);
        continue;
      }
      if (it == sessions.end()) {
        SpoolSession fresh;
        fresh.session = std::make_unique<ServiceSession>(*state, key,
                                                         SessionLimits{kMaxPackageSize, &partials});
        fresh.started = fresh.last = Clock::now();
        it = sessions.emplace(parsed.session, std::move(fresh)).first;
        LogDetail("session lan " + parsed.session.substr(0, 8) + " begins");
      }
      SpoolSession& s = it->second;
      ++s.expected;
      s.last = Clock::now();
      if (r == SpoolRead::kDamaged) {
        end_session(it, "damaged message file");
        // One that could not be deleted would be taken again at every turn.
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0)
          pass_over(name, st.st_ino, why);
        else
          worked = true;
        continue;
      }
      worked = true;
      if (r == SpoolRead::kTooLarge) {
        // After the login an error would have to be sealed; such a session only ends.
        if (!s.session->summary().logged_in) {
          const Status written = WriteSpoolFile(
              reply_dir, SpoolFileName(parsed.session, s.answered++),
              EncodeMessage(MakeError(ErrorCode::kTooLarge, std::string(kTextTooLong))), {});
          if (!written) LogLine("cannot write to " + reply_dir + ": " + written.message());
        }
        end_session(it, "refused: a message file longer than " + std::to_string(limit) + " bytes");
        continue;
      }
      std::vector<ByteVector> answers;
      bool go_on = s.session->Handle(message, answers);
      for (const ByteVector& a : answers) {
        const Status written =
            WriteSpoolFile(reply_dir, SpoolFileName(parsed.session, s.answered++), a, {});
        if (!written) {
          go_on = false;
          LogLine("cannot write to " + reply_dir + ": " + written.message());
        }
      }
      if (!go_on) end_session(it, "");
    }
    if (SecondsSince(last_sweep) * 1000 > options.session_timeout_ms / 4 + 1000) {
      last_sweep = Clock::now();
      for (auto it = sessions.begin(); it != sessions.end();) {
        if (SecondsSince(it->second.last) * 1000 > options.session_timeout_ms)
          it = end_session(it, "timed out");
        else
          ++it;
      }
      RemoveStaleFiles(send_dir, sessions, options.session_timeout_ms);
      RemoveStaleFiles(reply_dir, sessions, 2 * options.session_timeout_ms);
    }
    if (worked) continue;
    // Short waits, so that a stop is seen at once; the directory is read again after
    // spool_poll_ms at the latest.
    if (notify >= 0) {
      pollfd pfd{notify, POLLIN, 0};
      if (::poll(&pfd, 1, std::min(options.spool_poll_ms, 100)) > 0) {
        std::array<char, 4096> events{};
        while (::read(notify, events.data(), events.size()) > 0) {
        }
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(options.spool_poll_ms, 100)));
    }
  }
  while (!sessions.empty())
    end_session(sessions.begin(), "service stopped");
  if (notify >= 0) ::close(notify);
  return true;
}

}  // namespace vl::service
