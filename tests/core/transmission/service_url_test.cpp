// The Internet link's address: https:// anywhere, http:// only to this machine, and nothing that
// would send the session elsewhere than the host it names.
#include "core/transmission/service_url.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

TEST(ServiceUrl, TheFormsItTakes) {
  const struct {
    std::string url, base, host, path;
    int port;
    bool tls;
  } cases[] = {
      {"https://vendlink.example.com/vendlink", "https://vendlink.example.com/vendlink",
       "vendlink.example.com", "/vendlink", 443, true},
      {"HTTPS://vendlink.example.com:8443/vendlink/", "https://vendlink.example.com:8443/vendlink",
       "vendlink.example.com", "/vendlink", 8443, true},
      {"https://vendlink.example.com", "https://vendlink.example.com", "vendlink.example.com", "",
       443, true},
      {"https://[2001:db8::7]:8443/v", "https://[2001:db8::7]:8443/v", "[2001:db8::7]", "/v", 8443,
       true},
      {"http://127.0.0.1:8080/vendlink", "http://127.0.0.1:8080/vendlink", "127.0.0.1", "/vendlink",
       8080, false},
      {"http://127.3.4.5/vendlink", "http://127.3.4.5/vendlink", "127.3.4.5", "/vendlink", 80,
       false},
      {"http://[::1]:8080/vendlink", "http://[::1]:8080/vendlink", "[::1]", "/vendlink", 8080,
       false},
      {"http://LocalHost:8080/vendlink", "http://LocalHost:8080/vendlink", "LocalHost", "/vendlink",
       8080, false},
  };
  for (const auto& c : cases) {
    std::string problem;
    const std::optional<ServiceUrl> url = ParseServiceUrl(c.url, problem);
    ASSERT_TRUE(url) << c.url << ": " << problem;
    EXPECT_EQ(url->base, c.base);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->path, c.path);
    EXPECT_EQ(url->port, c.port);
    EXPECT_EQ(url->tls, c.tls);
  }
}

TEST(ServiceUrl, WhatItRefusesAndWhy) {
  const struct {
    std::string url, problem;
  } cases[] = {
      {"vendlink.example.com/vendlink", "it is not an https:// address"},
      {"ftp://vendlink.example.com/vendlink", "it is not an https:// address"},
      {"http://vendlink.example.com/vendlink",
       "http:// goes only to this machine (127.0.0.1, [::1] or localhost); use https://"},
      {"http://128.0.0.1/vendlink",
       "http:// goes only to this machine (127.0.0.1, [::1] or localhost); use https://"},
      {"http://127.0.0.1.example.com/vendlink",
       "http:// goes only to this machine (127.0.0.1, [::1] or localhost); use https://"},
      {"https://user:secret@vendlink.example.com/", "a user name does not belong in it"},
      {"https://vendlink.example.com/vendlink?x=1", "a query or a fragment does not belong in it"},
      {"https://vendlink.example.com/vendlink#top", "a query or a fragment does not belong in it"},
      {"https://vendlink.example.com:99999/", "it names no host, or no port from 1 to 65535"},
      {"https:///vendlink", "it names no host, or no port from 1 to 65535"},
      {"https://vend link.example.com/", "it names no host, or no port from 1 to 65535"},
      {"https://vendlink.example.com/a/../b",
       "its path holds more than letters, digits and - . _ ~ %"},
      {"https://vendlink.example.com/a b",
       "its path holds more than letters, digits and - . _ ~ %"},
  };
  for (const auto& c : cases) {
    std::string problem;
    EXPECT_FALSE(ParseServiceUrl(c.url, problem)) << c.url;
    EXPECT_EQ(problem, c.problem) << c.url;
  }
}

}  // namespace
}  // namespace vl
