#include "gui/ui/log.h"

namespace vl::gui {

Q_LOGGING_CATEGORY(lcRequest, "vendlink.request", QtWarningMsg)

}  // namespace vl::gui
