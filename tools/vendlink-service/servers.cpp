#include "servers.h"

#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>

#include "core/platform/paths.h"
#include "core/transmission/framed_channel.h"
#include "core/transmission/spool_channel.h"
#include "service_session.h"
#include "service_state.h"

namespace vl::service {
namespace {

using Clock = std::chrono::steady_clock;

std::mutex& LogMutex() {
  static std::mutex m;
  return m;
}

std::string Describe(const SessionSummary& s, const std::string& link, double seconds,
                     const FramedChannelStats* line = nullptr) {
  std::string text = "session " + link;
  text += " installation=" + (s.installation.empty() ? std::string("-") : s.installation);
  if (s.enrolled) text += " enrolled";
  text += " result=\"" + s.result + "\"";
  if (!s.received.empty()) {
    text += " received=";
    for (size_t i = 0; i < s.received.size(); ++i)
      text += (i ? "," : "") + s.received[i];
  }
  text += " replies=" + std::to_string(s.replies);
  text += " updates=" + std::to_string(s.updates);
  text += " bytes_in=" + std::to_string(s.bytes_in);
  if (line)
    text += " frames=" + std::to_string(line->frames_sent) +
            " resent=" + std::to_string(line->retransmissions) +
            " lost=" + std::to_string(line->frames_lost) +
            " corrected=" + std::to_string(line->bytes_corrected);
  char secs[32];
  std::snprintf(secs, sizeof secs, " seconds=%.1f", seconds);
  return text + secs;
}

double SecondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

bool SplitAddress(const std::string& address, std::string& host, std::string& port) {
  auto colon = address.rfind(':');
  if (colon == std::string::npos) return false;
  host = address.substr(0, colon);
  port = address.substr(colon + 1);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  return !port.empty();
}

std::string PeerName(const sockaddr_storage& sa) {
  char host[NI_MAXHOST], serv[NI_MAXSERV];
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&sa), sizeof sa, host, sizeof host, serv,
                  sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return "?";
  return std::string(host) + ":" + serv;
}

void RunConnection(int fd, std::string peer, const ServeOptions& options, const SigningKey& key,
                   const std::atomic<bool>& stop, std::atomic<int>& active) {
  const auto started = Clock::now();
  ServiceState state;
  std::string error;
  SessionSummary summary;
  FramedChannelStats line;
  if (!state.Open(options.state_dir, error)) {
    summary.result = "state: " + error;
  } else {
    FramedChannelOptions fo;
    fo.give_up_ms = std::max(options.session_timeout_ms, 10000);
    fo.keep_going = [&stop] { return !stop.load(); };
    FramedChannel channel(fd, fo);
    ServiceSession session(state, key);
    bool go_on = true;
    while (go_on) {
      ByteVector message;
      ChannelStatus s = channel.Receive(message, options.session_timeout_ms, {});
      if (s != ChannelStatus::kOk) {
        if (session.summary().result == "ended early")
          summary.result = "link: " + channel.LastProblem();
        break;
      }
      std::vector<ByteVector> answers;
      go_on = session.Handle(message, answers);
      if (session.line_rate() > 0) channel.HintLineRate(static_cast<int>(session.line_rate()));
      for (const ByteVector& a : answers) {
        if (channel.Send(a, {}) != ChannelStatus::kOk) {
          go_on = false;
          break;
        }
      }
    }
    channel.Close();
    std::string result = summary.result;
    summary = session.summary();
    if (!result.empty() && summary.result == "ended early") summary.result = result;
    line = channel.stats();
  }
  ::close(fd);
  LogLine(Describe(summary, "tcp " + peer, SecondsSince(started), &line));
  --active;
}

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

namespace {
std::atomic<bool> g_verbose_log{false};
}  // namespace

void SetVerboseLog(bool verbose) {
  g_verbose_log = verbose;
}

void LogDetail(const std::string& line) {
  if (g_verbose_log) LogLine(line);
}

void LogLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(LogMutex());
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

bool ServeTcp(const std::string& address, const ServeOptions& options, const SigningKey& key,
              const std::atomic<bool>& stop, const std::function<void(int)>& bound) {
  std::string host, port;
  if (!SplitAddress(address, host, port)) {
    LogLine("cannot listen on " + address + ": give HOST:PORT");
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* res = nullptr;
  if (getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &res) != 0 || !res) {
    LogLine("cannot listen on " + address + ": unknown address");
    return false;
  }
  int listener = ::socket(res->ai_family, res->ai_socktype | SOCK_CLOEXEC, res->ai_protocol);
  int yes = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  bool ok = listener >= 0 && ::bind(listener, res->ai_addr, res->ai_addrlen) == 0 &&
            ::listen(listener, 64) == 0;
  freeaddrinfo(res);
  if (!ok) {
    LogLine("cannot listen on " + address + ": " + std::strerror(errno));
    if (listener >= 0) ::close(listener);
    return false;
  }
  sockaddr_storage local{};
  socklen_t len = sizeof local;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&local), &len);
  int bound_port = 0;
  if (local.ss_family == AF_INET)
    bound_port = ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
  else if (local.ss_family == AF_INET6)
    bound_port = ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port);
  if (bound) bound(bound_port);

  std::atomic<int> active{0};
  while (!stop.load()) {
    pollfd pfd{listener, POLLIN, 0};
    if (::poll(&pfd, 1, 100) <= 0) continue;
    sockaddr_storage peer{};
    socklen_t plen = sizeof peer;
    int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &plen,
                       SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) continue;
    if (active.load() >= options.max_connections) {
      ::close(fd);
      LogLine("session tcp " + PeerName(peer) + " result=\"refused: too many sessions\"");
      continue;
    }
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    LogDetail("connection tcp " + PeerName(peer));
    ++active;
    std::thread(RunConnection, fd, PeerName(peer), std::cref(options), std::cref(key),
                std::cref(stop), std::ref(active))
        .detach();
  }
  ::close(listener);
  // Sessions in progress see the stop within a turn of their channel.
  while (active.load() > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return true;
}

bool ServeSpool(const std::string& send_dir, const std::string& reply_dir,
                const ServeOptions& options, const SigningKey& key, const std::atomic<bool>& stop) {
  ServiceState state;
  std::string error;
  if (!state.Open(options.state_dir, error)) {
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
    LogLine(Describe(s, "lan " + it->first.substr(0, 8), SecondsSince(it->second.started)));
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
      SpoolRead r = TakeSpoolFile(path, message, &why);
      if (r == SpoolRead::kAbsent) continue;
      if (r == SpoolRead::kSkipped) {
        pass_over(name, inode, why);
        continue;
      }
      if (it == sessions.end()) {
        SpoolSession fresh;
        fresh.session = std::make_unique<ServiceSession>(state, key);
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
      std::vector<ByteVector> answers;
      bool go_on = s.session->Handle(message, answers);
      for (const ByteVector& a : answers) {
        std::string problem;
        if (!WriteSpoolFile(reply_dir, SpoolFileName(parsed.session, s.answered++), a, {},
                            problem)) {
          go_on = false;
          LogLine("cannot write to " + reply_dir + ": " + problem);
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
