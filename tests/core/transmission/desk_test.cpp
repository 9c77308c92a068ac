// The desk's parts below its pages: escaping, names of uploaded files, canned replies, the
// sign-in limits, passwords, and the desk's records in a real SQLite state.
#include <gtest/gtest.h>

#include "core/platform/atomic_file.h"
#include "service/desk/accounts.h"
#include "service/desk/desk_front.h"
#include "service/desk/html_writer.h"
#include "service/desk/sign_in_limits.h"
#include "service/storage/storage.h"
#include "support/temp_home.h"

namespace vl::service::desk {
namespace {

ConfirmationNumber Number(const std::string& text) {
  return ConfirmationNumber::Parse(text).value();
}

TEST(DeskHtml, EscapesTextAndAttributesAndReplacesWhatIsNotText) {
  // EF BF BD is U+FFFD, and each refused byte gets one of its own: the three bytes of the
  // surrogate give three. The length 9 is needed since a plain C string would end at the NUL, and
  // the literals are split where a following letter would be read as part of the hex escape.
  const struct {
    std::string in, out;
  } cases[] = {
      {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
      {"a & b \"c\"", "a &amp; b &quot;c&quot;"},
      {"line\r\nnext\ttab", "line\nnext\ttab"},
      {std::string("nul\0bell\x07", 9),
       "nul\xEF\xBF\xBD"
       "bell\xEF\xBF\xBD"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},  // UTF-8 kept
      {"\xC0\xBC"
       "x",
       "\xEF\xBF\xBD\xEF\xBF\xBDx"},                             // an overlong '<' is no '<'
      {"\xE9t\xE9", "\xEF\xBF\xBDt\xEF\xBF\xBD"},                // Windows-1252 is not UTF-8
      {"\xC2\x85", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // a C1 control
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
  };
  for (const auto& c : cases)
    EXPECT_EQ(EscapeHtml(c.in), c.out) << c.in;

  // Attribute values are escaped like text, and a Flag is written as a bare name. Two elements are
  // still open at the end, and Finish closes them from the inside out.
  HtmlWriter w;
  w.Open("p", {{"title", "\"><img src=x>"}, Flag("hidden")}).Text("<b>").Open("span");
  EXPECT_EQ(w.depth(), 2u);
  EXPECT_EQ(w.Finish(),
            "<p title=\"&quot;&gt;&lt;img src=x&gt;\" hidden>&lt;b&gt;<span></span></p>");
  // A space becomes %20, not +, and the é is encoded as its two UTF-8 bytes.
  EXPECT_EQ(UrlEncode("a b/c?d=é"), "a%20b%2Fc%3Fd%3D%C3%A9");
}

TEST(DeskUploads, NamesAreTheirLastPartWithSafeCharactersOnly) {
  const struct {
    std::string given, name;
  } cases[] = {
      {"fix.txt", "fix.txt"},
      {"../../etc/passwd", "passwd"},
      {"C:\\Users\\ada\\report (2).log", "report (2).log"},
      {"..", "fallback"},
      {".hidden", "hidden"},
      {"", "fallback"},
      {"a<b>c|d:e*.txt", "abcde.txt"},
      {"na\xC3\xAFve.txt", "nave.txt"},
      {"trailing. ", "trailing"},
      {std::string(300, 'x'), std::string(100, 'x')},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SafeUploadName(c.given, "fallback"), c.name) << c.given;
}

TEST(DeskCannedReplies, FieldsAreFilledOnceAndOthersLeftAsTheyAre) {
  // The text is gone through once, so a field's name inside a value is not filled in turn: a
  // sender called "Ada {confirmation}" keeps those braces. Unknown fields and an unclosed brace
  // stay as typed.
  EXPECT_EQ(FillCannedReply("Dear {name}, {confirmation} ({product}, {sent}) {other} {name",
                            "Ada {confirmation}", "714P0001.007", "NetWidget", "2027-01-04"),
            "Dear Ada {confirmation}, 714P0001.007 (NetWidget, 2027-01-04) {other} {name");
}

TEST(DeskSearch, FoldsAsciiAndLatin1CapitalsOnly) {
  // In UTF-8 these capitals lie 0x20 below their small letters in the second byte: C3 9C becomes
  // C3 BC. The signs C3 97 (×) and C3 9F (ß) lie in or beside the same range and must be left
  // alone, or they would turn into ÷ and ÿ.
  EXPECT_EQ(SearchFolded("M\xC3\x9CLLER \xC3\x89t\xC3\xA9 \xC3\x97 \xC3\x9F ABC"),
            "m\xC3\xBCller \xC3\xA9t\xC3\xA9 \xC3\x97 \xC3\x9F abc");
}

TEST(DeskSignIn, FailuresAreCountedPerAccountAndAddressWithinTheWindow) {
  // The time is handed in with each call, in seconds, so the window of 100 s is tested without
  // waiting.
  SignInLimits limits({.per_account = 3, .per_address = 5, .window_s = 100, .max_keys = 4});
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(limits.Allowed("ada", "10.0.0.1", 1000 + i));
    limits.Failed("ada", "10.0.0.1", 1000 + i);
  }
  EXPECT_FALSE(limits.Allowed("ada", "10.0.0.2", 1010)) << "the account is held from anywhere";
  EXPECT_TRUE(limits.Allowed("bob", "10.0.0.2", 1010));
  // Two more failures from the address fill its count too.
  limits.Failed("bob", "10.0.0.1", 1011);
  // The address now has 3 + 2 = 5 failures. Bob himself has two, under his limit of three, and
  // carol none, so her refusal can only come from the address.
  limits.Failed("bob", "10.0.0.1", 1012);
  EXPECT_FALSE(limits.Allowed("carol", "10.0.0.1", 1013)) << "the address is held for anyone";
  // The window ends.
  EXPECT_TRUE(limits.Allowed("ada", "10.0.0.3", 1100));
  // The last failure from this address was at 1012, so at 1112 it is a full window old.
  EXPECT_TRUE(limits.Allowed("carol", "10.0.0.1", 1112));
  // A sign-in that succeeds clears its account's count only.
  limits.Failed("bob", "10.0.0.9", 1200);
  limits.Failed("bob", "10.0.0.9", 1200);
  limits.Succeeded("bob");
  limits.Failed("bob", "10.0.0.9", 1201);
  limits.Failed("bob", "10.0.0.9", 1201);
  // Without the success in between, bob would have four failures since 1200 and be held; only the
  // last two count. Asking from a fresh address keeps the count per address out of the answer.
  EXPECT_TRUE(limits.Allowed("bob", "10.0.0.8", 1202));
}

TEST(DeskAccounts, PasswordsAreArgon2idAndChecked) {
  std::string hash;
  ASSERT_TRUE(HashPassword("correct horse battery", hash));
  // The encoded form carries the salt and the cost settings along with the hash, so checking a
  // password needs nothing but this string.
  EXPECT_TRUE(hash.starts_with("$argon2id$")) << hash;
  EXPECT_EQ(hash.find("correct"), std::string::npos);
  EXPECT_TRUE(VerifyPassword(hash, "correct horse battery"));
  EXPECT_FALSE(VerifyPassword(hash, "correct horse batterY"));
  EXPECT_FALSE(VerifyPassword("", "correct horse battery"));
  // A stored value that is no Argon2id string matches nothing, not even a password equal to it:
  // there is no falling back to comparing texts.
  EXPECT_FALSE(VerifyPassword("plain-text", "plain-text"));
  for (const char* name : {"ada", "ada.lovelace@example.com", "a-b_c"})
    EXPECT_TRUE(IsUserName(name)) << name;
  for (const char* name : {"", ".ada", "ada lovelace", "ada/..", "<b>"})
    EXPECT_FALSE(IsUserName(name)) << name;
  // The result is the text of what is wrong, so an empty one means the password will do.
  EXPECT_FALSE(PasswordProblem("short").empty());
  EXPECT_TRUE(PasswordProblem("long enough now").empty());
}

class DeskRecords : public ::testing::Test {
 protected:
  // googletest builds a new fixture for each test, so each starts with a directory and a state of
  // its own. A failed ASSERT in here also keeps the test's body from running.
  void SetUp() override {
    std::string error;
    state_ = OpenStorage(dir_ / "state", error);
    ASSERT_TRUE(state_) << error;
    ASSERT_TRUE(state_->AddInstallation(std::string(32, 'a'), Key32{}));
  }
  // A request of `vendor` indexed with these texts; → its confirmation number.
  std::string Request(int vendor, char letter, const std::string& sender, const std::string& text) {
    // The package must lie at the incoming path before AddRequest is called with that path; the 7
    // handed over is the length of "package". The index is then given by hand, as nothing could be
    // read out of such a file.
    const std::string incoming = state_->IncomingPath();
    EXPECT_TRUE(WriteFileAtomically(incoming, "package"));
    std::optional<ConfirmationNumber> confirmation;
    std::string error;
    EXPECT_TRUE(state_->AddRequest(incoming, std::string(32, 'a'), letter,
                                   static_cast<uint16_t>(vendor), "6AVP-001.007", 7, sender + text,
                                   confirmation, error))
        << error;
    // ASSERT works only in functions that return void, so a missing number is reported by the
    // EXPECT above and ends here as an empty text.
    if (!confirmation) return {};
    const auto row = state_->FindRequest(*confirmation);
    EXPECT_TRUE(row);
    RequestIndex index{sender, "Acme", "NetWidget", text};
    EXPECT_TRUE(state_->IndexRequest(*row, index));
    return confirmation->text();
  }
  std::vector<std::string> Inbox(InboxQuery q) {
    std::vector<std::string> out;
    for (const InboxRow& r : state_->ListInbox(q).rows)
      out.push_back(r.confirmation.text());
    return out;
  }
  // Declared before the state and so destroyed after it: the database is closed before its
  // directory goes.
  test::TempDir dir_;
  std::unique_ptr<Storage> state_;
};

TEST_F(DeskRecords, TheInboxHoldsTheAgentsVendorsOnlyAndFiltersAndSearches) {
  const std::string a = Request(7, 'P', "Ada", "the printer 100% fails");
  const std::string b = Request(7, 'H', "Bea", "how to print_it");
  // The same letter and text as the first request, so only the vendor can keep the two apart.
  const std::string c = Request(8, 'P', "Cy", "the printer 100% fails");  // another vendor's
  // One query is changed step by step, and what was set stays set until it is changed again, so
  // the order of the lines below matters.
  InboxQuery q;
  q.vendors = {7};
  EXPECT_EQ(Inbox(q).size(), 2u);
  q.vendors = {};
  EXPECT_TRUE(Inbox(q).empty()) << "no vendor, no requests";
  q.vendors = {7, 9};
  q.letter = 'H';
  EXPECT_EQ(Inbox(q), std::vector<std::string>{b});
  // 0 stands for any letter.
  q.letter = 0;
  // The search takes % and _ as they are.
  q.search = "100%";
  EXPECT_EQ(Inbox(q), std::vector<std::string>{a});
  q.vendors = {8};
  EXPECT_EQ(Inbox(q), std::vector<std::string>{c});
  q.vendors = {7, 9};
  q.search = "o_t";  // "how to" would match an unescaped _
  EXPECT_TRUE(Inbox(q).empty());
  // Were _ a wildcard, "printer" in the first request would match as well.
  q.search = "print_";
  EXPECT_EQ(Inbox(q), std::vector<std::string>{b});
  q.search = "";
  // Requests nobody has touched yet are unread, so both of vendor 7 show. Setting one to pending
  // takes it out of this list.
  q.status = DeskStatus::kUnread;
  EXPECT_EQ(Inbox(q).size(), 2u);
  ASSERT_TRUE(state_->SetDeskStatus(Number(a), DeskStatus::kPending, 5000));
  EXPECT_EQ(Inbox(q), std::vector<std::string>{b});
  // A pending request comes back to the open queue on its day, not before.
  ASSERT_TRUE(state_->ReopenPending(4999));
  EXPECT_EQ(state_->FindDeskState(Number(a)).status, DeskStatus::kPending);
  ASSERT_TRUE(state_->ReopenPending(5000));
  EXPECT_EQ(state_->FindDeskState(Number(a)).status, DeskStatus::kOpen);
  // Reopening clears the day as well, not just the status.
  EXPECT_EQ(state_->FindDeskState(Number(a)).pending_until, 0);
  // Assigned to an agent, it is in its "mine".
  AgentRow agent;
  std::string error;
  ASSERT_TRUE(AddUser(*state_, "ada", "ada-password-1", {7}, false, agent, error)) << error;
  ASSERT_TRUE(state_->AssignRequest(Number(b), agent.id));
  // A fresh query, since the search and status set above would narrow the next one too.
  q = {};
  q.vendors = {7, 8};
  q.assignee = agent.id;
  EXPECT_EQ(Inbox(q), std::vector<std::string>{b});
  // The query asks by the agent's id, while the row carries the name to show.
  EXPECT_EQ(state_->ListInbox(q).rows[0].assignee, "ada");
  // Paging: the total is the whole query's.
  q = {};
  q.vendors = {7, 8};
  q.limit = 2;
  q.offset = 2;
  // Three requests in all, two to a page: the second page holds the one left over, while the total
  // still counts all three.
  const InboxPage page = state_->ListInbox(q);
  EXPECT_EQ(page.total, 3);
  EXPECT_EQ(page.rows.size(), 1u);
}

TEST_F(DeskRecords, AgentsSessionsAndCannedRepliesKeepTheirRules) {
  AgentRow ada, again;
  std::string error;
  ASSERT_TRUE(AddUser(*state_, "ada", "ada-password-1", {9, 7, 7}, true, ada, error)) << error;
  // The vendors come back sorted and without repeats: 9, 7, 7 becomes 7, 9.
  EXPECT_EQ(ada.vendors, (std::vector<int>{7, 9}));
  EXPECT_FALSE(AddUser(*state_, "ada", "other-password", {7}, false, again, error));
  EXPECT_NE(error.find("already"), std::string::npos) << error;
  EXPECT_FALSE(AddUser(*state_, "bob", "short", {7}, false, again, error));
  // The password would do here, so it is vendor 0 that is refused.
  EXPECT_FALSE(AddUser(*state_, "bob", "bob-password-2", {0}, false, again, error));
  const auto found = state_->FindAgentByName("ada");
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->admin);
  EXPECT_EQ(found->vendors, (std::vector<int>{7, 9}));

  // The cookie goes to the browser and the key to the records. SessionKey gets the key from the
  // cookie again, which is how a later request finds its session.
  const NewSession s = MakeSession();
  EXPECT_NE(s.cookie, s.key) << "the records keep a hash of the cookie, not the cookie";
  EXPECT_EQ(SessionKey(s.cookie), s.key);
  ASSERT_TRUE(state_->AddDeskSession({s.key, ada.id, s.csrf, 100, 100}));
  ASSERT_TRUE(state_->TouchDeskSession(s.key, 200));
  EXPECT_EQ(state_->FindDeskSession(s.key)->last_seen, 200);
  // A session goes when it was last seen before the first bound. Touched at 200, it outlives 150,
  // which its first time of 100 would not have, and falls to 201.
  ASSERT_TRUE(state_->RemoveStaleSessions(150, 0));
  EXPECT_TRUE(state_->FindDeskSession(s.key));
  ASSERT_TRUE(state_->RemoveStaleSessions(201, 0));
  EXPECT_FALSE(state_->FindDeskSession(s.key));

  CannedReply reply{0, 7, "Driver", "Dear {name}"};
  ASSERT_TRUE(state_->AddCannedReply(reply, error)) << error;
  // A title may stand once per vendor: the different text does not save this one, while vendor 8
  // may use the same title.
  CannedReply same{0, 7, "Driver", "other"};
  EXPECT_FALSE(state_->AddCannedReply(same, error));
  CannedReply other_vendor{0, 8, "Driver", "other"};
  EXPECT_TRUE(state_->AddCannedReply(other_vendor, error)) << error;
  EXPECT_EQ(state_->ListCannedReplies({7}).size(), 1u);
  EXPECT_TRUE(state_->ListCannedReplies({}).empty());
}

}  // namespace
}  // namespace vl::service::desk

