// "Personal Information": how vendors reach the user. The page mirrors the user-information
// fields of the SupportRequest and keeps the wizard's Next and Back disabled until the data is
// complete enough for the chosen way of contact (IsPersonalInfoComplete).
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <array>

#include "gui/pages/request_page.h"

namespace vl::gui {

class PersonalInfoPage : public RequestPage {
  Q_OBJECT

 public:
  static constexpr int kFieldLimit = 50;
  // The second line of the consent text; a click on it toggles the consent box.
  static constexpr const char* kConsentFirstLine =
      "The information in this request may not be sold or used";
  static constexpr const char* kConsentSecondLine =
      "except in connection with support from vendor requested.";

  PersonalInfoPage(const PageInfo& info, SupportRequest& request, PageHost& wizard);

  bool EnterPage() override;
  void Command(PageCommand command, int value) override;

 protected:
  bool CreatePage() override;
  bool ExchangeData(bool to_record) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void EvaluateCompleteness();

  std::array<QLineEdit*, 12> boxes_{};  // in the order of kFields (personal_info_page.cpp)
  QComboBox* contact_ = nullptr;
  QCheckBox* register_ = nullptr;
  QCheckBox* consent_ = nullptr;
  QLabel* consent_second_line_ = nullptr;
  bool shown_before_ = false;
  bool filling_ = false;  // the page is filling its boxes: their changes are not the user's
};

}  // namespace vl::gui
