/*
 * Checks, hashes and stores the desk's accounts. AddUser runs the cheap checks on name, vendors
 * and password first, then HashPassword, then hands the row to the storage. HashPassword and
 * VerifyPassword each hold a HashSlot while libsodium works, so the two share one limit for the
 * whole process, and both give false when the library cannot start.
 */
#include "service/desk/accounts.h"

#include <sodium.h>

#include <algorithm>
#include <mutex>
#include <semaphore>

namespace vl::service::desk {
namespace {

// Two hashes at 64 MiB each hold the memory in use to about 128 MiB; a third caller waits.
std::counting_semaphore<2> g_hashing{2};

class HashSlot {
 public:
  HashSlot() { g_hashing.acquire(); }
  ~HashSlot() { g_hashing.release(); }
  HashSlot(const HashSlot&) = delete;
  HashSlot& operator=(const HashSlot&) = delete;
};

bool SodiumReady() {
  // sodium_init gives 1 when the library was started before, by DeskFront::Open for one, so only a
  // negative value is a failure.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// A hash of a random password nobody knows, for the names not known.
const std::string& NobodysHash() {
  static const std::string hash = [] {
    unsigned char random[32];
    randombytes_buf(random, sizeof random);
    std::string h;
    if (!HashPassword(std::string_view(reinterpret_cast<const char*>(random), sizeof random), h))
      h.clear();
    return h;
  }();
  return hash;
}

}  // namespace

bool IsUserName(std::string_view name) {
  if (name.empty() || name.size() > kMaxUserName) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && (i == 0 || (c != '.' && c != '_' && c != '-' && c != '@'))) return false;
  }
  return true;
}

std::string PasswordProblem(std::string_view password) {
  if (password.size() < kMinPassword)
    return "a password needs at least " + std::to_string(kMinPassword) + " characters";
  if (password.size() > kMaxPassword)
    return "a password has at most " + std::to_string(kMaxPassword) + " characters";
  return {};
}

bool IsVendorNumber(long long vendor) {
  return vendor >= 1 && vendor <= 65535;
}

bool HashPassword(std::string_view password, std::string& hash) {
  // Cleared first, so that a failure leaves no old hash. The result carries its own salt and
  // limits, which VerifyPassword reads back from it.
  hash.clear();
  if (!SodiumReady()) return false;
  char out[crypto_pwhash_STRBYTES];
  HashSlot slot;
  if (crypto_pwhash_str_alg(out, password.data(), password.size(),
                            crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    return false;
  hash = out;
  sodium_memzero(out, sizeof out);
  return true;
}

bool VerifyPassword(const std::string& hash, std::string_view password) {
  if (!SodiumReady()) return false;
  const bool known = hash.starts_with("$argon2id$");
  // Fetched before the slot is taken: on first use NobodysHash calls HashPassword, which takes a
  // slot itself, and waiting for one while holding one could block for good.
  const std::string& against = known ? hash : NobodysHash();
  if (against.empty()) return false;
  HashSlot slot;
  const bool match =
      crypto_pwhash_str_verify(against.c_str(), password.data(), password.size()) == 0;
  // A match with nobody's hash does not count.
  return known && match;
}

bool AddUser(Storage& state, const std::string& name, std::string_view password,
             std::vector<int> vendors, bool admin, AgentRow& agent, std::string& error) {
  if (!IsUserName(name)) {
    error = "\"" + name +
            "\" cannot be a user name: give 1 to 64 letters, digits and \". _ - @\", starting "
            "with a letter or digit";
    return false;
  }
  for (int v : vendors)
    if (!IsVendorNumber(v)) {
      error = std::to_string(v) + " is not a vendor number (1 to 65535)";
      return false;
    }
  if (std::string problem = PasswordProblem(password); !problem.empty()) {
    error = problem;
    return false;
  }
  // The desk looks vendors up with a binary search, which needs them sorted.
  std::sort(vendors.begin(), vendors.end());
  vendors.erase(std::unique(vendors.begin(), vendors.end()), vendors.end());
  agent = AgentRow{};
  agent.name = name;
  agent.admin = admin;
  agent.vendors = std::move(vendors);
  if (!HashPassword(password, agent.password_hash)) {
    error = "cannot hash the password";
    return false;
  }
  return state.AddAgent(agent, error);
}

}  // namespace vl::service::desk
