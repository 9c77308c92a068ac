// The StatusWindow: what the Send page shows while a connection run goes on. It keeps the state of
// the run as the page shows it (the active stage, the "Status:" line, the progress of the file in
// hand, the cancel flag) and tells a StatusDisplay what to draw when that state changes, so that
// the rules live here and the page only draws.
//
// State reports (the transfer client's progress codes and the program's own):
//
//   code  status text                               active stage
//   0     the given text, else "Looking for Modem..."  Initializing
//   1     "Setting up communications link..."        Initializing
//   2     "Connecting..."                            Connecting
//   3     "Logging in..."                            Logging In
//   4     "Sending data..."                          Sending: one 128-byte block sent
//   15    "Receiving File %s..." on a file's first   Sending, with the receiving picture: one
//         block, else unchanged                      128-byte block received
//   5     "Logging out..."                           none
//   6     "Closing communications link..."           none
//   other unchanged                                  none
//
// Once the user has cancelled, the "Status:" line keeps "Acknowledging Cancel..." until the next
// Reset; reports still move the stages and the bar.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/settings/send_method_options.h"
#include "core/transmission/modem_detection.h"

namespace vl {

enum class Stage : int {
  kNone = -1,
  kInitializing = 0,
  kConnecting = 1,
  kLoggingIn = 2,
  kSending = 3
};
inline constexpr int kStageCount = 4;

inline constexpr std::string_view kStageLabels[kStageCount] = {"Initializing", "Connecting",
                                                               "Logging In", "Sending"};
inline constexpr std::string_view kReceivingLabel = "Receiving";
inline constexpr std::string_view kCheckingLabel = "Checking";

inline constexpr std::string_view kStatusSettingUp = "Setting up communications link...";
inline constexpr std::string_view kStatusConnecting = "Connecting...";
inline constexpr std::string_view kStatusLoggingIn = "Logging in...";
inline constexpr std::string_view kStatusSending = "Sending data...";
inline constexpr std::string_view kStatusLoggingOut = "Logging out...";
inline constexpr std::string_view kStatusClosing = "Closing communications link...";
inline constexpr std::string_view kStatusReceivingFile = "Receiving File %s...";
inline constexpr std::string_view kStatusChecking = "Checking for file %s...";
inline constexpr std::string_view kStatusCancelling = "Acknowledging Cancel...";

inline constexpr int kStateLookingForModem = 0;
inline constexpr size_t kStatusTextLimit = 512;
inline constexpr size_t kFileNameLimit = 260;

// How a stage's indicator looks.
enum class StagePicture { kIdle, kActive, kReceiving };

// What the Send page draws. Each call comes only when what it shows changes.
class StatusDisplay {
 public:
  virtual ~StatusDisplay() = default;
  // The stage's label is greyed unless `active`; its indicator shows `picture`.
  virtual void ShowStage(int stage, bool active, StagePicture picture) = 0;
  // The fourth stage's label: "Sending", "Receiving" or "Checking".
  virtual void ShowFourthLabel(std::string_view text) = 0;
  virtual void ShowStatusLine(std::string_view text) = 0;
  virtual void ShowMethod(std::string_view text) = 0;
  virtual void ShowVendor(std::string_view text) = 0;
  virtual void ShowNumber(std::string_view text) = 0;
  // The bar filled over `fraction` (0 to 1) of its width.
  virtual void ShowProgress(double fraction) = 0;
  // The page should paint now: long steps in between would otherwise leave it stale.
  virtual void Refresh() {}
};

class StatusWindow : public DetectionStatus {
 public:
  explicit StatusWindow(StatusDisplay& display) : display_(display) {}

  // Back to the start: no stage, empty "Status:" line, cancel flag and counts cleared, the fourth
  // label "Sending"; the expected total is the size of the file at `path` (0 without one).
  void Reset(const std::string& path = {});
  void ShowMethod(SendMethod send_method);
  // The "Vendor:" and "at:" lines; an empty text leaves the line as it is.
  void ShowVendor(std::string_view vendor);
  void ShowNumber(std::string_view number);
  // A new file: no blocks yet, the bar empty.
  void ResetProgress();
  void Checking(std::string_view file_name);
  void Receiving(std::string_view file_name, uint32_t size);
  void Report(int code, std::string_view text = {});
  // The wizard's Cancel during a run.
  void Cancel();

  bool cancelled() const { return cancelled_; }
  // The transfer client's progress callback: forwards the code, and answers 0 once cancelled.
  int Callback(int code) {
    Report(code);
    return cancelled_ ? 0 : 1;
  }

  // DetectionStatus: the modem probe reports through state 0.
  void ShowLooking() override;
  bool ShowPass(int port, int pass_number) override;

  Stage active_stage() const { return stage_; }
  const std::string& status_text() const { return status_text_; }
  uint32_t expected_total() const { return expected_total_; }
  uint32_t block_count() const { return blocks_; }
  bool receiving() const { return receiving_; }
  const std::string& file_name() const { return file_name_; }
  // The part of the bar that is filled: block count × 128 over the expected total, at most 1.
  double Fraction() const;

 private:
  void SetStatus(const std::string& text);
  // Makes `stage` the only active one (none for kNone), with the receiving picture on the fourth
  // when `receiving`.
  void Activate(Stage stage, bool receiving);
  void CountBlock();
  void SetFourthLabel(std::string_view text);

  StatusDisplay& display_;
  Stage stage_ = Stage::kNone;
  bool shown_receiving_ = false;
  std::string status_text_;
  std::string status_line_;  // what the line shows
  std::string fourth_label_{kStageLabels[3]};
  bool cancelled_ = false;
  uint32_t expected_total_ = 0;
  uint32_t blocks_ = 0;
  bool receiving_ = false;
  bool new_file_ = false;
  std::string file_name_;
};

}  // namespace vl
