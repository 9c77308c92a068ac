// A direct start for another program's product: the LaunchFile it wrote names the product, and the
// program starts a request of one type for it, skipping the type of request page.
#pragma once

#include "core/request/support_request.h"
#include "core/settings/start_mode.h"

namespace vl {

class VendorDatabase;

struct LaunchFlags {
  bool no_collection = false;    // /nc
  bool no_vendor_files = false;  // /nv
  int16_t support_index = 0;     // /s:
};

// Fills the request from its LaunchFile data (request.launch, already read) for the direct mode
// `mode` (5 to 9): product and vendor from the database, the request type of the mode, the
// problem description and symptoms of a problem report, the vendor-requested files, the
// registration in the user's product list, the number to dial and the first service level.
// False, with the request untouched, when the product is not in the database, its version or
// serial number is empty, or its vendor cannot be read; the program then shows the home dialog.
// A registration that cannot be stored does not stop the start; `registration_saved` (when
// given) tells whether it was.
[[nodiscard]] bool ApplyLaunchFile(SupportRequest& request, VendorDatabase& db, StartMode mode,
                                   const LaunchFlags& flags, bool* registration_saved = nullptr);

}  // namespace vl
