// "Product Registration": a short questionnaire about the user's business and how the product was
// found and bought, two questions of interest, comments, and whether a system diagnostic file goes
// with the registration. No answer is required; the wizard goes on to the System Diagnostic page
// or straight to the letter by the last box.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <array>

#include "gui/pages/request_page.h"

namespace vl::gui {

class RegistrationPage : public RequestPage {
  Q_OBJECT

 public:
  RegistrationPage(const PageInfo& info, SupportRequest& request, PageHost& wizard);

  bool EnterPage() override;

 protected:
  bool CreatePage() override;
  bool ExchangeData(bool to_record) override;

 private:
  std::array<QComboBox*, 5> lists_{};  // in the order of kLists (registration_page.cpp)
  QCheckBox* multi_user_ = nullptr;
  QCheckBox* reseller_ = nullptr;
  QCheckBox* include_diags_ = nullptr;
  QPlainTextEdit* comment_ = nullptr;
  bool filling_ = false;
};

}  // namespace vl::gui
