// "Select Product": every product of every vendor in name order, picked by typing or from the
// list. OK returns the selected product and the search box text as they stand, without a check.
#pragma once

#include "gui/dialogs/pick_list.h"

namespace vl::gui {

class SelectProductDialog : public PickListDialog {
  Q_OBJECT

 public:
  static constexpr int kHelpContext = 59;

  // Opens on `product` (the first entry when it is not in the list).
  SelectProductDialog(VendorDatabase& db, int32_t product, QWidget* parent = nullptr);
};

}  // namespace vl::gui
