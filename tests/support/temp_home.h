// A temporary directory tree for one test, removed afterwards. TempHome also points the program's
// directories (VENDLINK_WINDIR, VENDLINK_HOME) into it for the test's duration.
#pragma once

#include <optional>
#include <string>

namespace vl::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Always ends in '/'.
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }

  void Write(const std::string& name, const std::string& contents) const;
  std::string Read(const std::string& name) const;

 private:
  std::string path_;
};

// How ScopedEnv changes the environment (a null value unsets): setenv unless the test program
// sets its own. A program whose toolkit reads the environment from threads of its own, under a
// lock of its own, must write under that lock too (Qt Test's watchdog reads it as each test
// function starts, and getenv beside a setenv can crash).
using EnvironmentWriter = void (*)(const char* name, const char* value);
void UseEnvironmentWriter(EnvironmentWriter writer);

// Sets an environment variable and restores the old value when it goes.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// While it lives, files may not grow past `bytes`: a write beyond fails as it would on a full
// disk (EFBIG rather than ENOSPC, and SIGXFSZ ignored).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(unsigned long bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  void (*old_handler_)(int);
  unsigned long old_soft_;
};

// windir/ is the Windows directory, home/ the module directory.
class TempHome {
 public:
  TempHome();
  const TempDir& root() const { return root_; }
  std::string windir() const { return root_.path() + "windir/"; }
  std::string home() const { return root_.path() + "home/"; }

 private:
  TempDir root_;
  ScopedEnv windir_env_;
  ScopedEnv home_env_;
};

}  // namespace vl::test
