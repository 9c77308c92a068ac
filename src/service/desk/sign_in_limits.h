// Sign-in attempts refused before a password is even checked, once an account or an address has
// failed too often lately: guessing a password takes the attacker years, and an agent who mistyped
// waits minutes. Kept in memory: a restart forgets the counts, which costs a guesser one window.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace vl::service::desk {

struct SignInLimitOptions {
  int per_account = 5;   // failures of one user name within the window
  int per_address = 20;  // failures from one address within the window
  int64_t window_s = 900;
  size_t max_keys = 100000;  // names and addresses kept; the oldest go first
};

class SignInLimits {
 public:
  explicit SignInLimits(SignInLimitOptions options) : options_(options) {}
  // Whether an attempt for `account` from `address` may be checked at `now`.
  bool Allowed(const std::string& account, const std::string& address, int64_t now);
  void Failed(const std::string& account, const std::string& address, int64_t now);
  // A sign-in that succeeded clears the account's failures (not the address's).
  void Succeeded(const std::string& account);

 private:
  struct Count {
    int failures = 0;
    int64_t since = 0;  // the window's start
  };
  bool Under(const std::string& key, int limit, int64_t now);
  void Add(const std::string& key, int64_t now);

  SignInLimitOptions options_;
  std::mutex mutex_;
  std::map<std::string, Count> counts_;  // "a:" name or "n:" address
};

}  // namespace vl::service::desk
