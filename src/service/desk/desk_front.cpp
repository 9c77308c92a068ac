/*
 * Answers the desk's web requests: Handle borrows a Storage from a small pool, finds the session
 * behind the cookie, checks the form token of a post and then picks a handler by the path's
 * segments. What a handler needs travels in a Context, and what it returns is a finished WebAnswer
 * to which Handle adds the security headers. Handlers that change something write to the storage
 * first, then to the audit log, and end in a redirect. Open must have succeeded before the other
 * calls, since it sets the options, the sign-in limits and the upload directory they use.
 */
#include "service/desk/desk_front.h"

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <optional>

#include "core/platform/codepage.h"
#include "core/platform/paths.h"
#include "core/request/support_request.h"
#include "core/summary/record_report.h"
#include "core/transmission/session_crypto.h"
#include "service/desk/accounts.h"
#include "service/desk/desk_pages.h"
#include "service/desk/html_writer.h"
#include "service/storage/state_files.h"
#include "service/work/reply_archive.h"
#include "service/work/request_view.h"
#include "service/work/update_publisher.h"

namespace vl::service::desk {

// Holds a Storage for the length of one request and puts it back in the pool when it goes out of
// scope, whichever return is taken. When none could be opened, get() is null, error() has the
// reason and nothing is given back. The DeskFront has to outlive it.
class DeskFront::Borrowed {
 public:
  explicit Borrowed(DeskFront& front) : front_(front) { state_ = front.Take(error_); }
  ~Borrowed() {
    if (state_) front_.Give(std::move(state_));
  }
  Borrowed(const Borrowed&) = delete;
  Borrowed& operator=(const Borrowed&) = delete;
  Storage* get() const { return state_.get(); }
  const std::string& error() const { return error_; }

 private:
  DeskFront& front_;
  std::unique_ptr<Storage> state_;
  std::string error_;
};

namespace {

constexpr const char* kSessionCookie = "vldesk";
constexpr const char* kSignInCookie = "vldesk_signin";
// A session seen again within this is not written again, so that reading pages does not write.
constexpr int64_t kTouchEvery = 30;
// The most requests one CatchUp reads into the index; what is left waits for the next page that
// calls it.
constexpr int kIndexBatch = 500;
constexpr size_t kMaxNote = 16 * 1024;
constexpr size_t kMaxReplyText = kShownReplyText;
constexpr size_t kMaxSearch = 200;
// What a client that has not signed in may post: a sign-in's fields.
constexpr size_t kSignedOutBody = 8 * 1024;

int64_t Now() {
  return static_cast<int64_t>(std::time(nullptr));
}

// 32 bytes give the 64 lower-case digits IsToken asks for. sodium_bin2hex also writes a
// terminating zero, hence the extra character that is popped afterwards.
std::string RandomHex(size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  randombytes_buf(raw.data(), raw.size());
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());
  hex.pop_back();
  return hex;
}

// Compares in a time that does not depend on where the texts differ. Two empty texts do not match:
// otherwise a post without a token would pass against an empty cookie.
bool SameSecret(std::string_view a, std::string_view b) {
  return !a.empty() && a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Changes A to Z alone; the bytes of longer UTF-8 characters stay as they are, so the text remains
// valid.
std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string Utf8(std::string_view cp1252) {
  return Cp1252ToUtf8(cp1252);
}

// A whole number from a form or a query; nullopt when it is not one within the bounds.
std::optional<int64_t> Number(std::string_view text, int64_t least, int64_t most) {
  // At most 18 digits, so that n cannot overflow: the largest, 18 nines, is below the 64-bit limit
  // of about 9.2 times 10 to the 18th. Signs and spaces are refused with the other characters.
  if (text.empty() || text.size() > 18) return std::nullopt;
  int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < least || n > most) return std::nullopt;
  return n;
}

// "YYYY-MM-DD" as the start of that day (UTC); nullopt otherwise.
std::optional<int64_t> DayOf(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto y = Number(text.substr(0, 4), 1970, 9999), m = Number(text.substr(5, 2), 1, 12),
             d = Number(text.substr(8, 2), 1, 31);
  if (!y || !m || !d) return std::nullopt;
  // tm counts years from 1900 and months from 0. timegm reads the fields as UTC whatever the
  // machine's time zone: the second day of 1970 gives 86400.
  std::tm tm{};
  tm.tm_year = static_cast<int>(*y) - 1900;
  tm.tm_mon = static_cast<int>(*m) - 1;
  tm.tm_mday = static_cast<int>(*d);
  return static_cast<int64_t>(timegm(&tm));
}

// What the handlers share for one request. It holds references, so it must not outlive the call to
// Handle. `agent` is empty and `session` blank until somebody is signed in; the handlers that
// Handle reaches after its sign-in check use `agent` without testing it.
struct Context {
  const WebRequest& request;
  Storage& state;
  const DeskOptions& options;
  std::optional<AgentRow> agent;
  DeskSessionRow session;

  // Binary search, so the vendors have to be kept sorted; AddUser and VendorsOf both see to that.
  // With nobody signed in the answer is false.
  bool Serves(int vendor) const {
    return agent && std::binary_search(agent->vendors.begin(), agent->vendors.end(), vendor);
  }
  void Audit(const std::string& action, const std::string& subject,
             const std::string& who = {}) const {
    AuditRow row;
    // A name passed in `who` wins. It is needed before a sign-in has succeeded, when there is no
    // agent to take the name from.
    row.agent = who.empty() && agent ? agent->name : who;
    row.address = request.address;
    row.action = action;
    row.subject = subject;
    if (!state.AddAudit(row)) {
      // The audit is the desk's record of who did what: a write that fails is not hidden.
      std::fprintf(stderr, "vendlink-service: cannot write the desk's audit log\n");
    }
  }
};

// An empty value with a max_age of 0 makes the browser drop the cookie. HttpOnly keeps page
// scripts from reading it, Secure keeps it off plain HTTP, and SameSite=Strict keeps it out of
// requests that other sites start.
std::string Cookie(const std::string& name, const std::string& value, int64_t max_age) {
  return name + "=" + value + "; Path=/; Max-Age=" + std::to_string(max_age) +
         "; HttpOnly; Secure; SameSite=Strict";
}

WebAnswer Html(int status, std::string body) {
  WebAnswer a;
  a.status = status;
  a.body = std::move(body);
  return a;
}

// 303 makes the browser fetch the location with GET, so that reloading the page after a post does
// not send the form again.
WebAnswer Redirect(const std::string& location) {
  WebAnswer a;
  a.status = 303;
  a.headers.emplace_back("Location", location);
  a.body = "See " + location + "\n";
  a.content_type = "text/plain; charset=utf-8";
  return a;
}

// `ctx` is null where no session was looked up, as in Refuse; the page is then made for a blank
// PageUser.
WebAnswer Message(const Context* ctx, int status, const std::string& title,
                  const std::string& text) {
  return Html(status, MessagePage(ctx ? PageUser{ctx->agent ? ctx->agent->name : "",
                                                 ctx->agent && ctx->agent->admin, ctx->session.csrf}
                                      : PageUser{},
                                  title, text));
}

// One answer for what does not exist and for what the agent may not see, so that the answer does
// not tell which of the two it was.
WebAnswer NotFound(const Context& ctx) {
  return Message(&ctx, 404, "Not found", "There is no such page, or it is not yours to see.");
}

PageUser UserOf(const Context& ctx) {
  return {ctx.agent ? ctx.agent->name : "", ctx.agent && ctx.agent->admin, ctx.session.csrf};
}

// --- Reading requests for the desk ---

struct ReadRequest {
  // The row is there even when the package could not be read; `view` counts only when `readable`
  // is true, and `problem` says why it is not.
  explicit ReadRequest(RequestRow request) : row(std::move(request)) {}

