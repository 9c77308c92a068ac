// A Result in a gtest assertion: a failure shows the error's code and message.
#pragma once

#include <gtest/gtest.h>

#include "core/platform/result.h"

namespace vl::test {

template <typename T>
testing::AssertionResult Worked(const Result<T>& result) {
  if (result) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "error " << result.code() << ": " << result.message();
}

}  // namespace vl::test
