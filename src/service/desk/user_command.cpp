/*
 * Adds a desk user from the command line: it reads the password, opens the storage only once that
 * input is complete, then adds the user, writes an audit row and prints the result. Standard input
 * and the terminal are both read through ReadLine(), the terminal with its echo off and twice. A
 * failure up to the adding is told on standard error and makes the command return false.
 */
#include "service/desk/user_command.h"

#include <fcntl.h>
#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "service/desk/accounts.h"
#include "service/storage/storage.h"

namespace vl::service::desk {
namespace {

bool Fail(const std::string& message) {
  std::fprintf(stderr, "vendlink-service: %s\n", message.c_str());
  return false;
}

// One line from `fd` without its line end; false at its end before a line feed or beyond the
// longest password.
bool ReadLine(int fd, std::string& line) {
  line.clear();
  char c = 0;
  while (true) {
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    // Input that ends without a line feed still counts as a line if it holds anything.
    if (n <= 0) return !line.empty();
    if (c == '\n') break;
    line += c;
    // The one byte beyond the longest password leaves room for the '\r' of a CRLF line end,
    // removed below.
    if (line.size() > kMaxPassword + 1) return false;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// Asks on the terminal with its echo off.
bool AskTerminal(const char* prompt, std::string& answer) {
  const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (tty < 0) return false;
  termios saved{};
  const bool is_tty = ::tcgetattr(tty, &saved) == 0;
  if (is_tty) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // ECHONL still echoes the line feed, so the next prompt starts on a new line.
    quiet.c_lflag |= ECHONL;
    ::tcsetattr(tty, TCSAFLUSH, &quiet);
  }
  const bool wrote = ::write(tty, prompt, std::char_traits<char>::length(prompt)) >= 0;
  const bool ok = wrote && ReadLine(tty, answer);
  if (is_tty) ::tcsetattr(tty, TCSAFLUSH, &saved);
  ::close(tty);
  return ok;
}

class Wiped {
 public:
  // Runs on each return path; sodium_memzero, since a compiler may drop a plain memset of a buffer
  // about to die.
  ~Wiped() {
    if (!text.empty()) sodium_memzero(text.data(), text.size());
  }
  std::string text;
};

}  // namespace

bool AddUserFromTerminal(const std::string& state_dir, const UserCommand& command) {
  if (command.vendors.empty()) return Fail("user add needs --vendor N");
  Wiped password, again;
  if (command.password_stdin) {
    if (!ReadLine(STDIN_FILENO, password.text)) return Fail("no password on standard input");
  } else {
    if (!AskTerminal("Password: ", password.text) ||
        !AskTerminal("The same password again: ", again.text))
      return Fail("cannot read the password from the terminal (use --password-stdin)");
    if (password.text != again.text) return Fail("the two passwords differ; nothing was added");
  }
  std::string error;
  const std::unique_ptr<Storage> state = OpenStorage(state_dir, error);
  if (!state) return Fail(error);
  AgentRow agent;
  if (!AddUser(*state, command.name, password.text, command.vendors, command.admin, agent, error))
    return Fail(error);
  AuditRow audit;
  audit.agent = "-";
  audit.address = "terminal";
  audit.action = "user added";
  audit.subject = agent.name;
  // The user exists by now, so a lost audit row is reported without turning the result to false.
  if (!state->AddAudit(audit)) Fail("cannot write the audit log");
  std::string list;
  for (int v : agent.vendors)
    list += (list.empty() ? "" : ", ") + std::to_string(v);
  std::printf("User %s added%s, serving vendor%s %s.\n", agent.name.c_str(),
              agent.admin ? " (admin)" : "", agent.vendors.size() == 1 ? "" : "s", list.c_str());
  return true;
}

}  // namespace vl::service::desk