  RequestRow row;
  RequestView view;
  bool readable = false;
  std::string problem;
};

// Makes an empty file and gives its name, or an empty name on failure. The directory's text must
// end in a slash, as nothing is put between. Removing the file is left to the caller, here Read.
std::string Scratch(const Storage& state) {
  std::string scratch = state.directory() + ".desk-XXXXXX";
  const int fd = ::mkstemp(scratch.data());
  if (fd < 0) return {};
  ::close(fd);
  return scratch;
}

// Reads the package afresh on each call. The scratch file is removed whether or not the reading
// worked.
ReadRequest Read(Storage& state, const RequestRow& row) {
  ReadRequest out(row);
  const std::string scratch = Scratch(state);
  if (scratch.empty()) {
    out.problem = "cannot make a file in " + state.directory();
    return out;
  }
  out.readable = ReadRequestView(state.PackagePath(row.confirmation), row.file_name, scratch,
                                 out.view, out.problem);
  ::unlink(scratch.c_str());
  return out;
}

// A request that cannot be read still gets an entry, with its confirmation number as the only
// text, so that a search by number finds it.
RequestIndex IndexOf(const ReadRequest& r) {
  RequestIndex index;
  std::string text = r.row.confirmation.text();
  if (r.readable) {
    const SupportRequest& q = r.view.request;
    const std::string first = Utf8(q.user.first_name), last = Utf8(q.user.last_name);
    index.sender = first.empty() ? last : last.empty() ? first : first + " " + last;
    index.company = Utf8(q.user.company);
    index.product = Utf8(q.req.product);
    text += "\n" + index.sender + "\n" + index.company + "\n" + index.product + "\n" +
            r.view.request_text + "\n" + Utf8(r.view.letter.text);
  }
  // Folded with the same function as the search words in Inbox; were one side changed alone,
  // searches would stop matching.
  index.search_text = SearchFolded(text);
  return index;
}

// Reads what is new into the desk's index, and brings pending requests whose day has come back.
void CatchUp(Storage& state) {
  // A failure is logged and no more: the page that called can still be shown.
  if (!state.ReopenPending(Now()))
    std::fprintf(stderr, "vendlink-service: cannot reopen the pending requests\n");
  // Ends at the first write that fails; that request and those after it are left for a later call.
  for (const RequestRow& row : state.UnindexedRequests(kIndexBatch))
    if (!state.IndexRequest(row, IndexOf(Read(state, row)))) break;
}

// The request `confirmation` when the agent serves its vendor.
std::optional<RequestRow> VisibleRequest(const Context& ctx, std::string_view confirmation) {
  // A malformed number, an unknown one and a request of another vendor all come back as nullopt,
  // and Handle turns the three into the same page.
  const auto number = ConfirmationNumber::Parse(confirmation);
  if (!number) return std::nullopt;
  auto row = ctx.state.FindRequest(*number);
  if (!row || !ctx.Serves(row->vendor)) return std::nullopt;
  return row;
}

// --- Sessions ---

// A cookie's value as the desk makes them: 64 hexadecimal digits.
bool IsToken(std::string_view text) {
  return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Goes from cookie to key, from key to session row and from there to the agent; a gap on the way
// means not signed in. `session` is written only on success.
std::optional<AgentRow> SignedIn(Storage& state, const DeskOptions& options,
                                 const WebRequest& request, DeskSessionRow& session) {
  const std::string_view cookie = WebValue(request.cookies, kSessionCookie);
  // Checked first, so that a value the desk cannot have made costs neither a hash nor a lookup.
  if (!IsToken(cookie)) return std::nullopt;
  const std::string key = SessionKey(cookie);
  auto found = state.FindDeskSession(key);
  if (!found) return std::nullopt;
  const int64_t now = Now();
  // Two separate limits: the idle time runs from last_seen and is renewed by use, the whole length
  // runs from created and is not.
  if (now - found->last_seen > options.idle_s || now - found->created > options.session_max_s) {
    // Ended: its row goes, and a row that cannot go now is ended all the same.
    static_cast<void>(state.RemoveDeskSession(key));
    return std::nullopt;
  }
  // The agent is read again for each request, so a disabled account, a lost admin right or a
  // changed vendor list takes effect at the next click and not at the next sign-in.
  auto agent = state.FindAgent(found->agent);
  if (!agent || agent->disabled) return std::nullopt;
  // A session last written at second 1000 is not written again at 1020 but is at 1030. The stored
  // time can therefore lag by up to 29 seconds, and the idle limit counts from it. A write that
  // fails counts as not signed in.
  if (now - found->last_seen >= kTouchEvery && !state.TouchDeskSession(key, now))
    return std::nullopt;
  session = *found;
  return agent;
}

// The sign-in form's token is the value of a cookie of its own, kept while it lasts: a page
// opened beside it (another tab, the browser's own requests) does not spoil the form.
WebAnswer SignInPage(const Context& ctx, int status, const std::string& problem) {
  const std::string_view held = WebValue(ctx.request.cookies, kSignInCookie);
  const std::string token = IsToken(held) ? std::string(held) : RandomHex(32);
  WebAnswer a = Html(status, SignInHtml(token, problem));
  // Sent with each showing of the form, which starts its hour anew even when the token is kept.
  a.headers.emplace_back("Set-Cookie", Cookie(kSignInCookie, token, 3600));
  return a;
}

// The order matters: form token, attempt limit, account and password, then the new session. A
// refusal on the way shows the form again, and the two kinds that concern the account leave a line
// in the audit log.
WebAnswer SignIn(Context& ctx, SignInLimits& limits) {
  const WebRequest& r = ctx.request;
  // There is no session yet whose token could be compared, so the form's token is held against the
  // sign-in cookie set with the page.
  if (!SameSecret(WebValue(r.form, "csrf"), WebValue(r.cookies, kSignInCookie)))
    return SignInPage(ctx, 403, "The sign-in form had expired. Please sign in again.");
  // Cut one byte above the longest name allowed: a name that is too long stays too long and fails
  // IsUserName, while no more than 65 bytes of it reach the limits and the audit log.
  const std::string name(WebValue(r.form, "name").substr(0, kMaxUserName + 1));
  const std::string_view password = WebValue(r.form, "password");
  // Attempts are counted under the lower-case name, so that "Anna" and "anna" share one count.
  const std::string account = LowerAscii(name);
  const int64_t now = Now();
  // Asked before the password is looked at, so that a refused attempt costs no hashing.
  if (!limits.Allowed(account, r.address, now)) {
    ctx.Audit("sign-in refused (too many attempts)", name, name.empty() ? "-" : name);
    return SignInPage(ctx, 429, "Too many sign-in attempts. Wait a few minutes and try again.");
  }
  std::optional<AgentRow> agent;
  if (IsUserName(name) && password.size() <= kMaxPassword) agent = ctx.state.FindAgentByName(name);
  // Run even when no agent was found: the empty hash makes VerifyPassword do its work against
  // nobody's hash, so that the time taken does not tell whether the name exists.
  const bool match = VerifyPassword(agent ? agent->password_hash : std::string(), password);
  // Unknown name, wrong password and disabled account get the same words. The disabled flag is
  // looked at after the verification for the same reason.
  if (!agent || !match || agent->disabled) {
    limits.Failed(account, r.address, now);
    ctx.Audit("sign-in refused", name, name.empty() ? "-" : name);
    return SignInPage(ctx, 403, "The user name or the password is wrong.");
  }
  limits.Succeeded(account);
  // A new session at every sign-in, so that a session id planted before it is worth nothing.
  const NewSession fresh = MakeSession();
  // The row has the key, which is a hash of the cookie; the cookie's own value goes to the browser
  // and is not stored.
  DeskSessionRow row{fresh.key, agent->id, fresh.csrf, now, now};
  // Sign-in is also when ended sessions are cleared out, by the same two limits SignedIn applies.
  // If the clearing fails, the new session is not added.
  if (!ctx.state.RemoveStaleSessions(now - ctx.options.idle_s, now - ctx.options.session_max_s) ||
      !ctx.state.AddDeskSession(row))
    return Message(&ctx, 500, "Cannot sign in", "The service cannot write its records.");
  // Set before the audit line is written, which takes the name from here.
  ctx.agent = agent;
  ctx.session = row;
  ctx.Audit("sign-in", "");
  WebAnswer a = Redirect("/inbox");
  a.headers.emplace_back("Set-Cookie",
                         Cookie(kSessionCookie, fresh.cookie, ctx.options.session_max_s));
  // The sign-in token has done its work and its cookie is dropped.
  a.headers.emplace_back("Set-Cookie", Cookie(kSignInCookie, "", 0));
  return a;
}

WebAnswer SignOut(Context& ctx) {
  // The row goes before the cookie does. If it cannot be removed the cookie stays too, and the
  // agent is told that the sign-out failed.
  if (!ctx.state.RemoveDeskSession(ctx.session.key))
    return Message(&ctx, 500, "Cannot sign out", "The service cannot write its records.");
  ctx.Audit("sign-out", "");
  WebAnswer a = Redirect("/");
  a.headers.emplace_back("Set-Cookie", Cookie(kSessionCookie, "", 0));
  return a;
}

// --- The inbox ---

WebAnswer Inbox(Context& ctx) {
  // Done before the list is read, so that requests that came in since the last page are indexed
  // when the search runs.
  CatchUp(ctx.state);
  const WebPairs& q = ctx.request.query;
  InboxFilter filter;
  InboxQuery query;
  // The agent's own vendors bound the list; nothing in the query string can widen them.
  query.vendors = ctx.agent->vendors;
  filter.status = std::string(WebValue(q, "status"));
  for (int s = 0; s < kDeskStatusCount; ++s)
    if (filter.status == DeskStatusName(static_cast<DeskStatus>(s)))
      query.status = static_cast<DeskStatus>(s);
  // `filter` is what the page shows and `query` what the storage gets. An unknown status is
  // cleared from the first so that the two agree.
  if (!query.status) filter.status.clear();
  const std::string_view type = WebValue(q, "type");
  // One letter that RequestTypeName knows; other values are ignored and the list is not narrowed.
  if (type.size() == 1 && RequestTypeName(type[0]) != nullptr) {
    query.letter = type[0];
    filter.type = std::string(type);
  }
  filter.mine = WebValue(q, "mine") == "1";
  if (filter.mine) query.assignee = ctx.agent->id;
  filter.search = std::string(WebValue(q, "q").substr(0, kMaxSearch));
  query.search = SearchFolded(filter.search);
  filter.page = static_cast<int>(Number(WebValue(q, "page"), 1, 1000000).value_or(1));
  query.limit = ctx.options.page_size;
  // Pages count from 1: page 3 with 50 to a page starts at offset 100.
  query.offset = (filter.page - 1) * query.limit;
  const InboxPage page = ctx.state.ListInbox(query);
  return Html(200, InboxHtml(UserOf(ctx), filter, page, ctx.options.page_size));
}

// --- A request ---

std::vector<AgentRow> AgentsServing(Storage& state, int vendor) {
  // The choice of people a request can be given to; disabled agents are left out. The search
  // relies on sorted vendors, as Serves does.
  std::vector<AgentRow> out;
  for (AgentRow& a : state.ListAgents())
    if (!a.disabled && std::binary_search(a.vendors.begin(), a.vendors.end(), vendor))
      out.push_back(std::move(a));
  return out;
}

std::string SenderName(const SupportRequest& q) {
  const std::string first = Utf8(q.user.first_name), last = Utf8(q.user.last_name);
  return first.empty() ? last : last.empty() ? first : first + " " + last;
}

// Gathers what the page shows. A package that cannot be read leaves out the parts taken from it,
// while the state, the replies and the notes still appear. Showing the page has effects: it may
// change the status and it adds to the audit log.
WebAnswer RequestPage(Context& ctx, const RequestRow& row) {
  CatchUp(ctx.state);
  const ReadRequest r = Read(ctx.state, row);
  RequestPageData data(row);
  data.state = ctx.state.FindDeskState(row.confirmation);
  data.readable = r.readable;
  data.problem = r.problem;
  const std::string package = ctx.state.PackagePath(row.confirmation);
  if (r.readable) {
    data.request_text = r.view.request_text;
    data.letter = Utf8(r.view.letter.text);
    data.letter_appended = r.view.letter.appended;
    data.summary = SummaryText(r.view);
    data.files = ListPackageFiles(package, r.view);
    DiagnosticRecordSet set;
    // A package whose record set cannot be loaded leaves the records text empty; the rest of the
    // page does not depend on it.
    if (set.LoadRecordSet(package)) {
      // Without its description the records are still worth reading.
      static_cast<void>(set.ReadDescription(package));
      data.records = RecordsReportText(row.confirmation.text(), ReadRecordsReport(package, set));
    }
    data.sender = SenderName(r.view.request);
    data.product = Utf8(r.view.request.req.product);
  }
  data.replies = ctx.state.ListReplies(row.confirmation);
  data.notes = ctx.state.ListNotes(row.confirmation);
  data.agents = AgentsServing(ctx.state, row.vendor);
  for (const AgentRow& a : data.agents)
    if (a.id == data.state.assignee) data.assignee = a.name;
  // The name was not among the agents serving the vendor: the assignee may have been disabled or
  // lost the vendor since. It is then looked up directly. An assignee of 0 is nobody.
  if (data.state.assignee && data.assignee.empty())
    if (auto a = ctx.state.FindAgent(data.state.assignee)) data.assignee = a->name;
  data.canned = ctx.state.ListCannedReplies({row.vendor});
  // The id comes from the query string, so the reply's vendor is compared with the request's; a
  // canned reply of another vendor is passed over in silence.
  if (auto id = Number(WebValue(ctx.request.query, "canned"), 1, INT64_MAX))
    if (auto c = ctx.state.FindCannedReply(*id); c && c->vendor == row.vendor)
      data.reply_text = FillCannedReply(c->body, data.sender, row.confirmation.text(), data.product,
                                        TimeText(row.received));
  // An unread request is open once an agent has read it.
  if (data.state.status == DeskStatus::kUnread) {
    // The page shows the new status only when it was written; if not, the request stays unread and
    // is tried again at the next reading.
    if (ctx.state.SetDeskStatus(row.confirmation, DeskStatus::kOpen, 0))
      data.state.status = DeskStatus::kOpen;
  }
  ctx.Audit("read", row.confirmation.text());
  return Html(200, RequestHtml(UserOf(ctx), data));
}

// "attachment; filename=..." with an ASCII fallback, without what a file name on the vendor's
// machine may not hold, and the UTF-8 name percent-encoded.
std::string Disposition(const std::string& utf8_name) {
  std::string ascii;
  for (char c : utf8_name) {
    const auto u = static_cast<unsigned char>(c);
    // A quote or a backslash would break the quoted file name, and a control character the header
    // line. The test is per byte, so a two-byte letter such as ö becomes two underscores in the
    // fallback.
    const bool plain =
        u >= 0x20 && u < 0x7F && std::string_view("\"\\/;<>:|?*").find(c) == std::string_view::npos;
    ascii += plain ? c : '_';
  }
  return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + UrlEncode(utf8_name);
}

WebAnswer Download(Context& ctx, const RequestRow& row, std::string_view which) {
  // `which` is a letter and a number: a2 is the second attachment, r1 the first requested file. It
  // is compared with the package's own list below and is not used as a path.
  if (which.size() < 2 || (which[0] != 'a' && which[0] != 'r')) return NotFound(ctx);
  const auto number = Number(which.substr(1), 1, 5);
  if (!number) return NotFound(ctx);
  const PackageFile::Kind kind =
      which[0] == 'a' ? PackageFile::Kind::kAttachment : PackageFile::Kind::kRequested;
  const ReadRequest r = Read(ctx.state, row);
  if (!r.readable) return NotFound(ctx);
  const std::string package = ctx.state.PackagePath(row.confirmation);
  for (const PackageFile& f : ListPackageFiles(package, r.view)) {
    if (f.kind != kind || f.number != *number) continue;
    WebAnswer a;
    if (!ReadPackageFile(package, f, a.body))
      return Message(&ctx, 500, "Cannot read the file", "Its section in the package is damaged.");
    // Sent as plain bytes and as an attachment, so that the browser saves the file and does not
    // show it as a page of the desk.
    a.content_type = "application/octet-stream";
    a.headers.emplace_back("Content-Disposition", Disposition(f.name));
    ctx.Audit("download", row.confirmation.text() + " " + PackageFileFolder(f.kind) + "/" + f.name);
    return a;
  }
  return NotFound(ctx);
}

// A private folder of its own for the files of one post, removed with it.
class PostFolder {
 public:
  explicit PostFolder(const std::string& parent) {
    // The parent is given without a slash at its end, unlike the state's directory. mkdtemp makes
    // the folder open to its owner alone; on failure path_ stays empty.
    std::string dir = parent + "/post-XXXXXX";
    if (::mkdtemp(dir.data())) path_ = dir;
  }
  ~PostFolder() {
    // The files go first because rmdir takes only an empty folder. Uploads moved in by Take are
    // deleted here as well.
    for (const std::string& f : files_)
      ::unlink(f.c_str());
    if (!path_.empty()) ::rmdir(path_.c_str());
  }
  PostFolder(const PostFolder&) = delete;
  PostFolder& operator=(const PostFolder&) = delete;
  // To be asked before Write or Take: with an empty path_ they would build a path directly under
  // the root.
  bool ok() const { return !path_.empty(); }
  // `name` is a plain name (SafeUploadName). False when it is taken.
  bool Write(const std::string& name, std::string_view bytes, std::string& path) {
    path = path_ + "/" + name;
    if (std::find(files_.begin(), files_.end(), path) != files_.end()) return false;
    if (!WritePrivateFile(path, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}))
      return false;
    files_.push_back(path);
    return true;
  }
  // Moves an uploaded file in under `name`.
  bool Take(const UploadedFile& file, const std::string& name, std::string& path) {
    // Names that differ only in case count as the same. In a reply this also refuses an attachment
    // named reply.txt, because Reply.Txt is already there. `path` is set even when the result is
    // false.
    path = path_ + "/" + name;
    for (const std::string& f : files_)
      if (LowerAscii(f) == LowerAscii(path)) return false;
    // A rename moves the file without copying it and works only within one file system, so the
    // upload and the folder have to be on the same one.
    if (::rename(file.path.c_str(), path.c_str()) != 0) return false;
    files_.push_back(path);
    return true;
  }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

// The files of `field` the browser sent, an input left empty not counted.
std::vector<const UploadedFile*> FilesOf(const WebRequest& r, std::string_view field) {
  // The pointers lead into r.files and hold only as long as the request does. A browser sends an
  // empty file input as a part without a name and without bytes, which is skipped here.
  std::vector<const UploadedFile*> out;
  for (const UploadedFile& f : r.files)
    if (f.field == field && !(f.name.empty() && f.size == 0)) out.push_back(&f);
  return out;
}

std::string ForProgram(std::string_view utf8) {
  // The program's texts are Windows-1252 with CR LF line ends.
  std::string crlf;
  // Drops each CR and puts one before each LF, so that "a\nb" and "a\r\nb" both become "a\r\nb"
  // and no line end is doubled.
  for (char c : utf8) {
    if (c == '\r') continue;
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return Utf8ToCp1252(crlf);
}

// Puts the text and the uploads into a folder of their own, has PostReply build the reply from
// those paths, and goes back to the request. The audit line is written only when the reply was
// posted.
WebAnswer PostReplyForm(Context& ctx, const RequestRow& row, const std::string& upload_dir) {
  const WebRequest& r = ctx.request;
  const std::string_view text = WebValue(r.form, "text");
  const std::string back = "/request/" + row.confirmation.text();
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos || text.size() > kMaxReplyText)
    return Message(&ctx, 400, "The reply was not posted",
                   "A reply needs a text (at most 64 KiB). Go back to the request and write one.");
  std::optional<DeskStatus> status;
  for (int s = 0; s < kDeskStatusCount; ++s)
    if (WebValue(r.form, "status") == DeskStatusName(static_cast<DeskStatus>(s)))
      status = static_cast<DeskStatus>(s);
  // A missing or unknown status means closed here, whereas PostStatus refuses it.
  if (!status) status = DeskStatus::kClosed;
  // Must live until PostReply has returned, as `contents` carries paths into it. Each return below
  // deletes it with its files.
  PostFolder folder(upload_dir);
  ReplyContents contents;
  if (!folder.ok() || !folder.Write("Reply.Txt", ForProgram(text), contents.text_file))
    return Message(&ctx, 500, "The reply was not posted", "The service cannot write its files.");
  const auto uploads = FilesOf(r, "attach");
  for (size_t i = 0; i < uploads.size(); ++i) {
    std::string path;
    // A name of which nothing usable is left becomes attachment-1, attachment-2 and so on, by its
    // place in the form.
    const std::string name =
        SafeUploadName(uploads[i]->name, "attachment-" + std::to_string(i + 1));
    if (!folder.Take(*uploads[i], name, path))
      return Message(&ctx, 400, "The reply was not posted",
                     "Two files are named " + name + ". Rename one and post again.");
    contents.attachments.push_back(path);
  }
  contents.status = static_cast<uint16_t>(DeskStatusNumber(*status));
  contents.author = ctx.agent->name;
  int64_t id = 0;
  size_t size = 0;
  std::string error;
  if (!PostReply(ctx.state, row.confirmation, contents, id, size, error))
    return Message(&ctx, 500, "The reply was not posted", error);
  ctx.Audit("reply", row.confirmation.text() + " reply " + std::to_string(id));
  return Redirect(back);
}

WebAnswer PostNote(Context& ctx, const RequestRow& row) {
  const std::string_view text = WebValue(ctx.request.form, "text");
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos || text.size() > kMaxNote)
    return Message(&ctx, 400, "The note was not added", "A note needs a text (at most 16 KiB).");
  if (!ctx.state.AddNote(row.confirmation, ctx.agent->name, std::string(text)))
    return Message(&ctx, 500, "The note was not added", "The service cannot write its records.");
  ctx.Audit("note", row.confirmation.text());
  return Redirect("/request/" + row.confirmation.text());
}

// The form sends "me", "0" for nobody, or an agent's id. "me" needs no check, since Handle found
// the request visible to this agent and so its vendor is served.
WebAnswer PostAssign(Context& ctx, const RequestRow& row) {
  const std::string_view to = WebValue(ctx.request.form, "agent");
  int64_t agent = 0;
  std::string name = "nobody";
  if (to == "me") {
    agent = ctx.agent->id;
    name = ctx.agent->name;
  } else if (to != "0") {
    const auto id = Number(to, 1, INT64_MAX);
    bool found = false;
    // The id is looked for among the agents who can be chosen, so a posted id of a disabled agent
    // or of one without this vendor is refused.
    if (id)
      for (const AgentRow& a : AgentsServing(ctx.state, row.vendor))
        if (a.id == *id) {
          agent = a.id;
          name = a.name;
          found = true;
        }
    if (!found)
      return Message(&ctx, 400, "Not assigned", "Choose an agent who serves this vendor.");
  }
  if (!ctx.state.AssignRequest(row.confirmation, agent))
    return Message(&ctx, 500, "Not assigned", "The service cannot write its records.");
  ctx.Audit("assign", row.confirmation.text() + " to " + name);
  return Redirect("/request/" + row.confirmation.text());
}

WebAnswer PostStatus(Context& ctx, const RequestRow& row) {
  std::optional<DeskStatus> status;
  for (int s = 0; s < kDeskStatusCount; ++s)
    if (WebValue(ctx.request.form, "status") == DeskStatusName(static_cast<DeskStatus>(s)))
      status = static_cast<DeskStatus>(s);
  if (!status) return Message(&ctx, 400, "Status not set", "Choose a status.");
  // 0 stands for no day. The field is read for a pending request alone, where leaving it empty is
  // allowed: the request is then pending without a day.
  int64_t until = 0;
  if (*status == DeskStatus::kPending) {
    const std::string_view day = WebValue(ctx.request.form, "until");
    if (!day.empty()) {
      const auto when = DayOf(day);
      if (!when)
        return Message(&ctx, 400, "Status not set", "Give the day as YYYY-MM-DD, or none.");
      until = *when;
    }
  }
  if (!ctx.state.SetDeskStatus(row.confirmation, *status, until))
    return Message(&ctx, 500, "Status not set", "The service cannot write its records.");
  ctx.Audit("status", row.confirmation.text() + " " + DeskStatusName(*status));
  return Redirect("/request/" + row.confirmation.text());
}

// --- Canned replies ---

WebAnswer CannedPage(Context& ctx) {
  return Html(200, CannedHtml(UserOf(ctx), ctx.agent->vendors,
                              ctx.state.ListCannedReplies(ctx.agent->vendors)));
}

WebAnswer PostCanned(Context& ctx) {
  const WebPairs& f = ctx.request.form;
  CannedReply reply;
  const auto vendor = Number(WebValue(f, "vendor"), 1, 65535);
  reply.title = std::string(WebValue(f, "title"));
  reply.body = std::string(WebValue(f, "body"));
  // The vendor must be one the agent serves, whatever number the form carried. Number has already
  // kept it within 65535, so the cast loses nothing.
  if (!vendor || !ctx.Serves(static_cast<int>(*vendor)))
    return Message(&ctx, 400, "Not added", "Choose one of your vendors.");
  // The body has the same limit as a reply, because it is filled into the reply form and posted
  // from there.
  if (reply.title.empty() || reply.title.size() > 200 || reply.body.empty() ||
      reply.body.size() > kMaxReplyText)
    return Message(&ctx, 400, "Not added", "A canned reply needs a title and a text.");
  reply.vendor = static_cast<int>(*vendor);
  std::string error;
  if (!ctx.state.AddCannedReply(reply, error)) return Message(&ctx, 400, "Not added", error);
  ctx.Audit("canned reply added", "vendor " + std::to_string(reply.vendor) + " " + reply.title);
  return Redirect("/canned");
}

WebAnswer RemoveCanned(Context& ctx, std::string_view id_text) {
  const auto id = Number(id_text, 1, INT64_MAX);
  auto reply = id ? ctx.state.FindCannedReply(*id) : std::nullopt;
  // An id that is no number, an unknown one and a reply of another vendor all end here. The vendor
  // test has to come before the removal.
  if (!reply || !ctx.Serves(reply->vendor)) return NotFound(ctx);
  if (!ctx.state.RemoveCannedReply(*id))
    return Message(&ctx, 500, "Not removed", "The service cannot write its records.");
  ctx.Audit("canned reply removed", "vendor " + std::to_string(reply->vendor) + " " + reply->title);
  return Redirect("/canned");
}

// --- Updates (admins) ---

WebAnswer UpdatesPage(Context& ctx) {
  return Html(200, UpdatesHtml(UserOf(ctx), ctx.state.ListUpdates()));
}

// Collects the numbered rows of the form into items, then signs and publishes them together. The
// uploads lie in a PostFolder until PublishUpdate has returned.
WebAnswer PostUpdate(Context& ctx, const std::string& upload_dir) {
  const WebRequest& r = ctx.request;
  const auto version = Number(WebValue(r.form, "version"), 1, INT32_MAX);
  if (!version) return Message(&ctx, 400, "Not published", "Give the version as a number.");
  PostFolder folder(upload_dir);
  if (!folder.ok())
    return Message(&ctx, 500, "Not published", "The service cannot write its files.");
  std::vector<PublishItem> items;
  // Row n has the fields file, dest and append followed by n, counted from 1. Rows without a file
  // are skipped, so rows 1 and 3 may be filled with 2 left empty; of a row's files the first is
  // taken.
  for (int i = 1; i <= kUpdateFileFields; ++i) {
    const std::string n = std::to_string(i);
    const auto files = FilesOf(r, "file" + n);
    if (files.empty()) continue;
    PublishItem item;
    item.destination = std::string(WebValue(r.form, "dest" + n));
    item.append = WebValue(r.form, "append" + n) == "1";
    // No fallback name, unlike a reply's attachments: an unusable name comes back empty and the
    // form is refused. The empty test has to stand before Take.
    const std::string name = SafeUploadName(files[0]->name, "");
    if (name.empty() || !folder.Take(*files[0], name, item.source))
      return Message(&ctx, 400, "Not published",
                     "\"" + files[0]->name +
                         "\" cannot be an update file's name, or it is "
                         "given twice.");
    items.push_back(std::move(item));
  }
  if (items.empty()) return Message(&ctx, 400, "Not published", "Choose at least one file.");
  // Loaded after the form has been checked, so that a faulty form cannot be what creates the key.
  SigningKey key;
  if (const Status loaded = LoadOrCreateSigningKey(ctx.state.directory(), key); !loaded)
    return Message(&ctx, 500, "Not published", loaded.message());
  std::string error;
  if (!PublishUpdate(ctx.state, key, static_cast<int>(*version), items, error))
    return Message(&ctx, 400, "Not published", error);
  ctx.Audit("publish", "version " + std::to_string(*version));
  return Redirect("/updates");
}

// --- Users (admins) ---

std::vector<int> VendorsOf(const WebPairs& form, bool& ok) {
  // Splits at commas and spaces and skips the empty words between them: "7, 12,7" gives 7 and 12.
  // A bad word sets `ok` to false and is left out, so the list is of use only after `ok` has been
  // checked. An empty field gives an empty list with `ok` true.
  std::vector<int> out;
  ok = true;
  std::string_view text = WebValue(form, "vendors");
  while (!text.empty()) {
    const size_t cut = text.find_first_of(", ");
    const std::string_view word = text.substr(0, cut);
    text = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
    if (word.empty()) continue;
    const auto v = Number(word, 1, 65535);
    if (!v)
      ok = false;
    else
      out.push_back(static_cast<int>(*v));
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

WebAnswer UsersPage(Context& ctx) {
  return Html(200, UsersHtml(UserOf(ctx), ctx.state.ListAgents()));
}

WebAnswer PostUser(Context& ctx) {
  const WebPairs& f = ctx.request.form;
  bool ok = false;
  std::vector<int> vendors = VendorsOf(f, ok);
  // A new user needs at least one vendor; ChangeUser accepts an empty list.
  if (!ok || vendors.empty())
    return Message(&ctx, 400, "User not added",
                   "Give the vendor numbers (1 to 65535) the user serves, separated by commas.");
  AgentRow agent;
  std::string error;
  const std::string name(WebValue(f, "name"));
  if (!AddUser(ctx.state, name, WebValue(f, "password"), vendors, WebValue(f, "admin") == "1",
               agent, error))
    return Message(&ctx, 400, "User not added", error);
  ctx.Audit("user added", name);
  return Redirect("/users");
}

// Serves two forms: with `password` set it replaces the password and leaves the rest, otherwise it
// writes vendors, admin right and disabled flag together. A box left unticked counts as false.
WebAnswer ChangeUser(Context& ctx, std::string_view id_text, bool password) {
  const auto id = Number(id_text, 1, INT64_MAX);
  auto agent = id ? ctx.state.FindAgent(*id) : std::nullopt;
  if (!agent) return NotFound(ctx);
  const WebPairs& f = ctx.request.form;
  if (password) {
    const std::string_view given = WebValue(f, "password");
    if (std::string problem = PasswordProblem(given); !problem.empty())
      return Message(&ctx, 400, "Password not set", problem);
    std::string hash;
    // Removing the agent's sessions ends the browsers signed in with the old password. The three
    // steps run in order and stop at the first failure, so an error can mean that the new password
    // is already stored.
    if (!HashPassword(given, hash) || !ctx.state.SetPasswordHash(agent->id, hash) ||
        !ctx.state.RemoveAgentSessions(agent->id))
      return Message(&ctx, 500, "Password not set", "The service cannot write its records.");
    ctx.Audit("password reset", agent->name);
    return Redirect("/users");
  }
  bool ok = false;
  std::vector<int> vendors = VendorsOf(f, ok);
  if (!ok) return Message(&ctx, 400, "User not changed", "Vendor numbers are 1 to 65535.");
  const bool admin = WebValue(f, "admin") == "1", disabled = WebValue(f, "disabled") == "1";
  // Keeps the admin at work both enabled and an admin, so that this form cannot leave the desk
  // without one.
  if (agent->id == ctx.agent->id && (!admin || disabled))
    return Message(&ctx, 400, "User not changed",
                   "You cannot take your own admin right or disable yourself.");
  agent->vendors = std::move(vendors);
  agent->admin = admin;
  agent->disabled = disabled;
  // SignedIn refuses a disabled agent anyway; removing the sessions also keeps them from coming
  // back to life when the account is enabled again.
  if (!ctx.state.UpdateAgent(*agent) || (disabled && !ctx.state.RemoveAgentSessions(agent->id)))
    return Message(&ctx, 500, "User not changed", "The service cannot write its records.");
  std::string vendor_list;
  for (int v : agent->vendors)
    vendor_list += (vendor_list.empty() ? "" : ",") + std::to_string(v);
  ctx.Audit("user changed", agent->name + (admin ? " admin" : "") + (disabled ? " disabled" : "") +
                                " vendors " + vendor_list);
  return Redirect("/users");
}

WebAnswer AuditPage(Context& ctx) {
  const int page =
      static_cast<int>(Number(WebValue(ctx.request.query, "page"), 1, 1000000).value_or(1));
  const int size = 100;
  return Html(200, AuditHtml(UserOf(ctx), ctx.state.ListAudit((page - 1) * size, size), page,
                             ctx.state.CountAudit(), size));
}

// The path's segments after the leading '/'.
std::vector<std::string_view> Segments(std::string_view path) {
  std::vector<std::string_view> out;
  // "/" gives no segments. A slash at the end adds an empty one, so "/inbox/" has two and does not
  // match the inbox. The views point into the path given, which must outlive them.
  if (path.starts_with('/')) path.remove_prefix(1);
  while (!path.empty()) {
    const size_t cut = path.find('/');
    out.push_back(path.substr(0, cut));
    if (cut == std::string_view::npos) break;
    path.remove_prefix(cut + 1);
    if (path.empty()) out.emplace_back();
  }
  return out;
}

}  // namespace

// Three values with separate places: the cookie for the browser, the key for the storage, and the
// token that the session's forms must send back.
NewSession MakeSession() {
  NewSession s;
  s.cookie = RandomHex(32);
  s.key = SessionKey(s.cookie);
  s.csrf = RandomHex(32);
  return s;
}

// A hash of the cookie without a secret key, as 64 hexadecimal digits. MakeSession stores under it
// and SignedIn looks it up, so changing the hash would end the sessions already stored.
std::string SessionKey(std::string_view cookie) {
  unsigned char hash[32];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(cookie.data()),
                     cookie.size(), nullptr, 0);
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
  return hex;
}

std::string SearchFolded(std::string_view utf8) {
  std::string out = LowerAscii(utf8);
  // The capitals of Latin-1 (U+00C0 to U+00DE but U+00D7), which the program's texts carry.
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    const auto lead = static_cast<unsigned char>(out[i]);
    const auto next = static_cast<unsigned char>(out[i + 1]);
    // In UTF-8 these capitals are C3 80 to C3 9E, and the small letter lies 0x20 higher: Ö is C3
    // 96 and becomes C3 B6, ö. 0x97 is the multiplication sign, which has no small form.
    if (lead == 0xC3 && next >= 0x80 && next <= 0x9E && next != 0x97) {
      out[i + 1] = static_cast<char>(next + 0x20);
      ++i;
    }
  }
  return out;
}