namespace vl::service::desk {
namespace {

// The desk's front as the link hands it requests, without a network in between.
class DeskPages : public ::testing::Test {
 protected:
  void SetUp() override {
    DeskOptions options;
    options.state_dir = dir_ / "state";
    std::string error;
    ASSERT_TRUE(front_.Open(options, error)) << error;
    // A second handle on the state the front has open, so the tests can read what the front wrote
    // and change records behind its back.
    state_ = OpenStorage(options.state_dir, error);
    ASSERT_TRUE(state_) << error;
    AgentRow agent;
    ASSERT_TRUE(AddUser(*state_, "ada", "ada-password-1", {7}, false, agent, error)) << error;
  }
  // The value runs from behind "name=" to the first semicolon: "vldesk=abc; Path=/" gives "abc".
  // The = in the comparison keeps "vldesk" from matching the "vldesk_signin" cookie.
  static std::string CookieOf(const WebAnswer& a, const std::string& name) {
    for (const auto& [k, v] : a.headers)
      if (k == "Set-Cookie" && v.starts_with(name + "="))
        return v.substr(name.size() + 1, v.find(';') - name.size() - 1);
    return {};
  }
  // Plays the browser: whichever cookies the fixture holds go along with each request, so a test
  // is signed in from the moment session_ is filled.
  WebAnswer Send(const std::string& method, const std::string& path, WebPairs form = {}) {
    WebRequest r;
    r.method = method;
    r.path = path;
    r.address = "127.0.0.1";
    r.form = std::move(form);
    if (!session_.empty()) r.cookies.emplace_back("vldesk", session_);
    if (!signin_.empty()) r.cookies.emplace_back("vldesk_signin", signin_);
    return front_.Handle(r);
  }
  // The order counts. The first page sets the vldesk_signin cookie, and the form has to bring the
  // same value back as its csrf field while Send returns the cookie itself. Only the answer to
  // that form carries the session's cookie.
  void SignIn() {
    signin_ = CookieOf(Send("GET", "/"), "vldesk_signin");
    const WebAnswer a = Send("POST", "/signin",
                             {{"csrf", signin_}, {"name", "ada"}, {"password", "ada-password-1"}});
    ASSERT_EQ(a.status, 303) << a.body;
    session_ = CookieOf(a, "vldesk");
    ASSERT_EQ(session_.size(), 64u);
  }
  test::TempDir dir_;
  DeskFront front_;
  std::unique_ptr<Storage> state_;
  std::string session_, signin_;
};

TEST_F(DeskPages, OnlyASignedInClientMayPostFiles) {
  WebRequest head;
  head.method = "POST";
  head.path = "/request/x/reply";
  // The limits are asked for with no form filled in, only method, path and cookies. Signed out,
  // there is no directory for uploads and at most 8 KiB of body; the session's cookie alone raises
  // that to 64 MiB.
  WebLimits limits = front_.LimitsFor(head);
  EXPECT_TRUE(limits.upload_directory.empty());
  EXPECT_LE(limits.max_body, 8u * 1024);
  SignIn();
  head.cookies.emplace_back("vldesk", session_);
  limits = front_.LimitsFor(head);
  EXPECT_FALSE(limits.upload_directory.empty());
  EXPECT_EQ(limits.max_body, 64ull << 20);
}

TEST_F(DeskPages, ASessionUnusedTooLongIsSignedOut) {
  SignIn();
  EXPECT_EQ(Send("GET", "/inbox").status, 200);
  const auto row = state_->FindDeskSession(SessionKey(session_));
  ASSERT_TRUE(row);
  // The session is aged by moving its last use back 31 minutes in the records instead of waiting.
  // The row is read after the request above, so it holds the time that request left.
  ASSERT_TRUE(state_->TouchDeskSession(row->key, row->last_seen - 31 * 60));
  const WebAnswer a = Send("GET", "/inbox");
  EXPECT_EQ(a.status, 303);
  EXPECT_FALSE(state_->FindDeskSession(row->key)) << "an ended session is removed";
}

TEST_F(DeskPages, AnswersCarryThePolicyAndRefuseOtherMethods) {
  const WebAnswer a = Send("GET", "/");
  // With default-src 'none' and no script-src to override it, the browser runs no scripts at all,
  // so both halves of the check are needed.
  bool csp = false, hsts = false;
  for (const auto& [k, v] : a.headers) {
    csp = csp || (k == "Content-Security-Policy" && v.find("script-src") == std::string::npos &&
                  v.find("default-src 'none'") != std::string::npos);
    hsts = hsts || k == "Strict-Transport-Security";
  }
  EXPECT_TRUE(csp);
  EXPECT_TRUE(hsts);
  EXPECT_EQ(Send("PUT", "/inbox").status, 405);
  EXPECT_EQ(Send("DELETE", "/").status, 405);
  // Signed out: pages lead to the sign-in, forms are refused.
  EXPECT_EQ(Send("GET", "/inbox").status, 303);
  EXPECT_EQ(Send("POST", "/canned", {{"vendor", "7"}, {"title", "t"}, {"body", "b"}}).status, 403);
  // The refusal has to come before anything is written, so the records are checked as well as the
  // status.
  EXPECT_TRUE(state_->ListCannedReplies({7}).empty());
}

TEST_F(DeskPages, APendingRequestComesBackOnItsDayAndAnotherVendorsIsNotFound) {
  ASSERT_TRUE(state_->AddInstallation(std::string(32, 'c'), Key32{}));
  std::string mine, theirs, error;
  // One request for each vendor, with its number stored through the pointer. The 13 passed below
  // is the length of "not a package", which is no valid package on purpose.
  for (auto [vendor, conf] : {std::pair{7, &mine}, std::pair{8, &theirs}}) {
    const std::string incoming = state_->IncomingPath();
    ASSERT_TRUE(WriteFileAtomically(incoming, "not a package"));
    std::optional<ConfirmationNumber> number;
    ASSERT_TRUE(state_->AddRequest(incoming, std::string(32, 'c'), 'P',
                                   static_cast<uint16_t>(vendor), "6AVP-001.007", 13,
                                   std::to_string(vendor), number, error))
        << error;
    *conf = number->text();
  }
  SignIn();
  // Forms of a signed-in agent must carry the session's own token; it is read from the records
  // here rather than out of a page.
  const std::string csrf = state_->FindDeskSession(SessionKey(session_))->csrf;
  const std::string path = "/request/" + mine + "/status";
  // There is no month 13, so the date is refused and the status is not set.
  EXPECT_EQ(
      Send("POST", path, {{"csrf", csrf}, {"status", "pending"}, {"until", "2000-13-01"}}).status,
      400);
  // A day long past is accepted, which makes the request due at once without any waiting.
  EXPECT_EQ(
      Send("POST", path, {{"csrf", csrf}, {"status", "pending"}, {"until", "2000-01-01"}}).status,
      303);
  // Posting alone does not reopen it, though its day has come; that happens when the inbox is
  // asked for.
  EXPECT_EQ(state_->FindDeskState(Number(mine)).status, DeskStatus::kPending);
  // The inbox brings it back, its day having come.
  const WebAnswer inbox = Send("GET", "/inbox");
  EXPECT_EQ(inbox.status, 200);
  EXPECT_NE(inbox.body.find(mine), std::string::npos);
  EXPECT_EQ(inbox.body.find(theirs), std::string::npos);
  EXPECT_EQ(state_->FindDeskState(Number(mine)).status, DeskStatus::kOpen);
  // A package that cannot be read still has its page, which says so.
  const WebAnswer page = Send("GET", "/request/" + mine);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("The package cannot be read"), std::string::npos);
  const std::string other = "/request/" + theirs + "/status";
  // Another vendor's request is answered with 404, as one that does not exist, so the agent does
  // not learn that it does. The token is valid here, so the refusal comes from the vendor, and the
  // status stays as it was.
  EXPECT_EQ(Send("POST", other, {{"csrf", csrf}, {"status", "closed"}}).status, 404);
  EXPECT_EQ(state_->FindDeskState(Number(theirs)).status, DeskStatus::kUnread);
}

}  // namespace
}  // namespace vl::service::desk
