// The program's side of the wizard's hand-overs: the vendor database's registrations and sent
// log, the request packages' header section, the options dialog and the reply list. The other
// hand-overs keep the defaults of WizardServices.
#pragma once

#include <functional>

#include "core/platform/prompter.h"
#include "core/request/support_request.h"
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
  // The options dialog works on `request` and tells the user through `prompter`; without them
  // it does not open.
  ProgramServices(std::function<VendorDatabase*()> database, SupportRequest& request,
                  Prompter& prompter)
      : database_(std::move(database)), request_(&request), prompter_(&prompter) {}

  void CompleteRegistration(const std::string& product, int16_t priority) override;
  bool HasSentRequests() override;
  bool HoldsRequestHeader(const std::string& path) override;
  // "Open Replies" on every reply, sorted by description, ascending.
  void OpenReplyList(QWidget* parent, const ProgramDirectories& dirs, Prompter& prompter) override;
  bool OpenOptions(QWidget* parent, OptionsPage page) override;

 private:
  VendorDatabase* OpenDatabase() const;

  std::function<VendorDatabase*()> database_;
  SupportRequest* request_ = nullptr;
  Prompter* prompter_ = nullptr;
};

}  // namespace vl::gui
