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

bool AskTimedQuestion(TimedQuestionView& view, Pump& pump, std::string_view message, int seconds,
                      const std::function<bool()>& cancelled) {
  auto stop = [&] { return pump.Stopping() || (cancelled && cancelled()); };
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
  } while (elapsed < seconds && !view.answer() && !stop());
  const bool yes = view.answer().value_or(!stop());
  view.Close();
  return yes;
}

}  // namespace vl
