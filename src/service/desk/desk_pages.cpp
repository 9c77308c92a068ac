/*
 * Turns data the caller passes in into complete HTML pages, each returned as one string. A page
 * function gets a writer from Start with html, body and main still open, adds its own content and
 * returns Finish, which closes whatever is left open. In between, Open and Close must pair up,
 * because Close takes no tag and ends whichever element was opened last. Posting forms carry a
 * CSRF token: OpenForm takes it from the PageUser, while the sign-in and sign-out forms write it
 * themselves. Status and type names come from DeskStatusName and RequestTypeName, so filters,
 * tables and forms agree on them.
 */
#include "service/desk/desk_pages.h"

#include <ctime>

#include "core/request/support_request.h"
#include "service/desk/html_writer.h"

namespace vl::service::desk {
namespace {

std::string N(int64_t n) {
  return std::to_string(n);
}

// The unit changes only at ten of the next one, so small sizes keep some precision: 10239 stays
// "10239 bytes", 10240 becomes "10 KiB" and 10485760 becomes "10 MiB". Division drops the
// remainder, so 12000 reads "11 KiB".
std::string Size(int64_t bytes) {
  if (bytes < 10 * 1024) return N(bytes) + " bytes";
  if (bytes < 10 * 1024 * 1024) return N(bytes / 1024) + " KiB";
  return N(bytes / (1024 * 1024)) + " MiB";
}

// The page's head, the skip link and the navigation; the caller writes into <main>.
HtmlWriter Start(const PageUser& user, const std::string& title) {
  HtmlWriter w;
  // Written raw because Text would turn the angle brackets into entities, and Open would abort on
  // the exclamation mark and capitals in CheckName.
  w.TrustedMarkup("<!DOCTYPE html>");
  w.Open("html", {{"lang", "en"}}).Open("head");
  w.Void("meta", {{"charset", "utf-8"}});
  w.Void("meta", {{"name", "viewport"}, {"content", "width=device-width, initial-scale=1"}});
  w.Element("title", title + " - Vendlink desk");
  w.Void("link", {{"rel", "stylesheet"}, {"href", "/desk.css"}});
  w.Close().Open("body");
  w.Element("a", {{"class", "skip"}, {"href", "#main"}}, "Skip to the content");
  w.Open("header");
  w.Element("p", {{"class", "brand"}}, "Vendlink desk");
  // Without a name there is no session to show, so the navigation and the sign-out form are left
  // out and the header holds the brand alone.
  if (!user.name.empty()) {
    w.Open("nav", {{"aria-label", "Desk"}}).Open("ul");
    auto item = [&](const char* href, const char* text) {
      w.Open("li").Element("a", {{"href", href}}, text).Close();
    };
    item("/inbox", "Inbox");
    item("/inbox?mine=1", "Mine");
    item("/canned", "Canned replies");
    // This only shapes the navigation. UpdatesHtml, UsersHtml and AuditHtml do not look at
    // user.admin themselves, so who may get those pages is for the caller to decide.
    if (user.admin) {
      item("/updates", "Updates");
      item("/users", "Users");
      item("/audit", "Audit log");
    }
    w.Close().Close();
    // Signing out is a POST with the token rather than a link, so that merely following or
    // prefetching an address cannot end the session.
    w.Open("form", {{"class", "signout"}, {"method", "post"}, {"action", "/signout"}});
    w.Void("input", {{"type", "hidden"}, {"name", "csrf"}, {"value", user.csrf}});
    w.Element("span", {{"class", "who"}}, "Signed in as " + user.name);
    w.Element("button", {{"type", "submit"}}, "Sign out");
    w.Close();
  }
  w.Close();
  // The id is the target of the skip link. A tabindex of -1 lets that link move the focus here
  // without making main a stop in the tab order. The element stays open for the caller.
  w.Open("main", {{"id", "main"}, {"tabindex", "-1"}});
  w.Element("h1", title);
  return w;
}

// A form that changes something: POST with the session's CSRF token.
void OpenForm(HtmlWriter& w, const PageUser& user, const std::string& action, bool files = false,
              const std::string& label = {}) {
  // The form is left open: the caller adds the controls and must close it, or the following
  // elements end up inside it.
  Attrs attrs = {{"method", "post"}, {"action", action}};
  // Without this encoding a browser submits only the names of the chosen files, not their
  // contents, so any form with a file input has to pass files as true.
  if (files) attrs.push_back({"enctype", "multipart/form-data"});
  // A page can hold several forms; the label tells them apart for a screen reader.
  if (!label.empty()) attrs.push_back({"aria-label", label});
  w.Open("form", attrs);
  w.Void("input", {{"type", "hidden"}, {"name", "csrf"}, {"value", user.csrf}});
}

void Labelled(HtmlWriter& w, const std::string& id, const std::string& label) {
  w.Element("label", {{"for", id}}, label);
}

// The id ties the label to the input and must be unique on the page, while the name is the key the
// form submits. They are separate parameters because UsersHtml repeats the same names in one form
// per user.
void TextInput(HtmlWriter& w, const std::string& id, const std::string& name,
               const std::string& label, const std::string& value = {}, const char* type = "text",
               bool required = false) {
  w.Open("p");
  Labelled(w, id, label);
  Attrs attrs = {{"type", type}, {"id", id}, {"name", name}, {"value", value}};
  if (required) attrs.push_back(Flag("required"));
  w.Void("input", attrs);
  w.Close();
}

// A browser submits nothing at all for an unticked box, so the receiver sees either name=1 or no
// such field. The label follows the box here, which is why TextInput is not reused.
void Check(HtmlWriter& w, const std::string& id, const std::string& name, const std::string& label,
           bool checked) {
  w.Open("p", {{"class", "check"}});
  Attrs attrs = {{"type", "checkbox"}, {"id", id}, {"name", name}, {"value", "1"}};
  if (checked) attrs.push_back(Flag("checked"));
  w.Void("input", attrs);
  Labelled(w, id, label);
  w.Close();
}

void Option(HtmlWriter& w, const std::string& value, const std::string& text, bool selected) {
  Attrs attrs = {{"value", value}};
  if (selected) attrs.push_back(Flag("selected"));
  w.Element("option", attrs, text);
}

// The field name is fixed but the id is a parameter, since RequestHtml shows two of these selects
// in different forms on one page.
void StatusSelect(HtmlWriter& w, const std::string& id, DeskStatus selected) {
  w.Open("p");
  Labelled(w, id, "Status");
  w.Open("select", {{"id", id}, {"name", "status"}});
  for (DeskStatus s :
       {DeskStatus::kOpen, DeskStatus::kPending, DeskStatus::kClosed, DeskStatus::kUnread})
    Option(w, DeskStatusName(s), DeskStatusName(s), s == selected);
  w.Close().Close();
}

// The style sheet limits the height of pre and lets it scroll; being focusable is what allows
// scrolling it from the keyboard.
void Pre(HtmlWriter& w, const std::string& text) {
  w.Element("pre", {{"tabindex", "0"}}, text);
}

// Waiting replies take precedence over fetched ones: with 3 replies of which 1 waits the text is
// "1 waiting", and only with none waiting is it "fetched".
std::string ReplyState(int replies, int waiting) {
  if (replies == 0) return "none";
  if (waiting > 0) return N(waiting) + " waiting";
  return "fetched";
}

}  // namespace

// The names are more than display text: they are the option values of the status selects and are
// compared with InboxFilter::status, so renaming one changes what forms and links send.
const char* DeskStatusName(DeskStatus status) {
  switch (status) {
    case DeskStatus::kOpen:
      return "open";
    case DeskStatus::kClosed:
      return "closed";
    case DeskStatus::kPending:
      return "pending";
    case DeskStatus::kUnread:
      return "unread";
  }
  // Reached only by a value outside the four enumerators. The switch has no default label, so a
  // compiler can warn when a new enumerator lacks a case.
  return "open";
}

// Callers that may meet an unknown letter have to test for null before making a std::string of the
// result; InboxHtml and RequestHtml show the bare letter instead.
const char* RequestTypeName(char letter) {
  if (const auto type = RequestTypeOfLetter(letter))
    if (const RequestTypeInfo* info = RequestTypeOf(*type)) return info->label.data();
  if (letter == kOtherTypeLetter) return "Other (B)";
  return nullptr;
}

std::string TimeText(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // The _r form fills the local tm instead of a static one shared by the whole process, so threads
  // building pages at once do not overwrite each other's time.
  gmtime_r(&t, &tm);
  char buf[32];
  // A four-digit year gives 16 characters and the terminator, well within buf. The first ten
  // characters are the date alone, which RequestHtml relies on when it cuts the text with substr.
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
  return buf;
}

// Headers are appended, not replaced, so a second call on the same answer would send each of them
// twice. The HSTS age is in seconds: 31536000 is 365 days.
void AddSecurityHeaders(WebAnswer& a) {
  // Everything not listed falls back to 'none'. Since styles may come only from the desk's own
  // origin, a style element or style attribute in a page would be ignored; looks have to be set
  // through classes in the sheet.
  a.headers.emplace_back("Content-Security-Policy",
                         "default-src 'none'; style-src 'self'; img-src 'self'; "
                         "form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
  a.headers.emplace_back("X-Content-Type-Options", "nosniff");
  a.headers.emplace_back("X-Frame-Options", "DENY");
  a.headers.emplace_back("Referrer-Policy", "no-referrer");
  a.headers.emplace_back("Cache-Control", "no-store");
  a.headers.emplace_back("Cross-Origin-Opener-Policy", "same-origin");
  // Behind a proxy the browser speaks HTTPS too; over plain HTTP a browser ignores it.
  a.headers.emplace_back("Strict-Transport-Security", "max-age=31536000");
}

// A raw string, so quotes need no escaping and anything typed between the delimiters is sent to
// the browser. The skip link is moved off screen rather than hidden with display: none, because a
// hidden element could not receive the focus that brings it back.
std::string DeskStyleSheet() {
  return R"css(:root { color: #1a1a1a; background: #fff; font: 16px/1.45 "DejaVu Sans", sans-serif; }
body { margin: 0; }
a { color: #0645ad; }
a:focus, button:focus, input:focus, select:focus, textarea:focus, pre:focus, summary:focus {
  outline: 3px solid #b35900; outline-offset: 2px; }
.skip { position: absolute; left: -999px; top: 0; background: #fff; padding: .5em; }
.skip:focus { left: .5em; }
header { display: flex; flex-wrap: wrap; align-items: center; gap: .5em 1.5em;
  background: #17324d; color: #fff; padding: .5em 1em; }
header a, header .who { color: #fff; }
.brand { font-weight: bold; margin: 0; }
nav ul { display: flex; flex-wrap: wrap; gap: 1em; list-style: none; margin: 0; padding: 0; }
.signout { margin-left: auto; display: flex; gap: .75em; align-items: center; }
main { padding: 1em; max-width: 78em; }
h1 { font-size: 1.5em; margin-top: .25em; }
h2 { font-size: 1.2em; margin-top: 1.5em; border-bottom: 1px solid #ccc; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; padding: .3em .5em; border-bottom: 1px solid #ddd; vertical-align: top; }
th { background: #eef2f6; }
.table { overflow-x: auto; }
pre { white-space: pre-wrap; word-break: break-word; background: #f6f6f6; padding: .75em;
  border: 1px solid #ddd; max-height: 40em; overflow: auto; }
form.filters { display: flex; flex-wrap: wrap; gap: .25em 1em; align-items: flex-end; }
form.filters p { margin: .25em 0; }
label { display: block; font-weight: bold; }
.check label { display: inline; font-weight: normal; }
input[type=text], input[type=password], input[type=search], input[type=date], input[type=number],
select, textarea { font: inherit; padding: .3em; border: 1px solid #767676; max-width: 100%; }
textarea { width: 100%; box-sizing: border-box; }
button { font: inherit; padding: .35em 1em; background: #17324d; color: #fff; border: 0;
  border-radius: 3px; cursor: pointer; }
.problem { color: #a00000; font-weight: bold; }
.status { font-weight: bold; }
.work { display: flex; flex-wrap: wrap; gap: 1em 3em; }
.note, .reply { border-left: 4px solid #17324d; padding-left: .75em; margin: 1em 0; }
.note { border-color: #b35900; }
dl { display: grid; grid-template-columns: max-content minmax(0, 1fr); gap: .2em 1em; }
dt { font-weight: bold; }
dd { margin: 0; overflow-wrap: anywhere; }
td { overflow-wrap: anywhere; }
.pages { display: flex; gap: 1em; }
@media (max-width: 40em) { main { padding: .5em; } th, td { padding: .2em; } }
)css";
}

std::string MessagePage(const PageUser& user, const std::string& title, const std::string& text) {
  HtmlWriter w = Start(user, title);
  w.Element("p", text);
  // An empty name means nobody is signed in, so the link leads to the start page instead of the
  // inbox. The paragraph is left open for Finish to close.
  w.Open("p").Element("a", {{"href", user.name.empty() ? "/" : "/inbox"}},
                      user.name.empty() ? "Sign in" : "Back to the inbox");
  return w.Finish();
}

std::string SignInHtml(const std::string& csrf, const std::string& problem) {
  // The empty PageUser suppresses the navigation. It also has no token, which is why csrf is a
  // parameter of its own and the form is written here rather than through OpenForm.
  HtmlWriter w = Start({}, "Sign in");
  if (!problem.empty()) w.Element("p", {{"class", "problem"}, {"role", "alert"}}, problem);
  w.Open("form", {{"method", "post"}, {"action", "/signin"}});
  w.Void("input", {{"type", "hidden"}, {"name", "csrf"}, {"value", csrf}});
  w.Open("p");
  Labelled(w, "name", "User name");
  w.Void("input", {{"type", "text"},
                   {"id", "name"},
                   {"name", "name"},
                   {"autocomplete", "username"},
                   Flag("required"),
                   Flag("autofocus")});
  w.Close().Open("p");
  Labelled(w, "password", "Password");
  w.Void("input", {{"type", "password"},
                   {"id", "password"},
                   {"name", "password"},
                   {"autocomplete", "current-password"},
                   Flag("required")});
  w.Close();
  w.Open("p").Element("button", {{"type", "submit"}}, "Sign in").Close();
  return w.Finish();
}

std::string InboxHtml(const PageUser& user, const InboxFilter& f, const InboxPage& page,
                      int page_size) {
  HtmlWriter w = Start(user, f.mine ? "My requests" : "Inbox");
  // Filtering changes nothing, so the form uses GET without a token and the result has an address
  // that can be bookmarked. It has no page field, so a new filter does not carry the old page
  // number along.
  w.Open("form", {{"class", "filters"},
                  {"method", "get"},
                  {"action", "/inbox"},
                  {"role", "search"},
                  {"aria-label", "Filter the requests"}});
  w.Open("p");
  Labelled(w, "status", "Status");
  w.Open("select", {{"id", "status"}, {"name", "status"}});
  // The empty value means no restriction, matching an empty InboxFilter::status, so this entry is
  // selected when no filter is set.
  Option(w, "", "any", f.status.empty());
  for (DeskStatus s :
       {DeskStatus::kUnread, DeskStatus::kOpen, DeskStatus::kPending, DeskStatus::kClosed})
    Option(w, DeskStatusName(s), DeskStatusName(s), f.status == DeskStatusName(s));
  w.Close().Close();
  w.Open("p");
  Labelled(w, "type", "Type");
  w.Open("select", {{"id", "type"}, {"name", "type"}});
  Option(w, "", "any", f.type.empty());
  // The letter for other types is appended to the list so that those requests can be filtered too;
  // RequestTypeName handles it apart from its table lookup.
  for (char letter : std::string(kRequestTypeLetters) + kOtherTypeLetter)
    Option(w, std::string(1, letter), RequestTypeName(letter), f.type == std::string(1, letter));
  w.Close().Close();
  w.Open("p");
  Labelled(w, "q", "Search");
  w.Void("input", {{"type", "search"}, {"id", "q"}, {"name", "q"}, {"value", f.search}});
  w.Close();
  Check(w, "mine", "mine", "Assigned to me", f.mine);
  w.Open("p").Element("button", {{"type", "submit"}}, "Show").Close();
  w.Close();

  // Rounds up, with at least one page: 51 requests at 25 a page give (51 + 24) / 25 = 3, and 0
  // requests give 0, raised to 1 so that the text never says "of 0". page_size must be above zero.
  const int64_t pages = std::max<int64_t>(1, (page.total + page_size - 1) / page_size);
  w.Element("p", {{"role", "status"}},
            N(page.total) + (page.total == 1 ? " request" : " requests") + ", page " + N(f.page) +
                " of " + N(pages));
  if (!page.rows.empty()) {
    w.Open("div", {{"class", "table"}}).Open("table");
    w.Element("caption", "Requests, newest first");
    w.Open("thead").Open("tr");
    for (const char* h : {"Confirmation", "Received", "Sender", "Company", "Product", "Type",
                          "Status", "Assigned", "Reply"})
      w.Element("th", {{"scope", "col"}}, h);
    // Ends the row and thead; the body rows follow in tbody.
    w.Close().Close().Open("tbody");
    for (const InboxRow& r : page.rows) {
      w.Open("tr");
      const std::string& number = r.confirmation.text();
      w.Open("td").Element("a", {{"href", "/request/" + number}}, number).Close();
      w.Element("td", TimeText(r.received));
      w.Element("td", r.sender);
      w.Element("td", r.company);
      w.Element("td", r.product);
      const char* type = RequestTypeName(r.letter);
      w.Element("td", type ? type : std::string(1, r.letter));
      w.Element("td", {{"class", "status"}}, DeskStatusName(r.status));
      w.Element("td", r.assignee.empty() ? "-" : r.assignee);
      w.Element("td", ReplyState(r.replies, r.waiting));
      w.Close();
    }
    // Ends tbody, table and the scrolling div, in that order.
    w.Close().Close().Close();
  }
  // Repeats the active filters, so that paging stays within the same result. Values are
  // URL-encoded, or a search for a&b would be split in two: page 3 of it gives
  // "/inbox?page=3&q=a%26b". The writer then escapes the whole address as an attribute.
  auto link = [&](int to, const char* text) {
    std::string href = "/inbox?page=" + N(to);
    if (!f.status.empty()) href += "&status=" + UrlEncode(f.status);
    if (!f.type.empty()) href += "&type=" + UrlEncode(f.type);
    if (!f.search.empty()) href += "&q=" + UrlEncode(f.search);
    if (f.mine) href += "&mine=1";
    w.Element("a", {{"href", href}}, text);
  };
  w.Open("nav", {{"class", "pages"}, {"aria-label", "Pages"}});
  if (f.page > 1) link(f.page - 1, "Previous page");
  if (f.page < pages) link(f.page + 1, "Next page");
  w.Close();
  return w.Finish();
}

std::string RequestHtml(const PageUser& user, const RequestPageData& d) {
  const RequestRow& row = d.row;
  // The common prefix of every action and file link on this page that concerns the request.
  const std::string base = "/request/" + row.confirmation.text();
  HtmlWriter w = Start(user, "Request " + row.confirmation.text());
  w.Open("dl");
  const char* type = RequestTypeName(row.letter);
  // Empty values are replaced here so that no term stands without a description. The date after
  // the status appears only when it is pending and pending_until is not zero, for example "pending
  // until 2027-01-04".
  const std::pair<const char*, std::string> facts[] = {
      {"Received", TimeText(row.received)},
      {"Sender", d.sender.empty() ? "-" : d.sender},
      {"Product", d.product.empty() ? "-" : d.product},
      {"Type", type ? type : std::string(1, row.letter)},
      {"Vendor", N(row.vendor)},
      {"Status", std::string(DeskStatusName(d.state.status)) +
                     (d.state.status == DeskStatus::kPending && d.state.pending_until
                          ? " until " + TimeText(d.state.pending_until).substr(0, 10)
                          : "")},
      {"Assigned to", d.assignee.empty() ? "nobody" : d.assignee},
      {"Installation", row.installation},
  };
  for (const auto& [name, value] : facts)
    w.Element("dt", name).Element("dd", value);
  w.Close();

  w.Open("div", {{"class", "work"}});
  OpenForm(w, user, base + "/assign", false, "Assign");
  w.Open("p");
  Labelled(w, "agent", "Assign to");
  w.Open("select", {{"id", "agent"}, {"name", "agent"}});
  // Id 0 stands for nobody, both in the submitted value and in the state. If the current assignee
  // is not among d.agents, no entry is marked and a browser preselects this first one.
  Option(w, "0", "nobody", d.state.assignee == 0);
  for (const AgentRow& a : d.agents)
    Option(w, N(a.id), a.name, a.id == d.state.assignee);
  w.Close().Close();
  w.Open("p").Element("button", {{"type", "submit"}}, "Assign").Close();
  w.Close();
  OpenForm(w, user, base + "/status", false, "Set the status");
  // An unread request starts with "open" selected, so submitting the form untouched does not set
  // it to unread again.
  StatusSelect(w, "set-status",
               d.state.status == DeskStatus::kUnread ? DeskStatus::kOpen : d.state.status);
  // A date input accepts only the form 2027-01-04, hence the cut to ten characters; zero means no
  // date and leaves the field empty.
  TextInput(w, "until", "until", "Pending until",
            d.state.pending_until ? TimeText(d.state.pending_until).substr(0, 10) : "", "date");
  w.Open("p").Element("button", {{"type", "submit"}}, "Set status").Close();
  w.Close();
  w.Close();

  // Only the sections taken from the package depend on it being readable. Replies, notes and the
  // forms are still written below, so the request can be worked on either way.
  if (!d.readable) {
    w.Element("p", {{"class", "problem"}}, "The package cannot be read: " + d.problem);
  } else {
    w.Element("h2", "Request");
    Pre(w, d.request_text);
    w.Element("h2", d.letter_appended ? "Letter (as the package carries it)"
                                      : "Letter (made from the request file)");
    Pre(w, d.letter);
    w.Element("h2", "System summary");
    Pre(w, d.summary.empty() ? "The request carries no system summary." : d.summary);
    w.Element("h2", "Diagnostic records");
    w.Open("details").Element("summary", "Show the records field by field");
    Pre(w, d.records.empty() ? "The package carries no diagnostic records." : d.records);
    w.Close();
    w.Element("h2", "Files");
    if (d.files.empty()) {
      w.Element("p", "The request carries no files.");
    } else {
      w.Open("ul");
      for (const PackageFile& f : d.files) {
        // The kind is part of the address, as a number alone would not tell it: number 2 is "a2"
        // for an attachment and "r2" for a requested file.
        const bool attachment = f.kind == PackageFile::Kind::kAttachment;
        w.Open("li");
        w.Element("a",
                  {{"href", base + "/file/" + (attachment ? "a" : "r") + N(f.number)},
                   {"download", f.name}},
                  f.name);
        w.Text(" (" + std::string(attachment ? "attached by the user" : "requested by you") + ", " +
               Size(f.size) + ")");
        w.Close();
      }
      w.Close();
    }
  }

  w.Element("h2", "Replies");
  if (d.replies.empty()) w.Element("p", "No reply has been posted.");
  for (const ReplyListing& r : d.replies) {
    w.Open("div", {{"class", "reply"}});
    // A zero delivered time means that the reply has not been fetched yet, and an empty author
    // means that it was posted from the command line.
    w.Element("p",
              "Reply " + N(r.id) + ", " + TimeText(r.posted) + " by " +
                  (r.author.empty() ? "the command line" : r.author) + ", " + Size(r.size) + " - " +
                  (r.delivered ? "fetched " + TimeText(r.delivered) : "waiting to be fetched"));
    if (!r.text.empty()) Pre(w, r.text);
    w.Close();
  }

  w.Element("h2", "Internal notes");
  w.Element("p", "Notes stay on the desk: they are never sent to the user.");
  for (const NoteRow& n : d.notes) {
    w.Open("div", {{"class", "note"}});
    w.Element("p", n.agent + ", " + TimeText(n.written));
    Pre(w, n.text);
    w.Close();
  }
  OpenForm(w, user, base + "/note", false, "Add a note");
  w.Open("p");
  Labelled(w, "note", "New note");
  // A textarea needs an end tag even when empty, so it is written with Element and an empty text,
  // not with Void.
  w.Element("textarea", {{"id", "note"}, {"name", "text"}, {"rows", "3"}, Flag("required")}, "");
  w.Close();
  w.Open("p").Element("button", {{"type", "submit"}}, "Add note").Close();
  w.Close();

  w.Element("h2", "Reply");
  // This form posts nothing: it reloads the same request with the chosen id in the query, as in
  // "?canned=4". It has to stand apart from the reply form, because HTML does not allow nested
  // forms.
  if (!d.canned.empty()) {
    w.Open("form",
           {{"method", "get"}, {"action", base}, {"aria-label", "Start from a canned reply"}});
    w.Open("p");
    Labelled(w, "canned", "Start from a canned reply");
    w.Open("select", {{"id", "canned"}, {"name", "canned"}});
    for (const CannedReply& c : d.canned)
      Option(w, N(c.id), c.title, false);
    w.Close().Close();
    w.Open("p").Element("button", {{"type", "submit"}}, "Use").Close();
    w.Close();
  }
  OpenForm(w, user, base + "/reply", true, "Post a reply");
  w.Open("p");
  Labelled(w, "reply-text", "Text");
  // The starting text goes between the tags, since a textarea has no value attribute.
  w.Element("textarea", {{"id", "reply-text"}, {"name", "text"}, {"rows", "10"}, Flag("required")},
            d.reply_text);
  w.Close().Open("p");
  Labelled(w, "attach", "Files to attach");
  w.Void("input", {{"type", "file"}, {"id", "attach"}, {"name", "attach"}, Flag("multiple")});
  w.Close();
  // Closed is preselected: posting a reply submits that status too unless the agent picks another.
  StatusSelect(w, "reply-status", DeskStatus::kClosed);
  w.Open("p").Element("button", {{"type", "submit"}}, "Post reply").Close();
  w.Close();
  return w.Finish();
}

std::string CannedHtml(const PageUser& user, const std::vector<int>& vendors,
                       const std::vector<CannedReply>& replies) {
  HtmlWriter w = Start(user, "Canned replies");
  // The braces are shown literally; this function does not fill them in.
  w.Element("p",
            "Fields filled in when a reply starts from one: {name}, {confirmation}, "
            "{product}, {sent}.");
  if (replies.empty()) w.Element("p", "There are no canned replies yet.");
  for (const CannedReply& c : replies) {
    w.Open("section", {{"class", "reply"}, {"aria-label", c.title}});
    w.Element("h2", c.title + " (vendor " + N(c.vendor) + ")");
    Pre(w, c.body);
    // Each reply gets its own small form with the id in the address, so the button needs no
    // further field.
    OpenForm(w, user, "/canned/" + N(c.id) + "/remove");
    // The title is part of the button text, so that a row of such buttons can be told apart when
    // read aloud.
    w.Element("button", {{"type", "submit"}}, "Remove " + c.title);
    w.Close();
    w.Close();
  }
  w.Element("h2", "New canned reply");
  OpenForm(w, user, "/canned", false, "New canned reply");
  w.Open("p");
  Labelled(w, "vendor", "Vendor");
  w.Open("select", {{"id", "vendor"}, {"name", "vendor"}});
  for (int v : vendors)
    Option(w, N(v), N(v), false);
  w.Close().Close();
  TextInput(w, "title", "title", "Title", "", "text", true);
  w.Open("p");
  Labelled(w, "body", "Text");
  w.Element("textarea", {{"id", "body"}, {"name", "body"}, {"rows", "8"}, Flag("required")}, "");
  w.Close();
  w.Open("p").Element("button", {{"type", "submit"}}, "Add canned reply").Close();
  w.Close();
  return w.Finish();
}

std::string UpdatesHtml(const PageUser& user, const std::vector<UpdateRow>& updates) {
  HtmlWriter w = Start(user, "Updates");
  w.Element("h2", "Versions offered");
  if (updates.empty()) {
    w.Element("p", "No update has been published.");
  } else {
    w.Open("div", {{"class", "table"}}).Open("table");
    w.Open("thead").Open("tr");
    for (const char* h : {"Version", "File", "Destination", "Size"})
      w.Element("th", {{"scope", "col"}}, h);
    w.Close().Close().Open("tbody");
    for (const UpdateRow& u : updates) {
      w.Open("tr");
      w.Element("td", N(u.version));
      // A leading plus marks a file that is appended on installation, as in "+name".
      w.Element("td", (u.append ? "+" : "") + u.name);
      w.Element("td", u.destination);
      w.Element("td", Size(u.size));
      w.Close();
    }
    w.Close().Close().Close();
  }
  w.Element("h2", "Publish a version");
  OpenForm(w, user, "/updates", true, "Publish a version");
  TextInput(w, "version", "version", "Version number", "", "number", true);
  // Fields are numbered from 1, giving file1, dest1 and append1 up to file5, dest5 and append5;
  // whatever reads the form must count the same way. Only the version is required, so a version
  // may use fewer files than there are fieldsets.
  for (int i = 1; i <= kUpdateFileFields; ++i) {
    const std::string n = N(i);
    w.Open("fieldset").Element("legend", "File " + n);
    w.Open("p");
    Labelled(w, "file" + n, "File");
    w.Void("input", {{"type", "file"}, {"id", "file" + n}, {"name", "file" + n}});
    w.Close();
    TextInput(w, "dest" + n, "dest" + n, "Destination directory (relative to Main)");
    Check(w, "append" + n, "append" + n, "Appended to the file on installation", false);
    w.Close();
  }
  w.Open("p").Element("button", {{"type", "submit"}}, "Publish").Close();
  w.Close();
  return w.Finish();
}

std::string UsersHtml(const PageUser& user, const std::vector<AgentRow>& agents) {
  HtmlWriter w = Start(user, "Users");
  for (const AgentRow& a : agents) {
    const std::string id = N(a.id);
    std::string vendors;
    // Joins the numbers in the format that the new-user form asks for: 3 and 7 become "3, 7", and
    // no vendors leave the field empty.
    for (int v : a.vendors)
      vendors += (vendors.empty() ? "" : ", ") + N(v);
    w.Open("section", {{"aria-label", a.name}});
    w.Element("h2", a.name + (a.admin ? " (admin)" : "") + (a.disabled ? " (disabled)" : ""));
    OpenForm(w, user, "/users/" + id, false, "Change " + a.name);
    // The user's id is added to the element ids, because this form repeats for each user and
    // labels need unique targets. The field names stay the same, as the form's address already
    // says which user is meant.
    TextInput(w, "vendors" + id, "vendors", "Vendors served", vendors);
    Check(w, "admin" + id, "admin", "Admin", a.admin);
    Check(w, "disabled" + id, "disabled", "Disabled", a.disabled);
    w.Open("p").Element("button", {{"type", "submit"}}, "Save " + a.name).Close();
    w.Close();
    // The password has a form of its own with a required field, so vendors and flags can be saved
    // without entering one.
    OpenForm(w, user, "/users/" + id + "/password", false, "New password for " + a.name);
    TextInput(w, "password" + id, "password", "New password", "", "password", true);
    w.Open("p").Element("button", {{"type", "submit"}}, "Set password").Close();
    w.Close();
    w.Close();
  }
  w.Element("h2", "New user");
  OpenForm(w, user, "/users", false, "New user");
  // The "new-" prefix keeps these ids apart from those in the forms above.
  TextInput(w, "new-name", "name", "User name", "", "text", true);
  TextInput(w, "new-password", "password", "Password (at least 10 characters)", "", "password",
            true);
  TextInput(w, "new-vendors", "vendors", "Vendors served (numbers, separated by commas)", "",
            "text", true);
  Check(w, "new-admin", "admin", "Admin", false);
  w.Open("p").Element("button", {{"type", "submit"}}, "Add user").Close();
  w.Close();
  return w.Finish();
}

std::string AuditHtml(const PageUser& user, const std::vector<AuditRow>& rows, int page,
                      int64_t total, int page_size) {
  HtmlWriter w = Start(user, "Audit log");
  // Rounds up as in InboxHtml, with an empty log shown as page 1 of 1; page_size must not be zero.
  const int64_t pages = std::max<int64_t>(1, (total + page_size - 1) / page_size);
  w.Element("p", N(total) + " entries, page " + N(page) + " of " + N(pages));
  // Unlike the inbox, the table is written even without rows, leaving just the caption and the
  // headings.
  w.Open("div", {{"class", "table"}}).Open("table");
  w.Element("caption", "What was done on the desk, newest first");
  w.Open("thead").Open("tr");
  for (const char* h : {"When", "Who", "From", "What", "Subject"})
    w.Element("th", {{"scope", "col"}}, h);
  w.Close().Close().Open("tbody");
  for (const AuditRow& r : rows) {
    w.Open("tr");
    w.Element("td", TimeText(r.at));
    w.Element("td", r.agent);
    w.Element("td", r.address);
    w.Element("td", r.action);
    w.Element("td", r.subject);
    w.Close();
  }
  w.Close().Close().Close();
  w.Open("nav", {{"class", "pages"}, {"aria-label", "Pages"}});
  // There are no filters to carry over here, so the page number is the whole query.
  if (page > 1) w.Element("a", {{"href", "/audit?page=" + N(page - 1)}}, "Previous page");
  if (page < pages) w.Element("a", {{"href", "/audit?page=" + N(page + 1)}}, "Next page");
  w.Close();
  return w.Finish();
}

}  // namespace vl::service::desk
