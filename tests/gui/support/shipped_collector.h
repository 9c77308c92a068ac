// The shipped collector and its program information file as the build made them, linked into a
// test home's shared directory as an installation places them.
#pragma once

#include <filesystem>

#include "gui/support/gui_home.h"

namespace vl::test {

// `built_share` is the build tree's share folder (VENDLINK_BUILD_SHARE of the test).
inline void ShipTheCollector(const GuiHome& home, const std::filesystem::path& built_share) {
  namespace fs = std::filesystem;
  fs::create_directories(home.share() + "pif");
  for (const char* name : {"WQXDATA.EXE", "QXDATA.EXE", "libexec"})
    fs::create_symlink(built_share / "main" / name, home.share() + "main/" + name);
  fs::create_symlink(built_share / "pif/QXDATA.PIF", home.share() + "pif/QXDATA.PIF");
}

}  // namespace vl::test
