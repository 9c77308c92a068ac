// The scripted prompter wired to GoogleTest's failure reporting.
#pragma once

#include <gtest/gtest.h>

#include "support/scripted_prompter.h"

namespace vl::test {

class GtestPrompter : public ScriptedPrompter {
 public:
  GtestPrompter() : ScriptedPrompter([](const std::string& what) { ADD_FAILURE() << what; }) {}
};

}  // namespace vl::test
