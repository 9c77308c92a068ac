/*
 * Plays the user's part in tests: expected prompts queue up in order, and each prompt shown takes
 * the front one and gets its answer. Mismatches, surplus prompts and, at destruction, a leftover
 * one go to the failure handler, so whatever that handler refers to must outlive the prompter.
 */
#include "support/scripted_prompter.h"

namespace vl::test {

ScriptedPrompter::ScriptedPrompter(FailureHandler on_failure)
    : on_failure_(std::move(on_failure)) {}

ScriptedPrompter::~ScriptedPrompter() {
  if (!script_.empty())
    on_failure_("expected prompt never shown: \"" + script_.front().text + "\"");
}

ScriptedPrompter& ScriptedPrompter::Expect(std::string text, PromptAnswer answer,
                                           std::string caption) {
  script_.push_back({std::move(text), std::move(caption), answer});
  return *this;
}

PromptAnswer ScriptedPrompter::Show(const Prompt& prompt) {
  shown_.push_back(prompt);
  if (script_.empty()) {
    on_failure_("unexpected prompt: \"" + prompt.text + "\" (" + prompt.caption + ")");
    return prompt.buttons == PromptButtons::kYesNo ? PromptAnswer::kNo : PromptAnswer::kCancel;
  }
  // A step is used up even when it does not match, and its answer is still given.
  Step step = script_.front();
  script_.pop_front();
  if (step.text != prompt.text || (!step.caption.empty() && step.caption != prompt.caption)) {
    on_failure_("prompt \"" + prompt.text + "\" (" + prompt.caption + ") where \"" + step.text +
                "\" was expected");
  }
  return step.answer;
}

}  // namespace vl::test
