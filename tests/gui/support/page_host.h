// A PageHost for the tests of one page without the wizard: it keeps whether Next is enabled and
// answers prompts from a script.
#pragma once

#include "gui/pages/request_page.h"
#include "gui/support/qtest_prompter.h"

namespace vl::test {

class PageHostStub : public gui::PageHost {
 public:
  void EnableButton(gui::WizardButton which, bool enabled) override {
    if (which == gui::WizardButton::kNext) next = enabled;
  }
  Prompter& prompter() const override { return script; }
  void ResetRequest() override {}
  void Next() override {}
  VendorDatabase* database() override { return nullptr; }
  void RetrySend() override { ++retries; }

  bool next = false;
  int retries = 0;
  mutable QtTestPrompter script;
};

}  // namespace vl::test
