#include "gui/wizard/request_pages.h"

#include <QLabel>
#include <QVBoxLayout>

#include "gui/pages/personal_info_page.h"
#include "gui/pages/type_of_request_page.h"
#include "gui/wizard/request_wizard.h"

namespace vl::gui {

const PageSpec* FindPageSpec(int id) {
  for (const PageSpec& spec : kPageSpecs)
    if (spec.id == id) return &spec;
  return nullptr;
}

RequestPage::RequestPage(const PageSpec& spec, SupportRequest& request, RequestWizard& wizard)
    : CWizardPage(spec.id, spec.large_id, QString::fromLatin1(spec.caption)),
      spec_(spec),
      request_(request),
      wizard_(wizard) {}

VendorDatabase* RequestPage::database() const {
  return wizard_.host().database();
}

bool PlaceholderPage::CreatePage() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new PageHeader(caption(), QString::fromLatin1(spec().heading), this));
  layout->addStretch(1);
  return true;
}

bool PlaceholderPage::EnterPage() {
  if (!RequestPage::EnterPage()) return false;
  wizard().EnableButton(WizardButton::kNext, true);
  return true;
}

void PlaceholderPage::Command(PageCommand command, int value) {
  commands_.emplace_back(command, value);
}

std::unique_ptr<RequestPage> CreateRequestPage(const PageSpec& spec, SupportRequest& request,
                                               RequestWizard& wizard) {
  switch (spec.id) {
    case kPagePersonalInfo:
      return std::make_unique<PersonalInfoPage>(spec, request, wizard);
    case kPageTypeOfRequest:
      return std::make_unique<TypeOfRequestPage>(spec, request, wizard);
    default:
      return CreatePlaceholderPage(spec, request, wizard);
  }
}

std::unique_ptr<RequestPage> CreatePlaceholderPage(const PageSpec& spec, SupportRequest& request,
                                                   RequestWizard& wizard) {
  return std::make_unique<PlaceholderPage>(spec, request, wizard);
}

}  // namespace vl::gui
