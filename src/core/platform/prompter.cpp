/*
 * Builds each convenience call into one Prompt and hands it to the virtual Show, so an
 * implementation supplies a single method. The yes/no and OK/Cancel forms are true only for the
 * affirmative answer; whatever else Show returns counts as refusal.
 */
#include "core/platform/prompter.h"

namespace vl {

void Prompter::Info(std::string_view text, std::string_view caption) {
  Show({std::string(text), std::string(caption), PromptIcon::Information, PromptButtons::Ok});
}

void Prompter::Warning(std::string_view text, std::string_view caption) {
  Show({std::string(text), std::string(caption), PromptIcon::Warning, PromptButtons::Ok});
}

bool Prompter::Question(std::string_view text, std::string_view caption, PromptIcon icon) {
  return Show({std::string(text), std::string(caption), icon, PromptButtons::YesNo}) ==
         PromptAnswer::Yes;
}

bool Prompter::OkCancel(std::string_view text, std::string_view caption, PromptIcon icon) {
  return Show({std::string(text), std::string(caption), icon, PromptButtons::OkCancel}) ==
         PromptAnswer::Ok;
}

}  // namespace vl
