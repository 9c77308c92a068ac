/*
 * Finds a page's row in kPageTable by its layout number and makes the page object for a row,
 * handing it the shared request and the wizard. Two layout numbers have page classes of their own;
 * the others get a PlaceholderPage, which shows a header, keeps Next usable and stores the
 * commands sent to it. A page reaches the vendor database through the wizard's host.
 */
#include "gui/wizard/request_pages.h"

#include <QLabel>
#include <QVBoxLayout>

#include "gui/pages/personal_info_page.h"
#include "gui/pages/type_of_request_page.h"
#include "gui/wizard/request_wizard.h"

namespace vl::gui {

const PageInfo* FindPageInfo(int id) {
  for (const PageInfo& info : kPageTable)
    if (info.id == id) return &info;
  return nullptr;
}

RequestPage::RequestPage(const PageInfo& info, SupportRequest& request, RequestWizard& wizard)
    : CWizardPage(info.id, info.large_id, QString::fromLatin1(info.caption)),
      info_(info),
      request_(request),
      wizard_(wizard) {}

VendorDatabase* RequestPage::database() const {
  return wizard_.host().database();
}

bool PlaceholderPage::CreatePage() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new PageHeader(caption(), QString::fromLatin1(info().heading), this));
  layout->addStretch(1);
  return true;
}

bool PlaceholderPage::EnterPage() {
  // Next is switched on only once the page has been entered: after a failed entry the sheet stays
  // on the old page, whose buttons must not change.
  if (!RequestPage::EnterPage()) return false;
  wizard().EnableButton(WizardButton::kNext, true);
  return true;
}

void PlaceholderPage::Command(PageCommand command, int value) {
  commands_.emplace_back(command, value);
}

std::unique_ptr<RequestPage> CreateRequestPage(const PageInfo& info, SupportRequest& request,
                                               RequestWizard& wizard) {
  switch (info.id) {
    case kPagePersonalInfo:
      return std::make_unique<PersonalInfoPage>(info, request, wizard);
    case kPageTypeOfRequest:
      return std::make_unique<TypeOfRequestPage>(info, request, wizard);
    default:
      return CreatePlaceholderPage(info, request, wizard);
  }
}

std::unique_ptr<RequestPage> CreatePlaceholderPage(const PageInfo& info, SupportRequest& request,
                                                   RequestWizard& wizard) {
  return std::make_unique<PlaceholderPage>(info, request, wizard);
}

}  // namespace vl::gui
