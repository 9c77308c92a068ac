// The diagnostic collection of the System Diagnostic page as plain steps, which the window calls
// and shows:
//
//   Start    the working DiagnosticFile's name, the files the vendor asks for (vendor_files.h),
//            the exclusion string (exclusion.h) saved to the SettingsFile, then the collector's
//            run (collector_run.h), waited for through the window's CollectorHost.
//   Finish   after a run to its end: the success check; then, when the collection succeeded, the
//            search was asked for and the vendor asks for files, the search (its progress shown
//            by the window's VendorSearchHost) and the storing of what it found.
//
// A run that did not get to its end leaves the page where it is, and Next collects again.
#pragma once

#include <functional>

#include "core/collection/collector_run.h"
#include "core/collection/vendor_files.h"
#include "core/platform/prompter.h"
#include "core/request/support_request.h"

namespace vl {

class VendorDatabase;

// What the search for the vendor's files needs of the window system.
class VendorSearchHost {
 public:
  virtual ~VendorSearchHost() = default;
  // Where the search looks (this machine's: LocalSearchPlaces).
  virtual SearchPlaces Places() { return LocalSearchPlaces(); }
  // Runs `search` with the window's progress shown, and lets the window catch up once it is
  // closed, before what was found is stored.
  virtual void ShowSearch(const std::function<void(SearchProgress&)>& search) {
    SearchProgress none;
    search(none);
  }
};

struct CollectionEnd {
  bool collected = false;  // the collector reported success: the DiagnosticFile is the request's
  bool searched = false;   // the vendor's files were looked for and stored
};

class CollectionSequence {
 public:
  // → true when the collector ran to its end: Finish follows. `db` may be nullptr (no vendor
  // database): the vendor's files are then only those the LaunchFile named, and the exclusion
  // string holds the level alone. A SettingsFile that cannot be written keeps its old exclusion
  // string; the collector is told the new one all the same.
  [[nodiscard]] bool Start(SupportRequest& request, VendorDatabase* db, CollectorHost& host);

  [[nodiscard]] CollectionEnd Finish(SupportRequest& request, Prompter& prompter,
                                     bool search_requested_files, VendorSearchHost& search);

  // The files the vendor asks for, from Start to the end of Finish.
  const RequestedFiles& requested() const { return requested_; }

 private:
  RequestedFiles requested_;
};

}  // namespace vl
