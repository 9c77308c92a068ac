#include "core/settings/window_size.h"

#include <cerrno>
#include <string>

#include "core/settings/key_table.h"
#include "core/settings/profile.h"

namespace vl {
namespace {

// Larger than any screen: a value beyond it was not written by this program.
constexpr int kLargestSide = 32767;

}  // namespace

WindowSize LoadWizardSize() {
  const WindowSize size{GetProfileLong(key::kWizardSection, key::kWidth),
                        GetProfileLong(key::kWizardSection, key::kHeight)};
  if (size.empty() || size.width > kLargestSide || size.height > kLargestSide) return {};
  return size;
}

Status SaveWizardSize(WindowSize size) {
  if (size.empty()) return MakeError(EINVAL, "An empty window has no size to keep.");
  IniFile ini = IniFile::Load(SettingsFilePath());
  ini.Set(key::kWizardSection, key::kWidth, std::to_string(size.width));
  ini.Set(key::kWizardSection, key::kHeight, std::to_string(size.height));
  return ini.Save();
}

}  // namespace vl