// One pass from left to right. A value put in is not searched again, so a name that contains
// "{product}" stays as it is, and braces with an unknown word are copied unchanged.
std::string FillCannedReply(std::string_view text, std::string_view name,
                            std::string_view confirmation, std::string_view product,
                            std::string_view sent) {
  const std::pair<std::string_view, std::string_view> fields[] = {
      {"{name}", name}, {"{confirmation}", confirmation}, {"{product}", product}, {"{sent}", sent}};
  std::string out;
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& [field, value] : fields)
      if (text.substr(i).starts_with(field)) {
        out.append(value);
        i += field.size();
        replaced = true;
        break;
      }
    if (!replaced) out += text[i++];
  }
  return out;
}

std::string SafeUploadName(std::string_view given, const std::string& fallback) {
  // Cuts at the last slash of either kind, since some browsers send a whole Windows path.
  const size_t slash = given.find_last_of("/\\");
  if (slash != std::string_view::npos) given.remove_prefix(slash + 1);
  std::string out;
  for (char c : given) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == ' ' || c == '.' || c == '_' || c == '-' || c == '(' || c == ')';
    if (keep) out += c;
  }
  // Leading dots would make a hidden file or leave names such as "..". Together with the steps
  // above, "..\..\.Log (1).txt" becomes "Log (1).txt", and "..." leaves nothing, so the fallback
  // is used.
  while (!out.empty() && (out.front() == '.' || out.front() == ' '))
    out.erase(out.begin());
  while (!out.empty() && (out.back() == ' ' || out.back() == '.'))
    out.pop_back();
  if (out.size() > 100) out.resize(100);
  return out.empty() ? fallback : out;
}

