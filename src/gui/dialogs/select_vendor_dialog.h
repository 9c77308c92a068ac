// "Select Vendor": every vendor in name order, picked by typing or from the list, or a vendor that
// is not in the database, typed in with its e-mail address and added to it. OK checks the choice
// and explains through the prompter what is wrong with it.
#pragma once

#include <QRadioButton>

#include "core/platform/prompter.h"
#include "gui/dialogs/pick_list.h"

namespace vl::gui {

class SelectVendorDialog : public PickListDialog {
  Q_OBJECT

 public:
  static constexpr int kHelpContext = 27;
  static constexpr int kNameLimit = 30;
  static constexpr int kEmailLimit = 75;

  // Opens on `vendor` (the first entry when it is not in the list), in list mode.
  SelectVendorDialog(VendorDatabase& db, Prompter& prompter, int32_t vendor,
                     QWidget* parent = nullptr);

  // After OK: the vendor chosen from the list or added; 0 before.
  int32_t vendor_number() const { return vendor_; }
  bool list_mode() const { return from_list_->isChecked(); }
  void SetListMode(bool list_mode);

 protected:
  void TryAccept() override;

 private:
  void AcceptFromList();
  void AcceptUnlisted();

  VendorDatabase& db_;
  Prompter& prompter_;
  QRadioButton* from_list_;
  QRadioButton* unlisted_;
  QLabel* name_label_;
  QLineEdit* name_;
  QLabel* email_label_;
  QLineEdit* email_;
  int32_t vendor_ = 0;
};

}  // namespace vl::gui
