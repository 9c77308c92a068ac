/*
 * Gives a test its own directory tree, environment values and file size limit, and undoes each in
 * a destructor. TempHome joins the first two: its tree is made first, then the variables are
 * pointed into it, and last the directories they name are created. Destruction runs the other way,
 * so the variables are restored before the tree goes. Environment, signal handler and size limit
 * belong to the whole process, so nested objects must end in the reverse order of their creation.
 */
#include "support/temp_home.h"

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "core/platform/atomic_file.h"
#include "core/platform/paths.h"

namespace vl::test {

TempDir::TempDir() {
  std::string base = std::filesystem::temp_directory_path().string() + "/vendlink-test-XXXXXX";
  // mkdtemp replaces the X's in place, so `base` holds the real name afterwards.
  if (!::mkdtemp(base.data())) throw std::runtime_error("mkdtemp failed");
  path_ = base + "/";
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only files or directories behind; make them removable first. Never
  // through a link: a home's links lead to the build's shipped files, which must keep their modes.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code link_ec;
    if (it->is_symlink(link_ec) || link_ec) continue;
    // The iterator enters a directory only at the next increment, so the owner's rights come in
    // time for it to be opened.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& name, const std::string& contents) const {
  std::string full = path_ + name;
  auto slash = full.find_last_of('/');
  (void)MakeDirectories(full.substr(0, slash));
  if (!WriteFileAtomically(full, contents)) throw std::runtime_error("cannot write " + full);
}

std::string TempDir::Read(const std::string& name) const {
  std::string out;
  // A file that cannot be read gives the same empty string as an empty one.
  out = ReadWholeFile(path_ + name).value_or({});
  return out;
}

namespace {

void WriteWithSetenv(const char* name, const char* value) {
  if (value)
    ::setenv(name, value, 1);
  else
    ::unsetenv(name);
}

constinit EnvironmentWriter g_environment_writer = &WriteWithSetenv;

}  // namespace

void UseEnvironmentWriter(EnvironmentWriter writer) {
  g_environment_writer = writer;
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  // Copied before the write, which may invalidate the pointer from getenv. A variable that was not
  // set leaves old_ empty, and the destructor then unsets it instead of setting it to "".
  if (const char* old = std::getenv(name)) old_ = old;
  g_environment_writer(name, value.c_str());
}

ScopedEnv::~ScopedEnv() {
  g_environment_writer(name_.c_str(), old_ ? old_->c_str() : nullptr);
}

FileSizeLimit::FileSizeLimit(unsigned long bytes) : old_handler_(std::signal(SIGXFSZ, SIG_IGN)) {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  old_soft_ = limit.rlim_cur;
  // Only the soft limit is lowered; the hard one stays, so the destructor can raise it again
  // without privileges.
  limit.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = old_soft_;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, old_handler_);
}

TempHome::TempHome()
    : windir_env_("VENDLINK_WINDIR", root_.path() + "windir/"),
      home_env_("VENDLINK_HOME", root_.path() + "home/") {
  (void)MakeDirectories(windir());
  (void)MakeDirectories(home());
}

}  // namespace vl::test
