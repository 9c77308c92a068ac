/*
 * Defines the two logging categories, with debug and info messages off by default.
 */
#include "gui/ui/log.h"

namespace vl::gui {

Q_LOGGING_CATEGORY(lcRequest, "vendlink.request", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSend, "vendlink.send", QtWarningMsg)

}  // namespace vl::gui
