#include "service/links/http_sessions.h"

#include <algorithm>
#include <array>

#include "service/links/session_log.h"
#include "service/session/service_session.h"
#include "service/storage/storage.h"

namespace vl::service {
namespace {

HttpAnswer Status(int status, std::string text, int retry_after_s = 0) {
  HttpAnswer a;
  a.status = status;
  a.body.assign(text.begin(), text.end());
  a.body.push_back('\n');
  a.retry_after_s = retry_after_s;
  return a;
}

}  // namespace

struct HttpSessions::Session {
  std::mutex mutex;  // one message at a time; held while one is handled
  std::string id, address, peer;
  std::unique_ptr<Storage> state;
  std::unique_ptr<ServiceSession> session;
  uint64_t last_seq = 0;  // the hello counts as 0
  ByteVector last_answer;
  // What tells the message answered last from another: its length and first bytes (the type and,
  // sealed, its counter, which no other message of the session has). A retry must be that one.
  size_t last_size = 0;
  std::array<uint8_t, 16> last_head{};
  bool logged_in = false;
  bool over = false;      // ended: only a retry of the last message is answered
  bool finished = false;  // its end is logged and its slot given back
  Clock::time_point started, last_message_at, ended;
};

HttpSessions::HttpSessions(const ServeOptions& options, const SigningKey& key,
                           PartialUploads& partials, std::string link)
    : options_(options),
      key_(key),
      partials_(partials),
      link_(std::move(link)),
      slots_(options.http_sessions, options.http_unauthenticated, options.max_per_address),
      refusals_(link_, options.refusal_log_ms) {}

HttpSessions::~HttpSessions() {
  EndAll();
}

int HttpSessions::count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(sessions_.size());
}

size_t HttpSessions::ReceiveLimit(const std::string& id) {
  if (id.empty()) return kMaxClearMessage;
  std::shared_ptr<Session> s;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return 0;
    s = it->second;
  }
  std::lock_guard<std::mutex> hold(s->mutex);
  if (s->over) return s->last_answer.empty() ? 0 : kMaxSealedMessage;
  return s->session->receive_limit();
}

void HttpSessions::Finish(Session& s, const std::string& why) {
  if (s.finished) return;
  s.finished = true;
  SessionSummary summary = s.session ? s.session->summary() : SessionSummary{};
  if (!why.empty() && summary.result == "ended early") summary.result = why;
  const std::string line = DescribeSession(summary, link_ + " " + s.peer, SecondsSince(s.started));
  if (s.logged_in)
    LogLine(line);
  else
    refusals_.Add(s.address, line);
  slots_.Release(s.address, s.logged_in);
}

HttpAnswer HttpSessions::Start(std::span<const uint8_t> hello, const std::string& address,
                               const std::string& peer) {
  if (auto refusal = slots_.Take(address)) {
    refusals_.Add(address,
                  "session " + link_ + " " + peer + " result=\"refused: " + refusal->why + "\"");
    if (refusal->full == Slots::Full::kAddress)
      return Status(429, "too many sessions from this address before the login", 10);
    return Status(503, std::string(refusal->why), 30);
  }
  auto s = std::make_shared<Session>();
  s->address = address;
  s->peer = peer;
  s->started = s->last_message_at = Clock::now();
  std::string error;
  s->state = OpenStorage(options_.state_dir, error);
  if (!s->state) {
    Finish(*s, "state: " + error);
    return Status(500, "the service cannot open its state");
  }
  s->session = std::make_unique<ServiceSession>(*s->state, key_,
                                                SessionLimits{options_.max_package, &partials_});
  std::vector<ByteVector> answers;
  const bool go_on = s->session->Handle(hello, answers);
  HttpAnswer a;
  if (answers.size() != 1) {
    Finish(*s, "no answer to the hello");
    return Status(500, "no answer");
  }
  a.body = std::move(answers.front());
  if (!go_on) {
    // Refused in the clear (a version it does not speak, a hello it cannot read): no session.
    Finish(*s, "");
    return a;
  }
  ByteVector random(16);
  RandomBytes(random);
  s->id = ToHex(random);
  s->last_answer = a.body;
  a.session = s->id;
  std::lock_guard<std::mutex> lock(mutex_);
  sessions_[s->id] = s;
  return a;
}

