// "Send": the StatusWindow of a transmission. Four stages top to bottom — "Initializing",
// "Connecting", "Logging In" and "Sending" (also "Receiving" or "Checking") — each with its
// indicator, greyed unless it is the stage under way; a bar for the file in hand, and the lines
// "Send Method:", "Vendor:", "at:" and "Status:". The rules of what shows when are the core's
// StatusWindow (core/sending/status_window.h); the page draws what it is told.
#pragma once

#include <QLabel>
#include <QProgressBar>
#include <array>

#include "core/sending/status_window.h"
#include "gui/pages/request_page.h"

namespace vl::gui {

class Picture;

// One stage's indicator: the idle or active picture, or the receiving one of the fourth stage.
class StageIndicator : public QWidget {
  Q_OBJECT

 public:
  StageIndicator(int stage, QWidget* parent);
  void Show(StagePicture picture);
  StagePicture picture() const { return picture_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int stage_;
  StagePicture picture_ = StagePicture::kIdle;
};

class SendPage : public RequestPage, public StatusDisplay {
  Q_OBJECT

 public:
  SendPage(const PageInfo& info, SupportRequest& request, PageHost& wizard);

  StatusWindow& status() { return status_; }
  bool EnterPage() override;
  void Command(PageCommand command, int value) override;

  // StatusDisplay
  void ShowStage(int stage, bool active, StagePicture picture) override;
  void ShowFourthLabel(std::string_view text) override;
  void ShowStatusLine(std::string_view text) override;
  void ShowMethod(std::string_view text) override;
  void ShowVendor(std::string_view text) override;
  void ShowNumber(std::string_view text) override;
  void ShowProgress(double fraction) override;
  void Refresh() override { update(); }

  QLabel* stage_label(int stage) const { return labels_[static_cast<size_t>(stage)]; }
  StageIndicator* indicator(int stage) const { return indicators_[static_cast<size_t>(stage)]; }
  QProgressBar* progress() const { return progress_; }

 protected:
  bool CreatePage() override;

 private:
  StatusWindow status_{*this};
  std::array<QLabel*, kStageCount> labels_{};
  std::array<StageIndicator*, kStageCount> indicators_{};
  QProgressBar* progress_ = nullptr;
  QLabel* method_ = nullptr;
  QLabel* vendor_ = nullptr;
  QLabel* number_ = nullptr;
  QLabel* status_line_ = nullptr;
};

}  // namespace vl::gui
