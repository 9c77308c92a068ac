// What the collection step adds to the collector's own time: the collector of the build run by
// itself, and the whole step around it (exclusion string, program information file, [Collect],
// the collector, the success check, the records and summary, a search of the Windows and system
// directories for two vendor files and storing them), each in a temporary home.
//
//   collection_step [--runs=5]        (run from the build tree; it finds share/main there)
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/collection/collector_run.h"
#include "core/collection/exclusion.h"
#include "core/collection/vendor_files.h"
#include "core/diagnostics/pif.h"
#include "core/platform/atomic_file.h"
#include "core/platform/paths.h"
#include "core/settings/key_table.h"
#include "core/settings/profile.h"
#include "timing.h"

#ifdef VENDLINK_BENCH_GUI
#include <QApplication>
#include <QWidget>

#include "gui/app/collection_host.h"
#endif

namespace vl {
namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::Median;
using bench::Seconds;

class QuietPrompter : public Prompter {
 public:
  PromptAnswer Show(const Prompt& prompt) override {
    std::fprintf(stderr, "message: %s\n", prompt.text.c_str());
    return PromptAnswer::kOk;
  }
};

// The host of a tool: the wait blocks.
class BlockingHost : public CollectorHost {
 public:
  Prompter& prompter() override { return prompter_; }
  PixelRect MainWindowRect() override { return {0, 0, 640, 480}; }
  PixelRect ScreenRect() override { return {0, 0, 1280, 1024}; }
  void EnableMainWindow(bool) override {}
  void WaitForExit(ChildProcess& child) override { child.Wait(); }
  DiagnosticRecordSet& records() override { return records_; }

 private:
  QuietPrompter prompter_;
  DiagnosticRecordSet records_;
};

struct Home {
  fs::path root;
  SupportRequest request;

  explicit Home(const fs::path& share) {
    std::string t = (fs::temp_directory_path() / "vendlink-step-XXXXXX").string();
    root = ::mkdtemp(t.data());
    const std::string windir = (root / "windir/").string();
    const std::string main = (root / "home/").string();
    ::setenv("VENDLINK_WINDIR", windir.c_str(), 1);
    ::setenv("VENDLINK_HOME", main.c_str(), 1);
    ProgramDirectories& d = request.dirs;
    d.main = main;
    d.program = main;
    d.data = main + "Data/";
    d.pif_files = main + "PIF/";
    d.working_diagnostic_file = std::string(key::kWorkingDiagnosticFile);
    for (const std::string& dir : {windir, d.data, d.pif_files})
      (void)MakeDirectories(dir);
    for (const char* name : {"WQXDATA.EXE", "QXDATA.EXE", "libexec"})
      fs::create_symlink(share / "main" / name, main + name);
    fs::copy_file(share / "pif/QXDATA.PIF", d.pif_files + "QXDATA.PIF");
    (void)WriteFileAtomically(windir + "netwidget.cfg", "speed=auto\n");
    request.req.product = "NetWidget 2000";
    request.req.version = "2.1";
  }
  ~Home() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// The collector by itself, told what the step would tell it.
double CollectorAlone(const fs::path& share) {
  Home home(share);
  home.request.collect.exclusion = CollectionExclusion(CollectionLevel::kDefault, "");
  (void)WriteCollectorSettings(home.request);
  ChildProcess collector;
  const Clock::time_point start = Clock::now();
  if (collector.Start(CollectorArguments(home.request)) != 0) return -1;
  collector.Wait();
  return Seconds(Clock::now() - start);
}

// The whole step, waiting for the collector through `host`.
template <class Host>
double Step(const fs::path& share, Host& host) {
  Home home(share);
  SupportRequest& r = home.request;
  const Clock::time_point start = Clock::now();
  r.req.vendor_files = {"netwidget.cfg", "hosts", "", "", ""};
  RequestedFiles files = PrepareRequestedFiles(r, nullptr);
  (void)BuildExclusion(r, nullptr);
  if (!RunCollector(r, host)) return -1;
  if (!CheckCollectionSuccess(r, host.prompter())) return -1;
  SearchPlaces places;
  places.windows_directory = WindowsDirectory();
  places.system_directory = SystemDirectory();
  SearchProgress quiet;
  SearchRequestedFiles(files, places, quiet);
  StoreRequestedFiles(files, r);
  return Seconds(Clock::now() - start);
}

int Run(int argc, char** argv) {
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--runs=", 7) == 0) {
      runs = std::max(1, std::atoi(argv[i] + 7));
    } else {
      std::fprintf(stderr, "usage: collection_step [--runs=5]\n");
      return 2;
    }
  }
  const fs::path share = SharedDataDirectory();
  if (!fs::exists(share / "main/WQXDATA.EXE")) {
    std::fprintf(stderr, "no collector in %s\n", share.c_str());
    return 1;
  }
  // The collector's progress goes to standard error; it is not part of the figures.
  std::fflush(stderr);
  std::vector<double> alone, step, shown;
  BlockingHost blocking;
  for (int i = 0; i <= runs; ++i) {
    const double a = CollectorAlone(share);
    const double s = Step(share, blocking);
#ifdef VENDLINK_BENCH_GUI
    QWidget window;
    window.show();
    QuietPrompter prompter;
    DiagnosticRecordSet records;
    gui::CollectionHost host(&window, prompter, records);
    const double g = Step(share, host);
#endif
    if (i == 0) continue;  // the first round warms the caches
    alone.push_back(a);
    step.push_back(s);
#ifdef VENDLINK_BENCH_GUI
    shown.push_back(g);
#endif
  }
  std::printf("%d runs each, median seconds\n", runs);
  std::printf("  collector alone                    %7.3f\n", Median(alone));
  std::printf("  collection step, blocking wait     %7.3f   adds %5.1f ms\n", Median(step),
              (Median(step) - Median(alone)) * 1000);
#ifdef VENDLINK_BENCH_GUI
  std::printf("  collection step, event-loop wait   %7.3f   adds %5.1f ms\n", Median(shown),
              (Median(shown) - Median(alone)) * 1000);
#endif
  return 0;
}

}  // namespace
}  // namespace vl

int main(int argc, char** argv) {
#ifdef VENDLINK_BENCH_GUI
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
#endif
  return vl::Run(argc, argv);
}