bool DeskFront::Open(const DeskOptions& options, std::string& error) {
  if (sodium_init() < 0) {
    error = "libsodium cannot start";
    return false;
  }
  options_ = options;
  sign_in_ = std::make_unique<SignInLimits>(options.sign_in);
  // Opening a storage now shows a bad state directory at the start and not at the first request.
  // It goes into the pool at the end.
  auto state = Take(error);
  if (!state) return false;
  limits_.upload_directory = state->directory() + "desk-uploads";
  // What a stopped service left there is nobody's any more.
  std::error_code ignored;
  // The error can be ignored because the mkdir below fails if the old directory is still there.
  std::filesystem::remove_all(limits_.upload_directory, ignored);
  if (::mkdir(limits_.upload_directory.c_str(), 0700) != 0) {
    error = "cannot make " + limits_.upload_directory;
    return false;
  }
  Give(std::move(state));
  return true;
}

// Gives the storage returned last, or opens a new one when the pool is empty. The opening happens
// after the lock is released, so a slow one does not hold up other requests.
std::unique_ptr<Storage> DeskFront::Take(std::string& error) {
  {
    std::lock_guard lock(pool_mutex_);
    if (!pool_.empty()) {
      auto state = std::move(pool_.back());
      pool_.pop_back();
      return state;
    }
  }
  return OpenStorage(options_.state_dir, error);
}

