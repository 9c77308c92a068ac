// The program's side of the wizard's hand-overs: what exists today is wired here (the vendor
// database's registrations and sent log, the request packages' header section, the reply list);
// the collection, the transmission and the options dialog keep the defaults of WizardServices
// until their parts override them here.
#pragma once

#include <functional>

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
  // "Open Replies" on every reply, sorted by description, ascending.
  void OpenReplyList(QWidget* parent, const ProgramDirectories& dirs, Prompter& prompter) override;

 private:
  VendorDatabase* OpenDatabase() const;

  std::function<VendorDatabase*()> database_;
};

}  // namespace vl::gui
