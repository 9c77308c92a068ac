/*
 * Checks the scripted prompter itself: an expected prompt gets its scripted answer and is
 * recorded, while an unexpected one goes to the failure callback.
 */
#include "core/platform/prompter.h"

#include <gtest/gtest.h>

#include "support/scripted_prompter.h"

namespace vl {
namespace {

TEST(ScriptedPrompter, AnswersAndRecordsAndFailsOnSurprises) {
  // Must outlive p, whose destructor still calls the callback for "never shown" and so brings the
  // count from 1 to 2.
  std::vector<std::string> failures;
  {
    test::ScriptedPrompter p([&](const std::string& f) { failures.push_back(f); });
    p.Expect("Do you want to exit?", PromptAnswer::kNo, "Vendlink");
    EXPECT_FALSE(p.Question("Do you want to exit?", "Vendlink", PromptIcon::kWarning));
    ASSERT_EQ(p.shown().size(), 1u);
    EXPECT_EQ(p.shown()[0].icon, PromptIcon::kWarning);
    EXPECT_EQ(p.shown()[0].buttons, PromptButtons::kYesNo);
    EXPECT_TRUE(failures.empty());
    p.Info("surprise");
    EXPECT_EQ(failures.size(), 1u);
    p.Expect("never shown");
  }
  EXPECT_EQ(failures.size(), 2u) << "an expected prompt that never came is a failure too";
}

}  // namespace
}  // namespace vl
