/*
 * Sends the requests waiting in the Data directory without a window, telling its messages on a
 * stream. SendWaitingRequests settles the folders, loads the settings, opens the vendor database
 * and hands everything to WaitingTransmission, then reports each outcome. The prompter and display
 * classes stand in for the GUI. The stop signals set one flag shared with SleepPump, which cuts
 * waits short and lets the sending code ask whether to stop.
 */
#include "core/app/send_waiting.h"

#include <signal.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <string>

#include "core/app/run_settings.h"
#include "core/platform/codepage.h"
#include "core/platform/paths.h"
#include "core/request/outbox.h"
#include "core/request/support_request_settings.h"
#include "core/sending/connection_run.h"
#include "core/settings/client_settings.h"
#include "core/settings/key_table.h"
#include "core/settings/profile.h"
#include "core/vendordb/vendor_database.h"

namespace vl {
namespace {

// Set by the signal handler and never cleared, so once a stop is asked for, each later Stopping()
// in this process is true.
std::atomic<bool> g_stop_asked{false};

// Does no more than store the flag, because little else may be done inside a signal handler.
void AskStop(int) {
  g_stop_asked = true;
}

void Say(std::FILE* err, std::string_view text) {
  std::string line = "vendlink: " + PrintableUtf8(Cp1252ToUtf8(text)) + "\n";
  std::fwrite(line.data(), 1, line.size(), err);
}

// Nobody is there to answer: a message is told, a question answered No, OK/Cancel with Cancel.
class StandardErrorPrompter : public Prompter {
 public:
  explicit StandardErrorPrompter(std::FILE* err) : err_(err) {}
  PromptAnswer Show(const Prompt& prompt) override {
    Say(err_, prompt.text);
    switch (prompt.buttons) {
      case PromptButtons::kYesNo:
        return PromptAnswer::kNo;
      case PromptButtons::kOkCancel:
        return PromptAnswer::kCancel;
      case PromptButtons::kOk:
        break;
    }
    return PromptAnswer::kOk;
  }

 private:
  std::FILE* err_;
};

// The StatusWindow's lines, told only when asked for.
class StandardErrorDisplay : public StatusDisplay {
 public:
  StandardErrorDisplay(std::FILE* err, bool verbose) : err_(err), verbose_(verbose) {}
  void ShowStage(int, bool, StagePicture) override {}
  void ShowFourthLabel(std::string_view) override {}
  void ShowStatusLine(std::string_view text) override {
    if (verbose_ && !text.empty() && text != last_) Say(err_, text);
    // Remembered even when nothing is told, empty lines included. "A", "A", "", "A" therefore
    // tells "A" twice: the direct repeat is dropped, the one after the empty line is not.
    last_ = std::string(text);
  }
  void ShowMethod(std::string_view) override {}
  void ShowVendor(std::string_view) override {}
  void ShowNumber(std::string_view) override {}
  void ShowProgress(double) override {}

 private:
  std::FILE* err_;
  bool verbose_;
  std::string last_;
};

}  // namespace

void SleepPump::Wait(int milliseconds) {
  if (milliseconds <= 0 || Stopping()) return;
  // 1500 ms becomes 1 second and 500,000,000 ns; the nanosecond part has to stay below one second.
  timespec ts{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  ::nanosleep(&ts, nullptr);  // a signal ends it early, which is what Stopping() wants
}

int64_t SleepPump::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool SleepPump::Stopping() {
  return g_stop_asked;
}

void SleepPump::InstallStopSignals() {
  // The zeroed flags leave out SA_RESTART, so a blocking system call that a stop signal interrupts
  // can return early with EINTR instead of being resumed.
  struct sigaction action {};
  action.sa_handler = AskStop;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGTERM, SIGINT})
    ::sigaction(signal_number, &action, nullptr);
}

int SendWaitingRequests(Pump& pump, std::FILE* err, const WaitingRunOptions& options) {
  const RunPaths paths = RunPaths::ForThisMachine();
  if (const std::string unsettled = SettleDirectoriesForTool(paths); !unsettled.empty()) {
    Say(err, unsettled);
    return kWaitingCannotStart;
  }
  StandardErrorPrompter prompter(err);
  SupportRequestSettings settings_of_run;
  SupportRequest& request = settings_of_run.request();
  // Loaded only after settling, which may have written [Directories] to this file, so the
  // directories need only be read here.
  const IniFile settings = IniFile::Load(paths.settings_file);
  request.dirs = ReadProgramDirectories(settings, paths.module_directory);
  request.settings_file = paths.settings_file;
  settings_of_run.LoadSendMethod(settings);
  request.client = LoadClientSettings(paths.client_ini, HighestComPort(settings));

  // Counted before the database is opened, so a run with nothing to send ends without needing it.
  const size_t waiting = CountWaiting(request.dirs.data);
  if (waiting == 0) {
    if (options.verbose) Say(err, "no requests are waiting to be sent.");
    return kWaitingAllSent;
  }
  // The sent log records each one as a send from the window does; no updates are applied here.
  VendorDatabase database(prompter);
  OpenOptions open;
  open.main_dir = request.dirs.main;
  open.pump = &pump;
  // Open can report success and still leave no open database, so both are tested. In that case the
  // message may be empty, and the sentence ends with a full stop instead of a cause.
  if (const Status opened = database.Open(open); !opened || !database.IsOpen()) {
    Say(err, "the vendor database in " + request.dirs.main + " could not be opened" +
                 (opened.message().empty() ? std::string(".") : ": " + opened.message()));
    return kWaitingCannotStart;
  }

  RunServices services(prompter, pump);
  services.database = &database;
  services.client_ini = paths.client_ini;
  services.settings_file = paths.settings_file;
  services.service_key = ReadServiceKey(JoinPath(paths.shared_directory, kServiceKeyName));
  services.transfer = options.transfer;
  services.detection = options.detection;
  if (options.verbose) services.transfer.note = [err](const std::string& line) { Say(err, line); };
  StandardErrorDisplay display(err, options.verbose);
  StatusWindow status(display);
  RunState state;
  if (options.verbose)
    Say(err, std::to_string(waiting) + (waiting == 1 ? " request waits" : " requests wait") +
                 " to be sent.");
  const int result = WaitingTransmission(request, status, services, state);

  for (const WaitingOutcome& w : state.waiting) {
    // A confirmation number marks a request as sent; without one, the error tells why it still
    // waits.
    if (!w.confirmation.empty())
      Say(err, "sent " + w.name + ": confirmation number " + w.confirmation);
    else
      Say(err, w.name + " is still waiting: " + w.error);
  }
  // Counted again in the Data directory, so the return value rests on what is left there and not
  // on the outcomes listed above.
  const size_t left = CountWaiting(request.dirs.data);
  // Requests were waiting, yet no outcome was recorded and the result is 0. No single request can
  // be named, so one general line is told even when not verbose, with the text kept in CLIENT.INI
  // if there is one.
  if (result == 0 && state.waiting.empty()) {
    const std::string text = GetProfileText(key::kClient, key::kText, "", paths.client_ini);
    Say(err, "the waiting requests could not be sent" + (text.empty() ? "." : ": " + text));
  } else if (left > 0 && options.verbose) {
    Say(err,
        std::to_string(left) + (left == 1 ? " request still waits." : " requests still wait."));
  }
  return left == 0 ? kWaitingAllSent : kWaitingSomeLeft;
}

}  // namespace vl
