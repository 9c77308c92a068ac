// The whole-disk stage of the vendor-file search against find(1), side by side in one run: the walk
// of the root file system for names that exist nowhere, with no progress shown and with the
// progress dialog shown (offscreen), and `find ROOT -xdev -name NAME`. Every run is preceded by
// one of each, so that the file system's caches are warm for all of them; the runs then alternate.
//
//   vendor_file_search [--root=/] [--runs=5]
//
// The walk passes over what plain find enters but the search never does (directories whose names
// start with "."), so it looks at less; find with those pruned walks the same tree.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/collection/fixed_disks.h"
#include "core/collection/vendor_files.h"
#include "core/platform/paths.h"
#include "timing.h"

#ifdef VENDLINK_BENCH_GUI
#include <QApplication>

#include "gui/dialogs/vendor_search_dialog.h"
#endif

extern char** environ;

namespace vl {
namespace {

using bench::Clock;
using bench::Median;
using bench::Seconds;

const char* const kNames[] = {"vl-no-such-file-1.cfg", "vl-no-such-file-2.ini"};

class CountingProgress : public SearchProgress {
 public:
  void Searching(std::string_view) override { ++directories; }
  long directories = 0;
};

std::unordered_set<std::string> OtherMounts(const std::string& root) {
  const FixedDisks disks = LocalFixedDisks();
  std::unordered_set<std::string> mounts(disks.mount_points.begin(), disks.mount_points.end());
  mounts.erase(root);
  return mounts;
}

double Walk(const std::string& root, const std::unordered_set<std::string>& mounts,
            SearchProgress& progress) {
  RequestedFiles files;
  for (const char* name : kNames)
    files.push_back({name, {}, false});
  const Clock::time_point start = Clock::now();
  progress.Begin(files.size());
  SearchTree(files, root, mounts, progress);
  progress.End();
  return Seconds(Clock::now() - start);
}

// find ROOT -xdev ( -name A -o -name B ), its output and complaints thrown away; with `prune`
// it passes over hidden directories as the walk does.
double Find(const std::string& root, bool prune) {
  std::vector<std::string> args = {"find", root, "-xdev"};
  if (prune) args.insert(args.end(), {"-name", ".?*", "-prune", "-o"});
  args.push_back("(");
  for (size_t i = 0; i < std::size(kNames); ++i) {
    if (i > 0) args.push_back("-o");
    args.push_back("-name");
    args.push_back(kNames[i]);
  }
  args.push_back(")");
  args.push_back("-print");
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const Clock::time_point start = Clock::now();
  pid_t pid = -1;
  if (::posix_spawnp(&pid, "find", &actions, nullptr, argv.data(), environ) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  posix_spawn_file_actions_destroy(&actions);
  return Seconds(Clock::now() - start);
}

int Run(int argc, char** argv) {
  std::string root = "/";
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--root=", 7) == 0) {
      root = WithTrailingSlash(argv[i] + 7);
    } else if (std::strncmp(argv[i], "--runs=", 7) == 0) {
      runs = std::max(1, std::atoi(argv[i] + 7));
    } else {
      std::fprintf(stderr, "usage: vendor_file_search [--root=/] [--runs=5]\n");
      return 2;
    }
  }
  const std::unordered_set<std::string> mounts = OtherMounts(root);
  CountingProgress counted;
  Walk(root, mounts, counted);  // warms the caches, and counts what the walk sees
  Find(root, true);
  if (Find(root, false) < 0) {
    std::fprintf(stderr, "find could not be started\n");
    return 1;
  }
#ifdef VENDLINK_BENCH_GUI
  gui::VendorSearchDialog dialog;
  Walk(root, mounts, dialog);
#endif
  std::vector<double> walk, find, pruned, shown;
  for (int i = 0; i < runs; ++i) {
    SearchProgress quiet;
    walk.push_back(Walk(root, mounts, quiet));
    find.push_back(Find(root, false));
    pruned.push_back(Find(root, true));
#ifdef VENDLINK_BENCH_GUI
    shown.push_back(Walk(root, mounts, dialog));
#endif
  }
  const double f = Median(find);
  const double p = Median(pruned);
  std::printf("root %s, %d runs each, median seconds (warm cache)\n", root.c_str(), runs);
  std::printf("  directories the walk searched: %ld\n", counted.directories);
  std::printf("  find %s -xdev -name ...   %8.3f\n", root.c_str(), f);
  std::printf("  find, hidden ones pruned   %8.3f\n", p);
  std::printf("  walk, no progress shown    %8.3f   %.2f x find, %.2f x pruned find\n",
              Median(walk), f > 0 ? Median(walk) / f : 0.0, p > 0 ? Median(walk) / p : 0.0);
#ifdef VENDLINK_BENCH_GUI
  std::printf(
      "  walk, progress dialog      %8.3f   %.2f x find, %.2f x pruned find (%d repaints)\n",
      Median(shown), f > 0 ? Median(shown) / f : 0.0, p > 0 ? Median(shown) / p : 0.0,
      dialog.repaints());
#endif
  return 0;
}

}  // namespace
}  // namespace vl

int main(int argc, char** argv) {
#ifdef VENDLINK_BENCH_GUI
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
#endif
  return vl::Run(argc, argv);
}
