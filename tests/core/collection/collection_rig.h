// A home in which the collection runs for real: the program directories, a QXDATA.PIF, and a
// collector program (a small shell script standing in as WQXDATA.EXE and QXDATA.EXE) that records
// how it was started and then does what the test tells it.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/collection/collector_run.h"
#include "core/diagnostics/pif.h"
#include "core/platform/atomic_file.h"
#include "core/platform/paths.h"
#include "core/request/support_request.h"
#include "core/settings/key_table.h"
#include "support/gtest_prompter.h"
#include "support/temp_home.h"

namespace vl::test {

// The host of a run in a test: fixed window places, the wait of a tool (blocking), and a record
// of what the run asked.
class TestCollectorHost : public CollectorHost {
 public:
  Prompter& prompter() override { return prompter_; }
  PixelRect MainWindowRect() override { return main_window; }
  PixelRect ScreenRect() override { return screen; }
  void EnableMainWindow(bool enabled) override { calls.push_back(enabled ? "enable" : "disable"); }
  void WaitForExit(ChildProcess& child) override {
    calls.push_back("wait");
    child.Wait();
  }
  DiagnosticRecordSet& records() override { return records_; }

  GtestPrompter& script() { return prompter_; }

  PixelRect main_window{100, 100, 700, 550};
  PixelRect screen{0, 0, 1280, 1024};
  std::vector<std::string> calls;

 private:
  GtestPrompter prompter_;
  DiagnosticRecordSet records_;
};

struct CollectionRig {
  TempHome home;
  SupportRequest request;
  TestCollectorHost host;

  CollectionRig() {
    ProgramDirectories& d = request.dirs;
    d.main = home.home();
    d.program = home.home() + "Program/";
    d.data = home.home() + "Data/";
    d.pif_files = home.home() + "PIF/";
    d.working_diagnostic_file = std::string(key::kWorkingDiagnosticFile);
    for (const std::string& dir : {d.program, d.data, d.pif_files, home.windir()})
      EXPECT_TRUE(MakeDirectories(dir));
    request.req.product = "NetWidget 2000";
    request.req.version = "2.1";
    WritePif();
    // Records its arguments, one a line, and where it was started; then runs $COLLECTOR_DOES.
    Collector(
        "printf '%s\\n' \"$@\" > \"$COLLECTOR_LOG/args\"\n"
        "pwd > \"$COLLECTOR_LOG/cwd\"\n"
        "eval \"$COLLECTOR_DOES\"\n");
  }

  void WritePif() const {
    (void)WriteFileAtomically(pif(), MakeStandardPif("QXDATA", "C:\\QXDATA.EXE"));
  }
  // Both collector programs run `body` (a shell script).
  void Collector(const std::string& body) const {
    for (std::string_view name : {key::kWqxdataExe, key::kQxdataExe}) {
      const std::string path = request.dirs.main + std::string(name);
      (void)WriteFileAtomically(path, "#!/bin/sh\n" + body);
      ::chmod(path.c_str(), 0700);
    }
  }

  std::string pif() const { return request.dirs.pif_files + std::string(key::kQxdataPif); }
  std::string wqxdata_ini() const { return home.windir() + std::string(key::kWqxdataIni); }
  std::string diagnostic_file() const { return request.dirs.WorkingDiagnosticPath(); }
  std::string log() const { return home.root().path() + "log/"; }
  std::string Logged(const std::string& name) const { return home.root().Read("log/" + name); }
};

}  // namespace vl::test
