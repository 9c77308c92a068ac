// The timed question before a large update download ("Receive Updates"): the message, and under it
// a count-down; Yes or No ends the wait at once, and a wait that runs out counts as Yes. The
// dialog is modeless: the wait keeps the program's events going while it counts.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/platform/prompter.h"

namespace vl {

inline constexpr std::string_view kCountdownText =
    "Vendlink will automatically start\ndownloading in %d seconds.";
inline constexpr int kUpdateQuestionSeconds = 30;

// The window of the question.
class TimedQuestionView {
 public:
  virtual ~TimedQuestionView() = default;
  virtual void Open(std::string_view message) = 0;
  virtual void ShowCountdown(std::string_view text) = 0;
  // Yes (true) or No (false) once the user has answered.
  virtual std::optional<bool> answer() const = 0;
  virtual void Close() = 0;
};

// "Vendlink will automatically start\ndownloading in N seconds." with N filled in.
std::string CountdownText(int seconds_left);

// Shows `message`, counts down `seconds` by the pump's clock in whole seconds and answers: the
// user's answer, Yes when the time ran out, No when the program is asked to end or `cancelled`
// turns true meanwhile (the transmission was cancelled).
bool AskTimedQuestion(TimedQuestionView& view, Pump& pump, std::string_view message, int seconds,
                      const std::function<bool()>& cancelled = {});

}  // namespace vl
