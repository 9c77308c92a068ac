// What the Internet link serves outside the protocol's --path: web pages for the vendor's staff
// (the desk, desk/). The link reads the request for it whole, within its bounds: the head, the
// query, the cookies and a posted form (URL-encoded, or multipart with its files written through
// to private files as they come), then hands it over and sends the answer back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vl::service {

using WebPairs = std::vector<std::pair<std::string, std::string>>;

// The first value of `name` in `pairs`, or empty.
std::string_view WebValue(const WebPairs& pairs, std::string_view name);
// Every value of `name`, in order.
std::vector<std::string> WebValues(const WebPairs& pairs, std::string_view name);

struct UploadedFile {
  std::string field;  // the form field's name
  std::string name;   // the file's name as the browser gave it: anything, never a path here
  std::string path;   // where the link wrote it (a private file, removed after the answer)
  uint64_t size = 0;
};

struct WebRequest {
  std::string method;  // "GET", "POST", "HEAD" ...
  std::string path;    // without the query
  WebPairs query;
  WebPairs cookies;
  std::string address;  // the client's, for limits and the audit log
  std::string origin;   // the Origin header, when the browser sent one
  WebPairs form;        // the posted fields, in order
  std::vector<UploadedFile> files;
};

struct WebAnswer {
  int status = 200;
  std::string content_type = "text/html; charset=utf-8";
  WebPairs headers;
  std::string body;
  // A file to send instead of `body` (owned: closed once sent), of `file_size` bytes.
  int file_fd = -1;
  uint64_t file_size = 0;
};

// Bounds of what the link reads for the front; keep in step with section 7.4 of
// docs/transfer-protocol.md.
struct WebLimits {
  uint64_t max_body = 64ull << 20;  // a posted body, files included (413 on its head)
  size_t max_fields = 1 << 20;      // the posted fields' bytes, names and values
  std::string upload_directory;     // where uploaded files go; empty: none are taken
};

class WebFront {
 public:
  virtual ~WebFront() = default;
  // The bounds of a request's body, from its head (its path and cookies): a front may take files
  // only from a signed-in client.
  virtual WebLimits LimitsFor(const WebRequest& head) = 0;
  // Called on the connection's thread, for a request read whole; never throws.
  virtual WebAnswer Handle(const WebRequest& request) = 0;
  // A request whose body broke a bound (too long, too many fields, a file that could not be
  // written): the answer to send without handling it.
  virtual WebAnswer Refuse(const WebRequest& request, int status) = 0;
};

}  // namespace vl::service
