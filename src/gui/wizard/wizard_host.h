// What the request wizard asks of the application object that runs it: the start mode, the
// command-line flags, the display's flags, the navigation sound and the vendor database. The
// Application implements it; tests give the wizard a host of their own.
#pragma once

#include <string>

#include "core/settings/start_mode.h"

namespace vl {
class VendorDatabase;
}

namespace vl::gui {

// The one sound the program plays: Next, Back and Cancel in the wizard.
inline constexpr int kNavigationSound = 513;

class WizardHost {
 public:
  virtual ~WizardHost() = default;
  virtual StartMode start_mode() const = 0;
  virtual void set_start_mode(StartMode mode) = 0;
  // The lower-cased command line, for code that looks for its own texts in it.
  virtual const std::string& command_line() const = 0;
  virtual bool TakeNoCollection() = 0;  // reads and clears the flag
  virtual bool no_vendor_files() const = 0;
  // "/cl": a reply check that brings no reply ends the program.
  virtual bool close_after_check() const { return false; }
  virtual bool large_fonts() const = 0;
  virtual bool bitmap_mode() const = 0;
  virtual void PlaySound(int sound) const = 0;
  // The run's vendor database; nullptr while there is none.
  virtual VendorDatabase* database() = 0;
};

}  // namespace vl::gui
