#include "http_test_channel.h"

#include <curl/curl.h>

#include <chrono>
#include <thread>

namespace vl::test {
namespace {

size_t Collect(char* data, size_t size, size_t n, void* out) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(out);
  bytes->insert(bytes->end(), data, data + size * n);
  return size * n;
}

size_t Header(char* data, size_t size, size_t n, void* out) {
  std::string line(data, size * n);
  const std::string name = "vendlink-session:";
  if (line.size() > name.size()) {
    std::string head = line.substr(0, name.size());
    for (char& c : head)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (head == name) {
      std::string value = line.substr(name.size());
      while (!value.empty() && (value.front() == ' '))
        value.erase(0, 1);
      while (!value.empty() && (value.back() == '\r' || value.back() == '\n'))
        value.pop_back();
      *static_cast<std::string*>(out) = value;
    }
  }
  return size * n;
}

}  // namespace

HttpTestChannel::HttpTestChannel(HttpTestOptions options) : options_(std::move(options)) {
  curl_ = curl_easy_init();
}

HttpTestChannel::~HttpTestChannel() {
  if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

ChannelStatus HttpTestChannel::Send(std::span<const uint8_t> message, const ByteProgress&) {
  have_answer_ = false;
  if (options_.cut_after >= 0 && sent_ >= options_.cut_after) {
    problem_ = "cut by the test";
    return ChannelStatus::kLost;
  }
  ++sent_;
  CURL* c = static_cast<CURL*>(curl_);
  const bool hello = session_.empty();
  const std::string url =
      options_.base +
      (hello ? "/session" : "/session/" + session_ + "/" + std::to_string(seq_ + 1));
  for (int attempt = 0; attempt < options_.tries; ++attempt) {
    if (attempt > 0) {
      ++resent_;
      std::this_thread::sleep_for(std::chrono::milliseconds(100 << attempt));
    }
    answer_.clear();
    std::string session;
    curl_easy_reset(c);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, message.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(message.size()));
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/octet-stream");
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer_);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &session);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.timeout_ms));
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
    if (!options_.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options_.ca_file.c_str());
    if (!options_.from.empty()) curl_easy_setopt(c, CURLOPT_INTERFACE, options_.from.c_str());
    const CURLcode rc = curl_easy_perform(c);
    curl_slist_free_all(headers);
    curl_code_ = static_cast<int>(rc);
    if (rc != CURLE_OK) {
      problem_ = curl_easy_strerror(rc);
      // A certificate refused is no dropped connection: trying again changes nothing.
      if (rc == CURLE_PEER_FAILED_VERIFICATION || rc == CURLE_SSL_CACERT_BADFILE ||
          rc == CURLE_SSL_CONNECT_ERROR)
        return ChannelStatus::kLost;
      continue;
    }
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status_);
    if (status_ != 200) {
      problem_ = "HTTP " + std::to_string(status_);
      return ChannelStatus::kLost;
    }
    if (hello)
      session_ = session;
    else
      ++seq_;
    last_sent_.assign(message.begin(), message.end());
    have_answer_ = true;
    return ChannelStatus::kOk;
  }
  return ChannelStatus::kLost;
}

ChannelStatus HttpTestChannel::Receive(std::vector<uint8_t>& message, int, const ByteProgress&) {
  if (!have_answer_) return ChannelStatus::kLost;
  message = std::move(answer_);
  have_answer_ = false;
  return ChannelStatus::kOk;
}

}  // namespace vl::test
