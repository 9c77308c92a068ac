// The request wizard's twelve pages: their table, the page base they share, and what a page may
// ask of the wizard that shows it (PageHost). The wizard is a layer above the pages: they know it
// only through PageHost.
#pragma once

#include <QLayout>
#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "core/platform/prompter.h"
#include "core/request/request_package.h"
#include "core/request/support_request.h"
#include "gui/ui/page_header.h"
#include "gui/ui/wizard_sheet.h"

namespace vl {
class VendorDatabase;
}

namespace vl::gui {

// Pages are known by the number of their normal layout.
enum PageId : int {
  kPagePersonalInfo = 194,
  kPageTypeOfRequest = 195,
  kPageProblemReport = 196,
  kPageHowTo = 197,
  kPageSystemDiagnostic = 216,
  kPageFeedback = 219,
  kPageLetterView = 220,
  kPageInformation = 221,
  kPageRegistration = 222,
  kPageSend = 225,
  kPageSuccess = 226,
  kPageFailed = 227,
};

struct PageInfo {
  int id;
  int large_id;  // the layout number for large fonts
  const char* caption;
  int step;             // 1 to 6, the StepPanel step the page belongs to
  int help_context;     // help/<context>.html
  const char* heading;  // what the page is for, under its caption
};

// In the wizard's page order.
inline constexpr std::array<PageInfo, 12> kPageTable = {{
    {kPagePersonalInfo, 307, "Personal Information", 1, 4,
     "Tell vendors who you are and how they can reach you."},
    {kPageTypeOfRequest, 316, "Type of Request", 2, 5,
     "Choose the product, its vendor and the kind of request you want to make."},
    {kPageProblemReport, 317, "Request Information", 3, 6,
     "Describe the problem and tick the symptoms that apply."},
    {kPageSystemDiagnostic, 309, "System Diagnostic", 4, 11,
     "Choose whether a diagnostic file of your system goes with the request."},
    {kPageFeedback, 314, "Customer Feedback Request", 3, 9,
     "Tell the vendor what you think of its products and services."},
    {kPageHowTo, 313, "How To Request", 3, 7,
     "Ask the vendor how to do something with the product."},
    {kPageInformation, 308, "Product Information Request", 3, 8,
     "Ask the vendor for information about the product."},
    {kPageRegistration, 315, "Product Registration", 3, 10,
     "Register the product with its vendor."},
    {kPageLetterView, 310, "Letter View", 5, 21,
     "Review the letter that goes to the vendor with your request."},
    {kPageSend, 311, "Send", 6, 23, "Your request is on its way to the vendor."},
    {kPageSuccess, 312, "Success", 6, 30, "The connection to the vendor service is complete."},
    {kPageFailed, 318, "Failed", 6, 31, "The connection to the vendor service did not succeed."},
}};

// The table entry of page `id`, or nullptr.
const PageInfo* FindPageInfo(int id);

// What the wizard tells its pages.
enum class PageCommand {
  kCancelTransmission,   // Send page: cancel the running transmission (value 1)
  kRebuildLetter,        // Letter View: the options changed, build the letter again
  kOpenPreviousRequest,  // Type of Request: open a previous request
  kClearProduct,         // Type of Request: empty product, version, serial number and vendor
  kEnableSave,           // Letter View: a new request may be saved again
  kFocusEmail,           // Personal Information: the e-mail address was refused
  kFocusSerialNumber,    // Type of Request: the user went back to fill in the serial number
};

// The wizard's buttons, with the numbers they have always had.
enum class WizardButton : int {
  kBack = 1000,
  kHelp = 1001,
  kOptions = 1002,
  kNext = 1054,
  kCancel = 1249,
};

// What a page may ask of the wizard that shows it.
class PageHost {
 public:
  virtual ~PageHost() = default;
  virtual void EnableButton(WizardButton which, bool enabled) = 0;
  virtual Prompter& prompter() const = 0;
  // The request type changed: the wizard forgets the later steps.
  virtual void ResetRequest() = 0;
  // As the Next button.
  virtual void Next() = 0;
  // The run's vendor database, nullptr while there is none.
  virtual VendorDatabase* database() = 0;
  // The Failed page's Retry: the send options first if the user wishes, then the send again.
  virtual void RetrySend() {}
  // What a package build hands back to the run (its record set); the defaults of PackageHooks
  // when the wizard has no run behind it.
  virtual PackageHooks& package_hooks() { return default_hooks_; }

 private:
  PackageHooks default_hooks_;
};

// The base of every request page: it edits the SupportRequest and may steer the wizard's buttons.
class RequestPage : public CWizardPage {
  Q_OBJECT

 public:
  RequestPage(const PageInfo& info, SupportRequest& request, PageHost& wizard);

  const PageInfo& info() const { return info_; }
  SupportRequest& request() const { return request_; }
  PageHost& wizard() const { return wizard_; }
  // The run's vendor database, nullptr while there is none.
  VendorDatabase* database() const;

  virtual void Command(PageCommand command, int value) {
    (void)command;
    (void)value;
  }

 protected:
  // The page's layout: its header (caption and heading) over `body`, which takes the room left.
  void LayOutWithHeader(QLayout* body);

 private:
  const PageInfo& info_;
  SupportRequest& request_;
  PageHost& wizard_;
};

// A page of caption and heading only, which lets Next pass: what a page without a window of its
// own shows, and what the wizard's tests run on. It keeps what the wizard told it, so that the
// wizard's side of each command can be seen.
class PlaceholderPage : public RequestPage {
  Q_OBJECT

 public:
  using RequestPage::RequestPage;
  bool EnterPage() override;
  void Command(PageCommand command, int value) override;
  const std::vector<std::pair<PageCommand, int>>& commands() const { return commands_; }

 protected:
  bool CreatePage() override;

 private:
  std::vector<std::pair<PageCommand, int>> commands_;
};

}  // namespace vl::gui
