// The desk's pages as HTML (html_writer.h: every text escaped), from what desk_front.cpp read.
// Each page has one h1, a skip link, a labelled navigation and a main landmark, and every control
// a label, so that a screen reader and the keyboard alone can work it. No script anywhere.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "service/links/web_front.h"
#include "service/storage/storage.h"
#include "service/work/request_view.h"

namespace vl::service::desk {

// Who sees the page; an empty name for a page before the sign-in.
struct PageUser {
  std::string name;
  bool admin = false;
  std::string csrf;
};

struct InboxFilter {
  std::string status;  // a DeskStatusName, or empty
  std::string type;    // a request type letter, or empty
  std::string search;
  bool mine = false;
  int page = 1;
};

struct RequestPageData {
  explicit RequestPageData(RequestRow request) : row(std::move(request)) {}

  RequestRow row;
  DeskState state;
  bool readable = false;
  std::string problem;  // why the package cannot be read
  std::string sender, product;
  std::string request_text, letter, summary, records;  // UTF-8
  bool letter_appended = false;
  std::vector<PackageFile> files;
  std::vector<ReplyListing> replies;
  std::vector<NoteRow> notes;
  std::vector<AgentRow> agents;  // who may be assigned
  std::string assignee;
  std::vector<CannedReply> canned;
  std::string reply_text;  // a canned reply filled in, to start from
};

// The files the update form takes at once.
inline constexpr int kUpdateFileFields = 5;

// "unread", "open", "pending", "closed".
const char* DeskStatusName(DeskStatus status);
// The type's name for a request type letter, nullptr for a letter that is none.
const char* RequestTypeName(char letter);
// UTC, "2027-01-04 13:05".
std::string TimeText(int64_t seconds);

// The headers every answer of the desk carries: a CSP that allows no script and no framing,
// nosniff, no referrer, no caching, and HSTS.
void AddSecurityHeaders(WebAnswer& answer);
std::string DeskStyleSheet();

std::string MessagePage(const PageUser& user, const std::string& title, const std::string& text);
std::string SignInHtml(const std::string& csrf, const std::string& problem);
std::string InboxHtml(const PageUser& user, const InboxFilter& filter, const InboxPage& page,
                      int page_size);
std::string RequestHtml(const PageUser& user, const RequestPageData& data);
std::string CannedHtml(const PageUser& user, const std::vector<int>& vendors,
                       const std::vector<CannedReply>& replies);
std::string UpdatesHtml(const PageUser& user, const std::vector<UpdateRow>& updates);
std::string UsersHtml(const PageUser& user, const std::vector<AgentRow>& agents);
std::string AuditHtml(const PageUser& user, const std::vector<AuditRow>& rows, int page,
                      int64_t total, int page_size);

}  // namespace vl::service::desk
