// "Receive Updates": the question before a large update download, with its count-down. Modeless:
// the transmission goes on handling the program's events while it counts (the wait itself is the
// core's, core/sending/timed_question.h).
#pragma once

#include <QDialog>
#include <QLabel>
#include <optional>

#include "core/sending/timed_question.h"

namespace vl::gui {

inline constexpr std::string_view kReceiveUpdatesTitle = "Receive Updates";

class TimedQuestionDialog : public QDialog, public TimedQuestionView {
  Q_OBJECT

 public:
  explicit TimedQuestionDialog(QWidget* parent = nullptr);

  void Open(std::string_view message) override;
  void ShowCountdown(std::string_view text) override;
  std::optional<bool> answer() const override { return answer_; }
  void Close() override;

  QLabel* countdown() const { return countdown_; }

 protected:
  void reject() override;

 private:
  void Answer(bool yes);

  QLabel* message_;
  QLabel* countdown_;
  std::optional<bool> answer_;
};

}  // namespace vl::gui
