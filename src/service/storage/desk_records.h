// The desk's records (desk/): the agents who answer requests in a browser, their sessions, what
// they do with a request besides replying (its status, who works on it, internal notes), the
// canned replies of each vendor and the audit log. They sit behind Storage as the service's own
// records do, so that another kind of storage holds them the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/names/confirmation_number.h"

namespace vl::service {

// A request's status on the desk, by the numbers of the program's RequestStatus, which a reply's
// trailer carries.
enum class DeskStatus : int { kOpen = 0, kClosed = 1, kPending = 2, kUnread = 3 };
inline constexpr int kDeskStatusCount = 4;
// The status of a stored number; nullopt outside 0 to 3.
std::optional<DeskStatus> DeskStatusOf(int64_t number);
inline int DeskStatusNumber(DeskStatus s) {
  return static_cast<int>(s);
}

struct AgentRow {
  int64_t id = 0;
  std::string name;
  std::string password_hash;  // Argon2id, as crypto_pwhash_str writes it
  bool admin = false;
  bool disabled = false;
  int64_t created = 0;
  std::vector<int> vendors;  // ascending
};

// A signed-in browser. `key` is a hash of the session's cookie, so that the records alone let
// nobody in.
struct DeskSessionRow {
  std::string key;
  int64_t agent = 0;
  std::string csrf;
  int64_t created = 0;
  int64_t last_seen = 0;
};

// What the desk reads out of a request's package once, for its inbox and search. The texts are
// UTF-8; `search_text` is folded as the search compares it (desk_front.h).
struct RequestIndex {
  std::string sender, company, product;
  std::string search_text;
};

// What the desk keeps of a request beside its package.
struct DeskState {
  DeskStatus status = DeskStatus::kUnread;
  int64_t assignee = 0;       // an agent, 0: nobody
  int64_t pending_until = 0;  // seconds since 1970, with kPending; 0: none
};

struct InboxQuery {
  std::vector<int> vendors;  // only requests of these
  std::optional<DeskStatus> status;
  char letter = 0;       // a request type letter, 0: all
  int64_t assignee = 0;  // 0: anybody's
  std::string search;    // folded as `search_text`; empty: all
  int offset = 0, limit = 50;
};

struct InboxRow {
  explicit InboxRow(ConfirmationNumber number) : confirmation(std::move(number)) {}

  ConfirmationNumber confirmation;
  int64_t received = 0;
  char letter = '?';
  int vendor = 0;
  std::string sender, company, product;
  DeskStatus status = DeskStatus::kUnread;
  std::string assignee;  // the agent's name, empty: nobody
  int replies = 0;
  int waiting = 0;  // replies not yet fetched by the installation
};

struct InboxPage {
  std::vector<InboxRow> rows;  // newest first
  int64_t total = 0;           // rows of the whole query
};

// A reply as the desk lists it.
struct ReplyListing {
  int64_t id = 0;
  int64_t size = 0;
  int status = 1;
  int64_t posted = 0;
  int64_t delivered = 0;  // 0: not yet fetched
  std::string author;     // the agent, empty when posted from the command line
  std::string text;       // UTF-8, as posted from the desk; empty from the command line
};

struct NoteRow {
  int64_t id = 0;
  std::string agent;
  int64_t written = 0;
  std::string text;  // UTF-8
};

struct CannedReply {
  int64_t id = 0;
  int vendor = 0;
  std::string title, body;  // UTF-8
};

struct AuditRow {
  int64_t id = 0;
  int64_t at = 0;
  std::string agent;    // who (a name tried, for a sign-in refused)
  std::string address;  // from where
  std::string action;   // "sign-in", "read", "download", "reply", ...
  std::string subject;  // what: a confirmation number, a file, a user
};

}  // namespace vl::service
