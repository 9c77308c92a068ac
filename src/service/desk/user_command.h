// vendlink-service user add: an agent of the desk added from the terminal, its password asked
// twice without echo on the terminal, or read as one line from standard input.
#pragma once

#include <string>
#include <vector>

namespace vl::service::desk {

struct UserCommand {
  std::string name;
  std::vector<int> vendors;
  bool admin = false;
  bool password_stdin = false;
};

[[nodiscard]] bool AddUserFromTerminal(const std::string& state_dir, const UserCommand& command);

}  // namespace vl::service::desk
