/*
 * These base bodies return at once, so a subclass overrides just the services it offers.
 */
#include "gui/wizard/wizard_services.h"

#include "gui/wizard/request_wizard.h"

namespace vl::gui {

// False would mean the user has already been told why, and nothing is shown here.
bool WizardServices::RunCollector(RequestWizard&, CWizardPage&) {
  return true;
}
void WizardServices::FinishCollection(RequestWizard&, bool) {}
void WizardServices::UsePreviousDiagnosticFile(RequestWizard&) {}
// The wizard learns of the end of a run through ShowOutcome, so it is called even though nothing
// was sent.
void WizardServices::Send(RequestWizard& wizard) {
  wizard.ShowOutcome(false);
}
bool WizardServices::OpenOptions(QWidget*, OptionsPage) {
  return false;
}
void WizardServices::CompleteRegistration(const std::string&, int16_t) {}

}  // namespace vl::gui
