/*
 * Gives the request pages their common ground: the table look-up, the link to the request and the
 * wizard, and a layout with the header on top. PlaceholderPage builds on it with a header alone
 * and a log of the commands it receives.
 */
#include "gui/pages/request_page.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vl::gui {

// Matches the normal layout number only: 194 finds Personal Information, its large-font number 307
// finds nothing. The result points into the static table and is not to be freed.
const PageInfo* FindPageInfo(int id) {
  for (const PageInfo& info : kPageTable)
    if (info.id == id) return &info;
  return nullptr;
}

// The table entry, request and wizard are kept by reference, so they must outlive the page.
RequestPage::RequestPage(const PageInfo& info, SupportRequest& request, PageHost& wizard)
    : CWizardPage(info.id, info.large_id, QString::fromLatin1(info.caption)),
      info_(info),
      request_(request),
      wizard_(wizard) {}

void RequestPage::LayOutWithHeader(QLayout* body) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(fontMetrics().height());
  layout->addWidget(new PageHeader(caption(), QString::fromLatin1(info().heading), this));
  layout->addLayout(body, 1);
}

// Asked anew on each call and not kept, so callers must check for nullptr each time.
VendorDatabase* RequestPage::database() const {
  return wizard_.database();
}

bool PlaceholderPage::CreatePage() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new PageHeader(caption(), QString::fromLatin1(info().heading), this));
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

}  // namespace vl::gui
