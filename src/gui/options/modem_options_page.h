// "Modem Options": the port (Auto or a COM port, each shown with the device it stands for on this
// machine), the maximum speed, tone or pulse dialing, the modem's initialisation string, the
// number to dial with the product's dial-up number first in its list, and the prefixes for an
// outside line, for turning call waiting off and for international calls. Stored into the
// request's dialing settings and written to CLIENT.INI, which the transfer client reads.
#pragma once

#include <string>

#include "core/request/support_request.h"
#include "gui/options/options_sheet_page.h"

class QComboBox;
class QFormLayout;
class QLineEdit;

namespace vl {
class VendorDatabase;
}

namespace vl::gui {

class ModemOptionsPage : public OptionsSheetPage {
  Q_OBJECT

 public:
  ModemOptionsPage(SupportRequest& request, VendorDatabase* database, QWidget* parent = nullptr);

  // The product's dial-up number found when the page was filled; empty without a database.
  const std::string& product_number() const { return product_number_; }

 protected:
  void Fill() override;
  std::string Store() override;

 private:
  QLineEdit* Field(const char* object_name, const QString& label, QFormLayout* form);

  SupportRequest& request_;
  VendorDatabase* database_;
  std::string product_number_;
  QComboBox* port_ = nullptr;
  QComboBox* speed_ = nullptr;
  QComboBox* dialing_ = nullptr;
  QComboBox* phone_ = nullptr;
  QLineEdit* init_ = nullptr;
  QLineEdit* external_ = nullptr;
  QLineEdit* call_wait_ = nullptr;
  QLineEdit* intl_prefix_ = nullptr;
};

}  // namespace vl::gui
