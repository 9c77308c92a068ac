/*
 * Each helper packs its texts, an icon and a set of buttons into a Prompt and passes it to the
 * virtual Show, so an implementation has only that one method to supply.
 */
#include "core/platform/prompter.h"

namespace vl {

void Prompter::Info(std::string_view text, std::string_view caption) {
  Show({std::string(text), std::string(caption), PromptIcon::kInformation, PromptButtons::kOk});
}

void Prompter::Warning(std::string_view text, std::string_view caption) {
  Show({std::string(text), std::string(caption), PromptIcon::kWarning, PromptButtons::kOk});
}

// Only kYes gives true; any other answer Show returns counts as a no.
bool Prompter::Question(std::string_view text, std::string_view caption, PromptIcon icon) {
  return Show({std::string(text), std::string(caption), icon, PromptButtons::kYesNo}) ==
         PromptAnswer::kYes;
}

bool Prompter::OkCancel(std::string_view text, std::string_view caption, PromptIcon icon) {
  return Show({std::string(text), std::string(caption), icon, PromptButtons::kOkCancel}) ==
         PromptAnswer::kOk;
}

}  // namespace vl
