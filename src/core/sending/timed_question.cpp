#include "core/sending/timed_question.h"

#include "core/transmission/transfer_client.h"

namespace vl {
namespace {

// Each turn of the wait hands the program's events on for this long: a turn that only looked
// for one waiting event would spin the processor for the whole count-down.
constexpr int kTurnMs = 50;

}  // namespace

std::string CountdownText(int seconds_left) {
  return FormatText(kCountdownText, seconds_left);
}

bool AskTimedQuestion(TimedQuestionView& view, Pump& pump, std::string_view message, int seconds) {
  view.Open(message);
  const int64_t start = pump.NowMs() / 1000;
  int shown = -1;
  int64_t elapsed = 0;
  do {
    elapsed = pump.NowMs() / 1000 - start;
    pump.Wait(kTurnMs);
    const int left = static_cast<int>(seconds - elapsed);
    if (left != shown) {
      view.ShowCountdown(CountdownText(left));
      shown = left;
    }
  } while (elapsed < seconds && !view.answer() && !pump.Stopping());
  const bool yes = view.answer().value_or(!pump.Stopping());
  view.Close();
  return yes;
}

}  // namespace vl
