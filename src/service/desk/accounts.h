// The desk's accounts: agents who sign in with a name and a password, each serving the vendors
// named for it, some of them admins (who manage users, publish updates and read the audit log).
// Passwords are kept as Argon2id hashes (libsodium's crypto_pwhash_str) and never written
// anywhere else, a log included.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "service/storage/storage.h"

namespace vl::service::desk {

inline constexpr size_t kMinPassword = 10;
inline constexpr size_t kMaxPassword = 1024;
inline constexpr size_t kMaxUserName = 64;

// A user name: 1 to 64 of ASCII letters, digits and ". _ - @", starting with a letter or digit.
bool IsUserName(std::string_view name);
// Why a password cannot be used; empty when it can.
std::string PasswordProblem(std::string_view password);
// A vendor number an agent can serve: 1 to 65535, as the requests carry them.
bool IsVendorNumber(long long vendor);

// The Argon2id hash of `password` (interactive limits: 64 MiB, 2 passes). At most two hashes are
// made at once, so that sign-ins cannot take the machine's memory. False when libsodium fails.
[[nodiscard]] bool HashPassword(std::string_view password, std::string& hash);
// Whether `password` is the one of `hash`. Takes as long for an unknown name when given an empty
// hash (the work is done against a hash of nobody's).
bool VerifyPassword(const std::string& hash, std::string_view password);

// Adds an agent; the vendors are sorted, each once. False with `error` (in words for the person
// adding it) when the name, a vendor or the password cannot be used, or the name is taken.
[[nodiscard]] bool AddUser(Storage& state, const std::string& name, std::string_view password,
                           std::vector<int> vendors, bool admin, AgentRow& agent,
                           std::string& error);

}  // namespace vl::service::desk
