/*
 * Runs programs in a filtered copy of the environment and, on top of that, runs the collector in
 * new namespaces where a generated shell script has planted the names. The script ends by turning
 * into the collector, so the exit status tells about the collector alone; how far the set-up got
 * comes back through marker files.
 */
#include "support/planted_collection.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string_view>

extern "C" char** environ;

namespace vl::test {
namespace {

bool PathExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

int RunWithoutDisplay(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& extra) {
  std::vector<std::string> env_strings;
  // Only exact names up to the '=' are dropped. `extra` goes in after the filter, so a caller can
  // still pass a DISPLAY of its own.
  for (char** e = environ; *e; ++e) {
    std::string_view v = *e;
    if (v.starts_with("DISPLAY=") || v.starts_with("WAYLAND_DISPLAY=")) continue;
    env_strings.emplace_back(v);
  }
  env_strings.insert(env_strings.end(), extra.begin(), extra.end());
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // These pointers reach into `env_strings`, which must not change from here until the spawn.
  for (std::string& s : env_strings)
    envp.push_back(s.data());
  envp.push_back(nullptr);
  pid_t pid;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
    return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A program ended by a signal gives -1, the same as one that did not start.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool CanPlantNames() {
  return PathExists("/usr/bin/unshare") && (PathExists("/media") || PathExists("/mnt"));
}

bool RunWithPlantedNames(const std::string& collector, const std::string& windir,
                         const std::string& marks, int& status, bool& address_planted) {
  using namespace planted_run;
  const std::string media = PathExists("/media") ? "/media" : "/mnt";
  const std::string planted = media + "/" + kLogin + "/" + kLabel;
  // With `set -e` a failed mount or rename ends the script before the "ready" mark. The network
  // commands stand in an `if`, so their failure only leaves out the "address" mark. In `sh -c` the
  // word after the script is `$0`, here the collector.
  const std::string script =
      std::string("set -e\n") + "mount -t tmpfs tmpfs " + media + "\nmkdir -p " + planted +
      "\nmount -t tmpfs /dev/disk/by-label/" + kLabel + " " + planted + "\nhostname " + kHost +
      "\n: > " + marks + "ready\n" + "if ip link add " + kAddressName +
      " type veth peer name vlpeer0 2>/dev/null && ip link set " + kAddressName + " address " +
      kAddress + " && mount -t sysfs sysfs /sys; then : > " + marks + "address; fi\n" +
      "exec \"$0\" \"$@\"\n";
  status = RunWithoutDisplay("/usr/bin/unshare",
                             {"--user", "--map-root-user", "--mount", "--uts", "--net", "/bin/sh",
                              "-c", script, collector, "/P:" + windir + "VENDLINK", "--no-window"});
  address_planted = PathExists(marks + "address");
  return PathExists(marks + "ready");
}

}  // namespace vl::test
