// The work the request wizard hands to other parts of the program: the diagnostic collection,
// the transmission, the options dialog and the vendor database's registrations, besides what the
// home dialog asks (gui/dialogs/home_services.h). The defaults keep the program usable where that
// work is not there: nothing is collected, a transmission fails, no dialog opens.
#pragma once

#include <QWidget>
#include <cstdint>
#include <string>

#include "core/request/request_package.h"
#include "gui/dialogs/home_services.h"
#include "gui/options/options_sheet_page.h"

namespace vl::gui {

class CWizardPage;
class RequestWizard;

class WizardServices : public HomeServices {
 public:
  // The collection on the System Diagnostic page: shows its texts on `page`, prepares and starts
  // the collector and waits for it, keeping the window alive. False when the collector did not
  // run (it has told the user why).
  virtual bool RunCollector(RequestWizard& wizard, CWizardPage& page);
  // After a collector run: checks that it succeeded and, when `search_requested_files`, searches
  // for the files the vendor asked for and stores them.
  virtual void FinishCollection(RequestWizard& wizard, bool search_requested_files);
  // The previously collected file chosen on the System Diagnostic page becomes the request's
  // DiagnosticFile, with its system summary.
  virtual void UsePreviousDiagnosticFile(RequestWizard& wizard);

  // One transmission run with the wizard's Send page as its status window. It ends by calling
  // wizard.ShowOutcome(); if it stops before it starts (options or advisory cancelled) it
  // enables Next and calls wizard.Back() instead.
  virtual void Send(RequestWizard& wizard);

  // The options dialog "Vendlink options" on `page`; true when it was closed with OK.
  virtual bool OpenOptions(QWidget* parent, OptionsPage page);

  // The vendor database: complete the registration of `product` in the user's product list.
  virtual void CompleteRegistration(const std::string& product, int16_t priority);

  // What every package build of the run hands back: the run's record set forgets a
  // DiagnosticFile that a package goes without.
  virtual PackageHooks& package_hooks() { return default_hooks_; }

 private:
  PackageHooks default_hooks_;
};

}  // namespace vl::gui
