#include "gui/options/send_options.h"

#include "core/settings/send_method_options.h"

namespace vl::gui {

std::optional<OptionsPage> OptionsPageBeforeSend(const SupportRequest& request) {
  const SendMethodSettings& s = request.send;
  switch (s.send_method) {
    case kSendByModem:
      if (request.client.port == 0) return OptionsPage::kModemOptions;
      break;
    case kSendByInternet:
      if (s.ip_address.empty() || s.ftp_dir.empty()) return OptionsPage::kSendMethod;
      break;
    case kSendByLan:
      if (s.send_dir.empty() || s.reply_dir.empty()) return OptionsPage::kSendMethod;
      break;
    default:
      break;
  }
  return std::nullopt;
}

std::optional<OptionsPage> OptionsPageForRetry(const SupportRequest& request) {
  switch (request.send.send_method) {
    case kSendByModem:
      return OptionsPage::kModemOptions;
    case kSendByInternet:
    case kSendByLan:
      return OptionsPage::kSendMethod;
    default:
      return std::nullopt;
  }
}

}  // namespace vl::gui
