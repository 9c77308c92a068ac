/*
 * Turns the progress codes of a transfer into what the display shows: the active stage, the status
 * line, the fourth stage's label and the progress bar. The members mirror the stage, label and
 * line on display, so that reports which change nothing are not drawn again. Reset or Receiving
 * sets the expected size, and the blocks reported afterwards are measured against it. After Cancel
 * the status line stays frozen until Reset, while stages and progress still follow the reports.
 */
#include "core/sending/status_window.h"

#include <sys/stat.h>

#include <algorithm>

#include "core/settings/send_method_options.h"
#include "core/transmission/transfer_client.h"

namespace vl {
namespace {

std::string Cut(std::string_view text, size_t limit) {
  return std::string(text.substr(0, std::min(text.size(), limit)));
}

}  // namespace

void StatusWindow::Reset(const std::string& path) {
  stage_ = Stage::kNone;
  shown_receiving_ = false;
  status_text_.clear();
  cancelled_ = false;
  blocks_ = 0;
  receiving_ = false;
  new_file_ = false;
  file_name_.clear();
  struct stat st {};
  // An empty path, a failed stat or anything but a regular file gives a total of 0, which holds
  // the bar at 0. Larger sizes are capped at UINT32_MAX before the cast.
  expected_total_ = !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)
                        ? static_cast<uint32_t>(std::min<off_t>(st.st_size, UINT32_MAX))
                        : 0;
  // Draws everything without the usual test for a change, so the display agrees with the cleared
  // members whatever it showed before.
  for (int i = 0; i < kStageCount; ++i)
    display_.ShowStage(i, false, StagePicture::kIdle);
  fourth_label_ = std::string(kStageLabels[3]);
  display_.ShowFourthLabel(fourth_label_);
  status_line_.clear();
  display_.ShowStatusLine(status_line_);
  display_.ShowProgress(0);
  display_.Refresh();
}

void StatusWindow::ShowMethod(SendMethod send_method) {
  display_.ShowMethod(SendMethodName(send_method));
}

void StatusWindow::ShowVendor(std::string_view vendor) {
  if (!vendor.empty()) display_.ShowVendor(vendor);
}

void StatusWindow::ShowNumber(std::string_view number) {
  if (!number.empty()) display_.ShowNumber(number);
}

void StatusWindow::ResetProgress() {
  blocks_ = 0;
  expected_total_ = 0;
  new_file_ = true;
  display_.ShowProgress(0);
}

void StatusWindow::Checking(std::string_view file_name) {
  // A total set by Reset survives a check that comes before the first block; once blocks are
  // counted, the old count and total are dropped.
  if (blocks_ != 0) ResetProgress();
  SetFourthLabel(kCheckingLabel);
  SetStatus(FormatText(kStatusChecking, Cut(file_name, kFileNameLimit)));
  display_.Refresh();
}

// Leaves the status line alone: new_file_ makes the first received block put the file name there.
void StatusWindow::Receiving(std::string_view file_name, uint32_t size) {
  file_name_ = Cut(file_name, kFileNameLimit);
  SetFourthLabel(kReceivingLabel);
  expected_total_ = size;
  blocks_ = 0;
  new_file_ = true;
  display_.ShowProgress(0);
}

void StatusWindow::Report(int code, std::string_view text) {
  // Starting from the current text lets a code without a text of its own, such as an unknown one,
  // keep the line as it is.
  std::string status = status_text_;
  switch (code) {
    case kStateLookingForModem:
      status = text.empty() ? std::string(kTextLookingForModem) : std::string(text);
      Activate(Stage::kInitializing, false);
      break;
    case kProgressSettingUp:
      status = kStatusSettingUp;
      Activate(Stage::kInitializing, false);
      break;
    case kProgressConnecting:
      status = kStatusConnecting;
      Activate(Stage::kConnecting, false);
      break;
    case kProgressLoggingIn:
      status = kStatusLoggingIn;
      Activate(Stage::kLoggingIn, false);
      break;
    case kProgressBlockSent:
      status = kStatusSending;
      receiving_ = false;
      Activate(Stage::kSending, false);
      CountBlock();
      break;
    case kProgressBlockReceived:
      // Only a file's first block builds this text; later blocks keep it through the starting
      // value of status.
      if (new_file_ && !file_name_.empty()) {
        status = FormatText(kStatusReceivingFile, file_name_);
        new_file_ = false;
      }
      receiving_ = true;
      Activate(Stage::kSending, true);
      CountBlock();
      break;
    case kProgressLoggingOut:
      status = kStatusLoggingOut;
      Activate(Stage::kNone, false);
      break;
    case kProgressClosing:
      status = kStatusClosing;
      Activate(Stage::kNone, false);
      break;
    default:
      Activate(Stage::kNone, false);
      break;
  }
  SetStatus(status);
}

void StatusWindow::Cancel() {
  // Writes the line directly, before the flag is set, because SetStatus shows nothing once
  // cancelled_ is true. The flag stops nothing by itself: callers have to ask for it, as ShowPass
  // does for its result.
  status_text_ = std::string(kStatusCancelling);
  status_line_ = status_text_;
  display_.ShowStatusLine(status_line_);
  cancelled_ = true;
  display_.Refresh();
}

void StatusWindow::ShowLooking() {
  Report(kStateLookingForModem, kTextLookingForModem);
}

bool StatusWindow::ShowPass(int port, int pass_number) {
  Report(kStateLookingForModem, LookingOnPortText(port, pass_number));
  display_.Refresh();
  return !cancelled_;
}

double StatusWindow::Fraction() const {
  // Avoids dividing by an unknown size. Otherwise a file of 2.5 blocks gives 0.4, 0.8 and then
  // 1.2, capped to 1, since the last block counts as a full one.
  if (expected_total_ == 0) return 0;
  return std::min(1.0, static_cast<double>(blocks_) * static_cast<double>(kProgressBlock) /
                           static_cast<double>(expected_total_));
}

void StatusWindow::SetStatus(const std::string& text) {
  // Cut before comparing, because status_line_ holds the shortened text on display.
  status_text_ = Cut(text, kStatusTextLimit);
  if (cancelled_ || status_text_ == status_line_) return;
  status_line_ = status_text_;
  display_.ShowStatusLine(status_line_);
}

void StatusWindow::Activate(Stage stage, bool receiving) {
  const bool shows_receiving = stage == Stage::kSending && receiving;
  if (stage == stage_ && shows_receiving == shown_receiving_) return;
  // A change between sending and receiving stays within one stage, so only its picture is replaced
  // and the stage is not switched off in between.
  if (stage_ != Stage::kNone && stage_ != stage)
    display_.ShowStage(static_cast<int>(stage_), false, StagePicture::kIdle);
  if (stage != Stage::kNone)
    display_.ShowStage(static_cast<int>(stage), true,
                       shows_receiving ? StagePicture::kReceiving : StagePicture::kActive);
  stage_ = stage;
  shown_receiving_ = shows_receiving;
}

void StatusWindow::CountBlock() {
  ++blocks_;
  display_.ShowProgress(Fraction());
}

void StatusWindow::SetFourthLabel(std::string_view text) {
  if (fourth_label_ == text) return;
  fourth_label_ = std::string(text);
  display_.ShowFourthLabel(fourth_label_);
}

}  // namespace vl