void DeskFront::Give(std::unique_ptr<Storage> state) {
  std::lock_guard lock(pool_mutex_);
  // At most 8 idle storages are kept; one more is closed as the pointer goes away.
  if (pool_.size() < 8) pool_.push_back(std::move(state));
}

// Decides from the request's head how much its sender may post. Without a valid session, or when
// no storage can be had, that is the few kilobytes a sign-in needs; a signed-in agent gets the
// upload limits.
WebLimits DeskFront::LimitsFor(const WebRequest& head) {
  WebLimits signed_out;
  signed_out.max_body = signed_out.max_fields = kSignedOutBody;
  Borrowed borrowed(*this);
  if (!borrowed.get()) return signed_out;
  DeskSessionRow session;
  return SignedIn(*borrowed.get(), options_, head, session) ? limits_ : signed_out;
}

WebAnswer DeskFront::Refuse(const WebRequest&, int status) {
  // The desk takes forms only: a body of another kind (the protocol's, at a wrong path) is for
  // nothing here.
  if (status == 415) status = 404;
  // Made without a session or a storage, so that a refusal works even when the state cannot be
  // opened.
  const std::string text = status == 413   ? "What was sent is larger than the desk takes."
                           : status == 411 ? "The request gave no length."
                           : status == 404 ? "There is no such page."
                                           : "The request could not be read.";
  WebAnswer a = Message(nullptr, status, status == 404 ? "Not found" : "Not taken", text);
  AddSecurityHeaders(a);
  return a;
}

