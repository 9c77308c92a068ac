#include "gui/options/send_options.h"

#include "core/settings/send_method_options.h"

namespace vl::gui {

std::optional<OptionsPage> OptionsPageBeforeSend(const SupportRequest& request) {
  const SendMethodSettings& s = request.send;
  switch (s.send_method) {
    case SendMethod::kModem:
      if (request.client.port == 0) return OptionsPage::kModemOptions;
      break;
    case SendMethod::kInternet:
      if (s.ip_address.empty() || s.ftp_dir.empty()) return OptionsPage::kSendMethod;
      break;
    case SendMethod::kLan:
      if (s.send_dir.empty() || s.reply_dir.empty()) return OptionsPage::kSendMethod;
      break;
    default:
      break;
  }
  return std::nullopt;
}

std::optional<OptionsPage> OptionsPageForRetry(const SupportRequest& request) {
  switch (request.send.send_method) {
    case SendMethod::kModem:
      return OptionsPage::kModemOptions;
    case SendMethod::kInternet:
    case SendMethod::kLan:
      return OptionsPage::kSendMethod;
    default:
      return std::nullopt;
  }
}

}  // namespace vl::gui
