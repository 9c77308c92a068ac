// The count-down question before a large update, and the dial string of a modem call.
#include "core/sending/timed_question.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/sending/connection_run.h"
#include "support/scripted_prompter.h"

namespace vl {
namespace {

// An empty given means that the user has not answered yet, which is different from an answer of
// false.
struct View : TimedQuestionView {
  void Open(std::string_view m) override { message = m; }
  void ShowCountdown(std::string_view text) override { lines.emplace_back(text); }
  std::optional<bool> answer() const override { return given; }
  void Close() override { closed = true; }
  std::string message;
  std::vector<std::string> lines;
  std::optional<bool> given;
  bool closed = false;
};

TEST(TimedQuestion, NoAnswerForThirtySecondsCountsAsYes) {
  View view;
  test::ClockPump pump;
  EXPECT_TRUE(AskTimedQuestion(view, pump, "There are 31k in updates", 30));
  EXPECT_EQ(view.message, "There are 31k in updates");
  EXPECT_EQ(view.lines.front(), "Vendlink will automatically start\ndownloading in 30 seconds.");
  EXPECT_EQ(view.lines.back(), "Vendlink will automatically start\ndownloading in 0 seconds.");
  EXPECT_EQ(view.lines.size(), 31u) << "each second shown once";
  EXPECT_GE(pump.NowMs(), 30000);
  EXPECT_LT(pump.NowMs(), 31100);
  EXPECT_TRUE(view.closed);
}

// on_wait plays the user and answers at 3 seconds. The question must end within a further 200 ms,
// so the answer has to be polled far more often than the once-a-second text changes. Running it
// with false as well shows that a no is not overruled by the default yes.
TEST(TimedQuestion, AnAnswerEndsTheWaitAtOnce) {
  for (bool yes : {false, true}) {
    View view;
    test::ClockPump pump;
    pump.on_wait = [&] {
      if (pump.NowMs() >= 3000) view.given = yes;
    };
    EXPECT_EQ(AskTimedQuestion(view, pump, "q", 30), yes);
    EXPECT_LT(pump.NowMs(), 3200);
    EXPECT_TRUE(view.closed);
  }
}

TEST(TimedQuestion, AProgramAskedToEndDoesNotDownload) {
  View view;
  test::ClockPump pump;
  pump.on_wait = [&] { pump.stopping = pump.NowMs() >= 500; };
  EXPECT_FALSE(AskTimedQuestion(view, pump, "q", 30));
  EXPECT_LT(pump.NowMs(), 1000);
}

// The last argument is a cancel check asked during the wait; once it gives true the result is
// false, and the view is still closed.
TEST(TimedQuestion, ACancelledTransmissionDoesNotDownload) {
  View view;
  test::ClockPump pump;
  EXPECT_FALSE(AskTimedQuestion(view, pump, "q", 30, [&] { return pump.NowMs() >= 2000; }));
  EXPECT_LT(pump.NowMs(), 2200);
  EXPECT_TRUE(view.closed);
}

// The order is external, call_wait, intl_prefix, number. An empty prefix adds no comma, but an
// empty number still leaves the last prefix's comma: "9,*70,011,".
TEST(DialString, PrefixesGoInFrontOfTheNumberEachWithAComma) {
  struct Case {
    std::string external, call_wait, intl, number, dial;
  } cases[] = {
      {"9", "*70", "", "555", "9,*70,555"},
      {"", "", "", "555-0100", "555-0100"},
      {"9", "", "011", "1-800-555-0100", "9,011,1-800-555-0100"},
      {"", "*70", "00", "555", "*70,00,555"},
      {"9", "*70", "011", "", "9,*70,011,"},
  };
  for (const Case& c : cases) {
    ClientSettings s;
    s.external = c.external;
    s.call_wait = c.call_wait;
    s.intl_prefix = c.intl;
    s.dial = c.number;
    EXPECT_EQ(BuildDialString(s), c.dial) << c.dial;
  }
}

}  // namespace
}  // namespace vl
