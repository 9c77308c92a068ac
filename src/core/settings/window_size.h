// [Wizard] of the SettingsFile: the size of the request wizard's window in pixels, kept from one
// run to the next so that the window opens as large as the user last had it.
#pragma once

#include "core/platform/result.h"

namespace vl {

struct WindowSize {
  int width = 0;
  int height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
};

// The size kept; empty when none is, or when what is kept is not a sensible size.
WindowSize LoadWizardSize();
[[nodiscard]] Status SaveWizardSize(WindowSize size);

}  // namespace vl
