// The session's messages over HTTPS for the service's tests (section 7 of
// docs/transfer-protocol.md), on libcurl: each Send posts one message and keeps its answer for
// the Receive after it. A request that gets no response is sent again with the same sequence
// number, a bounded number of times, as a client does after a dropped connection.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/transmission/message_channel.h"

namespace vl::test {

struct HttpTestOptions {
  std::string base;     // "https://localhost:PORT/vendlink"
  std::string ca_file;  // the CA the test made
  int tries = 4;        // sends of one message
  int timeout_ms = 20000;
  // After this many messages the channel fails as a cut line would (-1: never).
  int cut_after = -1;
  // The local address to connect from (in 127.0.0.0/8), or empty.
  std::string from;
};

class HttpTestChannel : public MessageChannel {
 public:
  explicit HttpTestChannel(HttpTestOptions options);
  ~HttpTestChannel() override;
  ChannelStatus Send(std::span<const uint8_t> message, const ByteProgress& progress) override;
  ChannelStatus Receive(std::vector<uint8_t>& message, int timeout_ms,
                        const ByteProgress& progress) override;
  void Close() override {}
  std::string LastProblem() const override { return problem_; }

  long last_status() const { return status_; }
  int last_curl_code() const { return curl_code_; }
  int resent() const { return resent_; }  // requests sent again after no response
  const std::string& session() const { return session_; }
  // The sequence number of the last message answered, and its bytes.
  uint64_t seq() const { return seq_; }
  const std::vector<uint8_t>& last_sent() const { return last_sent_; }

 private:
  HttpTestOptions options_;
  void* curl_ = nullptr;
  std::string session_;
  uint64_t seq_ = 0;
  int sent_ = 0, resent_ = 0;
  std::vector<uint8_t> answer_, last_sent_;
  bool have_answer_ = false;
  long status_ = 0;
  int curl_code_ = 0;
  std::string problem_;
};

}  // namespace vl::test
