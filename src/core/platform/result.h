// The one way an operation of the core says whether it worked: a Result holds the operation's
// value, or an Error with a code for the code that decides what to do next and a message for the
// user. Status is the Result of an operation that gives nothing back but its success. As in
// SQLite and libsodium, one convention holds everywhere; nothing in the core throws.
//
// The code is the operation's own: an errno value for the file system, the database engine's
// error number, or the enum an operation documents (converted with ErrorCode). Where a Part gives
// an operation return codes of its own (the transfer client's 16-bit flags, "not found" as 0 or
// -1), those codes are the value, not the error.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace vl {

struct Error {
  int code = 0;
  // For the user, in the system's own words; a caller that words the failure itself may find it
  // empty.
  std::string message;

  bool operator==(const Error&) const = default;
};

// An error whose code is an enum's.
template <typename E>
requires std::is_enum_v<E> Error MakeError(E code, std::string message = {}) {
  return {static_cast<int>(code), std::move(message)};
}
inline Error MakeError(int code, std::string message = {}) {
  return {code, std::move(message)};
}

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T value_or(T fallback) const& { return ok() ? value() : std::move(fallback); }

  const Error& error() const { return std::get<1>(state_); }
  // 0 when it worked.
  int code() const { return ok() ? 0 : error().code; }
  template <typename E>
  requires std::is_enum_v<E> E code_as()
  const { return static_cast<E>(code()); }
  const std::string& message() const {
    static const std::string kNone;
    return ok() ? kNone : error().message;
  }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }

  const Error& error() const { return *error_; }
  int code() const { return ok() ? 0 : error_->code; }
  template <typename E>
  requires std::is_enum_v<E> E code_as()
  const { return static_cast<E>(code()); }
  const std::string& message() const {
    static const std::string kNone;
    return ok() ? kNone : error_->message;
  }

 private:
  std::optional<Error> error_;
};

using Status = Result<void>;

inline Status Ok() {
  return {};
}

// The first failure of several steps that all run: `status` keeps its error, else takes `next`'s.
inline Status& operator&=(Status& status, Status next) {
  if (status.ok()) status = std::move(next);
  return status;
}

}  // namespace vl