WebAnswer DeskFront::Handle(const WebRequest& request) {
  // The routing sits in a lambda so that its many returns all pass through AddSecurityHeaders
  // once, below.
  WebAnswer answer = [&]() -> WebAnswer {
    const std::string& m = request.method;
    const bool get = m == "GET" || m == "HEAD", post = m == "POST";
    if (!get && !post) {
      WebAnswer a = Message(nullptr, 405, "Not allowed", "The desk takes GET and POST.");
      a.headers.emplace_back("Allow", "GET, HEAD, POST");
      return a;
    }
    // Answered before a storage is borrowed: the sign-in page and the error pages need the styles
    // when there is no session or no state.
    if (request.path == "/desk.css" && get) {
      WebAnswer a;
      a.content_type = "text/css; charset=utf-8";
      a.body = DeskStyleSheet();
      return a;
    }
    // Declared before `ctx`, which refers to its storage, and so released after it.
    Borrowed borrowed(*this);
    if (!borrowed.get())
      return Message(nullptr, 503, "The desk is not available", "Its records cannot be opened.");
    Context ctx{request, *borrowed.get(), options_, std::nullopt, {}};
    ctx.agent = SignedIn(ctx.state, options_, request, ctx.session);
    const auto seg = Segments(request.path);
    if (seg.empty()) {
      if (!get) return NotFound(ctx);
      if (ctx.agent) return Redirect("/inbox");
      return SignInPage(ctx, 200, "");
    }
    // Stands before the two checks below because it works without a session; SignIn compares a
    // token of its own.
    if (seg.size() == 1 && seg[0] == "signin" && post) return SignIn(ctx, *sign_in_);
    // A GET is sent to the sign-in page. A post is told that the session has ended, as a redirect
    // would lose the form without a word. Below this point ctx.agent is set.
    if (!ctx.agent) {
      if (get) return Redirect("/");
      return SignInPage(ctx, 403, "Your session has ended. Please sign in again.");
    }
    // The one token check for the posts routed below; those handlers do not repeat it, so a new
    // post route belongs after this line.
    if (post && !SameSecret(WebValue(request.form, "csrf"), ctx.session.csrf)) {
      ctx.Audit("form refused (no valid CSRF token)", request.path);
      return Message(&ctx, 403, "The form has expired",
                     "Nothing was changed. Go back, reload the page and send the form again.");
    }
    const bool admin = ctx.agent->admin;
    const std::string_view top = seg[0];
    if (seg.size() == 1) {
      if (top == "signout" && post) return SignOut(ctx);
      if (top == "inbox" && get) return Inbox(ctx);
      // Other methods were refused at the top, so what is not a GET or HEAD here is a post that
      // has passed the token check.
      if (top == "canned") return get ? CannedPage(ctx) : PostCanned(ctx);
      // For an agent who is no admin these routes fall through to the same page as an unknown
      // path.
      if (admin && top == "updates")
        return get ? UpdatesPage(ctx) : PostUpdate(ctx, limits_.upload_directory);
      if (admin && top == "users") return get ? UsersPage(ctx) : PostUser(ctx);
      if (admin && top == "audit" && get) return AuditPage(ctx);
      return NotFound(ctx);
    }
    if (top == "request") {
      // The vendor check for each path under a request, made once here; the handlers take the row
      // and do not ask again.
      const auto row = VisibleRequest(ctx, seg[1]);
      if (!row) return NotFound(ctx);
      if (seg.size() == 2 && get) return RequestPage(ctx, *row);
      if (seg.size() == 4 && seg[2] == "file" && get) return Download(ctx, *row, seg[3]);
      if (seg.size() == 3 && post) {
        if (seg[2] == "reply") return PostReplyForm(ctx, *row, limits_.upload_directory);
        if (seg[2] == "note") return PostNote(ctx, *row);
        if (seg[2] == "assign") return PostAssign(ctx, *row);
        if (seg[2] == "status") return PostStatus(ctx, *row);
      }
      return NotFound(ctx);
    }
    // Not limited to admins: RemoveCanned checks itself that the agent serves the reply's vendor.
    if (top == "canned" && seg.size() == 3 && seg[2] == "remove" && post)
      return RemoveCanned(ctx, seg[1]);
    if (admin && top == "users" && post) {
      if (seg.size() == 2) return ChangeUser(ctx, seg[1], false);
      if (seg.size() == 3 && seg[2] == "password") return ChangeUser(ctx, seg[1], true);
    }
    return NotFound(ctx);
  }();
  AddSecurityHeaders(answer);
  return answer;
}

}  // namespace vl::service::desk
