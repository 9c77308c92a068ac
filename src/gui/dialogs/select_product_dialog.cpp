/*
 * Arranges the shared list part above the buttons and opens on the given product. TryAccept() is
 * not overridden, so the base class's version closes the dialog without checking the search text.
 */
#include "gui/dialogs/select_product_dialog.h"

#include <QVBoxLayout>

namespace vl::gui {

SelectProductDialog::SelectProductDialog(VendorDatabase& db, int32_t product, QWidget* parent)
    : PickListDialog(db, PickListKind::kProducts, QStringLiteral("Select Product"),
                     QStringLiteral("Product:"), kHelpContext, parent) {
  setObjectName(QStringLiteral("SelectProductDialog"));
  auto* layout = new QVBoxLayout(this);
  // Stretch 1 gives the list the extra height when the dialog grows.
  layout->addWidget(MakeListPart({{kStatusNotAvailable, "Not Available"},
                                  {kStatusActive, "Active"},
                                  {kStatusPaidSupport, "Paid Support"},
                                  {kUserAddedStatus, "User Added"}}),
                    1);
  layout->addWidget(buttons());
  SelectStart(product);
}

}  // namespace vl::gui
