// "Collect Options": how the next diagnostic collection runs. The collection level (Minimum,
// Default, Advanced, Custom), the run mode (Windowed, Full Screen; neither for dropping to DOS),
// and for Custom its description and, through "Custom Settings", its test areas. The hidden
// "Intelligent Mode" is stored as it stands; making the page sets the request's IntellMode to 0.
//
// What Custom Settings returns with OK is kept by the page and goes into the request when the
// page is stored, so that Cancel in the options dialog drops it too; its "&Save" writes at once.
#pragma once

#include <string>
#include <string_view>

#include "core/platform/prompter.h"
#include "core/request/support_request.h"
#include "gui/options/options_sheet_page.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vl::gui {

inline constexpr std::string_view kLevelPrivacyNote =
    "Minimum, Default and Custom leave out what could tell who you are or which machine this is: "
    "login and host names, the labels of disks you have mounted, serial numbers and hardware "
    "addresses. Advanced takes them too, for a vendor who needs them.";

class CollectOptionsPage : public OptionsSheetPage {
  Q_OBJECT

 public:
  CollectOptionsPage(SupportRequest& request, Prompter& prompter, QWidget* parent = nullptr);

  // The exclusion string the page will store for Custom.
  const std::string& pending_exclusion() const { return exclusion_; }
  // Opens Custom Settings over the pending string; OK there makes the level Custom.
  void OpenCustomSettings();

 protected:
  void Fill() override;
  std::string Store() override;

 private:
  void EnableCustom(bool enabled);
  CollectionLevel Level() const;
  int16_t RunMode() const;
  std::string SaveExclusionNow(const std::string& exclusion);

  SupportRequest& request_;
  Prompter& prompter_;
  QButtonGroup* levels_;
  QRadioButton* windowed_ = nullptr;
  QRadioButton* full_screen_ = nullptr;
  QCheckBox* intelligent_ = nullptr;
  QPushButton* custom_ = nullptr;
  QLabel* description_label_ = nullptr;
  QLineEdit* description_ = nullptr;
  std::string exclusion_;
};

}  // namespace vl::gui
