/*
 * Checks that a Result holds either a value or an error with code and message, and that a Status
 * adds up the outcome of several steps.
 */
#include "core/platform/result.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

namespace vl {
namespace {

// Success reads as code 0, so the failing steps are numbered from 1.
enum class Step { kDone = 0, kRead = 1, kWrite = 2 };

// Both returns convert to Result by themselves: 8 gives the value 4, 3 gives the error with code
// 1.
Result<int> Half(int n) {
  if (n % 2 != 0) return MakeError(Step::kRead, "odd");
  return n / 2;
}

TEST(Result, HoldsTheValueOrTheError) {
  const Result<int> good = Half(8);
  ASSERT_TRUE(good);
  EXPECT_EQ(*good, 4);
  EXPECT_EQ(good.code(), 0);
  EXPECT_EQ(good.message(), "");
  EXPECT_EQ(good.value_or(-1), 4);

  const Result<int> bad = Half(3);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.code_as<Step>(), Step::kRead);
  EXPECT_EQ(bad.message(), "odd");
  EXPECT_EQ(bad.error(), (Error{1, "odd"}));
  EXPECT_EQ(bad.value_or(-1), -1);
}

TEST(Result, ValuesThatOnlyMove) {
  Result<std::unique_ptr<int>> made = std::make_unique<int>(7);
  ASSERT_TRUE(made);
  // A unique_ptr cannot be copied, so the Result is made an rvalue to let its value be moved out.
  std::unique_ptr<int> taken = std::move(made).value();
  EXPECT_EQ(*taken, 7);
}

TEST(Status, TheFirstFailureOfStepsThatAllRun) {
  Status all = Ok();
  EXPECT_TRUE(all);
  all &= Ok();
  EXPECT_TRUE(all);
  all &= MakeError(ENOSPC, "no room");
  // Both failures are added, but the code stays ENOSPC: &= keeps the first.
  all &= MakeError(EACCES, "no right");
  ASSERT_FALSE(all);
  EXPECT_EQ(all.code(), ENOSPC);
  EXPECT_EQ(all.message(), "no room");
  all &= Ok();
  EXPECT_FALSE(all) << "a later success does not undo an earlier failure";
}

}  // namespace
}  // namespace vl