HttpAnswer HttpSessions::Continue(const std::string& id, uint64_t seq,
                                  std::span<const uint8_t> body) {
  std::shared_ptr<Session> s;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return Status(404, "no such session");
    s = it->second;
  }
  std::lock_guard<std::mutex> hold(s->mutex);
  std::array<uint8_t, 16> head{};
  std::copy_n(body.begin(), std::min(body.size(), head.size()), head.begin());
  if (seq == s->last_seq && seq > 0) {
    if (body.size() != s->last_size || head != s->last_head || s->last_answer.empty())
      return Status(409, "not the message answered last");
    HttpAnswer a;
    a.body = s->last_answer;  // a retry: the same answer, not handled again
    return a;
  }
  if (s->over || s->finished) return Status(404, "the session has ended");
  if (seq != s->last_seq + 1) return Status(409, "out of sequence");
  std::vector<ByteVector> answers;
  const bool go_on = s->session->Handle(body, answers);
  s->last_message_at = Clock::now();
  s->last_seq = seq;
  s->last_size = body.size();
  s->last_head = head;
  if (!s->logged_in && s->session->summary().logged_in) {
    s->logged_in = true;
    slots_.LoggedIn(s->address);
  }
  if (answers.size() != 1) {
    s->over = true;
    s->ended = Clock::now();
    s->last_answer.clear();
    Finish(*s, "no answer");
    s->session.reset();
    s->state.reset();
    return Status(500, "no answer");
  }
  s->last_answer = std::move(answers.front());
  HttpAnswer a;
  a.body = s->last_answer;
  if (!go_on) {
    s->over = true;
    s->ended = Clock::now();
    Finish(*s, "");
    // Only the last answer stays, for a retry; before the login there is nothing to retry.
    s->session.reset();
    s->state.reset();
    if (!s->logged_in) s->last_answer.clear();
  }
  return a;
}

void HttpSessions::Sweep() {
  refusals_.Sweep();
  const auto now = Clock::now();
  std::vector<std::shared_ptr<Session>> gone;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      Session& s = *it->second;
      std::unique_lock<std::mutex> hold(s.mutex, std::try_to_lock);
      if (!hold.owns_lock()) {  // a message is being handled: it is alive
        ++it;
        continue;
      }
      bool remove = false;
      std::string why;
      if (s.over) {
        remove = s.last_answer.empty() ||
                 now - s.ended >= std::chrono::milliseconds(options_.http_ended_ms);
      } else if (!s.logged_in) {
        remove = now - s.started >= std::chrono::milliseconds(options_.login_ms);
        why = "timed out: no login within " + DurationText(options_.login_ms) + " of the hello";
      } else {
        remove = now - s.last_message_at >= std::chrono::milliseconds(options_.session_timeout_ms);
        why = "timed out: no message for " + DurationText(options_.session_timeout_ms);
      }
      if (!remove) {
        ++it;
        continue;
      }
      Finish(s, why);
      hold.unlock();
      gone.push_back(std::move(it->second));
      it = sessions_.erase(it);
    }
  }
  // Ended sessions keep only their last answer, and no more of them than sessions at once: a
  // client that ends sessions as fast as it makes them leaves no more than that behind.
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::pair<Clock::time_point, std::string>> ended;
    for (const auto& [id, s] : sessions_) {
      std::unique_lock<std::mutex> hold(s->mutex, std::try_to_lock);
      if (hold.owns_lock() && s->over) ended.emplace_back(s->ended, id);
    }
    if (ended.size() > static_cast<size_t>(options_.http_sessions)) {
      std::sort(ended.begin(), ended.end());
      for (size_t i = 0; i + options_.http_sessions < ended.size(); ++i)
        sessions_.erase(ended[i].second);
    }
  }
  // Sessions and their state close outside the table's lock: an upload left unfinished stays
  // as a partial upload.
  gone.clear();
}

void HttpSessions::EndAll() {
  std::map<std::string, std::shared_ptr<Session>> all;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    all.swap(sessions_);
  }
  for (auto& [id, s] : all) {
    std::lock_guard<std::mutex> hold(s->mutex);
    Finish(*s, "the service stopped");
  }
  refusals_.Sweep(true);
}

}  // namespace vl::service
