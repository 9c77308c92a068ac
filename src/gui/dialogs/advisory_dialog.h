// "Advisory!": shown before a modem call for a request whose type of support is "International".
// OK goes on (and keeps "Don't Show This Message Again"), Cancel stops the send; Help has no topic
// and says so, leaving the dialog open.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <string_view>

#include "core/platform/prompter.h"

namespace vl::gui {

inline constexpr std::string_view kAdvisoryTitle = "Advisory!";
inline constexpr std::string_view kAdvisoryHeading = "International Call Advisory!";
inline constexpr std::string_view kAdvisoryCallText =
    "Be advised, you are about to make an international call to the United States of America.  To "
    "save on phone charges, if your schedule permits, consider sending your request during "
    "non-peak hours.  ";
inline constexpr std::string_view kAdvisoryInternetText =
    "In the near future, Vendlink will allow you to transmit over the Internet, eliminating this "
    "cost.";
inline constexpr std::string_view kAdvisoryNote =
    "Note:\tYou may need to enter an international dialing prefix.\t\tIf required, enter the "
    "dialing prefix on the next screen.";
inline constexpr std::string_view kAdvisoryHideText = "Don't Show This Message Again";
inline constexpr std::string_view kFeatureNotImplemented = "Feature not implemented.";

class AdvisoryDialog : public QDialog {
  Q_OBJECT

 public:
  explicit AdvisoryDialog(Prompter& prompter, QWidget* parent = nullptr);
  bool hide_from_now_on() const { return hide_->isChecked(); }

 private:
  QCheckBox* hide_;
};

}  // namespace vl::gui
