// One request for the web front (web_front.h) on its way in: its head read into a WebRequest, its
// form read through libmicrohttpd's post processor, fields kept within their bound and files
// written through to private files in a directory of the request's own, removed with it.
#pragma once

#include <microhttpd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "service/links/web_front.h"

namespace vl::service {

class WebExchange {
 public:
  WebExchange(WebFront& front, std::string address);
  ~WebExchange();
  WebExchange(const WebExchange&) = delete;
  WebExchange& operator=(const WebExchange&) = delete;

  // Reads the head. → 0, or the status of a refusal to answer without reading the body (411,
  // 413).
  int Begin(MHD_Connection* connection, const char* url, const char* method);
  // A piece of the body.
  void Body(const char* data, size_t size);
  bool Complete() const { return received_ >= length_; }
  // The front's answer to a request refused with `status`.
  WebAnswer Refused(int status) { return front_.Refuse(request_, status); }
  // The answer, once the body is in.
  WebAnswer Finish();

 private:
  static MHD_Result OnField(void* cls, MHD_ValueKind, const char* key, const char* filename,
                            const char*, const char*, const char* data, uint64_t offset,
                            size_t size);
  MHD_Result Field(const char* key, const char* filename, const char* data, uint64_t offset,
                   size_t size);
  void CloseFile();

  WebFront& front_;
  WebRequest request_;
  WebLimits limits_;  // this request's, from its head
  MHD_PostProcessor* post_ = nullptr;
  int refused_ = 0;  // a status, once a bound is broken
  uint64_t length_ = 0, received_ = 0;
  size_t field_bytes_ = 0;
  uint64_t file_bytes_ = 0;
  std::string directory_;  // this request's uploads, made at the first file
  FILE* file_ = nullptr;   // the file being written
  bool in_field_ = false;  // the last piece was a field's (else a file's)
};

}  // namespace vl::service
