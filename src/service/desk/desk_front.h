// The vendor's desk: web pages on the Internet link (web_front.h) where support staff sign in, read
// the requests of the vendors they serve, answer them and work the queue, on the same state as the
// administration commands. Pages are written on the server and work without script.
//
//   GET  /                        sign-in (or on to the inbox)      POST /signin, /signout
//   GET  /inbox?status&type&q&mine&page                  the requests, newest first
//   GET  /request/CONF[?canned=ID]                      the whole request, the reply form
//   GET  /request/CONF/file/aN | rN                     attachment N / requested file N
//   POST /request/CONF/reply | note | assign | status
//   GET  /canned                                         POST /canned, /canned/ID/remove
//   GET  /updates (admins)                               POST /updates
//   GET  /users (admins)                                 POST /users, /users/ID, /users/ID/password
//   GET  /audit?page (admins)
//   GET  /desk.css
//
// Every request names the vendor it belongs to; an agent who does not serve that vendor gets
// "not found" for it by any route. Every POST but the sign-in carries its session's CSRF token;
// the sign-in carries one tied to a cookie of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "service/desk/sign_in_limits.h"
#include "service/links/web_front.h"
#include "service/storage/storage.h"

namespace vl::service::desk {

struct DeskOptions {
  std::string state_dir;
  int idle_s = 30 * 60;  // a session unused this long is signed out
  int session_max_s = 12 * 3600;
  int page_size = 50;
  SignInLimitOptions sign_in;
};

class DeskFront final : public WebFront {
 public:
  // Opens the state and makes the folder for uploads; false with `error`.
  [[nodiscard]] bool Open(const DeskOptions& options, std::string& error);
  // A signed-in client's forms may carry files (64 MiB in all); anyone else's only a sign-in's
  // fields.
  WebLimits LimitsFor(const WebRequest& head) override;
  WebAnswer Handle(const WebRequest& request) override;
  WebAnswer Refuse(const WebRequest& request, int status) override;

  // The storage connections are used one request at a time; a request borrows one.
  class Borrowed;

 private:
  friend class Borrowed;
  std::unique_ptr<Storage> Take(std::string& error);
  void Give(std::unique_ptr<Storage> state);

  DeskOptions options_;
  WebLimits limits_;
  std::unique_ptr<SignInLimits> sign_in_;
  std::mutex pool_mutex_;
  std::vector<std::unique_ptr<Storage>> pool_;
};

// A fresh session cookie's value and the key its row is kept under (a hash of it).
struct NewSession {
  std::string cookie, key, csrf;
};
NewSession MakeSession();
// The key of the row for a cookie's value.
std::string SessionKey(std::string_view cookie);

// `utf8` as the search compares it: ASCII and Latin-1 letters in lower case.
std::string SearchFolded(std::string_view utf8);

// `text` with the canned reply's fields filled in: {name}, {confirmation}, {product}, {sent}.
std::string FillCannedReply(std::string_view text, std::string_view name,
                            std::string_view confirmation, std::string_view product,
                            std::string_view sent);

// A name for a file a browser uploaded, safe as the last part of a path and in a reply's archive:
// the last part of `given` with only letters, digits, space and "._-()" kept, not starting with a
// dot, at most 100 bytes; `fallback` when nothing is left.
std::string SafeUploadName(std::string_view given, const std::string& fallback);

}  // namespace vl::service::desk
