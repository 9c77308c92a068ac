// Which page of the options dialog a transmission opens before it starts, for the settings it
// cannot go without, and which page Retry on the Failed page offers.
#pragma once

#include <optional>

#include "core/request/support_request.h"
#include "gui/options/options_sheet_page.h"

namespace vl::gui {

// Modem with no port chosen: Modem Options; Internet without its IP address or directory, or LAN
// without its send or reply directory: Send Method; otherwise none.
std::optional<OptionsPage> OptionsPageBeforeSend(const SupportRequest& request);
// Modem: Modem Options; Internet and LAN: Send Method; an unknown method: none.
std::optional<OptionsPage> OptionsPageForRetry(const SupportRequest& request);

}  // namespace vl::gui
