/*
 * Lets the user either pick a vendor from the shared list or enter the name and email address of
 * one it lacks. SetListMode() switches between the two halves and enables only the fields of the
 * chosen one. OK arrives in TryAccept(), which hands over to the accept method of the current
 * mode. Each of these stores the vendor number in vendor_ and closes only on success; otherwise
 * the dialog stays open for a correction.
 */
#include "gui/dialogs/select_vendor_dialog.h"

#include <QButtonGroup>
#include <QVBoxLayout>

#include "gui/ui/qt_prompter.h"

namespace vl::gui {

SelectVendorDialog::SelectVendorDialog(VendorDatabase& db, Prompter& prompter, int32_t vendor,
                                       QWidget* parent)
    : PickListDialog(db, PickListKind::kVendors, QStringLiteral("Select Vendor"),
                     QStringLiteral("Vendor:"), kHelpContext, parent),
      db_(db),
      prompter_(prompter),
      from_list_(new QRadioButton(QStringLiteral("Select Vendor from List"), this)),
      unlisted_(new QRadioButton(QStringLiteral("Use unlisted Vendor"), this)),
      name_label_(new QLabel(QStringLiteral("Unlisted Vendor Name"), this)),
      name_(new QLineEdit(this)),
      email_label_(new QLabel(QStringLiteral("Unlisted Vendor Internet Email Address"), this)),
      email_(new QLineEdit(this)) {
  setObjectName(QStringLiteral("SelectVendorDialog"));
  from_list_->setObjectName(QStringLiteral("FromListButton"));
  unlisted_->setObjectName(QStringLiteral("UnlistedButton"));
  name_->setObjectName(QStringLiteral("UnlistedName"));
  name_->setMaxLength(kNameLimit);
  name_label_->setBuddy(name_);
  email_->setObjectName(QStringLiteral("UnlistedEmail"));
  email_->setMaxLength(kEmailLimit);
  email_label_->setBuddy(email_);
  auto* modes = new QButtonGroup(this);
  modes->addButton(from_list_);
  modes->addButton(unlisted_);
  // The clicked signal comes from the user only, not from setChecked(), so SetListMode() can set
  // the buttons without calling itself again.
  connect(from_list_, &QRadioButton::clicked, this, [this] { SetListMode(true); });
  connect(unlisted_, &QRadioButton::clicked, this, [this] { SetListMode(false); });

  const int line = fontMetrics().height();
  auto* unlisted_part = new QVBoxLayout;
  // Multiplying before the integer division keeps the half: a font height of 15 gives an indent of
  // 22, while 3 / 2 taken first would give 15.
  unlisted_part->setContentsMargins(line * 3 / 2, 0, 0, 0);
  unlisted_part->setSpacing(line / 4);
  unlisted_part->addWidget(name_label_);
  unlisted_part->addWidget(name_);
  unlisted_part->addSpacing(line / 4);
  unlisted_part->addWidget(email_label_);
  unlisted_part->addWidget(email_);

  auto* list_part = new QVBoxLayout;
  list_part->setContentsMargins(line * 3 / 2, 0, 0, 0);
  list_part->addWidget(MakeListPart({{kStatusNotAvailable, "Not Available"},
                                     {kStatusActive, "Active Vendor"},
                                     {kStatusEmailVendor, "Email Vendor"},
                                     {kStatusPaidSupport, "Paid Support"},
                                     {kUserAddedStatus, "User Added"}}));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(from_list_);
  layout->addLayout(list_part, 1);
  layout->addSpacing(line / 2);
  layout->addWidget(unlisted_);
  layout->addLayout(unlisted_part);
  layout->addSpacing(line / 2);
  layout->addWidget(buttons());

  // The mode is set before the focus, since a disabled search box could not take it.
  SetListMode(true);
  SelectStart(vendor);
  search_box()->setFocus();
}

// Sets both the buttons and the fields, so a call from code, as in the constructor, leaves the
// same state as a click.
void SelectVendorDialog::SetListMode(bool list_mode) {
  from_list_->setChecked(list_mode);
  unlisted_->setChecked(!list_mode);
  for (QWidget* w : {static_cast<QWidget*>(search_box()), static_cast<QWidget*>(search_label()),
                     static_cast<QWidget*>(list())})
    w->setEnabled(list_mode);
  for (QWidget* w : {static_cast<QWidget*>(name_), static_cast<QWidget*>(name_label_),
                     static_cast<QWidget*>(email_), static_cast<QWidget*>(email_label_)})
    w->setEnabled(!list_mode);
}

void SelectVendorDialog::TryAccept() {
  if (list_mode())
    AcceptFromList();
  else
    AcceptUnlisted();
}

void SelectVendorDialog::AcceptFromList() {
  // Typing selects a row but leaves the typed text alone, so "Ac" with "Acme" selected is refused
  // until the name is complete. The test for number 0 matters when nothing is selected: the
  // selected name is then empty and would equal an empty search box.
  const std::string text = search_text();
  // Exactly the selected name, capitals included: anything else is a vendor the list lacks.
  if (selected_number() != 0 && text == selected_name()) {
    vendor_ = selected_number();
    accept();
    return;
  }
  prompter_.Info(NotAValidVendorMessage(text));
  search_box()->setFocus();
}

// AddUnlistedVendor judges the two fields and, when it accepts them, supplies the number that
// becomes the answer.
void SelectVendorDialog::AcceptUnlisted() {
  const UnlistedVendorResult result =
      AddUnlistedVendor(db_, ToBytes(name_->text()), ToBytes(email_->text()));
  if (result.outcome == UnlistedVendorOutcome::kAccepted) {
    vendor_ = result.number;
    accept();
    return;
  }
  const std::string_view message = UnlistedVendorMessage(result.outcome);
  if (message.empty()) return;  // the database did not take it: stay without a word
  prompter_.Info(message);
  // Puts the focus on the field to correct: the name when it is missing or belongs to a
  // pre-entered vendor, the email address for every other outcome that has a message.
  const bool name_at_fault = result.outcome == UnlistedVendorOutcome::kNameMissing ||
                             result.outcome == UnlistedVendorOutcome::kPreEnteredVendor;
  (name_at_fault ? name_ : email_)->setFocus();
}

}  // namespace vl::gui
