// The desk's inbox and search with many requests in the state, over the real service on loopback
// with real TLS (a CA and a certificate made with openssl), one signed-in browser's requests on a
// kept connection:
//
//   desk_bench [--requests N] [--pages N]
//
//   N requests (10000) of two vendors, the agent serving one of them (so that half of them are
//   its), each with about 1 KiB of text to search; then N pages (200) of each kind: the inbox at
//   a random page, filtered by status, and searched for a word that some requests hold.
//   The goal: p95 at most 100 ms per page.
//
// Figures go to standard output: the time to fill the state, then p50 and p95 of each kind.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/platform/atomic_file.h"
#include "https_fixture.h"
#include "service/desk/accounts.h"
#include "service/storage/storage.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kWords[] = {"printer", "driver", "network", "modem",    "screen",  "disk",
                              "memory",  "sound",  "mouse",   "keyboard", "install", "crash",
                              "slow",    "error",  "update",  "licence",  "cable",   "port"};

size_t Collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

class Browser {
 public:
  Browser(int port, const std::string& ca) : base_("https://127.0.0.1:" + std::to_string(port)) {
    curl_ = curl_easy_init();
    curl_easy_setopt(curl_, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(curl_, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &body_);
  }
  ~Browser() { curl_easy_cleanup(curl_); }
  long Get(const std::string& path) {
    curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
    return Perform(path);
  }
  long Post(const std::string& path, const std::string& form) {
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, form.c_str());
    return Perform(path);
  }
  const std::string& body() const { return body_; }

 private:
  long Perform(const std::string& path) {
    body_.clear();
    const std::string url = base_ + path;
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    if (curl_easy_perform(curl_) != CURLE_OK) return -1;
    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    return status;
  }
  std::string base_, body_;
  CURL* curl_ = nullptr;
};

std::string Csrf(const std::string& page) {
  const char* key = "name=\"csrf\" value=\"";
  const size_t at = page.find(key);
  return at == std::string::npos ? "" : page.substr(at + std::strlen(key), 64);
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<size_t>(p * v.size()))];
}

}  // namespace

int main(int argc, char** argv) {
  int requests = 10000, pages = 200;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--requests")) requests = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--pages")) pages = std::atoi(argv[i + 1]);
  }
  vl::test::TempDir root;
  vl::test::TestCa ca(root / "ca", "desk bench CA");
  const auto cert = ca.Issue("desk", "localhost", 2, 2);

  // The state as the service would have it after `requests` requests came in and were read.
  const Clock::time_point filling = Clock::now();
  {
    std::string error;
    auto state = vl::service::OpenStorage(root / "service", error);
    const std::string installation(32, 'b');
    if (!state || !state->AddInstallation(installation, vl::Key32{})) {
      std::fprintf(stderr, "cannot make the state: %s\n", error.c_str());
      return 1;
    }
    std::mt19937 random(7);
    for (int i = 0; i < requests; ++i) {
      const std::string incoming = state->IncomingPath();
      std::optional<vl::ConfirmationNumber> confirmation;
      if (!vl::WriteFileAtomically(incoming, "package") ||
          !state->AddRequest(incoming, installation, "PHIF"[i % 4],
                             static_cast<uint16_t>(7 + i % 2), "6AVP-001.007", 7, std::to_string(i),
                             confirmation, error)) {
        std::fprintf(stderr, "cannot add request %d: %s\n", i, error.c_str());
        return 1;
      }
      std::string text = confirmation->text();
      while (text.size() < 1024)
        text += std::string(" ") + kWords[random() % std::size(kWords)];
      const auto row = state->FindRequest(*confirmation);
      vl::service::RequestIndex index{"Sender " + std::to_string(i), "Company", "Product", text};
      if (!row || !state->IndexRequest(*row, index)) return 1;
    }
    vl::service::AgentRow agent;
    if (!vl::service::desk::AddUser(*state, "ada", "ada-password-1", {7}, false, agent, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  }
  std::printf("state of %d requests made in %.1f s\n", requests,
              std::chrono::duration<double>(Clock::now() - filling).count());

  vl::test::HttpsService service(root, cert);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  Browser browser(service.port(), ca.certificate());
  if (browser.Get("/") != 200 ||
      browser.Post("/signin",
                   "csrf=" + Csrf(browser.body()) + "&name=ada&password=ada-password-1") != 303) {
    std::fprintf(stderr, "cannot sign in\n");
    return 1;
  }
  const int last_page = std::max(1, requests / 2 / 50);
  std::mt19937 random(11);
  const struct {
    const char* name;
    std::string (*path)(std::mt19937&, int);
  } kinds[] = {
      {"inbox",
       [](std::mt19937& r, int last) { return "/inbox?page=" + std::to_string(1 + r() % last); }},
      {"inbox, unread, type P",
       [](std::mt19937&, int) { return std::string("/inbox?status=unread&type=P"); }},
      {"search",
       [](std::mt19937& r, int) {
         return std::string("/inbox?q=") + kWords[r() % std::size(kWords)] + "+" +
                kWords[r() % std::size(kWords)];
       }},
  };
  for (const auto& kind : kinds) {
    std::vector<double> ms;
    for (int i = 0; i < pages; ++i) {
      const std::string path = kind.path(random, last_page);
      const Clock::time_point start = Clock::now();
      if (browser.Get(path) != 200) {
        std::fprintf(stderr, "%s: no page\n", path.c_str());
        return 1;
      }
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::printf("%-24s p50 %6.1f ms   p95 %6.1f ms   (%d pages)\n", kind.name, Percentile(ms, 0.5),
                Percentile(ms, 0.95), pages);
  }
  curl_global_cleanup();
  return 0;
}
