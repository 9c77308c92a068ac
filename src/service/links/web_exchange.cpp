/*
 * Gathers one HTTP request, which libmicrohttpd delivers in pieces, into request_ and hands it to
 * the front for an answer. Begin reads the head and may refuse at once by returning a status; Body
 * then feeds the post processor, which calls back into Field for each piece of a form value or
 * file; Finish ends the parsing and gets the answer. Trouble found after the head is kept in
 * refused_, which makes Body drop the remaining data and Finish ask for a refusal. Uploaded files
 * live only as long as the exchange.
 */
#include "service/links/web_exchange.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace vl::service {
namespace {

// The post processor's own buffer for a field's name and value pieces.
constexpr size_t kPostBuffer = 16 * 1024;

MHD_Result Collect(void* cls, MHD_ValueKind, const char* key, const char* value) {
  auto* pairs = static_cast<WebPairs*>(cls);
  // Bounded by the head's memory, which libmicrohttpd bounds.
  pairs->emplace_back(key ? key : "", value ? value : "");
  return MHD_YES;
}

// Takes decimal digits only: a missing or empty text, "+5" and "12a" all clear ok. The bound is
// tested before multiplying, so that even a following 9 fits: 1844674407370955160 may take one
// more digit, 1844674407370955161 may not.
uint64_t ParseLength(const char* text, bool& ok) {
  ok = text && *text;
  uint64_t n = 0;
  for (const char* p = text; ok && *p; ++p) {
    if (*p < '0' || *p > '9' || n > (UINT64_MAX - 9) / 10) ok = false;
    n = n * 10 + static_cast<uint64_t>(*p - '0');
  }
  return n;
}

}  // namespace

// The first match wins. The view points into pairs, and a missing name looks the same as an empty
// value.
std::string_view WebValue(const WebPairs& pairs, std::string_view name) {
  for (const auto& [k, v] : pairs)
    if (k == name) return v;
  return {};
}

std::vector<std::string> WebValues(const WebPairs& pairs, std::string_view name) {
  std::vector<std::string> out;
  for (const auto& [k, v] : pairs)
    if (k == name) out.push_back(v);
  return out;
}

WebExchange::WebExchange(WebFront& front, std::string address) : front_(front) {
  request_.address = std::move(address);
}

WebExchange::~WebExchange() {
  // Goes first, because destroying the processor can still call Field, which uses the file and
  // directory released below.
  if (post_) MHD_destroy_post_processor(post_);
  CloseFile();
  for (const UploadedFile& f : request_.files)
    ::unlink(f.path.c_str());
  if (!directory_.empty()) ::rmdir(directory_.c_str());
}

int WebExchange::Begin(MHD_Connection* mc, const char* url, const char* method) {
  request_.method = method ? method : "";
  request_.path = url ? url : "";
  MHD_get_connection_values(mc, MHD_GET_ARGUMENT_KIND, &Collect, &request_.query);
  MHD_get_connection_values(mc, MHD_COOKIE_KIND, &Collect, &request_.cookies);
  if (const char* origin = MHD_lookup_connection_value(mc, MHD_HEADER_KIND, "Origin"))
    request_.origin = origin;
  if (request_.method != "POST") return 0;
  // Asked only once path, query, cookies and origin are filled in, since the front gets the
  // request to decide by.
  limits_ = front_.LimitsFor(request_);
  const char* length =
      MHD_lookup_connection_value(mc, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
  bool ok = false;
  const uint64_t n = ParseLength(length, ok);
  if (!ok || MHD_lookup_connection_value(mc, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING))
    return 411;
  // Refused on its head, so that nothing of it is read.
  if (n > limits_.max_body) return 413;
  length_ = n;
  if (n > 0) {
    post_ = MHD_create_post_processor(mc, kPostBuffer, &OnField, this);
    // The body is in no form encoding the processor accepts. Unlike the statuses returned above,
    // this one waits for Finish.
    if (!post_) refused_ = 415;
  }
  return 0;
}

void WebExchange::Body(const char* data, size_t size) {
  received_ += size;
  if (refused_ || !post_) return;
  if (MHD_post_process(post_, data, size) != MHD_YES && !refused_) refused_ = 400;
}

MHD_Result WebExchange::OnField(void* cls, MHD_ValueKind, const char* key, const char* filename,
                                const char*, const char*, const char* data, uint64_t offset,
                                size_t size) {
  return static_cast<WebExchange*>(cls)->Field(key, filename, data, offset, size);
}

MHD_Result WebExchange::Field(const char* key, const char* filename, const char* data,
                              uint64_t offset, size_t size) {
  const std::string name = key ? key : "";
  if (!filename) {
    // A long value comes in several pieces: offset 0 starts a new entry, later offsets append to
    // the last one. Names count towards max_fields as well, so "ab" with a 3-byte value uses 5.
    if (offset == 0 || !in_field_ || request_.form.empty()) {
      request_.form.emplace_back(name, "");
      field_bytes_ += name.size();
    }
    in_field_ = true;
    field_bytes_ += size;
    if (field_bytes_ > limits_.max_fields) {
      refused_ = 413;
      return MHD_NO;
    }
    request_.form.back().second.append(data, size);
    return MHD_YES;
  }
  // A file input left empty comes as a part without a name or bytes.
  if (*filename == '\0' && size == 0) return MHD_YES;
  // Offset 0 starts the next file even under the same field name; later pieces go to the file
  // already open.
  if (offset == 0 || in_field_ || !file_) {
    CloseFile();
    if (limits_.upload_directory.empty()) {
      refused_ = 413;
      return MHD_NO;
    }
    if (directory_.empty()) {
      std::string dir = limits_.upload_directory + "/web-XXXXXX";
      if (!::mkdtemp(dir.data())) {
        refused_ = 500;
        return MHD_NO;
      }
      directory_ = dir;
    }
    UploadedFile f;
    f.field = name;
    f.name = filename;
    // Files are numbered 1, 2 and so on; the name the client sent is only stored, never used as a
    // path.
    f.path = directory_ + "/" + std::to_string(request_.files.size() + 1);
    const int fd =
        ::open(f.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    file_ = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!file_) {
      if (fd >= 0) ::close(fd);
      refused_ = 500;
      return MHD_NO;
    }
    request_.files.push_back(std::move(f));
  }
  in_field_ = false;
  file_bytes_ += size;
  if (size > 0 && std::fwrite(data, 1, size, file_) != size) {
    refused_ = 500;
    return MHD_NO;
  }
  request_.files.back().size += size;
  return MHD_YES;
}

// Buffered bytes may reach the disk only in fclose, so a write error can first show here; it must
// not replace an earlier refusal.
void WebExchange::CloseFile() {
  if (!file_) return;
  if (std::fclose(file_) != 0 && !refused_) refused_ = 500;
  file_ = nullptr;
}

WebAnswer WebExchange::Finish() {
  if (post_) {
    // The last field's end is seen only here.
    if (MHD_destroy_post_processor(post_) != MHD_YES && !refused_) refused_ = 400;
    post_ = nullptr;
  }
  // Must follow the processor's end, which may still write, and precede the answer, so that the
  // front finds complete files.
  CloseFile();
  return refused_ ? front_.Refuse(request_, refused_) : front_.Handle(request_);
}

}  // namespace vl::service
