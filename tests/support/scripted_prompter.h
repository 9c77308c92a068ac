// Test doubles for the Prompter and the Pump. The ScriptedPrompter answers from a script of
// expected prompts, records every prompt it was shown, and reports a failure through the
// installed handler (ADD_FAILURE in GoogleTest, QFAIL-like in Qt Test) for any prompt it was not
// told to expect.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/platform/prompter.h"

namespace vl::test {

class ScriptedPrompter : public Prompter {
 public:
  using FailureHandler = std::function<void(const std::string&)>;
  explicit ScriptedPrompter(FailureHandler on_failure);
  ~ScriptedPrompter() override;

  // The next prompt must carry `text` (and `caption`, when not empty); it gets `answer`.
  ScriptedPrompter& Expect(std::string text, PromptAnswer answer = PromptAnswer::kOk,
                           std::string caption = {});
  PromptAnswer Show(const Prompt& prompt) override;

  const std::vector<Prompt>& shown() const { return shown_; }
  bool AllAnswered() const { return script_.empty(); }

 private:
  struct Step {
    std::string text;
    std::string caption;
    PromptAnswer answer;
  };
  FailureHandler on_failure_;
  std::deque<Step> script_;
  std::vector<Prompt> shown_;
};

// A pump that dispatches nothing and only moves its clock on.
class ClockPump : public Pump {
 public:
  void Wait(int milliseconds) override {
    now_ms_ += milliseconds;
    ++waits_;
    if (on_wait) on_wait();
  }
  void DispatchPending(int) override {
    ++dispatches_;
    if (on_dispatch) on_dispatch();
  }
  int64_t NowMs() override { return now_ms_; }
  bool Stopping() override { return stopping; }
  void Advance(int64_t ms) { now_ms_ += ms; }
  int waits() const { return waits_; }
  int dispatches() const { return dispatches_; }

  // Called at each Wait and each DispatchPending, so a test can change the world while core code
  // waits or works.
  std::function<void()> on_wait;
  std::function<void()> on_dispatch;
  // What Stopping() answers: the program has been asked to end.
  bool stopping = false;

 private:
  int64_t now_ms_ = 0;
  int waits_ = 0;
  int dispatches_ = 0;
};

}  // namespace vl::test
