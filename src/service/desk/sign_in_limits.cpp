/*
 * Counts recent failures per account and per address in one map under one mutex, refusing an
 * attempt once either count has reached its limit within a window that starts at the first
 * failure.
 */
#include "service/desk/sign_in_limits.h"

namespace vl::service::desk {

bool SignInLimits::Under(const std::string& key, int limit, int64_t now) {
  auto it = counts_.find(key);
  if (it == counts_.end()) return true;
  if (now - it->second.since >= options_.window_s) {
    counts_.erase(it);
    return true;
  }
  return it->second.failures < limit;
}

void SignInLimits::Add(const std::string& key, int64_t now) {
  // A key already counted needs no new slot, so a full map drops its oldest window only for a new
  // one.
  if (counts_.size() >= options_.max_keys && !counts_.count(key)) {
    auto oldest = counts_.begin();
    for (auto it = counts_.begin(); it != counts_.end(); ++it)
      if (it->second.since < oldest->second.since) oldest = it;
    counts_.erase(oldest);
  }
  Count& c = counts_[key];
  if (c.failures == 0 || now - c.since >= options_.window_s) c = Count{0, now};
  ++c.failures;
}

bool SignInLimits::Allowed(const std::string& account, const std::string& address, int64_t now) {
  std::lock_guard lock(mutex_);
  // Both run before the &&, so an expired count is dropped for either key.
  const bool account_ok = Under("a:" + account, options_.per_account, now);
  const bool address_ok = Under("n:" + address, options_.per_address, now);
  return account_ok && address_ok;
}

void SignInLimits::Failed(const std::string& account, const std::string& address, int64_t now) {
  std::lock_guard lock(mutex_);
  Add("a:" + account, now);
  Add("n:" + address, now);
}

void SignInLimits::Succeeded(const std::string& account) {
  std::lock_guard lock(mutex_);
  counts_.erase("a:" + account);
}

}  // namespace vl::service::desk
