// The program's run from start to end.
#pragma once

namespace vl::gui {

int RunApplication(int argc, char** argv);

}  // namespace vl::gui
