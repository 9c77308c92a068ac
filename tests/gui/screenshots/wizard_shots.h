// The home dialog, the request wizard at each of its pages and the small dialogs, for the
// screenshot program.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "core/settings/start_mode.h"
#include "core/vendordb/vendor_database.h"

namespace vl::gui {

struct NamedShot {
  std::string name;
  std::function<QPixmap()> render;
};

std::vector<NamedShot> WizardShots();

// `window` shown, its events handled, and grabbed.
QPixmap GrabShown(QWidget& window);

// The shot `render` makes at a font half as large again, as on a display with large fonts.
QPixmap LargeFont(const std::function<QPixmap()>& render);

class RequestWizard;
class WizardServices;
// The wizard over `db` on the page of start mode `mode`, after `prepare` has worked on it; with
// `services` in place of ones that only show the outcome.
QPixmap WizardOver(VendorDatabase& db, StartMode mode, bool large_fonts,
                   const std::function<void(RequestWizard&)>& prepare,
                   WizardServices* services = nullptr);

}  // namespace vl::gui
