#include "service/admin/administration.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vl::service {
namespace {

// The user's login name, or "#UID" (as sudo -u takes a number) when it has none.
std::string UserName(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd entry{}, *found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
    return found->pw_name;
  return "#" + std::to_string(uid);
}

bool IsPlainWord(const std::string& word) {
  if (word.empty()) return false;
  for (char c : word) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::strchr("_./:=+@%,-", c) != nullptr;
    if (!plain) return false;
  }
  return true;
}

}  // namespace

std::string ShellWords(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) {
    if (!out.empty()) out += ' ';
    if (IsPlainWord(w)) {
      out += w;
      continue;
    }
    out += '\'';
    for (char c : w)
      out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    out += '\'';
  }
  return out;
}

std::string StateOwnerProblem(const std::string& directory,
                              const std::vector<std::string>& command) {
  struct stat st {};
  if (::stat(directory.c_str(), &st) != 0) return {};
  if (st.st_uid == ::geteuid()) return {};
  const std::string owner = UserName(st.st_uid);
  std::vector<std::string> words{"sudo", "-u", owner, "vendlink-service"};
  words.insert(words.end(), command.begin(), command.end());
  return "the state directory " + directory + " belongs to " + owner + ", not to " +
         UserName(::geteuid()) + "; run it as " + owner + ": " + ShellWords(words);
}

bool FindGroup(const std::string& name, gid_t& gid) {
  std::vector<char> buffer(16384);
  group entry{}, *found = nullptr;
  if (::getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
    gid = found->gr_gid;
    return true;
  }
  if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  const unsigned long number = std::strtoul(name.c_str(), nullptr, 10);
  if (errno != 0 || number > static_cast<unsigned long>(static_cast<gid_t>(-1)) ||
      ::getgrgid_r(static_cast<gid_t>(number), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      !found)
    return false;
  gid = found->gr_gid;
  return true;
}

Status PrepareSpoolDirectory(const std::string& directory, gid_t group) {
  auto failure = [&directory](int e, const std::string& reason) {
    return MakeError(e, directory + ": " + reason);
  };
  if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
    return failure(errno, std::strerror(errno));
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    return failure(e, e == ELOOP     ? std::string("is a symbolic link; name the directory itself")
                      : e == ENOTDIR ? std::string("is not a directory")
                                     : std::string(std::strerror(e)));
  }
  // The mode is set outright, whatever the umask.
  Status status;
  if (::fchown(fd, static_cast<uid_t>(-1), group) != 0 || ::fchmod(fd, 02770) != 0)
    status = failure(errno, std::strerror(errno));
  ::close(fd);
  return status;
}

}  // namespace vl::service
