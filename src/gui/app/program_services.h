// The program's side of the wizard's hand-overs: what exists today is wired here (the vendor
// database's registrations and sent log, the request packages' header section, the diagnostic
// collection with the search for the files the vendor asks for); the transmission, the options
// dialog and the reply list keep the defaults of WizardServices until their parts override them
// here.
#pragma once

#include <functional>

#include "core/collection/vendor_files.h"
#include "gui/wizard/wizard_services.h"

namespace vl {
class VendorDatabase;
}

namespace vl::gui {

class ProgramServices : public WizardServices {
 public:
  // `database` answers the run's open database, or nullptr while there is none.
  explicit ProgramServices(std::function<VendorDatabase*()> database)
      : database_(std::move(database)) {}

  void CompleteRegistration(const std::string& product, int16_t priority) override;
  bool HasSentRequests() override;
  bool HoldsRequestHeader(const std::string& path) override;

  bool RunCollector(RequestWizard& wizard, CWizardPage& page) override;
  void FinishCollection(RequestWizard& wizard, bool search_requested_files) override;
  void UsePreviousDiagnosticFile(RequestWizard& wizard) override;

  // Where the vendor's files are looked for; this machine's unless a test says otherwise.
  void set_search_places(std::function<SearchPlaces()> places) { places_ = std::move(places); }

 private:
  VendorDatabase* OpenDatabase() const;
  // `path` becomes the request's DiagnosticFile, with its records and the summary drawn from them.
  void AttachDiagnostics(SupportRequest& request, const std::string& path);

  std::function<VendorDatabase*()> database_;
  std::function<SearchPlaces()> places_ = &LocalSearchPlaces;
  RequestedFiles requested_;  // from the start of a collection to its end
};

}  // namespace vl::gui
