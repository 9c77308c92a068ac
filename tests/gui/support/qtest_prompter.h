// The scripted prompter wired to Qt Test's failure reporting, for every GUI test.
#pragma once

#include <QTest>

#include "support/scripted_prompter.h"

namespace vl::test {

class QtTestPrompter : public ScriptedPrompter {
 public:
  QtTestPrompter()
      : ScriptedPrompter(
            [](const std::string& what) { QTest::qFail(what.c_str(), __FILE__, __LINE__); }) {}
};

}  // namespace vl::test
